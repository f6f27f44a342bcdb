#include <kiz_core/element/task.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kiz_core::element::task {
namespace {

// ScriptedFuture: a future whose poll runs `body`; `on_release` runs when it
// is destroyed.
class ScriptedFuture final : public Future {
 public:
  explicit ScriptedFuture(std::function<PollState(TaskContext&)> body,
                          std::function<void()> on_release = {})
      : body_(std::move(body)), on_release_(std::move(on_release)) {}
  ~ScriptedFuture() override {
    if (on_release_) on_release_();
  }
  PollState poll(TaskContext& cx) override { return body_(cx); }

 private:
  std::function<PollState(TaskContext&)> body_;
  std::function<void()> on_release_;
};

BoxedFuture scripted(std::function<PollState(TaskContext&)> body,
                     std::function<void()> on_release = {}) {
  return std::make_unique<ScriptedFuture>(std::move(body), std::move(on_release));
}

class CountingNotifier final : public WakeNotifier {
 public:
  void notify() override { count.fetch_add(1); }
  std::atomic<int> count{0};
};

struct Drained {
  std::vector<uint64_t> commands;
  std::vector<FailedTask> failures;
};

Drained drain(ComponentExecutor& executor) {
  Drained out;
  executor.drain(
      Instant{}, [&](CoreCommand command) { out.commands.push_back(command.tag); },
      [&](FailedTask failed) { out.failures.push_back(std::move(failed)); });
  return out;
}

TEST(ComponentExecutor, TaskIdsStartAtOneAndTheTaskIsPolledOnlyByADrain) {
  ComponentExecutor executor;
  int polls = 0;
  const uint64_t first = executor.insert_task(0, scripted([&](TaskContext&) {
    ++polls;
    return PollState::Pending;
  }));
  const uint64_t second = executor.insert_task(0, scripted([](TaskContext&) { return PollState::Ready; }));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(polls, 0);
  drain(executor);
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(executor.task_count(), 1u) << "the finished task leaves the table";
}

TEST(ComponentExecutor, ThreeWakesBeforeADrainPollOnce) {
  ComponentExecutor executor;
  int polls = 0;
  std::optional<Waker> kept;
  executor.insert_task(0, scripted([&](TaskContext& cx) {
    ++polls;
    kept.emplace(cx.waker);
    return PollState::Pending;
  }));
  drain(executor);
  ASSERT_EQ(polls, 1);
  kept->wake_by_ref();
  kept->wake_by_ref();
  kept->wake_by_ref();
  EXPECT_TRUE(executor.run_ready());
  EXPECT_EQ(polls, 2);
  EXPECT_FALSE(executor.run_ready());
}

TEST(ComponentExecutor, WokenTasksArePolledInIdOrder) {
  ComponentExecutor executor;
  std::vector<uint64_t> order;
  std::vector<std::optional<Waker>> wakers(8);
  for (uint64_t i = 1; i <= 7; ++i) {
    executor.insert_task(0, scripted([&, i](TaskContext& cx) {
      order.push_back(i);
      wakers[i].emplace(cx.waker);
      return PollState::Pending;
    }));
  }
  drain(executor);
  order.clear();
  for (uint64_t id : {7u, 3u, 5u}) wakers[id]->wake_by_ref();
  EXPECT_TRUE(executor.run_ready());
  EXPECT_EQ(order, (std::vector<uint64_t>{3, 5, 7}));
}

TEST(ComponentExecutor, ASelfWakingTaskIsPolledOncePerPassAtMostSixtyFourTimes) {
  ComponentExecutor executor;
  int polls = 0;
  executor.insert_task(0, scripted([&](TaskContext& cx) {
    ++polls;
    cx.waker.wake_by_ref();
    return PollState::Pending;
  }));
  drain(executor);
  EXPECT_EQ(polls, kMaxDrainPasses);
  drain(executor);
  EXPECT_EQ(polls, 2 * kMaxDrainPasses) << "the id stayed ready for the next tick";
}

TEST(ComponentExecutor, ATaskCancelledDuringItsPollIsReleasedRightAfterIt) {
  ComponentExecutor executor;
  bool released = false;
  bool released_during_poll = false;
  uint64_t id = 0;
  id = executor.insert_task(0, scripted(
                                   [&](TaskContext&) {
                                     executor.cancel(id);
                                     released_during_poll = released;
                                     return PollState::Pending;
                                   },
                                   [&] { released = true; }));
  EXPECT_TRUE(executor.run_ready());
  EXPECT_FALSE(released_during_poll);
  EXPECT_TRUE(released);
  EXPECT_EQ(executor.task_count(), 0u);
}

TEST(ComponentExecutor, AFailingTaskIsReportedAndTheOthersOfThePassStillRun) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"panic", [] { base::panic("the feed went away"); }, "the feed went away"},
      {"std::exception", [] { throw std::runtime_error("bad reply"); }, "bad reply"},
      {"no text", [] { throw 42; }, "a panic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComponentExecutor executor;
    bool later_polled = false;
    executor.insert_task(17, scripted([&](TaskContext&) -> PollState {
      c.fail();
      return PollState::Ready;
    }));
    executor.insert_task(0, scripted([&](TaskContext&) {
      later_polled = true;
      return PollState::Pending;
    }));
    const Drained out = drain(executor);
    ASSERT_EQ(out.failures.size(), 1u);
    EXPECT_EQ(out.failures[0].owner, 17u);
    EXPECT_EQ(out.failures[0].message, c.message);
    EXPECT_TRUE(later_polled);
    EXPECT_EQ(executor.task_count(), 1u);
  }
}

