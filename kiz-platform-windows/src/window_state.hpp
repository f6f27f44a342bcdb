// Window state and placement: the state a window reports to the engine, its
// saved placement, and the geometry operations that opening the main window
// uses.
//
// The engine-facing report and the saved placements come with the placement
// layer; until then `report`, `read_main_placement`, `apply_placement` and
// `place_default` warn once and leave the window where the system put it.
#pragma once

#include <optional>
#include <string_view>

#include <kiz_core/element/window_options.hpp>
#include <kiz_platform_windows/app_json.hpp>
#include <kiz_platform_windows/window.hpp>

namespace kiz_platform_windows::app_window {
class AppWindow;
}

namespace kiz_platform_windows::window_state {

// WindowPlacement: a window's saved placement.
struct WindowPlacement {
  kiz_core::element::WindowMode mode = kiz_core::element::WindowMode::Normal;
};

// report: sends the window's state to the engine.
void report(app_window::AppWindow& window, window::Hwnd handle);

// read_main_placement: the main window's saved placement in the storage of
// `app_id` under the data folder, if any.
[[nodiscard]] std::optional<WindowPlacement> read_main_placement(
    const app_json::AppConfig& config, std::string_view app_id);

// apply_placement: puts a saved placement on the window.
void apply_placement(window::Hwnd handle, const WindowPlacement& placement);

// place_default: the default placement at `position` (centred when absent)
// on the screen `display`, with the content size `size`.
void place_default(window::Hwnd handle, kiz_core::element::Size size,
                   const std::optional<kiz_core::element::WindowPosition>& position,
                   std::optional<kiz_core::element::DisplayId> display);

// set_content_size: makes the client area width × height logical pixels at
// the window's DPI (each at least one pixel), keeping the position and the
// maximized and full-screen states.
void set_content_size(window::Hwnd handle, float width, float height);

// content_pixels: the client size in pixels for a logical size at `scale`:
// the nearest integers, at least 1.
struct Pixels {
  int32_t width = 0, height = 0;
  friend bool operator==(const Pixels&, const Pixels&) = default;
};
[[nodiscard]] Pixels content_pixels(float width, float height, float scale) noexcept;

}  // namespace kiz_platform_windows::window_state
