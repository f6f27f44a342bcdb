// Scroll views: offsets and their bounds, the one routine through which every
// offset change goes, the events a scroll view's node receives, the position
// message to the engine, the per-frame ticker that animates, the platform
// requests ScrollTo and ScrollToEnd, and the scroll view's side of drags and
// wheel steps with the release that follows them (momentum and snapping).
//
// The state is the view's `view::ScrollState`; a view without one is not
// scrollable and every operation here does nothing on it. Offsets are DIPs;
// times are milliseconds on the surface's clock. Each operation holds the
// view's state only for single reads and writes and never while it sends an
// event. User-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <kiz_core/core/event_kind.hpp>
#include <kiz_core/core/platform_message.hpp>
#include <kiz_platform_windows/decor/decor_rules.hpp>
#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::surface {
class Surface;
}

namespace kiz_platform_windows::scroll {

using kiz_core::core::EventKind;
using surface::Surface;
using view::ScrollState;
using view::ViewRef;

// ScrollPhase: what moves the offset now (`ScrollState::phase`).
enum class ScrollPhase : uint8_t {
  Idle = 0,
  Dragging = 1,
  ScrollbarDragging = 2,
  WheelScrolling = 3,
  Momentum = 4,
  Animating = 5,
};

// The built-in refresh indicator's extent, and the pull that triggers it.
inline constexpr float kBuiltInIndicatorExtent = 56.0f;
inline constexpr float kBuiltInRefreshTrigger = 64.0f;

// Bounds: of the main axis, for a view's size.
struct Bounds {
  float min = 0;        // 0, or the refresh indicator's rest offset
  float max = 0;        // content + insets - extent, at least 0
  float upper = 0;      // max(max, min)
  float near_inset = 0;
  float extent = 0;
};
Bounds bounds_of(const ScrollState& s, float width, float height) noexcept;

// reported_offset: the offset events and messages carry, per axis:
// clamp(offset, 0, max) - near inset. Never shows overscroll or a pull.
view::Point reported_offset(const ScrollState& s, float width, float height) noexcept;

// ScrollProps: the props record of a scroll view, in order.
struct ScrollPropsRecord {
  std::vector<float> snap_offsets;
  std::optional<float> refresh_indicator_extent;
  std::array<float, 4> content_inset{0, 0, 0, 0};  // top, right, bottom, left
  float snap_interval = 0;
  float deceleration_rate = 0;
  float unread_a = 0, unread_b = 0;
  bool paging = false;
  bool scrollable = true;
  bool bounces = true;
  bool disable_interval_momentum = false;
  std::array<uint8_t, 3> unread_bytes{};
  uint8_t snap_alignment = 0;
  uint8_t unread_last = 0;
};

// PropsChange: what `apply_props` tells its caller.
struct PropsChange {
  bool insets_changed = false;
  bool indicator_changed = false;
  bool resettle = false;
  float rest_offset = 0;
};

// Targets of the request animation.
struct RequestTarget {
  bool animated = false;
  float target = 0;
};

class ScrollView {
 public:
  // set_offset: the only writer of the main-axis offset.
  static void set_offset(Surface& surface, const ViewRef& view, float offset);
  // scroll_to_offset: animated (duration > 0) or immediate move to an
  // internal offset, clamped to the bounds.
  static void scroll_to_offset(Surface& surface, const ViewRef& view, float target,
                               double duration_ms, bool momentum_end, bool scroll_end);
  // scroll_to_offset: the engine's offset (x, y), in the coordinates the
  // view reports: any animation stops and the main-axis offset moves at
  // once to the near inset plus that axis's value, clamped to the bounds.
  static void scroll_to_offset(Surface& surface, const ViewRef& view, float x, float y);
  // stop_animation: ends momentum and animation (MomentumEnd when asked).
  static void stop_animation(Surface& surface, const ViewRef& view);
  // apply_request: resolves ScrollTo and ScrollToEnd; the caller stops the
  // animation, moves (300 ms animation or `set_offset`) and sends the
  // position message (`send_position`).
  static std::optional<RequestTarget> apply_request(const ViewRef& view,
                                                    const kiz_core::core::PlatformRequest& r);
  // handle_request: the whole mount-side handling of a scroll request.
  static void handle_request(Surface& surface, const ViewRef& view,
                             const kiz_core::core::PlatformRequest& r);
  // shift_by: moves the offset and every phase anchor by a delta.
  static void shift_by(Surface& surface, const ViewRef& view, float dx, float dy);
  // key_scroll: kind 0 line, 1 page, 2 start, 3 end.
  static void key_scroll(Surface& surface, const ViewRef& view, uint8_t kind, float amount,
                         bool horizontal_key);
  // apply_props: stores new props; none for a view without a scroll state.
  static std::optional<PropsChange> apply_props(const ViewRef& view,
                                                const ScrollPropsRecord& props);
  // tick: one frame; false when the view needs no more frames.
  static bool tick(Surface& surface, const ViewRef& view, double now_ms);
  // next_deadline: when the ticker wants to run again.
  static std::optional<double> next_deadline(const ViewRef& view, double now_ms);
  // dispatch_event: sends `kind` with the reported offset when the node
  // listens to it.
  static void dispatch_event(Surface& surface, const ViewRef& view, EventKind kind);
  // send_position: the position message now when one is pending.
  static void send_position(Surface& surface, const ViewRef& view);
  // ensure_ticking: registers the view's ticker with the surface once.
  static void ensure_ticking(Surface& surface, const ViewRef& view);

