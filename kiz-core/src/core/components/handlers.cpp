#include <kiz_core/core/components/handlers.hpp>
#include <kiz_core/core/components/slot_targets.hpp>
#include <kiz_core/core/components/view_record.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {

namespace components {

EventMask handler_mask(const element::Element& element) noexcept {
  components::EventMask mask;
  for (const element::ElementHandler& entry : element.handlers) mask.set(entry.kind);
  return mask;
}

}  // namespace components

components::EventMask ComponentTree::install_handlers(uint32_t /*owner_node*/, uint32_t node,
                                                      const element::Element& element,
                                                      components::EventMask old_mask,
                                                      components::ViewRecord& view) {
  // Handler entries carry no identity, so every new `Layout` handler counts
  // as the one already registered: a node that listened to `Layout` before
  // gets no replay of its last layout.
  if (!old_mask.empty()) view.remove_node_records(node);

  components::EventMask mask;
  for (const element::ElementHandler& entry : element.handlers) {
    mask.set(entry.kind);
    view.handlers.push_back(components::ViewHandlerRecord{node, entry});
  }

  const components::EventMask fixed = fixed_event_mask(node, mask);
  components::for_each_subscription_change(old_mask, mask, fixed, [&](EventKind kind, bool on) {
    queue_op(op::Listen{node, static_cast<uint8_t>(kind), on});
  });
  return mask;
}

components::EventMask ComponentTree::fixed_event_mask(uint32_t node, components::EventMask mask) {
  // A slot's foreign target: the slot decides the subscriptions of the
  // kinds its handlers need; the node's own kinds are recorded.
  if (slot_state_ == nullptr || slot_state_->targets.empty()) return components::EventMask{};
  auto slot = slot_state_->targets.find(node);
  if (slot == slot_state_->targets.end()) return components::EventMask{};
  auto record = slot_state_->slots.find(slot->second);
  if (record == slot_state_->slots.end()) return components::EventMask{};
  record->second.target_events = mask;
  return record->second.slot_events;
}

}  // namespace kiz_core::core
