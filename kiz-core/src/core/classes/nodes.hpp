// Access to the class records that the component tree keeps for the class
// core, and the tree facts several class operations share.
#pragma once

#include <cstdint>

#include <kiz_core/core/classes/model.hpp>

namespace kiz_core::core {
class ComponentTree;
}

namespace kiz_core::core::classes {

// tree_classes: the tree's class records, made on first use.
TreeClasses& tree_classes(ComponentTree& tree);
// find_tree_classes: the tree's class records, or null before first use.
const TreeClasses* find_tree_classes(const ComponentTree& tree) noexcept;

// node_classes: the node's class records, or null; a vacant or
// out-of-range index stops the program with "invalid key".
NodeClasses* node_classes(ComponentTree& tree, uint32_t node);
const NodeClasses* node_classes(const ComponentTree& tree, uint32_t node);
// ensure_node_classes: the node's class records, made when missing.
NodeClasses& ensure_node_classes(ComponentTree& tree, uint32_t node);
// class_style: the node's effective rules, or null.
const ClassStyle* class_style(const ComponentTree& tree, uint32_t node);
// class_flags: the ClassFlags of the node's effective rules (0 without).
uint16_t class_flags(const ComponentTree& tree, uint32_t node);

// takes_part: the node counts among its parent's children for separators
// and sibling positions.
bool takes_part(const ComponentTree& tree, uint32_t node);
// resolved_direction: the node's own direction unless it inherits; then the
// parent's resolved one; a parentless root 0, other parentless nodes the
// root's.
uint8_t resolved_direction(const ComponentTree& tree, uint32_t node);
// inline_rules: the node's own style entries.
const std::vector<style::StyleDecl>& inline_rules(const ComponentTree& tree, uint32_t node);
// inherited_color: the colour handed down to the node, packed.
std::optional<uint32_t> inherited_color(const ComponentTree& tree, uint32_t node);

}  // namespace kiz_core::core::classes
