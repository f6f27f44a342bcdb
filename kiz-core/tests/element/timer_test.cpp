// Owner-bound tasks, the manual clock, delays, intervals and back handlers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/reactive.hpp>
#include <kiz_core/element/timer.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace {

namespace task = kiz_core::element::task;
namespace ambient = kiz_core::element::ambient;
using kiz_core::element::reactive::Signal;
using task::Duration;
using task::Instant;

class TimerTest : public ::testing::Test {
 protected:
  kiz_core::reactive::ReactiveRuntime runtime;
  kiz_core::reactive::ReactiveRuntime* previous = nullptr;
  std::shared_ptr<task::ManualClock> clock = std::make_shared<task::ManualClock>();
  uint32_t scope = 0;

  void SetUp() override {
    runtime.executor = std::make_shared<task::ComponentExecutor>();
    previous = kiz_core::reactive::ReactiveRuntime::swap_current(&runtime);
    clock->set(Instant{1000, 0});
    task::install_manual_clock(clock);
    scope = runtime.create_scope();
    runtime.owner = scope;
  }
  void TearDown() override {
    runtime.owner = kiz_core::reactive::kNoneIndex;
    if (scope != kiz_core::reactive::kNoneIndex) runtime.dispose_node(scope);
    task::install_manual_clock(nullptr);
    kiz_core::reactive::ReactiveRuntime::set_current(previous);
  }
  void drain() {
    runtime.executor->drain(clock->now(), [](task::CoreCommand) {},
                            [](task::FailedTask failed) { ADD_FAILURE() << failed.message; });
  }
  void dispose_scope() {
    runtime.owner = kiz_core::reactive::kNoneIndex;
    runtime.dispose_node(scope);
    scope = kiz_core::reactive::kNoneIndex;
  }
};

task::Task<void> wait_then_set(Duration wait, Signal<int> out) {
  task::Delay delay = task::Delay::new_(wait);
  co_await delay;
  out.set(out.get_untracked() + 1);
}

TEST_F(TimerTest, DelayCompletesWhenTheClockReachesItsDeadline) {
  const Signal<int> fired = Signal<int>::new_(0);
  (void)task::spawn(wait_then_set(Duration{2, 500'000'000}, fired));
  drain();
  EXPECT_EQ(fired.get(), 0);
  clock->advance(Duration{2, 499'999'999});
  drain();
  EXPECT_EQ(fired.get(), 0) << "one nanosecond early";
  clock->advance(Duration{0, 1});
  drain();
  EXPECT_EQ(fired.get(), 1);
  EXPECT_EQ(runtime.executor->task_count(), 0u);
}

TEST_F(TimerTest, DisposingTheOwnerCancelsItsTasksAndTheirTimers) {
  const Signal<int> fired = Signal<int>::new_(0);
  runtime.owner = kiz_core::reactive::kNoneIndex;
  const uint32_t child = runtime.create_scope();
  runtime.owner = child;
  (void)task::spawn(wait_then_set(Duration{1, 0}, fired));
  runtime.owner = scope;
  drain();
  EXPECT_EQ(runtime.executor->task_count(), 1u);
  EXPECT_TRUE(runtime.executor->timers()->next_deadline().has_value());
  runtime.dispose_node(child);
  EXPECT_EQ(runtime.executor->task_count(), 0u);
  EXPECT_FALSE(runtime.executor->timers()->next_deadline().has_value())
      << "the dropped delay removed its timer entry";
  clock->advance(Duration{5, 0});
  drain();
  EXPECT_EQ(fired.get_untracked(), 0);
}

TEST_F(TimerTest, IntervalTicksEveryPeriodAndCatchesUpOnce) {
  const Signal<int> ticks = Signal<int>::new_(0);
  std::vector<uint64_t> seconds;
  (void)ambient::interval(Duration{300, 0}, [&] {
    seconds.push_back(clock->now().seconds);
    ticks.set(ticks.get() + 1);
  });
  drain();
  clock->advance(Duration{299, 0});
  drain();
  EXPECT_TRUE(seconds.empty()) << "the first tick comes one period after registration";
  clock->advance(Duration{1, 0});
  drain();
  EXPECT_EQ(seconds, (std::vector<uint64_t>{1300}));
  // A late engine: the missed deadline ticks, the next deadline becomes the
  // later of (deadline + period) and now, so one more tick follows at once,
  // and then the period counts from now.
  clock->advance(Duration{1000, 0});
  drain();
  EXPECT_EQ(seconds, (std::vector<uint64_t>{1300, 2300, 2300}));
  clock->advance(Duration{299, 0});
  drain();
  EXPECT_EQ(seconds.size(), 3u);
  clock->advance(Duration{1, 0});
  drain();
  EXPECT_EQ(seconds.size(), 4u);
  EXPECT_EQ(ticks.get_untracked(), 4);
  dispose_scope();
  clock->advance(Duration{600, 0});
  drain();
  EXPECT_EQ(seconds.size(), 4u) << "the interval ends with its owner";
}

TEST_F(TimerTest, IntervalCallbackRunsUnderItsOwnerWithoutTracking) {
  const Signal<int> source = Signal<int>::new_(0);
  uint32_t seen_owner = 0;
  uint32_t seen_observer = 0;
  (void)ambient::interval(Duration{1, 0}, [&] {
    seen_owner = runtime.owner;
    seen_observer = runtime.observer;
    (void)source.get();
  });
  runtime.owner = kiz_core::reactive::kNoneIndex;
  clock->advance(Duration{1, 0});
  drain();
  EXPECT_EQ(seen_owner, scope);
  EXPECT_EQ(seen_observer, kiz_core::reactive::kNoneIndex);
  runtime.owner = scope;
}

TEST_F(TimerTest, AddingPastTheEndOfTimeStops) {
  EXPECT_THROW((void)task::add(Instant{UINT64_MAX, 999'999'999}, Duration{0, 1}),
               kiz_core::base::Panic);
  EXPECT_EQ(task::add(Instant{1, 600'000'000}, Duration{0, 500'000'000}),
            (Instant{2, 100'000'000}));
}

TEST_F(TimerTest, BackHandlersAnswerNewestFirstAndEndWithTheirOwner) {
  std::vector<int> calls;
  EXPECT_EQ(ambient::on_back([&] {
              calls.push_back(1);
              return true;
            }),
            1u);
  runtime.owner = kiz_core::reactive::kNoneIndex;
  const uint32_t child = runtime.create_scope();
  runtime.owner = child;
  EXPECT_EQ(ambient::on_back([&] {
              calls.push_back(2);
              return false;
            }),
            2u);
  EXPECT_TRUE(ambient::dispatch_back());
  EXPECT_EQ(calls, (std::vector<int>{2, 1}));
  runtime.owner = scope;
  runtime.dispose_node(child);
  calls.clear();
  EXPECT_TRUE(ambient::dispatch_back());
  EXPECT_EQ(calls, (std::vector<int>{1}));
  dispose_scope();
  EXPECT_FALSE(ambient::dispatch_back());
}

}  // namespace
