#include <kiz_core/base/channel.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kiz_core::base {
namespace {

using namespace std::chrono_literals;

TEST(Channel, many_producers_deliver_everything_in_order_per_producer) {
  constexpr int kProducers = 4;
  constexpr int kEach = 2000;
  auto [tx, rx] = channel<std::pair<int, int>>();
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([p, tx = tx] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(tx.send({p, i}));
    });
  }
  { auto dropped = std::move(tx); }  // only the producers' copies remain

  std::vector<int> next(kProducers, 0);
  int received = 0;
  while (std::optional<std::pair<int, int>> item = rx.recv()) {
    ASSERT_EQ(item->second, next[item->first]) << "producer " << item->first;
    ++next[item->first];
    ++received;
  }
  for (std::thread& t : producers) t.join();
  EXPECT_EQ(received, kProducers * kEach);
  EXPECT_EQ(rx.try_recv().error(), RecvError::Disconnected);
}

TEST(Channel, receive_with_deadline_times_out_then_gets_a_later_value) {
  auto [tx, rx] = channel<int>();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.recv_for(30ms).error(), RecvError::Timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  EXPECT_EQ(rx.recv_until(std::chrono::steady_clock::now() - 1s).error(), RecvError::Timeout);

  std::thread sender([tx = std::move(tx)] {
    std::this_thread::sleep_for(10ms);
    tx.send(5);
  });
  EXPECT_EQ(rx.recv_until(std::chrono::steady_clock::now() + 10s).value(), 5);
  sender.join();
  EXPECT_EQ(rx.recv_for(10s).error(), RecvError::Disconnected);  // sender gone: no wait
}

TEST(Channel, queued_values_outlive_the_senders) {
  auto [tx, rx] = channel<int>();
  EXPECT_EQ(rx.try_recv().error(), RecvError::Empty);
  tx.send(1);
  tx.send(2);
  tx.send(3);
  { auto dropped = std::move(tx); }
  EXPECT_EQ(rx.try_recv().value(), 1);
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_EQ(rx.recv_for(1ms).value(), 3);
  EXPECT_EQ(rx.recv(), std::nullopt);
  EXPECT_EQ(rx.try_recv().error(), RecvError::Disconnected);
}

TEST(Channel, blocked_receiver_wakes_when_the_last_sender_goes) {
  auto [tx, rx] = channel<int>();
  std::optional<int> got = 0;
  std::thread receiver([&rx = rx, &got] { got = rx.recv(); });
  std::this_thread::sleep_for(20ms);
  Sender<int> copy = tx;
  { auto dropped = std::move(tx); }
  std::this_thread::sleep_for(10ms);
  { auto dropped = std::move(copy); }
  receiver.join();
  EXPECT_EQ(got, std::nullopt);
}

TEST(Channel, send_fails_and_queued_values_drop_when_receivers_are_gone) {
  auto [tx, rx] = channel<std::shared_ptr<int>>();
  auto value = std::make_shared<int>(1);
  std::weak_ptr<int> watch = value;
  ASSERT_TRUE(tx.send(std::move(value)));
  Receiver<std::shared_ptr<int>> second = rx;
  { auto dropped = std::move(rx); }
  EXPECT_FALSE(watch.expired());  // one receiver remains
  EXPECT_TRUE(tx.send(std::make_shared<int>(2)));
  { auto dropped = std::move(second); }
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(tx.send(std::make_shared<int>(3)));

  Sender<std::shared_ptr<int>> moved_from = std::move(tx);
  EXPECT_FALSE(tx.send(nullptr));  // NOLINT(bugprone-use-after-move)
}

TEST(Channel, cloned_receivers_share_the_values_out) {
  constexpr int kCount = 5000;
  auto [tx, rx] = channel<int>();
  std::vector<std::vector<int>> got(2);
  std::vector<std::thread> consumers;
  for (int c = 0; c < 2; ++c) {
    consumers.emplace_back([&got, c, rx = rx]() mutable {
      while (std::optional<int> v = rx.recv()) got[c].push_back(*v);
    });
  }
  { auto dropped = std::move(rx); }
  for (int i = 0; i < kCount; ++i) tx.send(i);
  { auto dropped = std::move(tx); }
  for (std::thread& t : consumers) t.join();
  std::set<int> all(got[0].begin(), got[0].end());
  all.insert(got[1].begin(), got[1].end());
  EXPECT_EQ(got[0].size() + got[1].size(), static_cast<size_t>(kCount));
  EXPECT_EQ(all.size(), static_cast<size_t>(kCount));
}

TEST(Channel, drain_takes_what_is_queued) {
  auto [tx, rx] = channel<std::unique_ptr<int>>();
  EXPECT_TRUE(rx.drain().empty());
  tx.send(std::make_unique<int>(1));
  tx.send(std::make_unique<int>(2));
  std::vector<std::unique_ptr<int>> items = rx.drain();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(*items[0], 1);
  EXPECT_EQ(*items[1], 2);
  EXPECT_EQ(rx.try_recv().error(), RecvError::Empty);
}

}  // namespace
}  // namespace kiz_core::base
