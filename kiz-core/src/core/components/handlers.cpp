#include <algorithm>
#include <cmath>

#include <kiz_core/core/components/handlers.hpp>
#include <kiz_core/core/components/slot_targets.hpp>
#include <kiz_core/core/components/view.hpp>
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

void components::layout_replay(ComponentTree& tree, uint32_t owner_view, uint32_t node,
                               const std::vector<element::ElementHandler>& handlers,
                               EventMask old_mask, const ViewRecord& view) {
  constexpr auto kLayout = static_cast<uint8_t>(EventKind::Layout);
  if (!old_mask.has(kLayout)) return;
  const std::expected<uint32_t, TreeError> slab = tree.lookup(node);
  if (!slab) return;
  const Frame frame = tree.node(*slab).frame;
  if (std::isnan(frame.x)) return;
  for (const element::ElementHandler& handler : handlers) {
    if (handler.kind != kLayout) continue;
    // A node subscribed to `Layout` already gets no event for a layout it
    // keeps: a handler it did not have yet is owed the current one.
    const bool known = std::any_of(view.handlers.begin(), view.handlers.end(),
                                   [&](const components::ViewHandlerRecord& record) {
                                     return record.node == node && record.handler.kind == kLayout &&
                                            record.handler.owner == handler.owner;
                                   });
    if (known) continue;
    tree.view_state().pending_layouts.push_back(components::PendingLayout{
        owner_view, node, {frame.x, frame.y, frame.width, frame.height}, handler});
  }
}

components::EventMask ComponentTree::install_handlers(uint32_t owner_node, uint32_t node,
                                                      const element::Element& element,
                                                      components::EventMask old_mask,
                                                      components::ViewRecord& view) {
  // 1. Before the old records go: they tell which handlers are new.
  components::layout_replay(*this, owner_node, node, element.handlers, old_mask, view);
  // 2.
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
