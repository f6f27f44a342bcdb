#include <kiz_core/base/oneshot.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace kiz_core::base {
namespace {

using namespace std::chrono_literals;

TEST(Oneshot, value_sent_from_another_thread_is_received_once) {
  auto [tx, rx] = oneshot<std::unique_ptr<std::string>>();
  std::thread sender([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(tx.send(std::make_unique<std::string>("reply")));
  });
  std::optional<std::unique_ptr<std::string>> got = rx.recv();
  sender.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(**got, "reply");
  EXPECT_EQ(rx.recv(), std::nullopt);
  EXPECT_EQ(rx.try_recv().error(), RecvError::Disconnected);
}

TEST(Oneshot, dropping_the_sender_unsent_cancels) {
  {
    auto [tx, rx] = oneshot<int>();
    EXPECT_EQ(rx.try_recv().error(), RecvError::Empty);
    { auto dropped = std::move(tx); }
    EXPECT_EQ(rx.try_recv().error(), RecvError::Disconnected);
    EXPECT_EQ(rx.recv_for(10s).error(), RecvError::Disconnected);
    EXPECT_EQ(rx.recv(), std::nullopt);
  }
  {
    auto [tx, rx] = oneshot<int>();
    std::thread canceller([tx = std::move(tx)] { std::this_thread::sleep_for(20ms); });
    EXPECT_EQ(rx.recv(), std::nullopt);  // wakes when the thread drops the sender
    canceller.join();
  }
}

TEST(Oneshot, deadline_passes_while_pending_and_the_value_still_arrives) {
  auto [tx, rx] = oneshot<int>();
  EXPECT_EQ(rx.recv_for(20ms).error(), RecvError::Timeout);
  EXPECT_TRUE(tx.send(3));
  EXPECT_EQ(rx.recv_until(std::chrono::steady_clock::now()).value(), 3);
}

TEST(Oneshot, send_fails_when_the_receiver_is_gone) {
  auto [tx, rx] = oneshot<std::shared_ptr<int>>();
  EXPECT_FALSE(tx.is_closed());
  { auto dropped = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  auto value = std::make_shared<int>(1);
  std::weak_ptr<int> watch = value;
  EXPECT_FALSE(tx.send(std::move(value)));
  EXPECT_TRUE(watch.expired());
}

TEST(Oneshot, an_unreceived_value_is_dropped_with_the_receiver) {
  auto [tx, rx] = oneshot<std::shared_ptr<int>>();
  auto value = std::make_shared<int>(1);
  std::weak_ptr<int> watch = value;
  ASSERT_TRUE(tx.send(std::move(value)));
  { auto dropped = std::move(rx); }
  EXPECT_TRUE(watch.expired());
}

TEST(Oneshot, a_sender_sends_once) {
  auto [tx, rx] = oneshot<int>();
  EXPECT_TRUE(tx.send(1));
  EXPECT_EQ(catch_panic([&tx = tx] { tx.send(2); }), "a one-shot reply is sent once");
  EXPECT_EQ(rx.recv(), 1);
}

}  // namespace
}  // namespace kiz_core::base
