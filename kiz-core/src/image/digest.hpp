// Digests used by media keys and the image cache: SHA-256 (FIPS 180-4) and
// CRC-32 with the IEEE 802.3 polynomial (the zlib and PNG checksum).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kiz_core::image {

// Sha256: an incremental SHA-256.
class Sha256 {
 public:
  Sha256() noexcept;
  void update(std::span<const uint8_t> bytes) noexcept;
  void update(std::string_view text) noexcept {
    update(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  std::array<uint8_t, 32> finish() noexcept;

 private:
  void block(const uint8_t* p) noexcept;
  std::array<uint32_t, 8> h_;
  std::array<uint8_t, 64> buffer_{};
  std::size_t filled_ = 0;
  uint64_t length_ = 0;
};

std::array<uint8_t, 32> sha256(std::span<const uint8_t> bytes) noexcept;

// hex_prefix16: the first 16 bytes of the SHA-256 of `bytes` as 32
// lower-case hexadecimal digits.
std::string hex_prefix16(std::span<const uint8_t> bytes);

// crc32: the running CRC-32 of `bytes` continued from `crc` (0 to start).
uint32_t crc32(uint32_t crc, std::span<const uint8_t> bytes) noexcept;

}  // namespace kiz_core::image