TEST(ComponentExecutor, ATaskInsertedByAnotherTaskRunsInTheNextPassOfTheSameDrain) {
  ComponentExecutor executor;
  std::vector<std::string> log;
  executor.insert_task(0, scripted([&](TaskContext&) {
    log.push_back("parent");
    executor.insert_task(0, scripted([&](TaskContext&) {
      log.push_back("child");
      return PollState::Ready;
    }));
    log.push_back("parent returns");
    return PollState::Ready;
  }));
  drain(executor);
  EXPECT_EQ(log, (std::vector<std::string>{"parent", "parent returns", "child"}));
}

TEST(ComponentExecutor, RunReadyWithStaleIdsAnswersTrueAndPollsNothing) {
  ComponentExecutor executor;
  EXPECT_FALSE(executor.run_ready());
  const uint64_t id = executor.insert_task(0, scripted([](TaskContext&) { return PollState::Ready; }));
  executor.cancel(id);
  executor.cancel(id);  // an unknown id is ignored
  ComponentWaker::make(executor.shared(), 99).wake_by_ref();
  EXPECT_TRUE(executor.run_ready());
  EXPECT_FALSE(executor.run_ready());
}

TEST(ComponentExecutor, ACommandPostedWhileCommandsAreHandledWaitsForTheNextPass) {
  ComponentExecutor executor;
  executor.post_command(CoreCommand{1});
  executor.post_command(CoreCommand::with(2, std::string("payload")));
  std::vector<std::pair<int, uint64_t>> handled;  // (pass, tag)
  int pass = 0;
  int polls = 0;
  executor.insert_task(0, scripted([&](TaskContext& cx) {
    ++polls;
    pass = polls;
    cx.waker.wake_by_ref();  // polled once in every pass
    return PollState::Pending;
  }));
  executor.drain(
      Instant{},
      [&](CoreCommand command) {
        handled.emplace_back(pass, command.tag);
        if (command.tag == 2) {
          EXPECT_EQ(command.payload->get<std::string>(), "payload");
          executor.post_command(CoreCommand{3});
        }
      },
      [](FailedTask) {});
  EXPECT_EQ(handled, (std::vector<std::pair<int, uint64_t>>{{1, 1}, {1, 2}, {2, 3}}));
  EXPECT_TRUE(executor.take_commands().empty());
}