  // --- Gestures (drags, wheel steps) and their release ---------------------

  // begin_drag / drag_to / end_drag: a content drag (touch and pen); deltas
  // in pointer direction, velocities in DIPs per second.
  static void begin_drag(Surface& surface, const ViewRef& view);
  static void drag_to(Surface& surface, const ViewRef& view, float dx, float dy, bool absolute);
  static void end_drag(Surface& surface, const ViewRef& view, float vx, float vy);
  // wheel: one wheel step (offset direction, DIPs).
  static void wheel(Surface& surface, const ViewRef& view, float dx, float dy);
  // begin_wheel_gesture / end_wheel_gesture: a precise (touchpad) wheel
  // gesture; its steps go through `wheel`, its end velocity in DIPs per
  // second (offset direction).
  static void begin_wheel_gesture(Surface& surface, const ViewRef& view);
  static void end_wheel_gesture(Surface& surface, const ViewRef& view, float vx, float vy);
  // begin_scrollbar_drag / end_scrollbar_drag: a press on the scroll bar's
  // thumb and its release; `drag_thumb_by` moves the offset with the thumb
  // by the pointer's movement since the press.
  static void begin_scrollbar_drag(Surface& surface, const ViewRef& view);
  static void end_scrollbar_drag(Surface& surface, const ViewRef& view);
  static void drag_thumb_by(Surface& surface, const ViewRef& view, float dx, float dy);
  // hover_scrollbar: the pointer at (x, y) in the view's coordinates wakes
  // the scroll bar when it lies on the thumb's grab band.
  static void hover_scrollbar(Surface& surface, const ViewRef& view, float x, float y);
  // release: the end of every gesture: settle back inside, snap, fling or
  // end. `velocity` in DIPs per ms along the offset.
  static void release(Surface& surface, const ViewRef& view, float velocity, float direction);
};

// find_wheel_target: the first view of the list (innermost first) that takes
// a wheel step of (dx, dy).
ViewRef find_wheel_target(const std::vector<ViewRef>& views, float dx, float dy);

// --- The scroll bar's thumb ------------------------------------------------

// visible_thumb_rect: the thumb of `scroll_thumb_rect` with its cross-axis
// edge on the visible part of the view (`visible`: x, y, width, height).
std::optional<decor::Thumb> visible_thumb_rect(const ScrollState& s, float width, float height,
                                               const std::array<float, 4>& visible) noexcept;
// thumb_hit: the point lies on the thumb's grab band: 12 deep from the
// visible edge, 4 past each end of the thumb.
bool thumb_hit(const ScrollState& s, float width, float height,
               const std::array<float, 4>& visible, float x, float y) noexcept;
// scrollbar_target: the first scroll view of the path (innermost first)
// whose thumb lies under the window point.
ViewRef scrollbar_target(const std::vector<ViewRef>& path, float x, float y);
// ThumbDrag: what `thumb_drag_offset` found.
enum class ThumbDrag : uint8_t { NoState, NoThumb, Offset };
struct ThumbDragResult {
  ThumbDrag kind = ThumbDrag::NoState;
  float offset = 0;
};
// thumb_drag_offset: the offset for a thumb moved by (dx, dy) from where it
// was at `start_offset`: the content moves max offset / free track as far.
ThumbDragResult thumb_drag_offset(const ViewRef& view, float start_offset, float dx, float dy);
// WakeResult: what `wake_indicator` did.
enum class WakeResult : uint8_t { Woken, Unchanged, NoState };
// wake_indicator: shows the scroll bar again (when it has a thumb).
WakeResult wake_indicator(const ViewRef& view, const Surface& surface);

// ease_out_cubic: 1 - (1 - t)^3 with t clamped to [0, 1].
float ease_out_cubic(double t) noexcept;
// settle_duration: the time of a settle over `distance` at `velocity`.
double settle_duration(float distance, float velocity) noexcept;
// snap_target: the internal offset a release snaps to; none when snapping is
// not configured.
std::optional<float> snap_target(const ScrollState& s, float width, float height, float velocity,
                                 float direction);

}  // namespace kiz_platform_windows::scroll
