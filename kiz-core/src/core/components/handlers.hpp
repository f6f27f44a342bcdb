// Event handlers of a node: the mask of the kinds a node's handlers need,
// and the subscription changes between two masks.
#pragma once

#include <cstdint>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/entry.hpp>
#include <kiz_core/core/event_kind.hpp>
#include <kiz_core/element/element.hpp>

namespace kiz_core::core {
class ComponentTree;
}

namespace kiz_core::core::components {

struct ViewRecord;

// layout_replay: queues the node's last layout for every `Layout` handler
// of `handlers` that `view` has no record of yet for `node`, when
// `old_mask` listened to `Layout` and the node was laid out; a node that
// already listens gets no layout event for a layout it keeps. Handlers are
// the same when their owners are equal. `answer_layouts` runs them.
void layout_replay(ComponentTree& tree, uint32_t owner_view, uint32_t node,
                   const std::vector<element::ElementHandler>& handlers, EventMask old_mask,
                   const ViewRecord& view);

// answer_layouts: runs each queued layout with its handler, when the
// handler is still registered (same closure and owner) and its view is
// placed; requests and the outbox are delivered after each. True when any
// was queued.
bool answer_layouts(ComponentTree& tree);

// handler_mask: the kinds of an element's handler entries.
EventMask handler_mask(const element::Element& element) noexcept;

// for_each_subscription_change: calls `visit(kind, on)` for every bit of
// (old XOR new) AND NOT fixed, in ascending order; `on` tells whether the
// bit is in `now`. A bit beyond the last event kind stops the program.
template <class Visit>
void for_each_subscription_change(EventMask old, EventMask now, EventMask fixed, Visit&& visit) {
  const EventMask changed = (old ^ now) & ~fixed;
  for (uint32_t word = 0; word < 2; ++word) {
    uint64_t bits = changed.words[word];
    while (bits != 0) {
      const uint32_t bit = word * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
      bits &= bits - 1;
      if (bit >= kEventKindCount) {
        base::panic("index out of range: an event mask holds bit " + std::to_string(bit));
      }
      visit(static_cast<EventKind>(bit), now.has(bit));
    }
  }
}

}  // namespace kiz_core::core::components
