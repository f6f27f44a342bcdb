// The builder's joins with the slot machinery (declared in build.hpp):
// named nodes, slot records, the slot part of unmounting a view, and the
// node-operation filter, which redirects operations that address a slot's
// foreign target.
#include <kiz_core/core/components/build.hpp>

#include <algorithm>
#include <optional>
#include <vector>

#include <kiz_core/core/components/slot_targets.hpp>
#include <kiz_core/core/components/slots.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core::components::joins {

using element::ElementAttrs;

ComponentChildEntry update_known_node(ComponentTree& tree, std::optional<ComponentChildEntry> old,
                                      uint32_t node, element::Element element, uint32_t view_id,
                                      ViewRecord& view) {
  return tree.update_known_node(std::move(old), node, std::move(element), view_id, view);
}

void remove_slot_target(ComponentTree& tree, uint32_t node) { tree.remove_slot_target(node); }

std::optional<SharedStr> take_slot_name(ComponentTree& tree, uint32_t node) {
  return slots::take_slot_name(tree, node);
}

std::optional<uint32_t> take_slot_owner(ComponentTree& tree, uint32_t node) {
  return slots::take_slot_owner(tree, node);
}

// joins with `ComponentTree::unmount_view` for its slot part; the view's
// record stays with the view layer.
void unmount_view(ComponentTree& tree, uint32_t node, std::vector<uint32_t>) {
  slots::release_view_slots(tree, node);
}

namespace {

// foreign_slot: the slot whose foreign target `node` is, when `node` is no
// view's node.
SlotRecord* foreign_slot(ComponentTree& tree, uint32_t node) {
  ComponentTree::SlotState* state = tree.slot_state_.get();
  if (state == nullptr || state->targets.empty()) return nullptr;
  auto slot = state->targets.find(node);
  if (slot == state->targets.end() || tree.has_view(node)) return nullptr;
  auto record = state->slots.find(slot->second);
  return record == state->slots.end() ? nullptr : &record->second;
}

// given_to_view: the record of the view on `parent` when `child` is a node
// given to that view by another build (the view's own build makes the
// nodes it shows under its node); null otherwise.
ViewRecord* given_to_view(ComponentTree& tree, uint32_t parent, uint32_t child) {
  ViewRecord* view = slots::owner_record(tree, parent);
  if (view == nullptr) return nullptr;
  auto owner = tree.owner_map.find(child);
  if (owner != tree.owner_map.end() && owner->second == parent) return nullptr;
  return view;
}

// child_ids_changed: what follows a change of a view's child ids: the
// children signal gets the new list and the view is rebuilt.
void child_ids_changed(ComponentTree& tree, uint32_t view_id, ViewRecord& view) {
  if (view.children_signal) write_child_ids(tree, *view.children_signal, view.child_ids);
  tree.queue_view_refresh(view_id);
}

// insert_child_id: `child` before `anchor` in a view's child ids (at the end
// without an anchor, or when the anchor is not among them); an earlier
// place of the child is left. False when the list stays as it was.
bool insert_child_id(std::vector<uint32_t>& ids, uint32_t child, bool has_anchor, uint32_t anchor) {
  if (has_anchor && (anchor == child || std::find(ids.begin(), ids.end(), anchor) == ids.end())) {
    has_anchor = false;
  }
  auto at = std::find(ids.begin(), ids.end(), child);
  if (at != ids.end()) {
    const auto next = at + 1;
    const bool in_place = has_anchor ? (next != ids.end() && *next == anchor) : next == ids.end();
    if (in_place) return false;
    ids.erase(at);
  }
  auto before = has_anchor ? std::find(ids.begin(), ids.end(), anchor) : ids.end();
  ids.insert(before, child);
  return true;
}

}  // namespace

// Operations on a slot's foreign target: a property goes into the target's
// own attributes and the node shows the merge again; a subscription is
// recorded as the target's own and kept while the slot needs the kind; a
// removal first moves the slot back to its own node. A child inserted under
// or removed from a view that another build gave it is entered in or taken
// out of the view's child ids; the node operation itself still follows.
// Everything else goes through unchanged.
std::optional<TreeOp> filter_node_op(ComponentTree& tree, TreeOp op) {
  if (const auto* insert = std::get_if<op::Insert>(&op)) {
    if (ViewRecord* view = given_to_view(tree, insert->parent, insert->child)) {
      if (insert_child_id(view->child_ids, insert->child, insert->has_anchor, insert->anchor)) {
        child_ids_changed(tree, insert->parent, *view);
      }
    }
    return op;
  }
  if (const auto* remove = std::get_if<op::RemoveChild>(&op)) {
    if (ViewRecord* view = slots::owner_record(tree, remove->parent)) {
      if (std::erase(view->child_ids, remove->child) != 0) child_ids_changed(tree, remove->parent, *view);
    }
    return op;
  }
  if (auto* prop = std::get_if<op::SetProp>(&op)) {
    SlotRecord* record = foreign_slot(tree, prop->node);
    if (record == nullptr) return op;
    ElementAttrs own = record->target_attrs;
    if (!ElementAttrs::apply_style_value(own, prop->value)) return op;
    const ElementAttrs before = merge_over(record->target_attrs, record->slot_attrs);
    const ElementAttrs after = merge_over(own, record->slot_attrs);
    record->target_attrs = std::move(own);
    tree.apply_attributes(prop->node, after, before);
    return std::nullopt;
  }
  if (auto* listen = std::get_if<op::Listen>(&op)) {
    if (foreign_slot(tree, listen->node) == nullptr) return op;
    const bool slot_needs = tree.set_target_event(listen->node, listen->kind, listen->on);
    listen->on = listen->on || slot_needs;
    return op;
  }
  if (const auto* remove = std::get_if<op::Remove>(&op)) {
    if (foreign_slot(tree, remove->node) != nullptr) tree.fall_back_slot_target(remove->node);
    return op;
  }
  return op;
}

}  // namespace kiz_core::core::components::joins
