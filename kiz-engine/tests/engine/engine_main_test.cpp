#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <kiz_engine/engine/engine_main.hpp>
#include <kiz_testing/log_capture.hpp>

#include "fake_tree.hpp"

namespace kiz_engine::testing {
namespace {

using namespace std::chrono_literals;

bool no_post(uintptr_t) { return true; }

// EngineRun: an engine thread over a fake tree whose messages are queued
// before it starts.
struct EngineRun {
  std::shared_ptr<TreeLog> log = std::make_shared<TreeLog>();
  std::function<void(FakeTree&)> configure;
  EngineChannel channel;
  EngineReceiver receiver;
  std::optional<SinkDrain> drain;

  EngineRun() : EngineRun(EngineChannel::create()) {}
  explicit EngineRun(std::pair<EngineChannel, EngineReceiver> created)
      : channel(std::move(created.first)), receiver(std::move(created.second)) {}

  // run: starts the engine and waits for it to end.
  void run() {
    auto [sink, sink_drain] = PlatformSink::create(&no_post);
    drain.emplace(std::move(sink_drain));
    EngineStart start;
    start.make_tree = [log = log, configure = configure](const EngineStart&) {
      auto tree = std::make_unique<FakeTree>(log);
      if (configure) configure(*tree);
      return std::unique_ptr<core::EngineTree>(std::move(tree));
    };
    auto flag = std::make_shared<std::atomic<bool>>(false);
    EngineThread thread = EngineThread::spawn(
        EngineLaunch{std::move(start), std::move(sink), channel, receiver, nullptr, flag});
    ASSERT_TRUE(thread.wait_for(5s));
  }
};

TEST(EngineMain, a_stop_in_a_burst_leaves_the_rest_unhandled_and_runs_no_step) {
  EngineRun engine;
  engine.channel.send_resize(1, 1);
  engine.channel.send_stop();
  engine.channel.send_resize(2, 2);
  engine.run();
  EXPECT_EQ(engine.log->calls_with("root_size"), std::vector<std::string>{"root_size 1 1"});
  // A stop among the messages waiting at start ends the start: no frame.
  EXPECT_EQ(engine.log->commits, 0);
  EXPECT_TRUE(engine.log->calls_with("fire_quit").empty());
}

TEST(EngineMain, each_drained_group_of_messages_costs_one_frame_step) {
  EngineRun engine;
  // The burst arrives while the first frame is being made, so that the
  // loop finds all of it waiting.
  engine.configure = [channel = engine.channel](FakeTree& tree) {
    tree.on_begin_commit = [channel, sent = false]() mutable {
      if (std::exchange(sent, true)) return;
      for (int i = 0; i < 5; ++i) channel.send_wake();
    };
  };
  std::thread stopper([channel = engine.channel] {
    std::this_thread::sleep_for(50ms);
    channel.send_stop();
  });
  engine.run();
  stopper.join();
  EXPECT_EQ(engine.log->commits, 2);  // the first frame, then the burst of wakes
}

// after_start: sends the messages once the engine has started.
std::thread after_start(EngineChannel channel, std::function<void(EngineChannel&)> send) {
  return std::thread([channel = std::move(channel), send = std::move(send)]() mutable {
    std::this_thread::sleep_for(50ms);
    send(channel);
  });
}

TEST(EngineMain, quit_listeners_that_finish_at_once_end_the_phase_without_waiting) {
  EngineRun engine;
  engine.configure = [](FakeTree& tree) { tree.quit_listeners = 1; };
  std::thread sender = after_start(engine.channel, [](EngineChannel& c) { c.send_stop(); });
  const auto started = std::chrono::steady_clock::now();
  engine.run();
  sender.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 200ms);
  EXPECT_EQ(engine.log->calls_with("fire_quit").size(), 1u);
  EXPECT_EQ(engine.log->commits, 2);
}

TEST(EngineMain, quit_listeners_that_never_finish_are_abandoned_after_200_ms) {
  EngineRun engine;
  engine.configure = [](FakeTree& tree) {
    tree.quit_listeners = 1;
    tree.pending_quit = [] { return std::size_t{1}; };
  };
  std::thread sender = after_start(engine.channel, [](EngineChannel& c) {
    c.send_stop();
    c.send(message::HostEvent{"first", 1});
    c.send_resize(3, 3);
    c.send_stop();
    c.send(message::HostEvent{"second", 2});
  });
  kiz_testing::LogCapture capture;
  const auto started = std::chrono::steady_clock::now();
  engine.run();
  sender.join();
  EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);
  int warnings = 0;
  for (const auto& record : capture.records()) {
    if (record.message == "the app's quit listeners did not finish in 200 ms") ++warnings;
  }
  EXPECT_EQ(warnings, 1);
  // Other messages were handled; host events are back in the channel, in order.
  EXPECT_EQ(engine.log->calls_with("root_size"), std::vector<std::string>{"root_size 3 3"});
  std::vector<std::string> returned;
  for (auto& message : engine.receiver.drain()) {
    returned.push_back(std::get<message::HostEvent>(message).name);
  }
  EXPECT_EQ(returned, (std::vector<std::string>{"first", "second"}));
}

TEST(EngineMain, an_app_that_cannot_start_ends_the_thread_quietly) {
  auto [channel, receiver] = EngineChannel::create();
  auto [sink, drain] = PlatformSink::create(&no_post);
  EngineThread thread = EngineThread::spawn(
      EngineLaunch{EngineStart{}, std::move(sink), channel, std::move(receiver), nullptr, nullptr});
  EXPECT_TRUE(thread.wait_for(5s));
}

}  // namespace
}  // namespace kiz_engine::testing
