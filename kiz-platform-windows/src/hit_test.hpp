// Hit testing and coordinate mapping of the native view tree.
//
// Every pointer decision starts with two questions: which view lies under a
// window point, and where that point lies in a given view's coordinates.
// This header answers both: the origin and local matrix of a child in its
// parent, the inverse mapping of a point, the plain hit test, the pointer hit
// test with pointer-events modes, hit slop and custom content handlers, the
// path from a view to the root, the visible part of a view, and the small
// queries on a hit path that the dispatcher asks (hover, wheel, press, file
// drop). User-interface thread only; the walks take shared borrows of one
// view at a time and allocate nothing while they search.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::surface {
class Surface;
}

namespace kiz_platform_windows::input {

using view::Matrix4;
using view::Point;
using view::ViewRef;

// PointerEvents: the `pointerEvents` modes of a view's paint record.
enum class PointerEvents : uint8_t { Normal = 0, None = 1, ChildrenOnly = 2, SelfOnly = 3 };

// HitSlop: how far the hit rectangle reaches past each edge of the view.
struct HitSlop {
  float top = 0, right = 0, bottom = 0, left = 0;
  friend bool operator==(const HitSlop&, const HitSlop&) = default;
};

// hit_slop_of: the slop of a view's hit rectangle (none: the frame).
HitSlop hit_slop_of(const view::ViewState& state) noexcept;

// HitResult: the view that was hit and, when a custom content handler was
// hit, that content and its parameters (the rectangle in the view).
struct HitResult {
  ViewRef view;
  std::shared_ptr<view::ContentProvider> handler;
  std::array<float, 4> rect{};
  explicit operator bool() const noexcept { return view != nullptr; }
};

// child_origin: the child's top-left corner in the parent's coordinates:
// frame origin plus translation, moved by the parent's scroll offset and
// insets, mirrored in a right-to-left scroll view.
Point child_origin(const view::ViewState& parent, const view::ViewState& child) noexcept;

// child_local_matrix: child coordinates to parent coordinates: the child's
// own transform, then the translation to its origin.
Matrix4 child_local_matrix(const view::ViewState& parent, const view::ViewState& child);

// mat4_unmap_point: the point whose image under `m` is (x, y); none when the
// matrix does not invert there or the point lies behind the viewer.
std::optional<Point> mat4_unmap_point(const Matrix4& m, float x, float y) noexcept;

// hit_test_plain: the topmost view of the subtree under a point in the
// view's coordinates, without handlers, slop or pointer-events modes.
ViewRef hit_test_plain(const ViewRef& view, float x, float y);

// hit_test: the pointer hit test of a subtree at a point in the view's
// coordinates (window coordinates for the hit root).
HitResult hit_test(const ViewRef& view, float x, float y, bool with_handlers);

// hit_children: the child walk of `hit_test`, topmost child first.
HitResult hit_children(const ViewRef& view, float x, float y, bool with_handlers);

// hit_root: where input hit tests start: the root view of the opened
// window whose message is being handled, else the surface's root view.
ViewRef hit_root(const surface::Surface& surface);
// swap_window_root: makes `root` the hit root of the messages handled from
// now on (null: the surface's again); returns the one before.
ViewRef swap_window_root(ViewRef root);

// hit_at: `hit_test` from the hit root at a window point.
HitResult hit_at(const surface::Surface& surface, float x, float y, bool with_handlers);

// ancestors: the view, its parent and so on up to the root (the hit path,
// innermost first).
std::vector<ViewRef> ancestors(const ViewRef& view);

// local_point: a window point in a view's coordinates, through the inverse
// of its window transform; the window point itself when the view is not
// attached or the transform does not invert there.
Point local_point(const ViewRef& view, float x, float y);

// visible_rect: the part of the view's box that no clipping ancestor cuts
// away, in the view's coordinates (x, y, width, height).
std::array<float, 4> visible_rect(const ViewRef& view);

// --- Queries on a hit path ---------------------------------------------------

// is_pressable: the events include Press, LongPress, PressDown or PressUp.
bool is_pressable(const view::EventMask& events) noexcept;

// Interaction style bits (declared in `watched_states`) and state bits (in
// `state_flags`): pressed and hovered.
inline constexpr uint16_t kStylePressed = view::kStatePressed;
inline constexpr uint16_t kStyleHovered = view::kStateHovered;

// tracks_hover: the view declares a hover style or listens to MouseEnter,
// MouseLeave or MouseMove.
bool tracks_hover(const view::ViewState& state) noexcept;

// hover_candidates: keeps, in order, the views of the path that track hover.
void hover_candidates(std::vector<ViewRef>& path);

// WheelTarget: the first view of a path that handles Wheel, and whether no
// scroll view or text input comes before it (1), one does (0), or no view
// handles Wheel (2, view absent).
struct WheelTarget {
  ViewRef view;
  uint8_t byte = 2;
};
WheelTarget wheel_target(const std::vector<ViewRef>& path);

// file_drop_target_at: the first view up from the one under the point that
// listens to FileDrop; the walk stops at a dialog or at the root.
ViewRef file_drop_target_at(const surface::Surface& surface, float x, float y);

// TitleBarRegion: the part of a custom window frame under a point: a window
// control (kind 0, with the view's window-control role), a title-bar part
// (kind 1, with its title-bar role) or a drag area (kind 2); kind 255 none.
struct TitleBarRegion {
  ViewRef view;
  uint8_t kind = 255;
  uint8_t role = view::kRoleNone;
};
inline constexpr uint8_t kRegionWindowControl = 0;
inline constexpr uint8_t kRegionTitleBarPart = 1;
inline constexpr uint8_t kRegionDrag = 2;
inline constexpr uint8_t kRegionNone = 255;

// title_bar_region_at: the region under a window point, for the custom
// frame's non-client hit test. Interactive content is never a drag area.
TitleBarRegion title_bar_region_at(const surface::Surface& surface, float x, float y);

// declares_selectable: the view's paint record sets `userSelect`.
bool declares_selectable(const view::ViewState& state) noexcept;

// selectable_root: the outermost view from `view` up to the root (itself
// included) that declares the selectable style.
ViewRef selectable_root(const ViewRef& view);
// selection_root_at: `selectable_root`, except none for a text input and for
// a view whose text layout is not selectable.
ViewRef selection_root_at(const ViewRef& view);
// context_menu_root: the selectable root of `view` when a ContextMenu
// listener lies on the way up to it (the root included) before any text
// input; else none.
ViewRef context_menu_root(const ViewRef& view);

// native_handler_takes_focus: a custom content handler under the point takes
// the keyboard focus itself (the window then does not take it).
bool native_handler_takes_focus(const surface::Surface& surface, float x, float y);

}  // namespace kiz_platform_windows::input
