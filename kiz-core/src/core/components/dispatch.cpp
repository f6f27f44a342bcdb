#include <algorithm>
#include <exception>
#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_core/core/components/handlers.hpp>
#include <kiz_core/core/components/list_rows.hpp>
#include <kiz_core/core/components/payload.hpp>
#include <kiz_core/core/components/slot_targets.hpp>
#include <kiz_core/core/components/slots.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/components/view_record.hpp>
#include <kiz_core/core/desktop_windows.hpp>

namespace kiz_core::core {

namespace payload = element::payload;

namespace {

// interaction_bit: the interaction state an event sets or clears: 1
// pressed, 2 hovered; 0 for other kinds.
uint16_t interaction_bit(EventKind kind, bool& set) noexcept {
  switch (kind) {
    case EventKind::PressDown:
      set = true;
      return 1;
    case EventKind::PressUp:
      set = false;
      return 1;
    case EventKind::MouseEnter:
      set = true;
      return 2;
    case EventKind::MouseLeave:
      set = false;
      return 2;
    default:
      return 0;
  }
}

// run_handler: calls one handler; a failure becomes its message.
std::optional<std::string> run_handler(const element::ElementHandler& handler,
                                       const element::NodeEventPayload& event) {
  try {
    handler.call(event);
  } catch (const base::Panic& panic) {
    return panic.message();
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
    return std::string("a panic");
  }
  return std::nullopt;
}

// layout_event: the payload of a `Layout` event for a rectangle.
element::NodeEventPayload layout_event(const std::array<float, 4>& rect) {
  payload::Fields fields;
  fields.fields.push_back({"layout", payload::field::Rect{rect[0], rect[1], rect[2], rect[3]}});
  return fields;
}

}  // namespace

void ComponentTree::arm_claimed_press(uint32_t root) {
  EventState& state = event_state();
  state.claimed_press_armed = true;
  state.claimed_press_root = root;
}

std::optional<std::array<float, 4>> ComponentTree::reported_insets(uint32_t node) {
  if (event_state_ == nullptr) return std::nullopt;
  auto it = event_state_->insets.find(node);
  if (it == event_state_->insets.end()) return std::nullopt;
  return it->second;
}

bool ComponentTree::dispatch_node_event(uint32_t node, EventKind kind,
                                        const element::NodeEventPayload& event) {
  EventState& state = event_state();

  // 1. Pressed and hovered states, which class selectors read.
  bool set = false;
  if (const uint16_t bit = interaction_bit(kind, set); bit != 0) {
    if (auto slab = lookup(node); slab && this->node(*slab).mounted) {
      auto it = node_states.find(node);
      const uint16_t old = it == node_states.end() ? 0 : it->second;
      const uint16_t now = set ? (old | bit) : (old & ~bit);
      if (now != old) set_interaction_states(node, now);
    }
  }

  // 2. The claimed-press guard.
  if (state.claimed_press_armed) {
    switch (kind) {
      case EventKind::Press:
      case EventKind::PressUp: {
        auto slab = lookup(node);
        auto root = lookup(state.claimed_press_root);
        if (slab && root) {
          uint32_t at = *slab;
          while (at != kNoIndex && at != *root) at = this->node(at).parent;
          if (at == *root) {
            if (kind == EventKind::Press) state.claimed_press_armed = false;
            return true;
          }
        }
        break;
      }
      case EventKind::PressDown:
        state.claimed_press_armed = false;
        break;
      case EventKind::Touch:
        if (const auto* touches = std::get_if<payload::Touches>(&event);
            touches != nullptr && touches->record != nullptr && touches->record->phase == 0) {
          bool all_active = true;
          for (const payload::TouchPoint& point : touches->record->points) {
            all_active = all_active && point.active == 1;
          }
          if (all_active) state.claimed_press_armed = false;
        }
        break;
      default:
        break;
    }
  }

  // 3. Touches of the root are the window's gestures; without a touch
  // record there is nothing to do.
  if (kind == EventKind::Touch && node == kRootId &&
      !std::holds_alternative<payload::Touches>(event)) {
    return false;
  }

  // 5. Kinds with handling of their own before delivery: answers to
  // pending requests first.
  if (components::answer_request_event(*this, node, kind, event)) return true;
  switch (kind) {
    case EventKind::Insets: {
      std::array<float, 4> insets{};
      if (const components::Fields* fields = components::payload_fields(event)) {
        const char* names[] = {"top", "right", "bottom", "left"};
        for (std::size_t i = 0; i < 4; ++i) {
          insets[i] =
              static_cast<float>(components::fields_number(*fields, names[i]).value_or(0.0));
        }
      }
      state.insets.insert_or_assign(node, insets);
      break;
    }
    case EventKind::WebEvaluation:
      return true;
    case EventKind::Window:
      // The window's id signal first, so that handlers read the id.
      window_reported(*this, node, event);
      break;
    default:
      break;
  }

  // 6. Delivery to the handlers that views registered.
  if (find_view(node) != nullptr) {
    uint32_t target = node;
    for (const components::ViewRecord* view = find_view(target);
         view != nullptr && view->hosted == 1 && view->host != target; view = find_view(target)) {
      target = view->host;
    }
    if (std::optional<uint32_t> owner = slot_owner_view(target)) {
      deliver_to_view(*owner, target, kind, event);
    }
    return deliver_to_view(target, target, kind, event);
  }
  if (kind == EventKind::ViewableItemsChange && !lists.empty()) return true;

  // The view that declares the node as one of its named nodes; for a node
  // that is no named node, the view of the slot it is the target of.
  std::optional<uint32_t> slot_view = components::slots::slot_owner(*this, node);
  if (!slot_view) slot_view = slot_owner_view(node);
  std::optional<uint32_t> owner_view;
  if (auto it = owner_map.find(node); it != owner_map.end()) owner_view = it->second;
  bool ran = false;
  if (slot_view) ran = deliver_to_view(*slot_view, node, kind, event);
  if (owner_view && owner_view != slot_view) {
    ran = deliver_to_view(*owner_view, node, kind, event) || ran;
  }
  return ran;
}

std::optional<std::size_t> ComponentTree::next_handler(uint32_t view, uint32_t node, EventKind kind,
                                                       std::size_t from) {
  uint32_t target = node;
  for (const components::ViewRecord* hosted = find_view(target);
       hosted != nullptr && hosted->hosted == 1 && hosted->host != target;
       hosted = find_view(target)) {
    target = hosted->host;
  }
  const components::ViewRecord* record = find_view(view);
  if (record == nullptr) return std::nullopt;
  const auto wanted = static_cast<uint8_t>(kind);
  for (std::size_t i = from; i < record->handlers.size(); ++i) {
    const components::ViewHandlerRecord& entry = record->handlers[i];
    if (entry.node == target && entry.handler.kind == wanted) return i;
  }
  return std::nullopt;
}

std::optional<uint32_t> ComponentTree::slot_owner_view(uint32_t node) {
  if (slot_state_ == nullptr || slot_state_->targets.empty()) return std::nullopt;
  auto owner_of = [this](uint32_t id) -> std::optional<uint32_t> {
    auto slot = slot_state_->targets.find(id);
    if (slot == slot_state_->targets.end()) return std::nullopt;
    auto record = slot_state_->slots.find(slot->second);
    if (record == slot_state_->slots.end()) return std::nullopt;
    return record->second.owner_view;
  };
  if (slot_state_->targets.contains(node)) return owner_of(node);
  // Not a target itself: the view it hosts may be.
  uint32_t target = node;
  for (const components::ViewRecord* view = find_view(target);
       view != nullptr && view->hosted == 1 && view->host != target; view = find_view(target)) {
    target = view->host;
  }
  if (target == node) return std::nullopt;
  return owner_of(target);
}

std::pair<bool, uint32_t> ComponentTree::row_entry(uint32_t view) {
  const components::ViewRecord* record = find_view(view);
  if (record == nullptr) return {false, 0};
  switch (record->source.tag) {
    case 0:
      return {false, 0};
    case 1:
      return {true, view};
    case 2: {
      // A row of a wrapping list: reported to the view that built the row's
      // parent.
      auto slab = lookup(view);
      if (!slab) return {false, 0};
      const uint32_t parent = this->node(*slab).parent;
      if (parent == kNoIndex || !is_live(parent)) return {false, 0};
      const uint32_t list = this->node(parent).id;
      // The view that declares the list as a named node, else the one that
      // built it.
      if (std::optional<uint32_t> declaring = components::slots::slot_owner(*this, list)) {
        return {true, *declaring};
      }
      auto it = owner_map.find(list);
      return {true, it == owner_map.end() ? view : it->second};
    }
    default: {
      auto it = lists.find(record->source.list);
      if (it == lists.end()) return {false, 0};
      return {true, it->second.owner_view};
    }
  }
}

bool ComponentTree::deliver_to_view(uint32_t view, uint32_t node, EventKind kind,
                                    const element::NodeEventPayload& event) {
  bool ran = false;
  std::size_t from = 0;
  while (std::optional<std::size_t> at = next_handler(view, node, kind, from)) {
    const auto [placed, row] = row_entry(view);
    if (!placed) break;
    // A copy: the handler may rebuild the view and replace its records.
    const element::ElementHandler handler = find_view(view)->handlers[*at].handler;
    from = *at + 1;
    ran = true;
    if (std::optional<std::string> failure = run_handler(handler, event)) {
      KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::core::components",
                     "the {} handler of node {} (row {}) failed: {}", kind, node, row, *failure);
    }
    flush_deferred_requests();
  }
  return ran;
}

