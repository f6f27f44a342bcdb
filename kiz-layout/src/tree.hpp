// The engine's side of a layout pass: the request and answer records of one
// node's layout, the laid-out box, and `TreeView`, the callbacks through which
// the engine reads a caller's tree.
//
// The engine owns no tree. A caller (the ready-made `NodeTree`, or a tree of
// its own) implements `TreeView`: the engine asks it for a node's style and
// children, asks it to lay a child out under a `LayoutInput` (the caller
// picks the algorithm and consults its cache, see layout.hpp), and hands back
// every child's box through `TreeView::place_child`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <kiz_layout/geometry.hpp>
#include <kiz_layout/style.hpp>

namespace kiz_layout {

// NodeId: the caller's name for a node; the engine only passes it back.
struct NodeId {
  std::uint64_t value = 0;
  friend constexpr bool operator==(NodeId, NodeId) = default;
};

// RunMode: what a layout request asks for.
enum class RunMode : std::uint8_t {
  PerformLayout = 0,  // size the node and place its children (`place_child`)
  ComputeSize = 1,    // only the node's size; nothing is placed
  PerformHiddenLayout = 2,  // the node is display: none; zero boxes for the subtree
};

// SizingMode: whether the node's own size, min-size and max-size styles
// apply (InherentSize), or only its content counts (ContentSize), as when a
// flex or grid container asks for an item's content-based minimum.
enum class SizingMode : std::uint8_t { ContentSize = 0, InherentSize = 1 };

// RequestedAxis: which part of the size the caller needs. The algorithms
// always answer both; the caller may use it to pick a cheaper path.
enum class RequestedAxis : std::uint8_t { Horizontal = 0, Vertical = 1, Both = 2 };

// LayoutInput: the request for one node's layout. Sizes are border-box sizes.
struct LayoutInput {
  // known_dimensions: sizes the caller has already fixed (a stretched item,
  // a flexed main size); they override the node's own size styles.
  OptionalSize known_dimensions{};
  // parent_size: the containing block's size, for percentages.
  OptionalSize parent_size{};
  // available_space: the room for the node's margin box.
  Size<AvailableSpace> available_space{};
  // known_size_flags: set by a caller beside a known size that it chose
  // itself rather than took from a style. Carried and compared, not read.
  Size<bool> known_size_flags{};
  // vertical_margins_are_collapsible: whether the node's top and bottom
  // margins may collapse with its first and last children's (block flow).
  Line<bool> vertical_margins_are_collapsible{};
  SizingMode sizing_mode = SizingMode::InherentSize;
  RunMode run_mode = RunMode::PerformLayout;
  RequestedAxis axis = RequestedAxis::Both;

  // hidden: the request that lays a display: none subtree out.
  static constexpr LayoutInput hidden() noexcept {
    LayoutInput input;
    input.known_size_flags = {true, true};
    input.run_mode = RunMode::PerformHiddenLayout;
    return input;
  }

  friend constexpr bool operator==(const LayoutInput&, const LayoutInput&) = default;
};

// CollapsibleMarginSet: the margins that collapse together at one edge (CSS
// 2.1 section 8.3.1): the largest positive and the most negative one.
struct CollapsibleMarginSet {
  float positive = 0.0f;
  float negative = 0.0f;

  static constexpr CollapsibleMarginSet from_margin(float margin) noexcept {
    return margin >= 0.0f ? CollapsibleMarginSet{margin, 0.0f} : CollapsibleMarginSet{0.0f, margin};
  }
  constexpr CollapsibleMarginSet collapse_with_margin(float margin) const noexcept {
    return margin >= 0.0f ? CollapsibleMarginSet{std::max(positive, margin), negative}
                          : CollapsibleMarginSet{positive, std::min(negative, margin)};
  }
  constexpr CollapsibleMarginSet collapse_with_set(const CollapsibleMarginSet& other) const noexcept {
    return {std::max(positive, other.positive), std::min(negative, other.negative)};
  }
  // resolve: the used margin of the collapsed set.
  constexpr float resolve() const noexcept { return positive + negative; }

