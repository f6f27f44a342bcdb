// The option values that describe a window to the platform: its changeable
// attributes, title bar, taskbar progress, the options of a window to open,
// and the small enumerations they use.
//
// Attributes describe changes: every field is optional and a field that is
// not given leaves the window's setting alone. `min_size`, `max_size` and
// `progress` can also be cleared (JSON null). Values compare field by field;
// floats compare numerically, so a NaN never equals anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <kiz_core/element/host_value.hpp>

namespace kiz_core::element {

// Point: two floats, `x` then `y` (the platform shell's point).
struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Size: two floats, `width` then `height` (the platform shell's size).
struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

enum class WindowMode : uint8_t { Normal, Maximized, FullScreen };
enum class WindowLevel : uint8_t { Normal, Floating, AboveDock, DesktopIcon };
enum class FrameStyle : uint8_t { Default, None };
enum class TitleBarStyle : uint8_t { Default, Hidden };
enum class WindowWorkspaces : uint8_t { Current, All };
enum class WindowPointerEvents : uint8_t { Auto, None };
enum class WindowBackdrop : uint8_t { None, Window, Sidebar, Popover, Hud };
enum class ProgressState : uint8_t { Normal, Indeterminate, Paused, Error };
// SizeToContent: JSON false, true, "width" or "height".
enum class SizeToContent : uint8_t { Off, Both, Width, Height };
enum class WindowKind : uint8_t { Normal, Dialog, Panel, Popup, Overlay };

// DisplayId: a display's id; in JSON a string of hexadecimal digits.
using DisplayId = uint64_t;

// WindowPosition: at a point, centred on the display, or centred on the
// parent window ("center", "parentCenter").
namespace window_position {
struct At {
  Point point;
  friend bool operator==(const At&, const At&) = default;
};
struct Center {
  friend bool operator==(const Center&, const Center&) = default;
};
struct ParentCenter {
  friend bool operator==(const ParentCenter&, const ParentCenter&) = default;
};
}  // namespace window_position

using WindowPosition =
    std::variant<window_position::At, window_position::Center, window_position::ParentCenter>;

struct TitleBarOptions {
  TitleBarStyle style = TitleBarStyle::Default;
  std::optional<float> height;
  std::optional<Point> controls_offset;  // where the window's control buttons sit

  friend bool operator==(const TitleBarOptions&, const TitleBarOptions&) = default;
};

struct WindowProgress {
  std::optional<float> value;  // the progress fraction
  ProgressState state = ProgressState::Normal;

  // eq: two absent values are equal, an absent and a present one are not;
  // present ones compare their values (none equals none) and states.
  static bool eq(const std::optional<WindowProgress>& a, const std::optional<WindowProgress>& b);

  friend bool operator==(const WindowProgress&, const WindowProgress&) = default;
};

struct WindowAttributes {
  std::optional<std::string> title;
  std::optional<TitleBarOptions> title_bar;
  std::optional<FrameStyle> frame;
  Nullable<Size> min_size;
  Nullable<Size> max_size;
  std::optional<SizeToContent> size_to_content;
  std::optional<bool> resizable;
  std::optional<bool> movable;
  std::optional<bool> minimizable;
  std::optional<bool> maximizable;
  std::optional<bool> closable;
  std::optional<bool> focusable;
  std::optional<bool> activate;
  std::optional<bool> close_on_press;
  std::optional<bool> close_on_escape;
  std::optional<bool> close_on_blur;
  std::optional<WindowLevel> level;
  std::optional<bool> taskbar;
  std::optional<WindowWorkspaces> workspaces;
  std::optional<WindowPointerEvents> pointer_events;
  std::optional<bool> transparent;
  std::optional<WindowBackdrop> backdrop;
  std::optional<bool> shadow;
  Nullable<WindowProgress> progress;

  // apply: applies a patch: every field that `patch` sets (a `Nullable`
  // also when it is null) overwrites this record's field; a field that it
  // leaves unset is kept.
  void apply(const WindowAttributes& patch);

  friend bool operator==(const WindowAttributes&, const WindowAttributes&) = default;
};

// WindowOptions: a window to open.
struct WindowOptions {
  std::string id;
  WindowKind kind = WindowKind::Normal;
  std::optional<std::string> parent;  // the id of the window it belongs to
  bool modal = false;
  std::optional<Size> default_size;
  std::optional<WindowPosition> default_position;
  std::optional<DisplayId> display;
  std::optional<WindowMode> default_mode;
  bool restore_bounds = false;
  WindowAttributes attributes;

  friend bool operator==(const WindowOptions&, const WindowOptions&) = default;
};

}  // namespace kiz_core::element
