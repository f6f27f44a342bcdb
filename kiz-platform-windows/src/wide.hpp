// UTF-8 <-> UTF-16 conversion at the edge of Win32 calls. Portable code keeps
// UTF-8; wchar_t text exists only around the calls that take it.
#pragma once

#include <string>
#include <string_view>

namespace kiz_platform_windows::wide {

// widen: UTF-8 to UTF-16. Invalid sequences become U+FFFD.
[[nodiscard]] std::wstring widen(std::string_view utf8);

// narrow: UTF-16 to UTF-8. Unpaired surrogates become U+FFFD.
[[nodiscard]] std::string narrow(std::wstring_view utf16);

}  // namespace kiz_platform_windows::wide
