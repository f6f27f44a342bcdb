// The view-properties snapshot of a node.
#include <kiz_core/core/node_view_props.hpp>

#include <kiz_core/core/tree_node.hpp>

namespace kiz_core::core {

const element::StyleValue* ViewProps::value(uint8_t kind) const noexcept {
  for (const element::StyleValue& v : values) {
    if (v.kind == kind) return &v;
  }
  return nullptr;
}

std::unique_ptr<ViewProps> TreeNode::view_props_snapshot() const {
  // 1. A copy shares the record's shared parts and clones its own list.
  auto snapshot = view_props ? std::make_unique<ViewProps>(*view_props)
                             : std::make_unique<ViewProps>();
  // 2. The placed overlay entry, whatever the record held.
  snapshot->overlay_anchor_view.reset();
  snapshot->overlay_placement.reset();
  if (overlay && overlay->entry) {
    snapshot->overlay_anchor_view = overlay->entry->anchor;
    snapshot->overlay_placement = overlay->entry->placement_index;
  }
  // 3.
  if (snapshot->pointer_events == 0) snapshot->pointer_events = pointer_events;
  // 4 and 5 only set: a flag the record sets stays.
  if ((state_flags & 8u) != 0) snapshot->interaction_flag = true;
  if (hide_flags[0] || hide_flags[1] || hide_flags[2]) snapshot->hidden = true;
  // 6.
  if (list && list->parent_viewport) snapshot->parent_viewport_horizontal = list->horizontal;
  return snapshot;
}

}  // namespace kiz_core::core
