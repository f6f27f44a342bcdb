// AnswerWaiters: the tasks of the engine thread that wait for an answer of
// the user-interface thread, by request id. Each waiter holds a shared reply
// slot of its answer type: a yes/no byte, or a number that may be absent.
//
// The engine hands every answer of a batch to `deliver`, in batch order. A
// waiter is removed by its first answer, so a second answer for the same id
// finds none and is ignored. Engine thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <variant>

#include <kiz_core/core/components/reply_slot.hpp>

namespace kiz_core::core {
struct QueryAnswer;
}

namespace kiz_core::core::components {

// NumberAnswer: the answer of a number waiter: `ready` is 1 once answered;
// `value` is 0 when the answer carried no number.
struct NumberAnswer {
  uint32_t ready = 0;
  float value = 0.0f;
  friend bool operator==(const NumberAnswer&, const NumberAnswer&) = default;
};

// Answer: one answer of a batch from the user-interface thread.
struct Answer {
  uint8_t has_value = 0;
  float value = 0.0f;
  uint32_t id = 0;
  uint8_t answer = 0;

  // from_query: the answer that a `QueryAnswer` carries: `present` is the
  // value flag, `value` the number's bits, `wait_id` the id and `extra` the
  // yes/no byte.
  static Answer from_query(const QueryAnswer& query) noexcept;
};

class AnswerWaiters {
 public:
  using YesNoSlot = SharedReplySlot<uint8_t>;
  using NumberSlot = SharedReplySlot<NumberAnswer>;

  // wait_yes_no, wait_number: registers a waiter under `id` (replacing one
  // that waits there) and returns its slot.
  YesNoSlot wait_yes_no(uint32_t id);
  NumberSlot wait_number(uint32_t id);

  // deliver: fulfils and removes the waiter of `answer.id`; nothing for an
  // id without one.
  void deliver(const Answer& answer);

  bool waits(uint32_t id) const { return waiters_.contains(id); }
  std::size_t size() const noexcept { return waiters_.size(); }

 private:
  std::unordered_map<uint32_t, std::variant<YesNoSlot, NumberSlot>> waiters_;
};

}  // namespace kiz_core::core::components
