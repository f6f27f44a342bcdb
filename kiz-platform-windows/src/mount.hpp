// Mounting: the surface's table from component node ids to native views, and
// the application of the engine's mount operations to the view tree.
//
// The engine describes every change of its node tree as `PlatformMessage`
// operations; the surface's batch loop hands them here one at a time, in
// batch order. The node id is the only link between a node and its view.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include <kiz_core/base/any.hpp>
#include <kiz_core/core/platform_message.hpp>
#include <kiz_platform_windows/gesture.hpp>
#include <kiz_platform_windows/scroll.hpp>
#include <kiz_platform_windows/view.hpp>
#include <kiz_platform_windows/view_guard.hpp>

namespace kiz_core::core {
struct ScrollState;
}

namespace kiz_platform_windows::surface {
class Surface;
}

namespace kiz_platform_windows::mount {

using kiz_core::core::NodeId;
using kiz_core::core::PlatformMessage;
using view::ViewRef;

// NodeHash: one multiply and one rotate.
struct NodeHash {
  size_t operator()(NodeId id) const noexcept {
    const uint64_t h = uint64_t{id} * 0xf1357aea2e62a9c5ull;
    return static_cast<size_t>((h << 26) | (h >> 38));
  }
};

using ViewMap = std::unordered_map<NodeId, ViewRef, NodeHash>;

// MountTable: node id to view, shared by the surface and the animation step.
class MountTable {
 public:
  MountTable() = default;
  MountTable(const MountTable&) = delete;
  MountTable& operator=(const MountTable&) = delete;

  // get: the node's view, if mounted.
  ViewRef get(NodeId node) const;
  // insert: maps the node to the view, replacing any earlier view.
  void insert(NodeId node, ViewRef view);
  // remove: takes the node's view out.
  ViewRef remove(NodeId node);
  // take_all: the whole map, leaving the table empty.
  ViewMap take_all();
  size_t size() const;

 private:
  view::Guarded<ViewMap> map_{"mount table"};
};

// MountState: the batch context of a surface.
struct MountState {
  // The current batch's layout animation (`SetLayoutAnimation`).
  std::optional<kiz_core::base::AnyRc> layout_animation;
  std::shared_ptr<MountTable> table;
  ViewRef root_view;
  uint8_t surface_flag = 0;

  // clear_batch: forgets the batch's layout animation.
  void clear_batch() noexcept { layout_animation.reset(); }
};

// apply: applies one operation. A node without a view is logged at debug
// level ("mount: no view <id>") and the operation skipped.
void apply(MountState& state, surface::Surface& surface, const PlatformMessage& op);

// anchor_in_parent: the anchor when its parent is `parent`, else none.
ViewRef anchor_in_parent(ViewRef anchor, const view::View& parent);

// detach_view: takes a view out of the tree.
void detach_view(surface::Surface& surface, const ViewRef& view);

// set_text_content: replaces a view's text content, keeping the selection
// state when the new text is selectable.
void set_text_content(const ViewRef& view, const kiz_core::core::mount_op::SetText& op);

// set_scroll_props: stores a scroll container's props; repaints when its
// insets or refresh indicator changed, and moves a pulled-down refreshing
// container to the new rest offset. Nothing for a view without a scroll
// state.
void set_scroll_props(surface::Surface& surface, const ViewRef& view,
                      const scroll::ScrollPropsRecord& props);

// Scroll options: the inner tags of a scroll node's option values (element
// style value kind 20). Scalar options carry their value in the tag's 32-bit
// field: f32 bits for lengths and rates, the low byte for flags and
// alignments. The snap offsets are the one list option and travel as a
// list of numbers. Tag 0 is the option group's unset form.
namespace scroll_option {
inline constexpr uint8_t kStyleKind = 20;
inline constexpr uint8_t kRefreshIndicatorExtent = 1;  // f32; 0 bits: absent
inline constexpr uint8_t kSnapOffsets = 2;
inline constexpr uint8_t kSnapInterval = 3;
inline constexpr uint8_t kDecelerationRate = 4;
inline constexpr uint8_t kBounces = 5;
inline constexpr uint8_t kPaging = 6;
inline constexpr uint8_t kScrollable = 7;
inline constexpr uint8_t kSnapAlignment = 8;
inline constexpr uint8_t kDisableIntervalMomentum = 10;
inline constexpr uint8_t kInsetTop = 11;  // then right, bottom, left
}  // namespace scroll_option

// scroll_props_of: the props record that the scroll options of an engine
// scroll record describe; options it does not hold keep their defaults
// (scrollable, bouncing, no snapping, no insets).
scroll::ScrollPropsRecord scroll_props_of(const kiz_core::core::ScrollState& state);

// gesture_options: the four optional values of `SetPointerOptions` (pan x,
// pan y, pinch, rotation) as the f32 values whose bits they carry.
input::GestureOptions gesture_options(const std::optional<uint32_t> (&values)[4]) noexcept;

// The user-interface thread's selection re-check flag: set by operations
// that can move a selected text; read and cleared after the batch.
bool take_selection_recheck() noexcept;

}  // namespace kiz_platform_windows::mount
