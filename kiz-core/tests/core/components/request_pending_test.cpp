// The pending-reply table.
#include <gtest/gtest.h>

#include <kiz_core/core/components/pending.hpp>
#include <kiz_core/element/task.hpp>

namespace kiz_core::core::components {
namespace {

namespace task = element::task;

// CountingWake: counts the wakes of one waker.
struct CountingWake final : task::WakeTarget {
  mutable int wakes = 0;
  void wake() const override { ++wakes; }
};

class PendingRepliesTest : public ::testing::Test {
 protected:
  PendingReplies table;
  std::shared_ptr<CountingWake> target = std::make_shared<CountingWake>();
  task::Waker waker{target};

  // open_waiting: an entry whose cell a task polled once (its waker stored).
  std::pair<uint32_t, std::shared_ptr<ReplyCell>> open_waiting() {
    auto cell = std::make_shared<ReplyCell>();
    task::TaskContext cx{waker};
    EXPECT_FALSE(cell->poll(cx).has_value());
    return {table.open(cell), cell};
  }
  std::optional<ReplyOutcome> take(ReplyCell& cell) {
    task::TaskContext cx{waker};
    return cell.poll(cx);
  }
  static ResponseHead head(uint16_t status) {
    ResponseHead h;
    h.status = status;
    h.status_text = "s" + std::to_string(status);
    return h;
  }
};

TEST_F(PendingRepliesTest, ids_count_up_from_zero) {
  EXPECT_EQ(open_waiting().first, 0u);
  EXPECT_EQ(open_waiting().first, 1u);
  EXPECT_EQ(table.next_id(), 2u);
}

TEST_F(PendingRepliesTest, the_last_head_and_every_chunk_make_the_response) {
  auto [id, cell] = open_waiting();
  EXPECT_TRUE(table.deliver(id, {reply_event::Chunk{{1}}}));  // before any head
  EXPECT_TRUE(table.deliver(id, {reply_event::Head{head(301)}}));
  EXPECT_TRUE(table.deliver(id, {reply_event::None{}}));
  EXPECT_TRUE(table.deliver(id, {reply_event::Head{head(200)}}));
  EXPECT_TRUE(table.deliver(id, {reply_event::Chunk{{2, 3}}}));
  EXPECT_FALSE(take(*cell).has_value());
  EXPECT_EQ(target->wakes, 0);
  EXPECT_FALSE(table.deliver(id, {reply_event::End{}}));
  EXPECT_EQ(target->wakes, 1);
  EXPECT_FALSE(table.contains(id));
  std::optional<ReplyOutcome> outcome = take(*cell);
  ASSERT_TRUE(outcome.has_value());
  auto* response = std::get_if<reply_outcome::Response>(&*outcome);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->head.status_text, "s200");
  EXPECT_EQ(response->body, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(PendingRepliesTest, an_end_without_chunks_gives_an_empty_body) {
  auto [id, cell] = open_waiting();
  EXPECT_FALSE(table.deliver(id, {reply_event::End{}}));
  std::optional<ReplyOutcome> outcome = take(*cell);
  ASSERT_TRUE(outcome.has_value());
  auto* response = std::get_if<reply_outcome::Response>(&*outcome);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->head.status, 0);
  EXPECT_TRUE(response->body.empty());
}

TEST_F(PendingRepliesTest, a_failure_discards_what_arrived) {
  auto [id, cell] = open_waiting();
  EXPECT_TRUE(table.deliver(id, {reply_event::Head{head(200)}}));
  EXPECT_TRUE(table.deliver(id, {reply_event::Chunk{{1}}}));
  EXPECT_FALSE(table.deliver(id, {reply_event::Failure{"reset"}}));
  std::optional<ReplyOutcome> outcome = take(*cell);
  ASSERT_TRUE(outcome.has_value());
  auto* message = std::get_if<reply_outcome::Message>(&*outcome);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text, "reset");
}

TEST_F(PendingRepliesTest, events_for_finished_unknown_or_abandoned_requests_are_dropped) {
  const ReplyEvent kinds[] = {{reply_event::None{}}, {reply_event::Head{head(200)}},
                              {reply_event::Chunk{{1}}}, {reply_event::End{}},
                              {reply_event::Failure{"x"}}};
  for (std::size_t k = 0; k < std::size(kinds); ++k) {
    SCOPED_TRACE(k);
    auto [id, cell] = open_waiting();
    cell.reset();  // the task gave up
    EXPECT_FALSE(table.deliver(id, ReplyEvent(kinds[k])));
    EXPECT_FALSE(table.contains(id));
    EXPECT_FALSE(table.deliver(id, ReplyEvent(kinds[k])));
  }
  EXPECT_EQ(target->wakes, 0);
  EXPECT_FALSE(table.deliver(12345, {reply_event::None{}}));

  auto [id, cell] = open_waiting();
  EXPECT_FALSE(table.deliver(id, {reply_event::End{}}));
  EXPECT_FALSE(table.deliver(id, {reply_event::Chunk{{1}}}));
}

}  // namespace
}  // namespace kiz_core::core::components
