#include <kiz_core/core/components/release.hpp>

#include <optional>

#include <kiz_core/core/components/build.hpp>
#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_core/core/components/prune.hpp>
#include <kiz_core/core/components/slot_targets.hpp>
#include <kiz_core/core/components/slots.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core::components {

void release_node(ComponentTree& tree, uint32_t id) {
  // 1. The node's reader, set entry and style record.
  ComponentTree::EventState& state = tree.event_state();
  state.node_readers.erase(id);
  state.node_set.erase(id);
  tree.applied_styles.erase(id);
  // 2. A slot that another node holds by now is released later.
  const std::expected<uint32_t, TreeError> slab = tree.lookup(id);
  if (slab && tree.node(*slab).id != id) {
    state.pending_releases.push_back(id);
    return;
  }
  // 3. A parent that is a slot chooses its target among its children.
  std::optional<uint32_t> slot_host;
  const ComponentTree::SlotState* slot_state = tree.find_slot_state();
  if (slab && slot_state != nullptr && !slot_state->slots.empty()) {
    const uint32_t parent = tree.node(*slab).parent;
    if (parent != kNoIndex) {
      const uint32_t parent_id = tree.node(parent).id;
      if (slot_state->slots.contains(parent_id)) slot_host = parent_id;
    }
  }
  // 4. Through the filter: a slot that shows on the node falls back first.
  if (std::optional<TreeOp> next = joins::filter_node_op(tree, op::Remove{id})) {
    (void)tree.apply(std::move(*next));
  }
  // 5. The node leaves no trace in the per-node tables.
  forget_node_tables(tree, id);
  // 6.
  if (slot_host) slots::resolve_target(tree, *slot_host);
}

}  // namespace kiz_core::core::components
