// Bounds-checked UTF-8 stepping for the CSS readers. Invalid or truncated
// sequences decode as U+FFFD of length 1, so a walk always advances and never
// leaves the text.
#pragma once

#include <cstddef>
#include <string_view>

namespace kiz_core::css {

struct Utf8Char {
  char32_t code_point;
  std::size_t length;  // at least 1
};

// decode_utf8: the character starting at byte `at` (< text.size()).
constexpr Utf8Char decode_utf8(std::string_view text, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (text.size() - at < length) return {0xFFFD, 1};
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(at + k);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, length};
}

// utf8_char_start_before: the start of the character that ends at byte `end`,
// not before `floor` and at most four bytes back.
constexpr std::size_t utf8_char_start_before(std::string_view text, std::size_t end,
                                             std::size_t floor) noexcept {
  std::size_t start = end - 1;
  while (start > floor && end - start < 4 &&
         (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  return start;
}

}  // namespace kiz_core::css
