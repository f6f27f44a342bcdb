#include <kiz_platform_windows/com.hpp>
#include <kiz_platform_windows/wide.hpp>

#include <fmt/format.h>

namespace kiz_platform_windows::com {

std::string hresult_text(HRESULT hr) {
  std::string text = fmt::format("0x{:08X}", static_cast<uint32_t>(hr));
  wchar_t* buffer = nullptr;
  DWORD len = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (len != 0 && buffer != nullptr) {
    std::wstring_view message(buffer, len);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
      message.remove_suffix(1);
    if (!message.empty()) text += fmt::format(" ({})", wide::narrow(message));
  }
  if (buffer != nullptr) LocalFree(buffer);
  return text;
}

ComError com_error(std::string_view call, HRESULT hr) {
  return ComError{hr, fmt::format("{} failed: {}", call, hresult_text(hr))};
}

}  // namespace kiz_platform_windows::com
