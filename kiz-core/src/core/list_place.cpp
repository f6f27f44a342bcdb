// Placing the item and fixed-slot nodes of a virtualised list: the list
// layout decides where along the list (a content offset) and across it (a
// lane) a node goes; this turns that into the node's frame.
#include <algorithm>
#include <cmath>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/list_tree.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {

std::pair<float, float> list_node_size(const ComponentTree& tree, uint32_t slab) {
  const TreeNode& n = tree.node(slab);
  const uint32_t row = *n.layout_node;
  // The absolute origin: the laid-out positions of the node's ancestors.
  float x = 0.0f;
  float y = 0.0f;
  for (uint32_t at = n.parent; at != kNoIndex; at = tree.node(at).parent) {
    const TreeNode& a = tree.node(at);
    if (!a.layout_node || !tree.layout.contains(*a.layout_node)) continue;
    const auto& box = tree.layout.layout(*a.layout_node);
    x += box.location.x;
    y += box.location.y;
  }
  const auto& box = tree.layout.layout(row);
  const Frame snapped =
      snap_frame(Frame{box.location.x, box.location.y, box.size.width, box.size.height}, x, y,
                 x, y, tree.display_scale, tree.display_scale);
  return {snapped.width, snapped.height};
}

bool is_laid_out(const ComponentTree& tree, uint32_t slab) {
  const TreeNode& n = tree.node(slab);
  return n.layout_node && tree.layout.contains(*n.layout_node) &&
         !tree.layout.needs_layout(*n.layout_node);
}

std::pair<float, bool> ComponentTree::place_list_item(const ListPlacement& context, uint32_t slab,
                                                      double content_offset, float min_extent,
                                                      float lane_position, float lane_width) {
  const TreeNode& list_node = node(context.list);
  if (!list_node.list) base::panic("list");
  // 1.
  if (!is_laid_out(*this, slab)) return {0.0f, false};
  // 2.
  const auto [width, height] = list_node_size(*this, slab);
  // 3. Short or unmeasured items take the room of their row.
  float extent = context.own_width ? width : height;
  if (std::isnan(extent) || extent < min_extent) extent = min_extent;
  // 4.
  float main = list_node.list->to_view_position(static_cast<float>(content_offset), extent);
  // 5.
  if (context.viewport_offset) {
    main += context.viewport_offset->first;
    lane_position += context.viewport_offset->second;
  }
  // 6.
  const Frame frame = context.horizontal ? Frame{main, lane_position, width, lane_width}
                                         : Frame{lane_position, main, lane_width, height};
  set_frame(slab, frame);
  // 7. FIXME: the view-style-pending flag joins with the node placement
  // step; the view style goes out with the frame when it is built.
  // 8.
  set_culled(slab, false);
  node(slab).list_parked = false;
  // 9. FIXME: children that wait for their parent's placement and the
  // measure step join with the node placement step.
  // 10.
  return {context.own_width ? width : height, true};
}

void ComponentTree::set_culled(uint32_t slab, bool culled) {
  TreeNode& n = node(slab);
  if (n.culled == culled) return;
  n.culled = culled;
  // The paint record carries the transform: one record for both.
  if (n.mounted) platform_messages.emplace_back(mount_op::SetStyle{view_style(slab), n.id});
}

}  // namespace kiz_core::core
