// CallQueue: a shared queue of entries that a consumer takes in order, with
// an optional listener told when an entry changes. An entry of kind 1 stands
// for a queued call: its id, and whether the call was cancelled.
//
// QueuedEntry: what the value of a queued call holds of its entry: the
// queue and the call's id. `cancel` marks the entry cancelled and tells the
// listener; the entry stays where it is, and the consumer decides what a
// cancelled entry means. Engine thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <kiz_core/element/borrow.hpp>

namespace kiz_core::core::components {

inline constexpr uint8_t kCallEntry = 1;

struct CallQueueEntry {
  uint8_t kind = kCallEntry;
  bool cancelled = false;
  uint64_t id = 0;
  friend bool operator==(const CallQueueEntry&, const CallQueueEntry&) = default;
};

class CallQueue {
 public:
  using Listener = std::shared_ptr<const std::function<void()>>;

  void push(CallQueueEntry entry);
  // pop: the entry at the head, taken out; none when the queue is empty.
  std::optional<CallQueueEntry> pop();
  std::size_t size();
  void set_listener(Listener listener);

  // cancel: marks the first call entry of `id`, in queue order, cancelled
  // and then calls the listener; true when there was one.
  bool cancel(uint64_t id);

 private:
  element::BorrowFlag flag_{"a call queue"};
  std::deque<CallQueueEntry> entries_;
  element::BorrowFlag listener_flag_{"a call queue's listener"};
  Listener listener_;
};

struct QueuedEntry {
  std::shared_ptr<CallQueue> queue;
  uint64_t id = 0;

  // cancel: cancels the entry; nothing when it has left the queue.
  void cancel() const {
    if (queue) queue->cancel(id);
  }
};

}  // namespace kiz_core::core::components
