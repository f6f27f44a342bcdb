// The process's environment block and executable path, read and written
// through Win32 (the C runtime keeps a copy of its own that these calls
// bypass). Names and values are UTF-16, as the system holds them.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kiz_platform_windows::process_env {

// variable: the value of `name`; an empty value is present, an unset
// variable is nothing.
[[nodiscard]] std::optional<std::wstring> variable(std::wstring_view name);

// set_variable / remove_variable: change the process's environment; false
// when the system refuses.
bool set_variable(std::wstring_view name, std::wstring_view value);
bool remove_variable(std::wstring_view name);

// executable_path: the full path of the running executable, or the error.
[[nodiscard]] std::expected<std::filesystem::path, std::string> executable_path();

}  // namespace kiz_platform_windows::process_env
