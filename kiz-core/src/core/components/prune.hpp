// Pruning of node-keyed records: a view keeps handler, native entry and
// extras records and saved bases per node it built; the tree keeps further
// per-node tables on the component side. When a node goes or leaves a view,
// its entries are removed in place, the others keeping their order.
// Engine thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include <kiz_core/core/components/bindings.hpp>
#include <kiz_core/core/components/view_record.hpp>

namespace kiz_core::core {
class ComponentTree;
}

namespace kiz_core::core::components {

// NodeScope: the nodes that belong to view `target` of `tree`.
struct NodeScope {
  uint32_t target = 0;
  const ComponentTree& tree;

  // holds: whether `node` belongs to the target, tested in this order:
  //  1. it is the target itself;
  //  2. it has a view that the target hosts (another host does not decide);
  //  3. the target's build made it (the owner map names the target);
  //  4. it is the foreign target of a slot that the target declares, whose
  //     handler and extras records the slot moved onto it.
  // A node without an owner and without a slot does not belong.
  bool holds(uint32_t node) const;
};

// node_records_retain_host: drops the handler and native entry records of
// `view` whose node the scope does not hold, releasing their closures.
void node_records_retain_host(ViewRecord& view, const NodeScope& scope);

// node_links_retain_host: drops the extras records of `view` whose node the
// scope does not hold, releasing their shared extras.
void node_links_retain_host(ViewRecord& view, const NodeScope& scope);

// hosted_views_retain_host: drops the saved bases whose node the scope does
// not hold. Runs after the two passes above, with the same scope.
void hosted_views_retain_host(std::unordered_map<uint32_t, SavedNodeBase>& saved_bases,
                              const NodeScope& scope);

// retain_view_records: the three passes above over `view`, in that order.
void retain_view_records(ViewRecord& view, const NodeScope& scope);

// forget_node_tables: clears the released node `id` out of the component
// side's per-node tables: its entry in the owner map and, when the owning
// view's record is at hand (in the view table or lent by the build that has
// it out), that view's records and saved base of the node; its class cache
// entry, interaction states, native properties, reported insets and insets
// subscription; its node signal, which is disposed; the list updates
// still waiting for it; and its list record, whose rows are disposed. A
// table that does not hold the node is left alone.
void forget_node_tables(ComponentTree& tree, uint32_t id);

}  // namespace kiz_core::core::components
