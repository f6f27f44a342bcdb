// COM helpers shared by the platform layer's sources: the reference-counting
// pointer for interfaces and the error value for a failed COM call. Windows
// headers come with it, so only the platform's .cpp files include it.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <expected>
#include <string>
#include <string_view>

namespace kiz_platform_windows::com {

template <class T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

// hresult_text: the code in hexadecimal followed by the system's description
// when it has one, e.g. "0x80070057 (The parameter is incorrect.)".
[[nodiscard]] std::string hresult_text(HRESULT hr);

// ComError: a COM call that failed, with the name of the call for the log.
struct ComError {
  HRESULT code;
  std::string message;  // "<call> failed: <hresult_text>"
};

[[nodiscard]] ComError com_error(std::string_view call, HRESULT hr);

// check: success for SUCCEEDED(hr), else the ComError of the call.
[[nodiscard]] inline std::expected<void, ComError> check(HRESULT hr, std::string_view call) {
  if (SUCCEEDED(hr)) return {};
  return std::unexpected(com_error(call, hr));
}

}  // namespace kiz_platform_windows::com
