// The interaction states a node's view reports, and the class repairs of a
// child list change.
#include <kiz_core/core/classes/nodes.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/components/classes.hpp>

namespace kiz_core::core::classes {

uint16_t watched_states(const ComponentTree& tree, uint32_t node) {
  const TreeNode& n = tree.node(node);
  uint16_t bits = n.view_flags;
  if (const NodeClasses* c = node_classes(tree, node)) bits |= c->tracked_states;
  if (auto applied = tree.applied_styles.find(n.id); applied != tree.applied_styles.end()) {
    bits |= components::tracked_states_of(applied->second);
  }
  return bits;
}

void send_watched_states(ComponentTree& tree, uint32_t node) {
  const TreeNode& n = tree.node(node);
  if (!n.mounted) return;
  tree.platform_messages.emplace_back(mount_op::SetWatchedStates{n.id, watched_states(tree, node)});
}

void child_inserted(ComponentTree& tree, uint32_t parent, uint32_t child) {
  if (const NodeClasses* p = node_classes(tree, parent); p != nullptr && p->structural_children != 0) {
    restyle_structural_children(tree, parent);
  }
  restyle_separator_neighbours(tree, parent, child);
  restyle_after_move(tree, child, parent);
  const TreeNode& p = tree.node(parent);
  const std::optional<style::Rgba8> color = p.style && p.style->color ? p.style->color : p.inherited_color;
  propagate_inherited_color_from(tree, child,
                                 color ? std::optional<uint32_t>(*color) : std::nullopt);
  queue_zero_width_subtree(tree, child);
}

void child_detached(ComponentTree& tree, uint32_t parent, uint32_t child) {
  if (const NodeClasses* p = node_classes(tree, parent); p != nullptr && p->structural_children != 0) {
    restyle_structural_children(tree, parent);
  }
  restyle_separator_neighbours(tree, parent, std::nullopt);
  restyle_after_move(tree, child, parent);
}

}  // namespace kiz_core::core::classes
