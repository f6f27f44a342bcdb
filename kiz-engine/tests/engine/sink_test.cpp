#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <kiz_engine/engine/sink.hpp>

namespace kiz_engine {
namespace {

std::atomic<int> g_posts{0};
std::atomic<uintptr_t> g_last_window{0};

bool counting_post(uintptr_t window) {
  ++g_posts;
  g_last_window = window;
  return true;
}
bool failing_post(uintptr_t) {
  ++g_posts;
  return false;
}

class SinkTest : public ::testing::Test {
 protected:
  void SetUp() override { g_posts = 0; }

  // kinds: drains and lists the variant indexes, in order.
  std::vector<std::size_t> kinds(SinkDrain& drain) {
    std::vector<std::size_t> out;
    drain.drain([&](SinkMessage& message) { out.push_back(message.index()); });
    return out;
  }
};

TEST_F(SinkTest, three_sends_before_a_drain_post_one_wake_message) {
  auto [sink, drain] = PlatformSink::create(&counting_post);
  drain.set_window(0x1234);
  sink.send_frame({});
  sink.request_tick();
  sink.report_resize(3, 4);
  EXPECT_EQ(g_posts.load(), 1);
  EXPECT_EQ(g_last_window.load(), 0x1234u);
  EXPECT_EQ(kinds(drain), (std::vector<std::size_t>{0, 2, 4}));
  EXPECT_FALSE(drain.wake_pending());
}

TEST_F(SinkTest, a_send_during_a_drain_posts_again_and_waits_for_the_next_drain) {
  auto [sink, drain] = PlatformSink::create(&counting_post);
  drain.set_window(1);
  sink.notify();
  std::vector<std::size_t> first;
  drain.drain([&](SinkMessage& message) {
    first.push_back(message.index());
    sink.request_tick();  // the engine sends while the user-interface thread drains
  });
  EXPECT_EQ(first, std::vector<std::size_t>{3});
  EXPECT_EQ(g_posts.load(), 2);
  EXPECT_EQ(kinds(drain), std::vector<std::size_t>{2});
}

TEST_F(SinkTest, without_a_window_or_with_a_failed_post_the_flag_stays_set) {
  {
    auto [sink, drain] = PlatformSink::create(&counting_post);
    sink.notify();
    EXPECT_EQ(g_posts.load(), 0);
    EXPECT_TRUE(drain.wake_pending());
    drain.set_window(5);
    sink.notify();  // still pending: no second post
    EXPECT_EQ(g_posts.load(), 0);
    EXPECT_EQ(kinds(drain).size(), 2u);
  }
  {
    auto [sink, drain] = PlatformSink::create(&failing_post);
    drain.set_window(5);
    sink.notify();
    sink.notify();
    EXPECT_EQ(g_posts.load(), 1);
    EXPECT_TRUE(drain.wake_pending());
    EXPECT_EQ(kinds(drain).size(), 2u);
  }
}

TEST_F(SinkTest, a_task_sent_after_the_drain_is_gone_is_released_uncalled) {
  auto [sink, drain] = PlatformSink::create(&counting_post);
  { SinkDrain gone = std::move(drain); }
  bool called = false;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  sink.post_task([&called, held = std::move(held)] { called = true; });
  EXPECT_FALSE(called);
  EXPECT_TRUE(watch.expired());
}

TEST_F(SinkTest, event_count_and_queries_leave_the_queue_alone) {
  auto [sink, drain] = PlatformSink::create(&counting_post);
  drain.set_window(1);
  sink.report_event_count(7);
  EXPECT_FALSE(sink.query_1());
  EXPECT_FALSE(sink.query_2());
  EXPECT_FALSE(sink.query_10());
  EXPECT_EQ(g_posts.load(), 0);
  EXPECT_TRUE(kinds(drain).empty());
}

TEST_F(SinkTest, texts_are_copied_and_tasks_run_on_the_draining_side) {
  auto [sink, drain] = PlatformSink::create(&counting_post);
  std::string text = "font failed";
  sink.report_text(text);
  text[0] = 'X';
  sink.report_display(42);
  int runs = 0;
  sink.post_task([&] { ++runs; });
  std::vector<std::string> texts;
  drain.drain([&](SinkMessage& message) {
    if (auto* t = std::get_if<sink_message::Text>(&message)) texts.push_back(t->text);
    if (auto* task = std::get_if<sink_message::Task>(&message)) task->run();
  });
  EXPECT_EQ(texts, (std::vector<std::string>{"font failed", "42"}));
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace kiz_engine
