// Owner-bound component tasks and time: `spawn`, the ambient clock, the
// `Delay` timer future, `interval` and the back-request registration.
//
// Everything here runs on the engine thread with the tree's reactive runtime
// current; the executor is the runtime's ambient one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <kiz_core/element/task.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::element::task {

// TaskHandle: a spawned task's id and a weak link to its executor. Dropping
// it leaves the task running; `cancel` ends it.
class TaskHandle {
 public:
  TaskHandle() noexcept = default;
  TaskHandle(std::weak_ptr<ComponentExecutor> executor, uint64_t id) noexcept
      : executor_(std::move(executor)), id_(id) {}

  uint64_t id() const noexcept { return id_; }
  void cancel() const {
    if (std::shared_ptr<ComponentExecutor> live = executor_.lock()) live->cancel(id_);
  }

 private:
  std::weak_ptr<ComponentExecutor> executor_;
  uint64_t id_ = 0;
};

// spawn: inserts `future` into the ambient executor as a task of the
// current owner and registers a cleanup on that owner that cancels it.
// Stops the program without a runtime ("no reactive runtime: ...") or
// without an executor ("the core sets the executor").
TaskHandle spawn_boxed(BoxedFuture future);
template <class T>
TaskHandle spawn(Task<T> task) {
  return spawn_boxed(boxed(std::move(task)));
}

// --- The ambient clock ---

// Duration: seconds and nanoseconds (below 1e9).
struct Duration {
  uint64_t seconds = 0;
  uint32_t nanoseconds = 0;
};

// add: `at` + `duration`; an overflow stops the program with "overflow when
// adding duration to instant".
Instant add(Instant at, Duration duration);

// ManualClock: a clock that only moves when told; installed per thread for
// tests and deterministic runs.
class ManualClock {
 public:
  Instant now() const noexcept { return now_; }
  void set(Instant at) noexcept { now_ = at; }
  void advance(Duration by) { now_ = add(now_, by); }

 private:
  Instant now_{};
};

// clock_now: the installed manual clock's time, else the monotonic system
// clock.
Instant clock_now();
// install_manual_clock: makes `clock` this thread's clock (null: the system
// clock again).
void install_manual_clock(std::shared_ptr<ManualClock> clock);

// Delay: the timer future, due at the clock's now plus a duration when it
// is made; ready once the clock reached the deadline, else it keeps the
// waker in the executor's timer queue. Dropping it removes the entry.
class Delay {
 public:
  static Delay new_(Duration duration);
  explicit Delay(Instant deadline) noexcept : deadline_(deadline) {}
  Delay(Delay&& other) noexcept = default;
  Delay& operator=(Delay&&) = delete;
  Delay(const Delay&) = delete;
  ~Delay();

  std::optional<Unit> poll(TaskContext& cx);
  Instant deadline() const noexcept { return deadline_; }

 private:
  Instant deadline_;
  std::optional<TimerQueue::Registration> registration_;
};

}  // namespace kiz_core::element::task

namespace kiz_core::element::ambient {

// interval: a task of the current owner whose first deadline is the clock's
// now plus `period`. Each time the deadline passes, the next one becomes
// the later of (deadline + period) and now, and `callback` runs with the
// registering owner as current owner, untracked, inside one batch.
task::TaskHandle interval(task::Duration period, std::move_only_function<void()> callback);

// on_back: registers `handler` (answers whether it handled a back request)
// for the current owner in the executor's list of back handlers; a cleanup
// on the owner removes it. Ids count up from 1.
uint64_t on_back(std::move_only_function<bool()> handler);

// dispatch_back: offers a back request to the handlers, the most recently
// registered first; answers whether one handled it.
bool dispatch_back();

}  // namespace kiz_core::element::ambient
