// The slot machinery; see slots.hpp.
#include <kiz_core/core/components/slots.hpp>

#include <algorithm>
#include <utility>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/handlers.hpp>
#include <kiz_core/core/components/slot_targets.hpp>
#include <kiz_core/core/components/view_record.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core::components::slots {

using element::ElementAttrs;

namespace {

// A component root nests views on one node; deeper chains are not made.
constexpr int kMaxRootDepth = 64;

void add_handler_kinds(const ViewRecord* view, uint32_t node, EventMask& mask) {
  if (view == nullptr) return;
  for (const ViewHandlerRecord& record : view->handlers) {
    if (record.node == node) mask.set(record.handler.kind);
  }
}

}  // namespace

ViewRecord* owner_record(ComponentTree& tree, uint32_t view) {
  if (ViewRecord* record = tree.find_view(view)) return record;
  const ComponentTree::SlotState* state = tree.find_slot_state();
  if (state != nullptr && state->building != nullptr && state->building_id == view) return state->building;
  return nullptr;
}

uint32_t choose_target(const ComponentTree& tree, uint32_t slot) {
  // A slot node that is gone shows on itself.
  const std::expected<uint32_t, TreeError> slab = tree.lookup(slot);
  if (!slab) return slot;
  const TreeNode& n = tree.node(*slab);
  if (n.kind == TreeNodeKind::List || n.children.size() != 1) return slot;
  const TreeNode& child = tree.node(n.children.front());
  if (child.kind == TreeNodeKind::TextRun) return slot;
  // A view on the child shows its root on the child's own node, so the
  // child's id is the node the slot's events arrive at.
  return child.id;
}

ElementAttrs own_forwarded_attrs(const ComponentTree& tree, uint32_t node) {
  // The root element of the view mounted on the node, through nested
  // component roots (which share the node).
  uint32_t id = node;
  for (int depth = 0; depth < kMaxRootDepth; ++depth) {
    const ViewRecord* view = tree.find_view(id);
    if (view == nullptr) break;
    if (view->root_state && view->root_state->entry) {
      return split_forwarded(view->root_state->entry->attrs).second;
    }
    if (!view->root_component || *view->root_component == id) break;
    id = *view->root_component;
  }
  // The saved base that the view which built the node keeps.
  if (auto owner = tree.owner_map.find(node); owner != tree.owner_map.end()) {
    if (const ViewRecord* view = tree.find_view(owner->second)) {
      if (auto saved = view->saved_bases.find(node); saved != view->saved_bases.end()) {
        return split_forwarded(saved->second.attrs).second;
      }
    }
  }
  return ElementAttrs{};
}

EventMask own_event_mask(const ComponentTree& tree, uint32_t node) {
  EventMask mask;
  add_handler_kinds(tree.find_view(node), node, mask);
  if (auto owner = tree.owner_map.find(node); owner != tree.owner_map.end() && owner->second != node) {
    add_handler_kinds(tree.find_view(owner->second), node, mask);
  }
  return mask;
}

