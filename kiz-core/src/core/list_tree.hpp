// What the list layout and the list item placement share inside the tree.
#pragma once

#include <cstdint>
#include <utility>

namespace kiz_core::core {

class ComponentTree;

// list_node_size: the node's laid-out (width, height), snapped to device
// pixels at its absolute position. The node must have a layout entry.
std::pair<float, float> list_node_size(const ComponentTree& tree, uint32_t slab);

// is_laid_out: the node has a layout entry whose box is up to date (a node
// made since the last layout step has none yet).
bool is_laid_out(const ComponentTree& tree, uint32_t slab);

// layout_viewport_lists: finds the viewport of every list that scrolls
// inside an enclosing view and lays the list out against that viewport,
// innermost viewports last (list_viewport.cpp).
void layout_viewport_lists(ComponentTree& tree, bool force);

}  // namespace kiz_core::core
