#include <kiz_core/core/components/prune.hpp>

#include <algorithm>
#include <optional>
#include <vector>

#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_core/core/components/host_layer.hpp>
#include <kiz_core/core/components/slot_targets.hpp>
#include <kiz_core/core/components/slots.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::core::components {

bool NodeScope::holds(uint32_t node) const {
  // 1.
  if (node == target) return true;
  // 2.
  if (const ViewRecord* view = tree.find_view(node); view != nullptr && view->hosted != 0 &&
                                                     view->host == target) {
    return true;
  }
  // 3.
  if (auto owner = tree.owner_map.find(node); owner != tree.owner_map.end() && owner->second == target) {
    return true;
  }
  // 4.
  if (const ComponentTree::SlotState* state = tree.find_slot_state(); state != nullptr) {
    if (auto slot = state->targets.find(node); slot != state->targets.end()) {
      auto record = state->slots.find(slot->second);
      return record != state->slots.end() && record->second.owner_view == target;
    }
  }
  return false;
}

void node_records_retain_host(ViewRecord& view, const NodeScope& scope) {
  std::erase_if(view.handlers, [&](const ViewHandlerRecord& r) { return !scope.holds(r.node); });
  std::erase_if(view.native_entries, [&](const NativeEntryRecord& r) { return !scope.holds(r.node); });
}

void node_links_retain_host(ViewRecord& view, const NodeScope& scope) {
  std::erase_if(view.extras, [&](const ViewExtrasRecord& r) { return !scope.holds(r.node); });
}

void hosted_views_retain_host(std::unordered_map<uint32_t, SavedNodeBase>& saved_bases,
                              const NodeScope& scope) {
  std::erase_if(saved_bases, [&](const auto& entry) { return !scope.holds(entry.first); });
}

void retain_view_records(ViewRecord& view, const NodeScope& scope) {
  node_records_retain_host(view, scope);
  node_links_retain_host(view, scope);
  hosted_views_retain_host(view.saved_bases, scope);
}

void forget_node_tables(ComponentTree& tree, uint32_t id) {
  // 1. The owner map, and the owning view's records of the node.
  if (auto owner = tree.owner_map.find(id); owner != tree.owner_map.end()) {
    const uint32_t view_id = owner->second;
    tree.owner_map.erase(owner);
    if (ViewRecord* view = slots::owner_record(tree, view_id)) {
      view->remove_node_records(id);
      view->saved_bases.erase(id);
    }
  }
  // 2. Classes, interaction states and native properties.
  tree.class_cache.erase(id);
  tree.node_states.erase(id);
  tree.native_props.erase(id);
  // 3. Insets: the node's last report and its subscription.
  tree.insets_subscriptions.erase(id);
  if (tree.event_state_) tree.event_state_->insets.erase(id);
  // 4. The node signal has no owner: nothing else disposes it.
  if (tree.view_state_) {
    auto& signals = tree.view_state_->node_signals;
    if (auto signal = signals.find(id); signal != signals.end()) {
      const NodeHandle handle = signal->second;
      signals.erase(signal);
      if (reactive::ReactiveRuntime** slot = reactive::ReactiveRuntime::runtime_slot();
          slot != nullptr && *slot != nullptr) {
        NodeHandle::dispose(handle);
      }
    }
  }
  // 5. List updates that waited for the node to become a list.
  std::erase_if(tree.pending_list_updates,
                [id](const ComponentTree::PendingListUpdate& update) { return update.node == id; });
  // 6. A list node's record; its rows are disposed with it.
  tree.release_list_node(id);
  // 7. The host layer's records of the node.
  forget_host_tables(tree, id);
}

}  // namespace kiz_core::core::components
