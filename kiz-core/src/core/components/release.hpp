// Releasing a node that the tree unmounts.
#pragma once

#include <cstdint>

namespace kiz_core::core {
class ComponentTree;
}

namespace kiz_core::core::components {

// release_node: drops the component-side records of node `id` (its reader,
// its entry in the node set, its style record) and removes the node, which
// then leaves the per-node tables (`forget_node_tables`); a parent that is
// a slot then chooses its target again. An id whose slot
// another node holds by now waits in the pending releases instead.
void release_node(ComponentTree& tree, uint32_t id);

}  // namespace kiz_core::core::components
