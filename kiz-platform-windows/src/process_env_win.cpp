#include <kiz_platform_windows/process_env.hpp>

#include <windows.h>

#include <kiz_platform_windows/com.hpp>

namespace kiz_platform_windows::process_env {

std::optional<std::wstring> variable(std::wstring_view name) {
  const std::wstring key(name);
  std::wstring value(64, L'\0');
  for (;;) {
    // An empty value also returns 0; only ERROR_ENVVAR_NOT_FOUND means unset.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(key.c_str(), value.data(),
                                                 static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the size asked for, terminator included
  }
}

bool set_variable(std::wstring_view name, std::wstring_view value) {
  return SetEnvironmentVariableW(std::wstring(name).c_str(), std::wstring(value).c_str()) != 0;
}

bool remove_variable(std::wstring_view name) {
  return SetEnvironmentVariableW(std::wstring(name).c_str(), nullptr) != 0;
}

std::expected<std::filesystem::path, std::string> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return std::unexpected(
          com::com_error("GetModuleFileNameW", HRESULT_FROM_WIN32(GetLastError())).message);
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) {
      return std::unexpected(std::string("GetModuleFileNameW failed: the path is too long"));
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace kiz_platform_windows::process_env