TEST(ComponentExecutor, WakesFillTheReadyListWithoutANotifierAndNotifyOnceOneIsSet) {
  ComponentExecutor executor;
  int polls = 0;
  std::optional<Waker> kept;
  executor.insert_task(0, scripted([&](TaskContext& cx) {
    ++polls;
    kept.emplace(cx.waker);
    return PollState::Pending;
  }));
  drain(executor);
  kept->wake_by_ref();
  auto notifier = std::make_shared<CountingNotifier>();
  executor.set_notifier(notifier);
  EXPECT_EQ(notifier->count.load(), 0);
  drain(executor);
  EXPECT_EQ(polls, 2) << "the wake made before the notifier still counts";

  std::thread other([waker = *kept]() mutable { std::move(waker).wake(); });
  other.join();
  EXPECT_EQ(notifier->count.load(), 1);
  executor.post_command(CoreCommand{5});
  EXPECT_EQ(notifier->count.load(), 2);
  drain(executor);
  EXPECT_EQ(polls, 3);
}

TEST(ComponentExecutor, AFutureReleasedByCancelMayInsertTasks) {
  ComponentExecutor executor;
  bool inserted_polled = false;
  const uint64_t id = executor.insert_task(
      0, scripted([](TaskContext&) { return PollState::Pending; },
                  [&] {
                    executor.insert_task(0, scripted([&](TaskContext&) {
                      inserted_polled = true;
                      return PollState::Ready;
                    }));
                  }));
  executor.cancel(id);
  drain(executor);
  EXPECT_TRUE(inserted_polled);
}

TEST(ComponentExecutor, DroppingTheExecutorReleasesEverythingUnrunAndWakersStayHarmless) {
  bool polled = false;
  bool released = false;
  bool deferred_ran = false;
  std::optional<Waker> kept;
  {
    auto executor = std::make_shared<ComponentExecutor>();
    executor->insert_task(0, scripted(
                                 [&](TaskContext& cx) {
                                   kept.emplace(cx.waker);
                                   return PollState::Pending;
                                 },
                                 [&] { released = true; }));
    executor->run_ready();
    executor->insert_task(0, scripted([&](TaskContext&) {
      polled = true;
      return PollState::Ready;
    }));
    executor->defer([&] { deferred_ran = true; }, Owner::none());
  }
  EXPECT_TRUE(released);
  EXPECT_FALSE(polled);
  EXPECT_FALSE(deferred_ran);
  std::move(*kept).wake();
}

