// Absolutely positioned and fixed boxes, shared by every layout mode (CSS
// Position 3, sections 2.1 and 4; CSS 2.1 sections 10.3.7 and 10.6.4).
//
// A container gathers its out-of-flow children and the `DeferredItem`s of
// the children it places into one pending list, in its own coordinates.
// Once its size is known, `resolve_deferred` lays out those whose
// containing block it is (it is positioned and they are absolute) and hands
// the rest up in its output.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <kiz_layout/tree.hpp>

namespace kiz_layout::internal {

// ContainingBlock: the padding box (or grid area) a positioned box is
// placed against, in the container's border-box coordinates.
struct ContainingBlock {
  Point<float> origin{};
  Size<float> size{};
};

// StaticPosition: where the child would stand in flow: an area and, per
// axis, how its margin box aligns in it (0 start, 0.5 centre, 1 end).
struct StaticPosition {
  Point<float> area_origin{};
  Size<float> area_size{};
  Point<float> align{};
};

// is_positioned: the box is the containing block of its absolutely
// positioned descendants.
inline bool is_positioned(const Style& style) noexcept { return style.position != Position::Static; }

// padding_box: the padding box of a box of border-box `size`.
inline ContainingBlock padding_box(const Size<float>& size, const Rect<float>& border) noexcept {
  return {{border.left, border.top},
          {std::max(0.0f, size.width - border.left - border.right),
           std::max(0.0f, size.height - border.top - border.bottom)}};
}

// defer_child: an out-of-flow child of the container as a pending item.
DeferredItem defer_child(NodeId child, const Style& child_style, std::uint32_t order,
                         const StaticPosition& static_position) noexcept;

// take_deferred: the deferred items of a child placed at `location`, shifted
// into the container's coordinates and appended to `pending`.
void take_deferred(const LayoutOutput& child_output, Point<float> location, std::vector<DeferredItem>& pending);

// resolve_deferred: lays out the pending items whose containing block is the
// container (`container` positioned, the item absolute) against `cb`; the
// others go to `passed_up`. Gives how far the laid-out ones extend the
// container's scrollable overflow.
Size<float> resolve_deferred(TreeView& tree, const Style& container, const ContainingBlock& cb,
                             const std::vector<DeferredItem>& pending, std::vector<DeferredItem>& passed_up);

// lay_out_absolute_child: sizes and places one out-of-flow box against
// `containing_block`; the box's parent stands at `parent_origin`. Fixed
// descendants that the box defers are appended to `passed_up`. Returns how
// far it extends the containing block's scrollable overflow.
Size<float> lay_out_absolute_child(TreeView& tree, NodeId child, std::uint32_t order,
                                   const ContainingBlock& containing_block, const StaticPosition& static_position,
                                   Point<float> parent_origin, std::vector<DeferredItem>& passed_up);

}  // namespace kiz_layout::internal
