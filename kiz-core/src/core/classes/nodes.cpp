#include <kiz_core/core/classes/nodes.hpp>

#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/tailwind/class_list.hpp>

namespace kiz_core::core::classes {

TreeClasses& tree_classes(ComponentTree& tree) {
  if (!tree.class_core) {
    tree.class_core = std::make_shared<TreeClasses>();
    tree.class_core->utility.parser = tailwind::utility_parser(tailwind::UtilityTheme::shared_default());
  }
  return *tree.class_core;
}

const TreeClasses* find_tree_classes(const ComponentTree& tree) noexcept {
  return tree.class_core.get();
}

NodeClasses* node_classes(ComponentTree& tree, uint32_t node) {
  TreeNode& n = tree.node(node);
  return n.class_state ? n.class_state->record.get() : nullptr;
}

const NodeClasses* node_classes(const ComponentTree& tree, uint32_t node) {
  const TreeNode& n = tree.node(node);
  return n.class_state ? n.class_state->record.get() : nullptr;
}

NodeClasses& ensure_node_classes(ComponentTree& tree, uint32_t node) {
  TreeNode& n = tree.node(node);
  if (!n.class_state) n.class_state = std::make_unique<ClassState>();
  if (!n.class_state->record) {
    n.class_state->record = std::make_shared<NodeClasses>();
    // The focus states that nodes without records are not given: a node
    // that gets its records while focused (or within the focus) has them.
    uint16_t held = 0;
    if (const auto reported = tree.node_states.find(n.id); reported != tree.node_states.end()) {
      held |= reported->second & states::kFocus;
    }
    if (focus_within(tree, node)) held |= states::kFocusWithin;
    if (const TreeClasses* t = find_tree_classes(tree);
        t != nullptr && t->focus_visible && t->focus_visible->index == node &&
        t->focus_visible->id == n.id) {
      held |= states::kFocusVisible;
    }
    n.class_state->record->states = held;
  }
  return *n.class_state->record;
}

const ClassStyle* class_style(const ComponentTree& tree, uint32_t node) {
  const NodeClasses* c = node_classes(tree, node);
  return c != nullptr ? c->class_style.get() : nullptr;
}

uint16_t class_flags(const ComponentTree& tree, uint32_t node) {
  const ClassStyle* s = class_style(tree, node);
  return s != nullptr ? s->flags : 0;
}

bool takes_part(const ComponentTree& tree, uint32_t node) {
  const TreeNode& n = tree.node(node);
  if (n.kind == TreeNodeKind::TextRun) return false;
  if (n.kind != TreeNodeKind::Overlay && !n.in_overlay) return true;
  // Overlays take part where they stand; the tooltip table that exempts
  // tooltip overlays is not kept by this tree.
  return true;
}

uint8_t resolved_direction(const ComponentTree& tree, uint32_t node) {
  const TreeNode& n = tree.node(node);
  if (n.direction == 0 || n.direction == 1) return n.direction;
  if (n.parent != kNoIndex) return tree.node(n.parent).rtl;
  const std::optional<uint32_t> root = tree.root();
  if (!root || *root == node) return 0;
  return tree.node(*root).rtl;
}

const std::vector<style::StyleDecl>& inline_rules(const ComponentTree& tree, uint32_t node) {
  return tree.node(node).declarations;
}

std::optional<uint32_t> inherited_color(const ComponentTree& tree, uint32_t node) {
  const TreeNode& n = tree.node(node);
  if (!n.inherited_color) return std::nullopt;
  return static_cast<uint32_t>(*n.inherited_color);
}

}  // namespace kiz_core::core::classes
