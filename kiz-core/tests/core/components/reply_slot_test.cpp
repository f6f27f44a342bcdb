// Reply slots: fulfilling, taking and waking, and the error form of answers.
#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <string>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/reply_slot.hpp>

namespace kiz_core::core::testing {
namespace {

using components::ReplySlot;
using element::task::TaskContext;
using element::task::Waker;
using element::task::WakeTarget;

// CountingWake: counts its wakes; `on_wake` runs inside each.
struct CountingWake : WakeTarget {
  mutable int wakes = 0;
  std::function<void()> on_wake;
  void wake() const override {
    ++wakes;
    if (on_wake) on_wake();
  }
};

struct WakerFixture {
  std::shared_ptr<CountingWake> target = std::make_shared<CountingWake>();
  Waker waker{target};
  TaskContext cx{waker};
};

TEST(ReplySlot, an_answer_before_any_poll_wakes_nothing_and_the_first_poll_takes_it) {
  ReplySlot<std::optional<std::string>> slot;
  slot.fulfil(std::string("text"));
  WakerFixture w;
  EXPECT_EQ(slot.poll(w.cx), std::optional<std::optional<std::string>>(std::string("text")));
  EXPECT_EQ(w.target->wakes, 0);
  EXPECT_FALSE(slot.has_answer()) << "the answer is taken out";
  EXPECT_FALSE(slot.has_waker());
}

TEST(ReplySlot, a_poll_of_the_empty_slot_keeps_the_waker_and_fulfil_wakes_it_once) {
  ReplySlot<std::string> slot;
  WakerFixture w;
  EXPECT_EQ(slot.poll(w.cx), std::nullopt);
  EXPECT_TRUE(slot.has_waker());
  slot.fulfil("first");
  EXPECT_EQ(w.target->wakes, 1);
  EXPECT_FALSE(slot.has_waker()) << "the slot keeps no waker after a fulfil";
  // A second fulfil without a new poll wakes nothing and keeps only the
  // second answer.
  slot.fulfil("second");
  EXPECT_EQ(w.target->wakes, 1);
  EXPECT_EQ(slot.take(), std::optional<std::string>("second"));
  EXPECT_EQ(slot.take(), std::nullopt);
}

TEST(ReplySlot, the_wake_runs_outside_the_borrow_and_sees_the_answer) {
  auto slot = std::make_shared<ReplySlot<std::string>>();
  WakerFixture w;
  bool seen = false;
  w.target->on_wake = [&] { seen = slot->has_answer(); };
  ASSERT_EQ(slot->poll(w.cx), std::nullopt);
  slot->fulfil("answer");
  EXPECT_TRUE(seen);
}

TEST(ReplySlot, a_repoll_with_the_same_waker_keeps_one_waker_and_a_new_waker_replaces_it) {
  ReplySlot<int> slot;
  WakerFixture first;
  WakerFixture second;
  EXPECT_EQ(slot.poll(first.cx), std::nullopt);
  EXPECT_EQ(slot.poll(first.cx), std::nullopt);
  EXPECT_EQ(slot.poll(second.cx), std::nullopt);
  slot.fulfil(3);
  EXPECT_EQ(first.target->wakes, 0);
  EXPECT_EQ(second.target->wakes, 1);
}

TEST(ReplySlot, fulfilling_releases_the_earlier_answer) {
  ReplySlot<std::shared_ptr<int>> slot;
  auto earlier = std::make_shared<int>(1);
  std::weak_ptr<int> watch = earlier;
  slot.fulfil(std::move(earlier));
  EXPECT_FALSE(watch.expired());
  slot.fulfil(std::make_shared<int>(2));
  EXPECT_TRUE(watch.expired()) << "the replaced answer is released";
  EXPECT_EQ(**slot.take(), 2);
}

TEST(ReplySlot, a_receiver_that_cannot_answer_fulfils_the_error_form) {
  using Answer = std::expected<std::string, std::string>;
  ReplySlot<Answer> slot;
  WakerFixture w;
  ASSERT_FALSE(slot.poll(w.cx).has_value());
  slot.fulfil(std::unexpected(std::string("a terminal decodes no images")));
  std::optional<Answer> answer = slot.poll(w.cx);
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->has_value());
  EXPECT_EQ(answer->error(), "a terminal decodes no images");
  EXPECT_EQ(w.target->wakes, 1);
}

// Reentrant: an answer whose move reads the slot it is moved into.
struct Reentrant {
  ReplySlot<Reentrant>* slot = nullptr;
  Reentrant() = default;
  explicit Reentrant(ReplySlot<Reentrant>* s) : slot(s) {}
  Reentrant(const Reentrant&) = default;
  Reentrant(Reentrant&& other) : slot(other.slot) {
    if (slot != nullptr) (void)slot->has_answer();
  }
  Reentrant& operator=(Reentrant&&) = default;
};

TEST(ReplySlot, a_reentrant_access_while_fulfilling_stops_the_program) {
  ReplySlot<Reentrant> slot;
  try {
    slot.fulfil(Reentrant(&slot));
    FAIL() << "no stop";
  } catch (const base::Panic& panic) {
    EXPECT_NE(std::string(panic.what()).find("already borrowed: a reply slot"), std::string::npos)
        << panic.what();
  }
  EXPECT_FALSE(slot.has_answer()) << "the borrow is given back while the stop passes";
}

}  // namespace
}  // namespace kiz_core::core::testing
