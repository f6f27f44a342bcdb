// The slot machinery: which node shows a slot, and the named nodes that
// views hold. A slot shows on its only child when it has exactly one that
// can carry it (not a raw text, not under a list), else on its own node;
// `resolve_target` moves the slot's forwarded attributes, event kinds and
// handler records when that choice changes. The records and the
// operations that let go of a target are in slot_targets.hpp.
#pragma once

#include <cstdint>
#include <optional>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/core/components/entry.hpp>
#include <kiz_core/element/element.hpp>

namespace kiz_core::core {
class ComponentTree;
}

namespace kiz_core::core::components {
struct ViewRecord;
}

namespace kiz_core::core::components::slots {

// choose_target: the node that should show slot `slot` now: its only
// child when the slot's node lives, is not a list and has exactly one
// child that is not a raw text; else the slot itself. Changes nothing.
uint32_t choose_target(const ComponentTree& tree, uint32_t slot);

// resolve_target: chooses the target of slot `slot` again and, when it
// changed, takes the slot's attributes and kinds off the old target,
// records the new one with the attributes and kinds it has by itself,
// shows the merge on it, subscribes it to the slot's kinds it lacks and
// points the owner view's handler and extras records at it. A slot
// without a record is left alone.
void resolve_target(ComponentTree& tree, uint32_t slot);

// own_forwarded_attrs: the forwarded part of the attributes that node
// `node`'s own element last gave it, as far as the tree keeps them (the
// root of a view mounted on it, or the saved base its owner view keeps);
// empty otherwise.
element::ElementAttrs own_forwarded_attrs(const ComponentTree& tree, uint32_t node);

// own_event_mask: the kinds that views registered handlers for on `node`
// (its own view and the view that built it).
EventMask own_event_mask(const ComponentTree& tree, uint32_t node);

// owner_record: the record of view `view`, from the view table or on loan
// from the build that has it out of the table (`BuildingView`); null when
// neither has it.
ViewRecord* owner_record(ComponentTree& tree, uint32_t view);

// BuildingView: while a view is built its record may be out of the view
// table; this guard lends it to `resolve_target` so that the owner's
// handler records are rewritten there. Restores the previous loan.
class BuildingView {
 public:
  BuildingView(ComponentTree& tree, uint32_t view_id, ViewRecord& view);
  ~BuildingView();
  BuildingView(const BuildingView&) = delete;
  BuildingView& operator=(const BuildingView&) = delete;

 private:
  ComponentTree& tree_;
  uint32_t saved_id_;
  ViewRecord* saved_view_;
};

// --- Named nodes -------------------------------------------------------------

// give_named_node: records `node` as view `view`'s named node `name`: the
// name in the slot-name map, the view in the slot-owner map and the pair
// in the view's `slot_ids` (replacing an earlier pair of the node).
void give_named_node(ComponentTree& tree, uint32_t view, base::SharedStr name, uint32_t node);

// take_slot_name / take_slot_owner: remove `node` from the slot-name and
// slot-owner maps, answering what they held.
std::optional<base::SharedStr> take_slot_name(ComponentTree& tree, uint32_t node);
std::optional<uint32_t> take_slot_owner(ComponentTree& tree, uint32_t node);

// slot_owner: the view that the slot-owner map names for `node`.
std::optional<uint32_t> slot_owner(const ComponentTree& tree, uint32_t node);

// release_view_slots: the slot part of unmounting the view on `node`: a
// slot that shows on `node` falls back to its own node, and every named
// node of the view loses its slot record and its slot-owner entry.
void release_view_slots(ComponentTree& tree, uint32_t node);

}  // namespace kiz_core::core::components::slots
