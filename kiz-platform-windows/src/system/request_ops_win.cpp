// The Win32 calls of the system request handler.
#include <kiz_platform_windows/system/request.hpp>

#include <windows.h>
#include <shellapi.h>

#include <kiz_platform_windows/wide.hpp>
#include <kiz_platform_windows/window.hpp>

namespace kiz_platform_windows::system {

SystemOps win32_ops() noexcept {
  return SystemOps{
      [](uintptr_t window) {
        return reinterpret_cast<uintptr_t>(GetAncestor(reinterpret_cast<HWND>(window), GA_ROOT));
      },
      [](uintptr_t window) {
        return PostMessageW(reinterpret_cast<HWND>(window), WM_CLOSE, 0, 0) != FALSE;
      },
      [](const std::string& url) {
        // The address is the file to open, never part of a command line.
        const std::wstring file = wide::widen(url);
        const HINSTANCE result =
            ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return reinterpret_cast<intptr_t>(result) > 32;
      },
      [](uintptr_t window, Task task) {
        return window::post_closure(reinterpret_cast<HWND>(window), std::move(task));
      },
      []() -> uintptr_t {
        window::create_message_window();
        return reinterpret_cast<uintptr_t>(window::dispatcher_window());
      },
  };
}

}  // namespace kiz_platform_windows::system
