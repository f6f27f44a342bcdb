// Reading what font registration needs from a font file: the family name
// from an OpenType/TrueType naming table, and the content hash that tells
// two registrations of the same bytes apart from different fonts.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace kiz_platform_windows::text {

// font_family_name: the typographic family (name id 16) or else the family
// (name id 1) of the font (the first font of a collection), UTF-8. Fails
// with the parser's text for a file that is not a font, and with "the font
// has no family name" when neither record decodes to a non-empty text.
std::expected<std::string, std::string> font_family_name(std::span<const std::uint8_t> bytes);

// siphash: SipHash-c-d (Aumasson and Bernstein) of `data` under (k0, k1).
template <int C, int D>
std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data) noexcept;

// font_content_hash: SipHash-1-3 with both keys 0 over the byte count (u64,
// little-endian) followed by the bytes.
std::uint64_t font_content_hash(std::span<const std::uint8_t> bytes);

}  // namespace kiz_platform_windows::text
