// Updating a slot node from an element: the element addresses a node the
// view already has (one of its named nodes, or the wrapper made for named
// content). Its attributes go through the slot to the slot's target, and
// its handlers are registered for, and subscribed on, the node that shows
// the slot.
#include <algorithm>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/handlers.hpp>
#include <kiz_core/core/components/slot_targets.hpp>
#include <kiz_core/core/components/slots.hpp>
#include <kiz_core/core/components/view_record.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {

using components::ComponentChildEntry;
using Mask = components::EventMask;
using components::ViewRecord;

ComponentChildEntry ComponentTree::update_known_node(std::optional<ComponentChildEntry> old, uint32_t node,
                                                     element::Element element, uint32_t view_id,
                                                     ViewRecord& view) {
  // Resolving the slot's target rewrites the owner's handler records,
  // which may be this record, out of the view table while it is built.
  const components::slots::BuildingView building(*this, view_id, view);

  // 1. and 2.
  std::optional<components::NodeReactiveParts> parts = components::take_reactive_parts(element);
  std::optional<components::SavedNodeBase> saved;
  if (auto found = view.saved_bases.find(node); found != view.saved_bases.end()) {
    saved = std::move(found->second);
    view.saved_bases.erase(found);
  }
  // 3. A saved base without an old entry is dropped.
  element::ElementAttrs prev_attrs;
  element::ElementStyle prev_style;
  components::StyleRecords prev_records;
  if (old) {
    if (saved) {
      prev_attrs = std::move(saved->attrs);
      prev_style = std::move(saved->style);
      prev_records = std::move(saved->style_records);
    } else {
      prev_attrs = std::move(old->attrs);
      prev_style = std::move(old->style);
      prev_records = std::move(old->style_records);
    }
  }
  old.reset();
  saved.reset();

  // 4. The bindings' first values replace the element's static parts.
  const bool reactive = parts.has_value();
  if (parts) install_node_bindings(view_id, node, std::move(*parts), element);
  // 5.
  update_slot_holder_attrs(node, view_id, element.attrs, prev_attrs);
  // 6.
  components::StyleRecords records = apply_classes_and_style(
      node, element.style, prev_style, std::move(prev_records), element.attrs.class_text, nullptr);
  // 7.
  if (reactive) save_node_base(view, node, element.attrs, element.style, records, components::TextResult{});

  // 8. Handlers.
  Mask mask;
  const bool has_record = slot_state_ != nullptr && slot_state_->slots.contains(node);
  if (!element.handlers.empty() || has_record) {
    // 8.2
    ensure_slot_entry(node, view_id);
    auto found = slot_state_->slots.find(node);
    if (found == slot_state_->slots.end()) base::panic("a slot's record");
    const uint32_t target = found->second.target;
    // The target's current layout for the `Layout` handlers it did not have.
    components::layout_replay(*this, view_id, target, element.handlers,
                  found->second.target_events | found->second.slot_events, view);
    std::erase_if(view.handlers, [&](const components::ViewHandlerRecord& r) {
      return r.node == target || r.node == node;
    });
    std::erase_if(view.extras, [&](const components::ViewExtrasRecord& r) {
      return r.node == target || r.node == node;
    });
    // 8.3
    for (element::ElementHandler& handler : element.handlers) {
      mask.set(handler.kind);
      view.handlers.push_back(components::ViewHandlerRecord{target, std::move(handler)});
    }
    // 8.4 Kinds the target has by itself stay as they are.
    const Mask before = found->second.slot_events;
    const Mask fixed = found->second.target_events;
    found->second.slot_events = mask;
    components::for_each_subscription_change(before, mask, fixed, [&](EventKind kind, bool on) {
      (void)apply(op::Listen{target, static_cast<uint8_t>(kind), on});
    });
  }

  // 9.
  ComponentChildEntry entry = ComponentChildEntry::new_(node, components::child_kind::NamedNode{});
  entry.attrs = std::move(element.attrs);
  entry.style = std::move(element.style);
  entry.style_records = std::move(records);
  entry.event_mask = mask;
  return entry;
}

}  // namespace kiz_core::core
