// UTF-8 and UTF-16 conversions at the Win32 boundary of the access and file
// code (Windows builds only).
#pragma once

#ifdef _WIN32

#include <optional>
#include <string>
#include <string_view>

namespace kiz_core::access {

// to_wide: the UTF-16 form of UTF-8 text; none when the text is not UTF-8
// or holds a NUL (a path must not be cut short on its way to Win32).
std::optional<std::wstring> to_wide(std::string_view text);
// from_wide: UTF-8 text; an unpaired surrogate becomes U+FFFD.
std::string from_wide(std::wstring_view text);

}  // namespace kiz_core::access

#endif
