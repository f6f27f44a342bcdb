// The native view record and the view tree.
//
// Every mounted component node is backed by one `View` on the user-interface
// thread: its place in the tree, its laid-out frame, its resolved paint, the
// state of its kind and the bookkeeping that decides what is repainted.
// Parents hold their children strongly, children hold a weak link to their
// parent. A tree is attached when its root carries an invalidation hook (the
// surface installs it on its root view); invalidations of detached trees stop
// at their root.
//
// Kind-specific blocks whose contents belong to other layers (text layout,
// image, shader layer, text input, animations, accessibility) are forward
// declared here and held by shared pointers, so this header depends on none
// of them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <variant>
#include <vector>

#include <kiz_core/core/platform_message.hpp>
#include <kiz_core/transform/transform.hpp>
#include <kiz_platform_windows/view_guard.hpp>

namespace kiz_core::core {
struct PaintStyle;          // resolved paint record of SetStyle
struct TextRecord;          // attributed text of SetText
struct TextStyle;           // text style of SetText
struct AccessibilityProps;  // accessibility record of SetAccessibility
}  // namespace kiz_core::core

namespace kiz_platform_windows::window {
struct WheelEvent;  // a wheel step of the window
}  // namespace kiz_platform_windows::window

namespace kiz_platform_windows::text {
struct TextViewState;  // text layout block of a text view (kind 10)
struct CachedLayout;   // a text content's cached DirectWrite layout
}  // namespace kiz_platform_windows::text

namespace kiz_platform_windows::render {
struct DrawContext;  // the renderer's per-frame drawing context
}

namespace kiz_platform_windows::decor {
struct ShaderLayerState;  // user-shader layer of a view
}  // namespace kiz_platform_windows::decor

namespace kiz_platform_windows::image {
struct ImageViewState;  // image block of an image view (kind 2)
}

namespace kiz_platform_windows::anim {
struct ViewAnimator;
}

