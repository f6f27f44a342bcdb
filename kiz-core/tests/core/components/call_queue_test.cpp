// Call queues: a queued call is cancelled in place and the listener told.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <kiz_core/core/components/call_queue.hpp>

namespace kiz_core::core::testing {
namespace {

using components::CallQueue;
using components::CallQueueEntry;
using components::QueuedEntry;

struct QueueFixture {
  std::shared_ptr<CallQueue> queue = std::make_shared<CallQueue>();
  int told = 0;
  QueueFixture() {
    queue->set_listener(std::make_shared<const std::function<void()>>([this] { ++told; }));
  }
};

TEST(CallQueue, cancelling_marks_the_first_entry_of_the_call_and_tells_the_listener) {
  QueueFixture f;
  f.queue->push(CallQueueEntry{0, false, 7});  // another kind with the same id
  f.queue->push(CallQueueEntry{1, false, 3});
  f.queue->push(CallQueueEntry{1, false, 7});
  f.queue->push(CallQueueEntry{1, false, 7});
  QueuedEntry{f.queue, 7}.cancel();
  EXPECT_EQ(f.told, 1);
  EXPECT_EQ(f.queue->pop(), (CallQueueEntry{0, false, 7}));
  EXPECT_EQ(f.queue->pop(), (CallQueueEntry{1, false, 3}));
  EXPECT_EQ(f.queue->pop(), (CallQueueEntry{1, true, 7})) << "the entry stays, marked";
  EXPECT_EQ(f.queue->pop(), (CallQueueEntry{1, false, 7}));
}

TEST(CallQueue, a_call_whose_entry_left_the_queue_tells_nobody) {
  QueueFixture f;
  f.queue->push(CallQueueEntry{1, false, 2});
  ASSERT_TRUE(f.queue->pop());
  QueuedEntry{f.queue, 2}.cancel();
  EXPECT_EQ(f.told, 0);
  EXPECT_EQ(f.queue->size(), 0u);
}

TEST(CallQueue, the_search_follows_queue_order_after_the_head_moved) {
  QueueFixture f;
  for (uint64_t id = 1; id <= 6; ++id) f.queue->push(CallQueueEntry{1, false, id});
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(f.queue->pop());
  for (uint64_t id = 7; id <= 9; ++id) f.queue->push(CallQueueEntry{1, false, id});
  EXPECT_TRUE(f.queue->cancel(8));
  EXPECT_FALSE(f.queue->cancel(3));
  EXPECT_EQ(f.told, 1);
  for (uint64_t id : {5u, 6u, 7u}) EXPECT_EQ(f.queue->pop(), (CallQueueEntry{1, false, id}));
  EXPECT_EQ(f.queue->pop(), (CallQueueEntry{1, true, 8}));
}

TEST(CallQueue, the_listener_may_read_the_queue) {
  auto queue = std::make_shared<CallQueue>();
  std::size_t seen = 0;
  queue->set_listener(
      std::make_shared<const std::function<void()>>([&] { seen = queue->size(); }));
  queue->push(CallQueueEntry{1, false, 1});
  QueuedEntry{queue, 1}.cancel();
  EXPECT_EQ(seen, 1u);
}

}  // namespace
}  // namespace kiz_core::core::testing
