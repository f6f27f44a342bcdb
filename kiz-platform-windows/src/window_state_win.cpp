#include <kiz_platform_windows/window_state.hpp>

#include <windows.h>

#include <atomic>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/numeric.hpp>

namespace kiz_platform_windows::window_state {
namespace {

constexpr std::string_view kLogTarget = "kiz_platform_windows::window_state";

std::atomic<bool> g_report_warned{false};
std::atomic<bool> g_placement_warned{false};

void warn_placement() {
  if (!g_placement_warned.exchange(true, std::memory_order_relaxed)) {
    KIZ_WARN(kLogTarget,
             "placement: saved and default window placements are not in this build yet; the "
             "window opens where the system puts it");
  }
}

}  // namespace

void report(app_window::AppWindow&, window::Hwnd) {
  if (!g_report_warned.exchange(true, std::memory_order_relaxed)) {
    KIZ_WARN(kLogTarget, "state: window state reports are not in this build yet");
  }
}

std::optional<WindowPlacement> read_main_placement(const app_json::AppConfig&, std::string_view) {
  warn_placement();
  return std::nullopt;
}

void apply_placement(window::Hwnd, const WindowPlacement&) { warn_placement(); }

void place_default(window::Hwnd, kiz_core::element::Size,
                   const std::optional<kiz_core::element::WindowPosition>&,
                   std::optional<kiz_core::element::DisplayId>) {
  warn_placement();
}

void set_content_size(window::Hwnd handle, float width, float height) {
  UINT dpi = GetDpiForWindow(handle);
  if (dpi == 0) dpi = USER_DEFAULT_SCREEN_DPI;
  const Pixels client = content_pixels(width, height, static_cast<float>(dpi) / 96.0f);
  const window::Insets insets = window::frame_insets(handle);
  const int64_t horizontal = std::max<int64_t>(int64_t{insets.left} + insets.right, 0);
  const int64_t vertical = std::max<int64_t>(int64_t{insets.top} + insets.bottom, 0);
  SetWindowPos(handle, nullptr, 0, 0,
               kiz_core::base::saturating_cast<int>(client.width + horizontal),
               kiz_core::base::saturating_cast<int>(client.height + vertical),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace kiz_platform_windows::window_state
