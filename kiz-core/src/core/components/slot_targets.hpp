// Slot targets: a slot node forwards part of its attributes, and the event
// kinds its handlers need, to a target node. The target shows the merge of
// its own forwarded attributes under the slot's and is subscribed to the
// kinds of both. Without a foreign target the slot shows on its own node.
//
// The records are chosen and re-targeted by the slot machinery; the tree
// operations here keep a target consistent when a slot lets go of it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/core/components/entry.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/element.hpp>

namespace kiz_core::core {

namespace components {

struct ViewRecord;

// SlotRecord: one slot. Fields in their declared order.
struct SlotRecord {
  // The slot's forwarded attributes: what it contributes to its target.
  element::ElementAttrs slot_attrs;
  // The target's own forwarded attributes, as its element last set them.
  element::ElementAttrs target_attrs;
  // The kinds the slot's handlers need on the target.
  EventMask slot_events;
  // The kinds the target subscribes to by itself.
  EventMask target_events;
  // The view that declares the slot.
  uint32_t owner_view = 0;
  // The node that shows the slot; the slot's own id without a foreign target.
  uint32_t target = 0;
};

// split_forwarded: the part of `attrs` that stays with a node (the class
// string and the rule list) and the part a slot forwards (every other
// field); each field not in a part is left at its default.
std::pair<element::ElementAttrs, element::ElementAttrs> split_forwarded(
    const element::ElementAttrs& attrs);

// merge_over: the forwarded fields of `over` where they are set, those of
// `base` elsewhere. Style values of properties that `over` sets are
// dropped from `base`'s; class names are united in byte order; flags are
// or-ed; option bytes take `over`'s unless it is unset (2 for the first,
// 255 for the others). Kept fields are left empty.
element::ElementAttrs merge_over(const element::ElementAttrs& base,
                                 const element::ElementAttrs& over);

}  // namespace components

struct ComponentTree::SlotState {
  // The slot table: slot node id to its record.
  std::unordered_map<uint32_t, components::SlotRecord> slots;
  // The target map: a foreign target's id to its slot's id. Holds an entry
  // only while the target is not the slot's own node.
  std::unordered_map<uint32_t, uint32_t> targets;
  // The slot-owner map: a named node's id to the view that took it as one
  // of its named nodes.
  std::unordered_map<uint32_t, uint32_t> slot_owners;
  // The slot-name map: a named node's id to its name. The view's
  // `slot_ids` hold views of these texts.
  std::unordered_map<uint32_t, base::SharedStr> slot_names;
  // The record of the view being built while it is out of the view table
  // (`slots::BuildingView`), and its id.
  components::ViewRecord* building = nullptr;
  uint32_t building_id = 0;
};

}  // namespace kiz_core::core