TEST(ComponentExecutor, DeferredCallbacksBecomePendingOnlyWhenPromoted) {
  ComponentExecutor executor;
  std::vector<int> ran;
  executor.defer([&] { ran.push_back(1); }, Owner::none());
  executor.defer([&] { ran.push_back(2); }, Owner::none());
  EXPECT_FALSE(executor.has_pending_deferred());
  executor.promote_deferred();
  executor.defer([&] { ran.push_back(3); }, Owner::none());
  ASSERT_TRUE(executor.has_pending_deferred());
  for (DeferredCallback& callback : executor.take_pending_deferred()) callback.callback();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_FALSE(executor.has_pending_deferred());
  executor.promote_deferred();
  for (DeferredCallback& callback : executor.take_pending_deferred()) callback.callback();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(ComponentExecutor, TheRuntimeContextIsEnteredOnlyWhileTasksArePolled) {
  struct Runtime final : AsyncRuntime {
    void enter() override { log.push_back("enter"); }
    void leave() noexcept override { log.push_back("leave"); }
    std::vector<std::string> log;
  };
  ComponentExecutor executor;
  EXPECT_FALSE(executor.runtime_handle().has_value());
  auto runtime = std::make_shared<Runtime>();
  executor.set_runtime_handle(runtime);
  EXPECT_EQ(executor.runtime_handle().value(), runtime);
  executor.insert_task(0, scripted([&](TaskContext&) {
    runtime->log.push_back("poll");
    return PollState::Ready;
  }));
  EXPECT_TRUE(executor.run_ready());
  EXPECT_EQ(runtime->log, (std::vector<std::string>{"enter", "poll", "leave"}));
  executor.run_ready();
  EXPECT_EQ(runtime->log.size(), 3u) << "an empty ready list enters nothing";
}

// --- Timer queue ---

Waker recording_waker(std::vector<int>& log, int tag) {
  struct Target final : WakeTarget {
    Target(std::vector<int>& log, int tag) : log(log), tag(tag) {}
    void wake() const override { log.push_back(tag); }
    std::vector<int>& log;
    int tag;
  };
  return Waker(std::make_shared<const Target>(log, tag));
}

TEST(TimerQueue, FiresDueEntriesByDeadlineThenByInsertion) {
  ComponentExecutor executor;
  TimerQueue& queue = *executor.timers();
  std::vector<int> woken;
  queue.insert(Instant{2, 0}, recording_waker(woken, 1));
  queue.insert(Instant{1, 500}, recording_waker(woken, 2));
  queue.insert(Instant{1, 500}, recording_waker(woken, 3));
  queue.insert(Instant{3, 0}, recording_waker(woken, 4));
  EXPECT_EQ(queue.next_deadline(), (Instant{1, 500}));
  executor.fire_timers(Instant{2, 0});
  EXPECT_EQ(woken, (std::vector<int>{2, 3, 1})) << "a deadline equal to now is due";
  EXPECT_EQ(queue.next_deadline(), (Instant{3, 0}));
}

TEST(TimerQueue, CancelAndUpdateToleratesFiredEntriesAndADeadQueue) {
  std::vector<int> woken;
  TimerQueue::Registration kept;
  {
    ComponentExecutor executor;
    TimerQueue& queue = *executor.timers();
    const TimerQueue::Registration first = queue.insert(Instant{1, 0}, recording_waker(woken, 1));
    const TimerQueue::Registration second = queue.insert(Instant{2, 0}, recording_waker(woken, 2));
    TimerQueue::cancel(first);
    EXPECT_EQ(queue.next_deadline(), (Instant{2, 0}));
    TimerQueue::update_waker(second, recording_waker(woken, 3));
    executor.fire_timers(Instant{5, 0});
    EXPECT_EQ(woken, (std::vector<int>{3}));
    TimerQueue::cancel(second);                                // fired already
    TimerQueue::update_waker(second, recording_waker(woken, 4));  // stays missing
    EXPECT_FALSE(queue.next_deadline().has_value());
    kept = queue.insert(Instant{9, 0}, recording_waker(woken, 5));
  }
  TimerQueue::cancel(kept);
  TimerQueue::update_waker(kept, Waker::noop());
  EXPECT_EQ(woken, (std::vector<int>{3}));
}

// --- Task coroutines ---

Task<int> add_reply(OneshotFuture<int> reply, int base) {
  std::optional<int> value = co_await reply;
  co_return base + value.value_or(-1000);
}

Task<void> record_sum(OneshotFuture<int> first, OneshotFuture<int> second,
                      std::shared_ptr<std::vector<int>> out) {
  out->push_back(co_await add_reply(std::move(first), 10));
  out->push_back(co_await add_reply(std::move(second), 20));
}

TEST(Task, AwaitsRepliesSentFromAnotherThread) {
  ComponentExecutor executor;
  auto [send_first, first] = oneshot<int>();
  auto [send_second, second] = oneshot<int>();
  auto out = std::make_shared<std::vector<int>>();
  executor.insert_task(0, boxed(record_sum(std::move(first), std::move(second), out)));
  drain(executor);
  EXPECT_TRUE(out->empty());
  EXPECT_EQ(executor.task_count(), 1u);

  std::thread sender([s = std::move(send_first)]() mutable { EXPECT_TRUE(s.send(1)); });
  sender.join();
  drain(executor);
  EXPECT_EQ(*out, (std::vector<int>{11}));
  { auto dropped = std::move(send_second); }  // cancelled: the task sees no value
  drain(executor);
  EXPECT_EQ(*out, (std::vector<int>{11, -980}));
  EXPECT_EQ(executor.task_count(), 0u);
}

TEST(Task, ARepliedValueIsTakenWithoutSuspending) {
  auto [sender, reply] = oneshot<int>();
  ASSERT_TRUE(sender.send(4));
  Task<int> task = add_reply(std::move(reply), 1);
  const Waker waker = Waker::noop();
  TaskContext cx{waker};
  EXPECT_EQ(task.poll(cx), std::optional<int>(5));
  EXPECT_TRUE(task.done());
  const std::optional<std::string> stopped = base::catch_panic([&] { (void)task.poll(cx); });
  EXPECT_EQ(stopped, std::string(kPolledAfterEnd));
}

TEST(Task, CancellingTheTaskReleasesWhatItAwaits) {
  ComponentExecutor executor;
  auto [sender, reply] = oneshot<int>();
  auto out = std::make_shared<std::vector<int>>();
  auto [unused_sender, unused] = oneshot<int>();
  const uint64_t id = executor.insert_task(0, boxed(record_sum(std::move(reply), std::move(unused), out)));
  drain(executor);
  EXPECT_FALSE(sender.is_closed());
  executor.cancel(id);
  EXPECT_TRUE(sender.is_closed()) << "the nested task's reply went with the frame";
  EXPECT_FALSE(sender.send(3));
}

Task<int> fail_after(OneshotFuture<int> reply) {
  co_await reply;
  base::panic("no posts");
}

Task<std::string> catch_child(OneshotFuture<int> reply) {
  try {
    co_await fail_after(std::move(reply));
  } catch (const base::Panic& failure) {
    co_return std::string("caught: ") + failure.what();
  }
  co_return std::string("not reached");
}

Task<void> fail_parent(OneshotFuture<int> reply) { co_await fail_after(std::move(reply)); }

TEST(Task, AChildFailureIsRaisedAtTheAwaitAndOtherwiseFailsTheTask) {
  const Waker waker = Waker::noop();
  TaskContext cx{waker};
  {
    auto [sender, reply] = oneshot<int>();
    Task<std::string> task = catch_child(std::move(reply));
    EXPECT_FALSE(task.poll(cx).has_value());
    sender.send(1);
    EXPECT_EQ(task.poll(cx), std::optional<std::string>("caught: no posts"));
  }
  {
    ComponentExecutor executor;
    auto [sender, reply] = oneshot<int>();
    executor.insert_task(3, boxed(fail_parent(std::move(reply))));
    drain(executor);
    sender.send(1);
    const Drained out = drain(executor);
    ASSERT_EQ(out.failures.size(), 1u);
    EXPECT_EQ(out.failures[0].owner, 3u);
    EXPECT_EQ(out.failures[0].message, "no posts");
  }
}

TEST(OneshotFuture, KeepsOneWakerAndWakesItOnSend) {
  std::vector<int> woken;
  auto [sender, reply] = oneshot<int>();
  const Waker first = recording_waker(woken, 1);
  const Waker second = recording_waker(woken, 2);
  TaskContext cx1{first};
  TaskContext cx2{second};
  EXPECT_FALSE(reply.poll(cx1).has_value());
  EXPECT_FALSE(reply.poll(cx2).has_value());
  sender.send(7);
  EXPECT_EQ(woken, (std::vector<int>{2})) << "only the last poll's waker is woken";
  EXPECT_EQ(reply.poll(cx2), std::optional<std::optional<int>>(7));
  EXPECT_EQ(reply.poll(cx2), std::optional<std::optional<int>>(std::in_place)) << "taken once";
}

}  // namespace
}  // namespace kiz_core::element::task