namespace kiz_platform_windows::view {

using kiz_core::transform::Matrix4;

// View kinds the engine creates views with.
namespace kind {
inline constexpr uint8_t kContainer = 0;
inline constexpr uint8_t kImage = 2;
inline constexpr uint8_t kScroll = 3;
inline constexpr uint8_t kTextInput = 4;
inline constexpr uint8_t kNavigationContainer = 5;
inline constexpr uint8_t kPresentedContainer = 7;
inline constexpr uint8_t kNavigationHost = 8;
inline constexpr uint8_t kInputAccessory = 9;
inline constexpr uint8_t kText = 10;
inline constexpr uint8_t kWebView = 11;
inline constexpr uint8_t kNativeComponent = 12;
inline constexpr uint8_t kVideo = 13;
}  // namespace kind

// The node id of every surface's root view.
inline constexpr uint32_t kRootNodeId = 1;

// Bounds: left, top, right, bottom.
struct Bounds {
  float left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// Frame: x, y, width, height in the parent's coordinates.
struct Frame {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Frame&, const Frame&) = default;
};

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Invalidation: the whole view, or a rectangle inside it (view coordinates,
// x, y, width, height) that the surface adds to its damaged rectangles.
struct InvalidateWhole {
  friend bool operator==(const InvalidateWhole&, const InvalidateWhole&) = default;
};
struct InvalidateRect {
  Frame rect;
  friend bool operator==(const InvalidateRect&, const InvalidateRect&) = default;
};
using Invalidation = std::variant<InvalidateWhole, InvalidateRect>;

// EventMask: bit n set when the node handles `EventKind` n.
using EventMask = kiz_core::core::EventMask;

// Interaction state bits of `watched_states` and `state_flags`: pressed and
// hovered as the engine's class states number them; the text-input focus is
// the platform's own and survives a new watched set.
inline constexpr uint16_t kStatePressed = 1;
inline constexpr uint16_t kStateHovered = 2;
inline constexpr uint16_t kStateTextFocus = 4;

// The "no role" value of the window-frame role bytes.
inline constexpr uint8_t kRoleNone = 255;

// DragRegion: whether a view marks a drag area of a custom window frame.
enum class DragRegion : uint8_t { Unset = 0, Drag = 1, NoDrag = 2 };

// Indexes of `ViewState::overrides`.
namespace override_slot {
inline constexpr size_t kOpacity = 0;
inline constexpr size_t kBackground = 1;
inline constexpr size_t kTransformFirst = 2;  // 16 components: 2..17
inline constexpr size_t kBorderColor = 18;
inline constexpr size_t kTextColor = 19;
inline constexpr size_t kCount = 20;
}  // namespace override_slot

// Override: an animated 32-bit value; floats and u32 colours share the slot.
struct Override {
  uint32_t bits = 0;
  static Override from_float(float v) noexcept;
  static Override from_u32(uint32_t v) noexcept { return Override{v}; }
  float as_float() const noexcept;
  uint32_t as_u32() const noexcept { return bits; }
  friend bool operator==(const Override&, const Override&) = default;
};

// Paint: the resolved paint properties of a view. The engine's record is
// shared as sent (immutable); the values the view layer itself reads are
// copied out when the style is set.
struct Paint {
  std::shared_ptr<const kiz_core::core::PaintStyle> style;  // none: defaults
  float opacity = 1.0f;
  uint8_t cursor = 0;          // 0 auto
  uint8_t pointer_events = 0;  // non-zero: takes no pointer input
};

// ScrollProps: the parts of a scroll container's props the view layer reads.
struct ScrollProps {
  std::optional<float> refresh_offset;   // 56 when absent
  std::array<float, 4> insets{0, 0, 0, 0};  // top, right, bottom, left
  friend bool operator==(const ScrollProps&, const ScrollProps&) = default;
};

// StickyEntry: one sticky child of a scroll container, as the engine sends it.
struct StickyEntry {
  uint8_t flags = 0;  // bit 0: `source` is valid
  int32_t source = 0;
  uint32_t node_id = 0;
  float start = 0;
  float limit = 0;
  friend bool operator==(const StickyEntry&, const StickyEntry&) = default;
};

// ScrollState: the scroll block of a scroll container (kind 3).
struct ScrollState {
  ScrollProps props;
  std::vector<StickyEntry> sticky;
  uint8_t phase = 0;
  float anim_from = 0, anim_to = 0;
  double anim_start_ms = 0, anim_duration_ms = 0;
  double indicator_shown_ms = 0;
  float indicator_opacity = 0;
  bool settle_scheduled = false;
  bool refreshing = false;
  Point content_size;
  Point offset;
  bool horizontal = false;
  bool indicator_fades = false;
  bool mirrored = false;

  // Behaviour and runtime fields of the scroll module (scroll.hpp). `phase`
  // above is a `scroll::ScrollPhase`; the animation fields above are the
  // `Animating` phase's data and these the other phases'.
  std::vector<float> snap_offsets;
  float snap_interval = 0;
  float deceleration_rate = 0;
  bool paging = false;
  bool scrollable = true;
  bool bounces = true;
  bool disable_interval_momentum = false;
  uint8_t snap_alignment = 0;  // 0 start, 1 center, 2 end
  bool scrollbar = true;       // the scroll indicator is shown
  float drag_start = 0;        // Dragging, ScrollbarDragging: offset at the start
  float accumulated = 0;       // Dragging, WheelScrolling: summed delta
  double phase_time_ms = 0;    // WheelScrolling: last wheel input; Momentum: last update
  float velocity = 0;          // Momentum: DIPs per ms
  bool wheel_gesture = false;  // WheelScrolling: a precision gesture is open
  bool anim_momentum_end = false;
  bool anim_scroll_end = false;
  float spinner_angle = 0;
  uint32_t request_sequence = 0;
  bool ticking = false;
  bool position_pending = false;
  bool indicator_fading = false;
};

// HandlerPointerEvent: a pointer input given to content that takes pointer
// input itself.
struct HandlerPointerEvent {
  uint32_t modifiers = 0;  // one byte each: shift, ctrl, alt, meta
  Point local;             // relative to the origin of the content's rectangle
  int32_t click_count = 0;
  uint32_t pointer_id = 1;
  bool touch = false;
  bool pen = false;
  uint8_t phase = 0;   // 0 down, 1 move, 2 up, 3 cancel, 4 leave
  uint8_t button = 0;  // 0 left, 1 right, 2 middle, 3 X1, 4 X2
};

// ContentProvider: something that draws into a view and takes part in hit
// testing (a text input's rich edit host, a canvas, a native child view).
class ContentProvider {
 public:
  virtual ~ContentProvider() = default;
  // draw: paints at `params` (the first two floats are the origin in the view).
  virtual void draw(render::DrawContext& context, const std::array<float, 4>& params) = 0;
  // hit: whether a point in view coordinates lies on the content.
  virtual bool hit(float x, float y, const std::array<float, 4>& params) const = 0;
  // wants_pointer: the content takes pointer input itself; a press on it
  // captures the pointer until its last button goes up.
  virtual bool wants_pointer() const { return false; }
  // on_pointer: one input of a captured pointer; true when it was handled.
  virtual bool on_pointer(const HandlerPointerEvent&) { return false; }
  // on_wheel: a wheel step at a point relative to the origin of the
  // content's rectangle; true when it was handled.
  virtual bool on_wheel(Point, const window::WheelEvent&) { return false; }
};

struct ContentEntry {
  std::shared_ptr<ContentProvider> provider;
  std::array<float, 4> params{};
};

// TextSelection: the selection state of a selectable text's content.
struct TextSelection {
  uint32_t anchor = 0;  // UTF-16 positions
  uint32_t focus = 0;
  bool active = false;
};

// TextContent: the attributed text of a text view with its parameters.
struct TextContent {
  std::shared_ptr<const kiz_core::core::TextRecord> text;
  std::shared_ptr<const kiz_core::core::TextStyle> style;
  uint64_t style_word = 0;
  std::shared_ptr<TextSelection> selection;  // present when selectable
  kiz_core::core::TextLayoutInput layout_input;
  std::shared_ptr<text::CachedLayout> layout;  // made by the renderer
  std::optional<uint64_t> cache_key;
  uint32_t cache_word = 0;
};

struct TextInputState;  // text input block (kind 4)
// ViewAnimation: running frame, presence, text-colour and keyframe
// animations (anim.hpp).
using ViewAnimation = anim::ViewAnimator;
struct A11ySnapshot;    // last accessibility snapshot
struct NativeChild;     // native child view (kinds 11 to 13)

// ViewState: everything of a view that changes after creation.
struct ViewState {
  std::shared_ptr<text::TextViewState> text_layout;
  std::shared_ptr<decor::ShaderLayerState> shader;
  bool shader_animating = false;
  std::shared_ptr<image::ImageViewState> image;
  std::vector<ContentEntry> contents;
  std::optional<ScrollState> scroll;
  std::array<std::optional<Override>, override_slot::kCount> overrides{};
  std::unique_ptr<Paint> paint = std::make_unique<Paint>();
  std::shared_ptr<const kiz_core::core::AccessibilityProps> accessibility;
  Frame frame;
  EventMask events;
  Point translation;
  std::shared_ptr<TextContent> text_content;
  std::shared_ptr<TextInputState> text_input;
  std::shared_ptr<ViewAnimation> animation;
  std::shared_ptr<A11ySnapshot> a11y_snapshot;
  std::shared_ptr<const std::string> last_text;
  std::optional<Frame> hit_rect;
  uint32_t node_id = 0;
  float presence = 1.0f;
  uint16_t watched_states = 0;
  uint16_t state_flags = 0;
  bool hidden = false;
  uint8_t kind = 0;
  // Window-frame roles of the custom title bar: the window-control role and
  // the title-bar role (kRoleNone: none), and the drag-region setting.
  uint8_t window_control_role = kRoleNone;
  uint8_t title_bar_role = kRoleNone;
  DragRegion drag_region = DragRegion::Unset;
  // disabled: the node's disabled prop; a disabled view takes no presses.
  bool disabled = false;
  // Gesture props: the long-press delay in ms (absent: the default) and the
  // pan activation limits: activate x, activate y, fail x, fail y.
  std::optional<float> long_press_delay;
  std::array<std::optional<float>, 4> pan_activation{};
  // Renderer flags.
  std::shared_ptr<NativeChild> native;
  bool clips_children = false;

  // effective_opacity: the opacity override or the paint's, times presence.
  float effective_opacity() const noexcept;
};

class View;
using ViewRef = std::shared_ptr<View>;

// InvalidationHook: the surface's callback on its root view.
using InvalidationHook = std::function<void(const ViewRef& view, const Invalidation& what)>;

// view_transform: the style transform of a view about its transform origin
// (from `paint` and the transform overrides), or none when it has none.
std::optional<Matrix4> view_transform(const ViewState& state);

class View : public std::enable_shared_from_this<View> {
  struct Private {};

 public:
  View(Private, uint32_t node_id, uint8_t kind);
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  ~View();

  // make: a new detached view with default state; a scroll container (kind
  // 3) gets a fresh scroll state.
  static ViewRef make(uint32_t node_id, uint8_t kind);

  uint32_t node_id() const noexcept { return node_id_; }
  uint8_t kind() const noexcept { return kind_; }

  // state / state_mut: shared and exclusive access to the state block.
  // Release before calling anything that may reach this view again.
  [[nodiscard]] Guarded<ViewState>::Read state(
      std::source_location at = std::source_location::current()) const {
    return state_.read(at);
  }
  [[nodiscard]] Guarded<ViewState>::Write state_mut(
      std::source_location at = std::source_location::current()) {
    return state_.write(at);
  }
  // state_in_use: the state block is being read or changed at this moment.
  bool state_in_use() const noexcept { return state_.in_use(); }

  // parent: the parent, or none when detached or released.
  static ViewRef parent(const View& view);
  // children: a new list of strong references, safe to walk while the tree
  // changes.
  static std::vector<ViewRef> children(const View& view);
  // child_count: the number of entries in the child list.
  static size_t child_count(const View& view);
  // children_read: shared access to the child list in place (hit testing
  // walks it without copying); nothing may change the list meanwhile.
  [[nodiscard]] Guarded<std::vector<ViewRef>>::Read children_read(
      std::source_location at = std::source_location::current()) const {
    return children_.read(at);
  }
  // children_mut: exclusive access to the child list, for list edits that
  // keep every listed child's parent link (reordering).
  [[nodiscard]] Guarded<std::vector<ViewRef>>::Write children_mut(
      std::source_location at = std::source_location::current()) {
    return children_.write(at);
  }

  // insert_child: the child leaves any former parent, then goes before
  // `before` when that is in the parent's list, else last.
  static void insert_child(const ViewRef& parent, const ViewRef& child, const View* before);
  // remove_from_parent: damages the area the subtree covered, then detaches
  // the view and drops it from its parent's list (every place it appears).
  static void remove_from_parent(const ViewRef& view);

  // mark_ancestors: stamps the view and its ancestors, then hands the
  // invalidation to the root's hook unless the view is already queued.
  static void mark_ancestors(const ViewRef& view, const Invalidation& what = InvalidateWhole{});
  // invalidate_ancestors: the same, stamping only the ancestors.
  static void invalidate_ancestors(const ViewRef& view);
  // set_content: adds the provider or updates its params, then invalidates.
  static void set_content(const ViewRef& view, std::shared_ptr<ContentProvider> provider,
                          const std::array<float, 4>& params);

  static bool is_attached(const View& view);
  // root: the top of the view's tree (the view itself when detached).
  static ViewRef root(const ViewRef& view);
  // transform_to_root: view coordinates to window coordinates (p' = p * M);
  // none when the view is not attached.
  static std::optional<Matrix4> transform_to_root(const ViewRef& view);

  static std::optional<Bounds> collect_painted_bounds(View& view);
  static void clear_painted_bounds(View& view);
  static void flag_painted_up(const ViewRef& view);

  // The hook; set only on a surface's root view.
  void set_invalidation_hook(std::shared_ptr<InvalidationHook> hook);
  std::shared_ptr<InvalidationHook> invalidation_hook() const;

  // Renderer bookkeeping (user-interface thread only).
  uint64_t stamp = 0;
  std::optional<Bounds> painted_bounds;
  bool repaint_queued = false;
  bool subtree_painted = false;

 private:
  Guarded<std::vector<ViewRef>> children_;
  Guarded<std::weak_ptr<View>> parent_;
  Guarded<ViewState> state_;
  Guarded<std::shared_ptr<InvalidationHook>> hook_;
  uint32_t node_id_;
  uint8_t kind_;
};

// The user-interface thread's invalidation counter (only grows).
uint64_t invalidation_counter() noexcept;

// union_bounds: the smallest bounds holding both.
Bounds union_bounds(const Bounds& a, const Bounds& b) noexcept;

// transform_point: p * M for a point in the plane (z = 0), with the
// perspective divide.
Point transform_point(const Matrix4& m, Point p) noexcept;

}  // namespace kiz_platform_windows::view
