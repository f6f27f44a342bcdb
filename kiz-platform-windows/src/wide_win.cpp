#include <kiz_platform_windows/wide.hpp>
#include <kiz_core/base/utf8.hpp>

#include <cstdint>

namespace kiz_platform_windows::wide {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// decode_utf8: the scalar value at `pos` and the length of its sequence. An
// ill-formed sequence yields U+FFFD for its maximal valid prefix (Unicode
// §3.9, "U+FFFD Substitution of Maximal Subparts"), at least one byte.
char32_t decode_utf8(std::string_view s, size_t pos, size_t& len) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t b0 = byte(pos);
  len = 1;
  if (b0 < 0x80) return b0;
  size_t need;
  char32_t cp;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return kReplacement;
  }
  for (size_t i = 1; i <= need; ++i) {
    if (pos + i >= s.size()) return kReplacement;
    uint8_t b = byte(pos + i);
    if (b < lo || b > hi) return kReplacement;
    lo = 0x80, hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    len = i + 1;
  }
  return cp;
}

using kiz_core::base::append_utf8;

}  // namespace

std::wstring widen(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    size_t len;
    char32_t cp = decode_utf8(utf8, pos, len);
    pos += len;
    if (cp < 0x10000) {
      out += static_cast<wchar_t>(cp);
    } else {
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 | (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 | (cp & 0x3FF));
    }
  }
  return out;
}

std::string narrow(std::wstring_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t u = static_cast<char16_t>(utf16[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size()) {
      char32_t next = static_cast<char16_t>(utf16[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
  }
  return out;
}

}  // namespace kiz_platform_windows::wide
