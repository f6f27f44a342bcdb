// Slot targets; see slot_targets.hpp.
#include <kiz_core/core/components/slot_targets.hpp>

#include <algorithm>
#include <memory>

#include <kiz_core/core/components/handlers.hpp>
#include <kiz_core/core/components/slots.hpp>
#include <kiz_core/core/components/view_record.hpp>

namespace kiz_core::core {

using Mask = components::EventMask;
using components::SlotRecord;
using element::ElementAttrs;
using element::StyleValue;

namespace components {

namespace {

constexpr uint8_t kFirstOptionUnset = 2;
constexpr uint8_t kOptionUnset = 255;
// state_bytes: four flags, then four option bytes.
constexpr std::size_t kFirstOption = 4;

bool sets_property(const std::vector<StyleValue>& list, const StyleValue& value) {
  return std::any_of(list.begin(), list.end(),
                     [&](const StyleValue& other) { return StyleValue::same_key(other, value); });
}

}  // namespace

std::pair<ElementAttrs, ElementAttrs> split_forwarded(const ElementAttrs& attrs) {
  ElementAttrs kept;
  kept.class_text = attrs.class_text;
  kept.style_rules = attrs.style_rules;

  ElementAttrs forwarded;
  forwarded.accessibility_label = attrs.accessibility_label;
  forwarded.style_values = attrs.style_values;
  forwarded.classes = attrs.classes;
  forwarded.disabled = attrs.disabled;
  forwarded.state_bytes = attrs.state_bytes;
  forwarded.role = attrs.role;
  return {std::move(kept), std::move(forwarded)};
}

ElementAttrs merge_over(const ElementAttrs& base, const ElementAttrs& over) {
  ElementAttrs merged;
  merged.accessibility_label = over.accessibility_label ? over.accessibility_label : base.accessibility_label;

  // `over`'s values first, then `base`'s for the properties `over` leaves
  // alone, in `base`'s order.
  merged.style_values.reserve(over.style_values.size() + base.style_values.size());
  merged.style_values = over.style_values;
  for (const StyleValue& value : base.style_values) {
    if (!sets_property(over.style_values, value)) merged.style_values.push_back(value);
  }

  // The union of both name lists, in byte order (a prefix first), each once.
  merged.classes.reserve(over.classes.size() + base.classes.size());
  merged.classes = over.classes;
  merged.classes.insert(merged.classes.end(), base.classes.begin(), base.classes.end());
  std::sort(merged.classes.begin(), merged.classes.end());
  merged.classes.erase(std::unique(merged.classes.begin(), merged.classes.end()), merged.classes.end());

  for (std::size_t i = 0; i < merged.disabled.size(); ++i) {
    merged.disabled[i] = over.disabled[i] != 0 ? over.disabled[i] : base.disabled[i];
  }
  for (std::size_t i = 0; i < kFirstOption; ++i) {
    merged.state_bytes[i] = over.state_bytes[i] != 0 ? over.state_bytes[i] : base.state_bytes[i];
  }
  for (std::size_t i = kFirstOption; i < merged.state_bytes.size(); ++i) {
    const uint8_t unset = i == kFirstOption ? kFirstOptionUnset : kOptionUnset;
    merged.state_bytes[i] = over.state_bytes[i] != unset ? over.state_bytes[i] : base.state_bytes[i];
  }
  merged.role = over.role != element::AccessibilityRole::None ? over.role : base.role;
  merged.extra_padding = over.extra_padding ? over.extra_padding : base.extra_padding;
  merged.extra_margin = over.extra_margin ? over.extra_margin : base.extra_margin;
  return merged;
}

}  // namespace components

ComponentTree::SlotState& ComponentTree::slot_state() {
  if (slot_state_ == nullptr) slot_state_ = std::make_shared<SlotState>();
  return *slot_state_;
}

namespace {

// subscribe_all: turns `kinds` of `node` on or off, in ascending order.
void subscribe_all(ComponentTree& tree, uint32_t node, Mask kinds, bool on) {
  // A bit beyond the last event kind stops the program.
  components::for_each_subscription_change(Mask{}, kinds, Mask{}, [&](EventKind kind, bool) {
    (void)tree.apply(op::Listen{node, static_cast<uint8_t>(kind), on});
  });
}

}  // namespace

bool ComponentTree::apply_slot_target_attrs(uint32_t node, const ElementAttrs& next,
                                            const ElementAttrs& old) {
  // 1.
  if (slot_state_ == nullptr) return false;
  auto slot = slot_state_->targets.find(node);
  if (slot == slot_state_->targets.end()) return false;
  auto record = slot_state_->slots.find(slot->second);
  if (record == slot_state_->slots.end()) return false;
  // 2. and 3. The kept parts keep the target's own fields.
  auto [next_kept, next_forwarded] = components::split_forwarded(next);
  auto [old_kept, old_forwarded] = components::split_forwarded(old);
  // 4. The slot's values win wherever they are set.
  const ElementAttrs old_merged = components::merge_over(old_forwarded, record->second.slot_attrs);
  const ElementAttrs next_merged = components::merge_over(next_forwarded, record->second.slot_attrs);
  // 5. Kept unmerged, so that a later change of the slot merges over it again.
  record->second.target_attrs = std::move(next_forwarded);
  // 6. The attribute step may run other code: the record is not used after.
  apply_attributes(node, next_kept, old_kept);
  apply_attributes(node, next_merged, old_merged);
  return true;
}

bool ComponentTree::set_target_event(uint32_t node, uint8_t kind, bool on) {
  if (slot_state_ == nullptr || slot_state_->targets.empty()) return false;
  auto slot = slot_state_->targets.find(node);
  if (slot == slot_state_->targets.end()) return false;
  auto record = slot_state_->slots.find(slot->second);
  if (record == slot_state_->slots.end()) return false;
  record->second.target_events.set(kind, on);
  return record->second.slot_events.has(kind);
}

void ComponentTree::fall_back_slot_target(uint32_t node) {
  // 1. and 2.
  if (slot_state_ == nullptr) return;
  auto entry = slot_state_->targets.find(node);
  if (entry == slot_state_->targets.end()) return;
  const uint32_t slot = entry->second;
  slot_state_->targets.erase(entry);
  auto found = slot_state_->slots.find(slot);
  if (found == slot_state_->slots.end()) return;
  SlotRecord& record = found->second;
  // 3. and 4.
  record.target = slot;
  record.target_attrs = ElementAttrs{};
  record.target_events = Mask{};
  // Copies: the tree operations below may change the slot table.
  const ElementAttrs slot_attrs = record.slot_attrs;
  const Mask slot_events = record.slot_events;
  const uint32_t owner = record.owner_view;
  // 5. The slot's own node shows the slot's attributes, from nothing.
  apply_attributes(slot, slot_attrs, ElementAttrs{});
  // 6.
  subscribe_all(*this, slot, slot_events, true);
  // 7. The slot's handlers and extras now serve its own node.
  if (components::ViewRecord* view = components::slots::owner_record(*this, owner)) {
    for (components::ViewHandlerRecord& handler : view->handlers) {
      if (handler.node == node) handler.node = slot;
    }
    for (components::ViewExtrasRecord& extras : view->extras) {
      if (extras.node == node) extras.node = slot;
    }
  }
}

void ComponentTree::detach_slot_target(uint32_t slot) {
  // 1.
  if (slot_state_ == nullptr) return;
  auto found = slot_state_->slots.find(slot);
  if (found == slot_state_->slots.end()) return;
  const SlotRecord& record = found->second;
  const uint32_t target = record.target;
  // 2.
  const ElementAttrs next = record.target_attrs;
  const ElementAttrs old = components::merge_over(record.target_attrs, record.slot_attrs);
  const Mask added = record.slot_events & ~record.target_events;
  // 3.
  if (target != slot) slot_state_->targets.erase(target);
  // 4. A target that is gone keeps nothing to take back.
  if (!lookup(target)) return;
  apply_attributes(target, next, old);
  subscribe_all(*this, target, added, false);
}

void ComponentTree::remove_slot_target(uint32_t slot) {
  // 1.
  if (slot_state_ == nullptr || !slot_state_->slots.contains(slot)) return;
  // 2.
  detach_slot_target(slot);
  // 3. Detaching may have run other code: look the record up again.
  auto found = slot_state_->slots.find(slot);
  if (found == slot_state_->slots.end()) return;
  const SlotRecord record = std::move(found->second);
  slot_state_->slots.erase(found);
  // 4.
  if (components::ViewRecord* view = components::slots::owner_record(*this, record.owner_view)) {
    const uint32_t target = record.target;
    std::erase_if(view->handlers, [&](const components::ViewHandlerRecord& r) { return r.node == target; });
    std::erase_if(view->extras, [&](const components::ViewExtrasRecord& r) { return r.node == target; });
  }
}

void ComponentTree::update_slot_holder_attrs(uint32_t node, uint32_t view, const ElementAttrs& next,
                                             const ElementAttrs& old) {
  // 1.
  auto [next_own, next_forwarded] = components::split_forwarded(next);
  ElementAttrs old_own = std::move(components::split_forwarded(old).first);
  // 2.
  apply_attributes(node, next_own, old_own);
  // 3. and 4.
  if (next_forwarded == ElementAttrs{}) {
    if (slot_state_ == nullptr || !slot_state_->slots.contains(node)) return;
  } else {
    ensure_slot_entry(node, view);
  }
  // 5.
  auto found = slot_state_->slots.find(node);
  if (found == slot_state_->slots.end()) return;
  SlotRecord& record = found->second;
  const ElementAttrs before = components::merge_over(record.target_attrs, record.slot_attrs);
  const ElementAttrs after = components::merge_over(record.target_attrs, next_forwarded);
  record.slot_attrs = std::move(next_forwarded);
  const uint32_t target = record.target;
  // 6.
  apply_attributes(target, after, before);
}

void ComponentTree::ensure_slot_entry(uint32_t node, uint32_t view) {
  // 1. A new slot shows on its own node.
  SlotState& state = slot_state();
  if (!state.slots.contains(node)) {
    SlotRecord record;
    record.owner_view = view;
    record.target = node;
    state.slots.emplace(node, std::move(record));
  }
  // 2.
  components::slots::resolve_target(*this, node);
}

}  // namespace kiz_core::core
