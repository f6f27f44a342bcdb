// Answer waiters: answers of the user-interface thread reach the tasks that
// wait for them, once, and through the engine tree's answer entry.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <optional>

#include <kiz_core/core/components/answer_waiters.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/engine_tree.hpp>
#include <kiz_core/core/tree_engine.hpp>

namespace kiz_core::core::testing {
namespace {

using components::Answer;
using components::AnswerWaiters;
using components::NumberAnswer;
using element::task::TaskContext;
using element::task::Waker;
using element::task::WakeTarget;

struct CountingWake : WakeTarget {
  mutable int wakes = 0;
  void wake() const override { ++wakes; }
};

struct Waiting {
  std::shared_ptr<CountingWake> target = std::make_shared<CountingWake>();
  Waker waker{target};
  TaskContext cx{waker};
};

TEST(AnswerWaiters, the_first_answer_of_an_id_wakes_its_task_and_a_second_is_ignored) {
  AnswerWaiters waiters;
  Waiting task;
  AnswerWaiters::YesNoSlot slot = waiters.wait_yes_no(4);
  ASSERT_EQ(slot->poll(task.cx), std::nullopt);

  waiters.deliver(Answer{0, 0.0f, 4, 1});
  waiters.deliver(Answer{0, 0.0f, 4, 0});
  EXPECT_EQ(task.target->wakes, 1);
  EXPECT_EQ(slot->poll(task.cx), std::optional<uint8_t>(1)) << "the first answer stays";
  EXPECT_FALSE(waiters.waits(4));
  EXPECT_EQ(slot.use_count(), 1) << "the map keeps no reference to an answered slot";
}

TEST(AnswerWaiters, number_answers_set_the_ready_flag_with_or_without_a_value) {
  const struct {
    const char* what;
    Answer answer;
    NumberAnswer expected;
  } cases[] = {
      {"with a value", Answer{1, 2.5f, 9, 0}, NumberAnswer{1, 2.5f}},
      {"without a value", Answer{0, 7.0f, 9, 1}, NumberAnswer{1, 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerWaiters waiters;
    AnswerWaiters::NumberSlot slot = waiters.wait_number(9);
    waiters.deliver(c.answer);
    EXPECT_EQ(slot->take(), std::optional<NumberAnswer>(c.expected));
  }
}

TEST(AnswerWaiters, an_answer_without_a_waiter_changes_nothing) {
  AnswerWaiters waiters;
  AnswerWaiters::YesNoSlot slot = waiters.wait_yes_no(1);
  waiters.deliver(Answer{0, 0.0f, 2, 1});
  EXPECT_TRUE(waiters.waits(1));
  EXPECT_FALSE(slot->has_answer());
}

TEST(AnswerWaiters, the_engine_trees_answers_reach_the_waiters_of_the_tree) {
  TreeEngine engine;
  AnswerWaiters& waiters = engine.tree().view_state().answer_waiters;
  AnswerWaiters::NumberSlot number = waiters.wait_number(3);
  AnswerWaiters::YesNoSlot yes_no = waiters.wait_yes_no(5);
  EngineTree& tree = engine;
  tree.answer_wait(QueryAnswer{1, std::bit_cast<uint32_t>(0.75f), 3, 0});
  tree.answer_wait(QueryAnswer{0, 0, 5, 1});
  tree.answer_wait(QueryAnswer{0, 0, 8, 1});
  EXPECT_EQ(number->take(), std::optional<NumberAnswer>(NumberAnswer{1, 0.75f}));
  EXPECT_EQ(yes_no->take(), std::optional<uint8_t>(1));
  EXPECT_EQ(waiters.size(), 0u);
}

}  // namespace
}  // namespace kiz_core::core::testing
