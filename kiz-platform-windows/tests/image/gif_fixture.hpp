// Small GIF files written byte by byte: a four-colour global palette (red,
// green, blue, white), frames placed anywhere on the canvas with their delay,
// disposal and transparent index, and the NETSCAPE2.0 repeat value.
//
// The image data is LZW with a clear code before every pair of pixels, so
// that every code stays 3 bits wide.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace image_testing {

inline constexpr uint8_t kGifRed = 0, kGifGreen = 1, kGifBlue = 2, kGifWhite = 3;

struct GifFrameSpec {
  uint16_t left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> indices;  // width × height palette indices
  uint16_t delay_cs = 0;         // hundredths of a second
  uint8_t disposal = 1;
  std::optional<uint8_t> transparent;
};

inline void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// gif_lzw: the codes of `indices` packed least significant bit first, in
// sub-blocks of at most 255 bytes, ended by an empty one.
inline void gif_lzw(std::vector<uint8_t>& out, const std::vector<uint8_t>& indices) {
  constexpr uint32_t kClear = 4, kEnd = 5, kBits = 3;
  std::vector<uint8_t> packed;
  uint32_t acc = 0, n = 0;
  auto code = [&](uint32_t c) {
    acc |= c << n;
    n += kBits;
    while (n >= 8) {
      packed.push_back(static_cast<uint8_t>(acc & 0xFF));
      acc >>= 8;
      n -= 8;
    }
  };
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i % 2 == 0) code(kClear);
    code(indices[i]);
  }
  code(kEnd);
  if (n > 0) packed.push_back(static_cast<uint8_t>(acc & 0xFF));
  out.push_back(2);  // minimum code size
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t len = std::min<size_t>(255, packed.size() - at);
    out.push_back(static_cast<uint8_t>(len));
    out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
               packed.begin() + static_cast<std::ptrdiff_t>(at + len));
  }
  out.push_back(0);
}

inline std::vector<uint8_t> make_gif(uint16_t width, uint16_t height, std::optional<uint16_t> repeat,
                                     const std::vector<GifFrameSpec>& frames) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  put16(out, width);
  put16(out, height);
  out.insert(out.end(), {0x91, 0, 0});  // a global table of 4 colours
  out.insert(out.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
  if (repeat) {
    out.insert(out.end(), {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1});
    put16(out, *repeat);
    out.push_back(0);
  }
  for (const GifFrameSpec& f : frames) {
    out.insert(out.end(), {0x21, 0xF9, 4});
    out.push_back(static_cast<uint8_t>((f.disposal << 2) | (f.transparent ? 1 : 0)));
    put16(out, f.delay_cs);
    out.push_back(f.transparent.value_or(0));
    out.push_back(0);
    out.push_back(0x2C);
    put16(out, f.left);
    put16(out, f.top);
    put16(out, f.width);
    put16(out, f.height);
    out.push_back(0);
    gif_lzw(out, f.indices);
  }
  out.push_back(0x3B);
  return out;
}

// three_frame_gif: 4 × 4; red (100 ms, kept), a green 2 × 2 patch at (2, 2)
// whose last pixel is transparent (50 ms, then cleared), a blue 2 × 2 patch
// at (0, 0) (20 ms). The NETSCAPE repeat value is `repeat`.
inline std::vector<uint8_t> three_frame_gif(std::optional<uint16_t> repeat) {
  using I = std::vector<uint8_t>;
  return make_gif(4, 4, repeat,
                  {GifFrameSpec{0, 0, 4, 4, I(16, kGifRed), 10, 1, std::nullopt},
                   GifFrameSpec{2, 2, 2, 2, I{kGifGreen, kGifGreen, kGifGreen, kGifWhite}, 5, 2, kGifWhite},
                   GifFrameSpec{0, 0, 2, 2, I(4, kGifBlue), 2, 1, std::nullopt}});
}

}  // namespace image_testing