  friend constexpr bool operator==(const CollapsibleMarginSet&, const CollapsibleMarginSet&) = default;
};

// DeferredItem: an absolutely positioned or fixed descendant that a node's
// layout leaves to its containing block further up (CSS Position 3, section
// 2.1): the nearest positioned ancestor, or the viewport for a fixed box and
// for an absolute one without a positioned ancestor. Points are in the
// reporting node's border-box coordinates; each parent that takes the list
// over shifts them into its own.
struct DeferredItem {
  NodeId node{};
  // order: the paint order among its parent's children.
  std::uint32_t order = 0;
  bool fixed = false;
  // parent_origin: where the box's parent's border box stands.
  Point<float> parent_origin{};
  // The static position: the area the box would stand in, and per axis how
  // its margin box aligns in it (0 start, 0.5 centre, 1 end).
  Point<float> static_area_origin{};
  Size<float> static_area_size{};
  Point<float> static_align{};

  friend constexpr bool operator==(const DeferredItem&, const DeferredItem&) = default;
};

// LayoutOutput: the answer for one node.
struct LayoutOutput {
  // size: the border-box size.
  Size<float> size{};
  // content_size: the extent of the scrollable overflow, measured from the
  // border box's top-left corner.
  Size<float> content_size{};
  // first_baselines: the first baseline from the border box's top-left
  // corner, where the node has one (y: horizontal text baselines).
  Point<OptionalFloat> first_baselines{};
  // top_margin, bottom_margin: the margins that collapse through this node's
  // edges into its block-flow parent (block layout only).
  CollapsibleMarginSet top_margin{};
  CollapsibleMarginSet bottom_margin{};
  // margins_can_collapse_through: an empty block whose top and bottom
  // margins collapse with each other.
  bool margins_can_collapse_through = false;
  // deferred: out-of-flow descendants whose containing block lies above
  // this node (full layouts only); the node's parent places them or passes
  // them on, and `compute_root_layout` places the rest against the viewport.
  std::vector<DeferredItem> deferred;

  static constexpr LayoutOutput from_size(Size<float> size) noexcept {
    LayoutOutput output;
    output.size = size;
    return output;
  }

  friend constexpr bool operator==(const LayoutOutput&, const LayoutOutput&) = default;
};

// Layout: the laid-out box of a node as the engine places it, relative to
// its parent's border box. Unrounded.
struct Layout {
  // order: the paint order among the parent's children (order-modified
  // document order).
  std::uint32_t order = 0;
  Point<float> location{};
  Size<float> size{};
  Size<float> content_size{};
  // scrollbar_size: the gutter reserved for a vertical scrollbar (width) and
  // a horizontal one (height).
  Size<float> scrollbar_size{};
  Rect<float> border{};
  Rect<float> padding{};
  Rect<float> margin{};

  friend constexpr bool operator==(const Layout&, const Layout&) = default;
};

// GridTrackDetail: the used size and position of one grid track.
struct GridTrackDetail {
  float offset = 0.0f;  // from the container's border box
  float size = 0.0f;
  friend constexpr bool operator==(const GridTrackDetail&, const GridTrackDetail&) = default;
};

// GridItemDetail: where one in-flow item was placed, as 0-based track
// indexes into `GridDetail` (end exclusive).
struct GridItemDetail {
  NodeId node{};
  Line<std::uint32_t> rows{};
  Line<std::uint32_t> columns{};
  friend constexpr bool operator==(const GridItemDetail&, const GridItemDetail&) = default;
};

// GridDetail: what the grid algorithm decided for one container: its tracks
// (implicit ones included) and its items' areas.
struct GridDetail {
  std::vector<GridTrackDetail> rows;
  std::vector<GridTrackDetail> columns;
  std::vector<GridItemDetail> items;
  friend bool operator==(const GridDetail&, const GridDetail&) = default;
};

// FunctionRef: a borrowed callable, valid for the call it is passed to.
template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  constexpr FunctionRef() noexcept = default;

  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<R, F&, Args...>)
  FunctionRef(F&& f) noexcept  // NOLINT: implicit, like a function pointer
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* object, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
        }) {}

  explicit operator bool() const noexcept { return call_ != nullptr; }
  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_ = nullptr;
  R (*call_)(void*, Args...) = nullptr;
};

