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

// refresh_cursor_hwnd: a WM_SETCURSOR for the client point under the pointer,
// as the system would send on the next move.
void refresh_cursor_hwnd(uintptr_t window) {
  const HWND hwnd = reinterpret_cast<HWND>(window);
  POINT point;
  if (!GetCursorPos(&point) || WindowFromPoint(point) != hwnd) return;
  const LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
  if (hit != HTCLIENT) return;
  (void)SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

}  // namespace

WindowOps default_window_ops() noexcept {
  return WindowOps{&invalidate_hwnd, &post_hwnd, &refresh_cursor_hwnd};
}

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