void resolve_target(ComponentTree& tree, uint32_t slot) {
  // 1.
  ComponentTree::SlotState* state = tree.slot_state_.get();
  if (state == nullptr) return;
  auto found = state->slots.find(slot);
  if (found == state->slots.end()) return;
  // 2. and 3.
  const uint32_t candidate = choose_target(tree, slot);
  const uint32_t old_target = found->second.target;
  if (candidate == old_target) return;

  // 4.1 The old target keeps only its own attributes and kinds.
  tree.detach_slot_target(slot);
  // 4.2 An earlier entry for the node is replaced.
  if (candidate != slot) tree.slot_state().targets.insert_or_assign(candidate, slot);
  // 4.3 What the new target has by itself; nothing for the slot's own node.
  ElementAttrs own_attrs;
  EventMask own_events;
  if (candidate != slot) {
    own_attrs = own_forwarded_attrs(tree, candidate);
    own_events = own_event_mask(tree, candidate);
  }

  // 4.4 Detaching ran tree operations: look the record up again.
  auto again = tree.slot_state().slots.find(slot);
  if (again == tree.slot_state().slots.end()) base::panic("a slot's target");
  SlotRecord& record = again->second;
  record.target = candidate;
  record.target_attrs = own_attrs;
  record.target_events = own_events;
  const ElementAttrs merged = merge_over(own_attrs, record.slot_attrs);
  const EventMask added = record.slot_events & ~own_events;
  const uint32_t owner = record.owner_view;

  // 4.5 The new target shows the merge, compared with what it shows now.
  tree.apply_attributes(candidate, merged, own_attrs);
  // 4.6 In ascending order; a bit beyond the last kind stops the program.
  for_each_subscription_change(EventMask{}, added, EventMask{}, [&](EventKind kind, bool on) {
    (void)tree.apply(op::Listen{candidate, static_cast<uint8_t>(kind), on});
  });
  // 4.7 The slot's handlers and extras now serve the new target.
  if (ViewRecord* view = owner_record(tree, owner)) {
    for (ViewHandlerRecord& handler : view->handlers) {
      if (handler.node == old_target) handler.node = candidate;
    }
    for (ViewExtrasRecord& extras : view->extras) {
      if (extras.node == old_target) extras.node = candidate;
    }
  }
}

BuildingView::BuildingView(ComponentTree& tree, uint32_t view_id, ViewRecord& view)
    : tree_(tree),
      saved_id_(tree.slot_state().building_id),
      saved_view_(std::exchange(tree.slot_state().building, &view)) {
  tree.slot_state().building_id = view_id;
}

BuildingView::~BuildingView() {
  ComponentTree::SlotState& state = tree_.slot_state();
  state.building = saved_view_;
  state.building_id = saved_id_;
}

// --- Named nodes -------------------------------------------------------------

void give_named_node(ComponentTree& tree, uint32_t view, base::SharedStr name, uint32_t node) {
  ComponentTree::SlotState& state = tree.slot_state();
  // The node's earlier pair views the name about to be replaced.
  if (auto held = state.slot_owners.find(node); held != state.slot_owners.end()) {
    if (ViewRecord* record = owner_record(tree, held->second)) {
      std::erase_if(record->slot_ids, [node](const auto& pair) { return pair.second == node; });
    }
  }
  const std::string_view text = state.slot_names.insert_or_assign(node, std::move(name)).first->second.view();
  state.slot_owners.insert_or_assign(node, view);
  if (ViewRecord* record = owner_record(tree, view)) record->slot_ids.emplace_back(text, node);
}

std::optional<base::SharedStr> take_slot_name(ComponentTree& tree, uint32_t node) {
  ComponentTree::SlotState* state = tree.slot_state_.get();
  if (state == nullptr) return std::nullopt;
  auto found = state->slot_names.find(node);
  if (found == state->slot_names.end()) return std::nullopt;
  base::SharedStr name = std::move(found->second);
  state->slot_names.erase(found);
  return name;
}

std::optional<uint32_t> take_slot_owner(ComponentTree& tree, uint32_t node) {
  ComponentTree::SlotState* state = tree.slot_state_.get();
  if (state == nullptr) return std::nullopt;
  auto found = state->slot_owners.find(node);
  if (found == state->slot_owners.end()) return std::nullopt;
  const uint32_t view = found->second;
  state->slot_owners.erase(found);
  return view;
}

std::optional<uint32_t> slot_owner(const ComponentTree& tree, uint32_t node) {
  const ComponentTree::SlotState* state = tree.find_slot_state();
  if (state == nullptr) return std::nullopt;
  auto found = state->slot_owners.find(node);
  if (found == state->slot_owners.end()) return std::nullopt;
  return found->second;
}

void release_view_slots(ComponentTree& tree, uint32_t node) {
  tree.fall_back_slot_target(node);
  std::vector<uint32_t> named;
  if (const ViewRecord* view = tree.find_view(node)) {
    named.reserve(view->slot_ids.size());
    for (const auto& pair : view->slot_ids) named.push_back(pair.second);
  }
  for (const uint32_t id : named) {
    tree.remove_slot_target(id);
    (void)take_slot_owner(tree, id);
  }
}

}  // namespace kiz_core::core::components::slots
