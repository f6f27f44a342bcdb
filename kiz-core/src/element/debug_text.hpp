// Debug renderings of texts for messages.
#pragma once

#include <string>
#include <string_view>

namespace kiz_core::element {

// debug_quoted: `text` in double quotes, with quotes, backslashes and control
// characters escaped by a backslash (\", \\, \n, \r, \t, \0, other controls
// and DEL as \u{hex}). Other bytes are kept as they are.
std::string debug_quoted(std::string_view text);

}  // namespace kiz_core::element