// ContentMeasure: what a leaf's measure callback answers: the size of its
// content box and, for text, the first baseline from the content box's top.
struct ContentMeasure {
  Size<float> size{};
  OptionalFloat baseline{};
};

// MeasureFunction: measures a leaf's content (text, an image). Gets the
// content-box sizes already fixed and the content-box space available.
using MeasureFunction = FunctionRef<ContentMeasure(const OptionalSize& known_dimensions,
                                                   const Size<AvailableSpace>& available_space)>;

// RetainedLayout: what a container's algorithm keeps of its earlier
// layouts, to lay the container out again after some of its children
// changed without going over the others. Opaque to the caller.
class RetainedLayout {
 public:
  virtual ~RetainedLayout() = default;
};

// RetainedSlot: a container's retained layout and the log of its children
// that changed since. The caller appends to `changed` the index of every
// child whose style, content or subtree changes, and empties the slot
// (`reset`) when the container's own style or child list changes or it is
// laid out hidden; the algorithm owns `layout` and trims the log.
struct RetainedSlot {
  // kMaxLogged: a longer log empties the slot (a full layout costs less).
  static constexpr std::size_t kMaxLogged = 256;
  std::vector<std::uint32_t> changed;
  std::unique_ptr<RetainedLayout> layout;

  void child_changed(std::uint32_t index) {
    if (!layout) return;
    if (changed.size() >= kMaxLogged) return reset();
    if (changed.empty() || changed.back() != index) changed.push_back(index);
  }
  void reset() noexcept {
    layout.reset();
    changed.clear();
  }
};

// TreeView: the caller's tree as the engine sees it.
class TreeView {
 public:
  virtual ~TreeView() = default;

  // child_count, child: the node's children in document order. A child may
  // be display: none or absolutely positioned; the engine handles both.
  virtual std::size_t child_count(NodeId node) const = 0;
  virtual NodeId child(NodeId node, std::size_t index) const = 0;
  // style: the node's style, read in place; it must stay unchanged and alive
  // for the pass.
  virtual const Style& style(NodeId node) const = 0;
  // layout_child: lays `child` out under `input`: the caller consults its
  // cache for the child and otherwise runs the child's algorithm (see
  // `compute_node_layout`).
  virtual LayoutOutput layout_child(NodeId child, const LayoutInput& input) = 0;
  // place_child: the child's final box, relative to its parent.
  virtual void place_child(NodeId child, const Layout& layout) = 0;
  // grid_detail: where the grid algorithm may record what it decided for a
  // grid container; null (the default) when the caller does not keep it.
  virtual GridDetail* grid_detail(NodeId /*container*/) { return nullptr; }
  // parent, placed_layout: the node's parent (none for the root) and the box
  // `place_child` last gave it. Only `compute_subtree_layout` reads them, to
  // find the containing blocks above a relayout root; with the defaults the
  // root of the relayout stands for the whole tree.
  virtual std::optional<NodeId> parent(NodeId /*node*/) const { return std::nullopt; }
  virtual std::optional<Layout> placed_layout(NodeId /*node*/) const { return std::nullopt; }
  // retained: the container's `RetainedSlot`, or null (the default) when the
  // caller keeps none. A caller that keeps one keeps, between passes, every
  // box `place_child` gave the container's children, and the styles the
  // container was laid out with unless it logs the change.
  virtual RetainedSlot* retained(NodeId /*container*/) { return nullptr; }
};

}  // namespace kiz_layout
