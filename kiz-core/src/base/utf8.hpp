// UTF-8 repair for text that arrives as bytes from outside.
#pragma once

#include <string>
#include <string_view>

namespace kiz_core::base {

// utf8_lossy: `bytes` as UTF-8 text, each maximal ill-formed subpart
// replaced by one U+FFFD (Unicode 15, section 3.9).
std::string utf8_lossy(std::string_view bytes);

// append_utf8: appends the UTF-8 encoding of the code point `c`.
void append_utf8(std::string& out, char32_t c);

// utf8_to_utf16: UTF-8 to UTF-16; ill-formed bytes become U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);

}  // namespace kiz_core::base
