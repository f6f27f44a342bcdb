// UTF-8 repair for text that arrives as bytes from outside.
#pragma once

#include <string>
#include <string_view>

namespace kiz_core::base {

// utf8_lossy: `bytes` as UTF-8 text, each maximal ill-formed subpart
// replaced by one U+FFFD (Unicode 15, section 3.9).
std::string utf8_lossy(std::string_view bytes);

}  // namespace kiz_core::base
