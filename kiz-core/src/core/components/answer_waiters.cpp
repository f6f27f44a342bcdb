// Answer waiters; see answer_waiters.hpp.
#include <kiz_core/core/components/answer_waiters.hpp>

#include <bit>
#include <memory>
#include <utility>

#include <kiz_core/core/engine_tree.hpp>

namespace kiz_core::core::components {

Answer Answer::from_query(const QueryAnswer& query) noexcept {
  Answer answer;
  answer.has_value = query.present != 0 ? 1 : 0;
  answer.value = std::bit_cast<float>(query.value);
  answer.id = query.wait_id;
  answer.answer = static_cast<uint8_t>(query.extra);
  return answer;
}

AnswerWaiters::YesNoSlot AnswerWaiters::wait_yes_no(uint32_t id) {
  auto slot = std::make_shared<ReplySlot<uint8_t>>();
  waiters_.insert_or_assign(id, slot);
  return slot;
}

AnswerWaiters::NumberSlot AnswerWaiters::wait_number(uint32_t id) {
  auto slot = std::make_shared<ReplySlot<NumberAnswer>>();
  waiters_.insert_or_assign(id, slot);
  return slot;
}

void AnswerWaiters::deliver(const Answer& answer) {
  // 1. The waiter leaves the map first: a second answer finds none.
  const auto found = waiters_.find(answer.id);
  if (found == waiters_.end()) return;
  std::variant<YesNoSlot, NumberSlot> waiter = std::move(found->second);
  waiters_.erase(found);
  // 2 to 4. The slot stores the answer and wakes its task; 5. the map's
  // reference goes with `waiter`.
  if (const YesNoSlot* yes_no = std::get_if<YesNoSlot>(&waiter)) {
    (*yes_no)->fulfil(answer.answer);
  } else {
    const NumberSlot& number = std::get<NumberSlot>(waiter);
    number->fulfil(NumberAnswer{1, answer.has_value != 0 ? answer.value : 0.0f});
  }
}

}  // namespace kiz_core::core::components
