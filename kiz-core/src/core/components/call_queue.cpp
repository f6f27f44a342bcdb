// Call queues; see call_queue.hpp.
#include <kiz_core/core/components/call_queue.hpp>

#include <utility>

namespace kiz_core::core::components {

void CallQueue::push(CallQueueEntry entry) {
  element::BorrowFlag::Guard guard = flag_.borrow();
  entries_.push_back(entry);
}

std::optional<CallQueueEntry> CallQueue::pop() {
  element::BorrowFlag::Guard guard = flag_.borrow();
  if (entries_.empty()) return std::nullopt;
  CallQueueEntry entry = entries_.front();
  entries_.pop_front();
  return entry;
}

std::size_t CallQueue::size() {
  element::BorrowFlag::Guard guard = flag_.borrow();
  return entries_.size();
}

void CallQueue::set_listener(Listener listener) {
  element::BorrowFlag::Guard guard = listener_flag_.borrow();
  listener_ = std::move(listener);
}

bool CallQueue::cancel(uint64_t id) {
  {
    // 1, 2. The queue is released before the listener runs.
    element::BorrowFlag::Guard guard = flag_.borrow();
    CallQueueEntry* match = nullptr;
    for (CallQueueEntry& entry : entries_) {
      if (entry.kind == kCallEntry && entry.id == id) {
        match = &entry;
        break;
      }
    }
    // 3.
    if (match == nullptr) return false;
    match->cancelled = true;
  }
  Listener listener;
  {
    element::BorrowFlag::Guard guard = listener_flag_.borrow();
    listener = listener_;
  }
  if (listener && *listener) (*listener)();
  return true;
}

}  // namespace kiz_core::core::components