bool components::answer_layouts(ComponentTree& tree) {
  components::ViewState* state = tree.view_state_.get();
  if (state == nullptr || state->pending_layouts.empty()) return false;
  // Layouts queued while these run wait for the next call.
  std::vector<components::PendingLayout> pending = std::exchange(state->pending_layouts, {});
  constexpr auto kLayout = static_cast<uint8_t>(EventKind::Layout);
  for (const components::PendingLayout& layout : pending) {
    // The registration must still be there: the same closure and owner.
    const components::ViewRecord* view = tree.find_view(layout.owner_view);
    if (view == nullptr) continue;
    const auto registered = std::find_if(
        view->handlers.begin(), view->handlers.end(), [&](const components::ViewHandlerRecord& record) {
          return record.node == layout.node && record.handler.kind == kLayout &&
                 record.handler.handler == layout.handler.handler &&
                 record.handler.owner == layout.handler.owner;
        });
    if (registered == view->handlers.end()) continue;
    const auto [placed, row] = tree.row_entry(layout.owner_view);
    if (!placed) continue;
    const element::NodeEventPayload event = layout_event(layout.rect);
    if (std::optional<std::string> failure = run_handler(layout.handler, event)) {
      KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::core::components",
                     "the {} handler of node {} (row {}) failed: {}", EventKind::Layout, layout.node, row,
                     *failure);
    }
    tree.flush_deferred_requests();
    components::deliver_outbox(tree);
  }
  return true;
}

}  // namespace kiz_core::core
