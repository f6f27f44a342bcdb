#include <kiz_platform_windows/surface_os.hpp>

#include <windows.h>

#include <kiz_platform_windows/wide.hpp>

namespace kiz_platform_windows::surface {

namespace {

void invalidate_hwnd(uintptr_t window) {
  (void)InvalidateRect(reinterpret_cast<HWND>(window), nullptr, FALSE);
}

bool post_hwnd(uintptr_t window, uint32_t message) {
  return PostMessageW(reinterpret_cast<HWND>(window), message, 0, 0) != FALSE;
}

}  // namespace

WindowOps default_window_ops() noexcept { return WindowOps{&invalidate_hwnd, &post_hwnd}; }

std::string system_font_family() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = 504;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 504, &metrics, 0) &&
      metrics.lfMessageFont.lfFaceName[0] != 0) {
    const wchar_t* name = metrics.lfMessageFont.lfFaceName;
    size_t len = 0;
    while (len < 32 && name[len] != 0) ++len;
    return wide::narrow(std::wstring_view(name, len));
  }
  return "Segoe UI";
}

}  // namespace kiz_platform_windows::surface
