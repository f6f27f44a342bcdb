// Absolutely positioned children, shared by every layout mode (CSS Position
// 3, section 4; CSS 2.1 sections 10.3.7 and 10.6.4).
#pragma once

#include <cstdint>

#include <kiz_layout/tree.hpp>

namespace kiz_layout::internal {

// ContainingBlock: the padding box a positioned child is placed against, in
// the container's border-box coordinates.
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

// lay_out_absolute_child: sizes and places one absolutely positioned child;
// returns how far it extends the container's scrollable overflow.
Size<float> lay_out_absolute_child(TreeView& tree, NodeId child, std::uint32_t order,
                                   const ContainingBlock& containing_block, const StaticPosition& static_position);

}  // namespace kiz_layout::internal
