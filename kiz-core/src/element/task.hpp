// Asynchronous component code and the engine thread's executor of it.
//
// Component code runs asynchronous work as tasks: futures driven by `poll`
// and wakers. A waker only queues its task's id; the engine thread polls the
// woken tasks in id order when it drains the executor, once per tick, so a
// task never runs on another thread and never inside another task's poll.
// The executor also keeps the queue of commands that component code posts
// for the component tree, the tasks that failed, deferred callbacks and the
// timer queue.
//
// Asynchronous code is written as `Task<T>` coroutines: free functions that
// take their parameters by value (lambda coroutines would keep dangling
// captures) and `co_await` pollables, such as other tasks and one-shot
// replies. Destroying a task's frame cancels it.
#pragma once

#include <compare>
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/borrow.hpp>
#include <kiz_core/reactive/handles.hpp>

namespace kiz_core::element::watch {
class WatchRegistry;
}

namespace kiz_core::element::task {

using kiz_core::reactive::Owner;

// --- Wakers, contexts and futures ---

// WakeTarget: what a waker wakes. Any thread may call `wake`.
class WakeTarget {
 public:
  virtual ~WakeTarget() = default;
  virtual void wake() const = 0;
};

// Waker: a cloneable handle that wakes one task. Copies share one counted
// block (a clone is the same block), so `will_wake` tells two wakers of the
// same block apart from others. A waker may be used on any thread and stays
// valid after its task ended.
class Waker {
 public:
  explicit Waker(std::shared_ptr<const WakeTarget> target) noexcept : target_(std::move(target)) {}

  // noop: a waker that wakes nothing.
  static Waker noop() noexcept { return Waker(nullptr); }

  // wake: wakes the task and releases this waker.
  void wake() && {
    std::shared_ptr<const WakeTarget> target = std::move(target_);
    if (target != nullptr) target->wake();
  }
  // wake_by_ref: wakes the task; the waker stays.
  void wake_by_ref() const {
    if (target_ != nullptr) target_->wake();
  }
  // will_wake: whether both wakers are the same block.
  bool will_wake(const Waker& other) const noexcept { return target_ == other.target_; }

 private:
  std::shared_ptr<const WakeTarget> target_;
};

// TaskContext: what a poll is handed; it carries only the waker.
struct TaskContext {
  const Waker& waker;
};

enum class PollState : uint8_t { Ready = 0, Pending = 1 };

// Future: a boxed future as the executor holds it. Destroying it releases
// it (and cancels the work it stands for); `poll` advances it once.
class Future {
 public:
  virtual ~Future() = default;
  virtual PollState poll(TaskContext& cx) = 0;
};
using BoxedFuture = std::unique_ptr<Future>;

// guarded_poll: polls `future` once; a failure raised by the poll becomes
// its message (its text, or "a panic").
[[nodiscard]] std::expected<PollState, std::string> guarded_poll(Future& future, TaskContext& cx);

// --- Pollables and the task coroutine ---

// Unit: the value of a pollable that yields nothing.
struct Unit {
  friend constexpr bool operator==(Unit, Unit) noexcept = default;
};

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

// Pollable: anything with `poll(TaskContext&)` answering an optional value:
// the value when ready, nothing while pending. A pending poll has arranged
// for the context's waker to be woken when polling again can make progress.
template <class P>
concept Pollable = requires(P& p, TaskContext& cx) {
  requires detail::is_optional<std::remove_cvref_t<decltype(p.poll(cx))>>::value;
};

template <Pollable P>
using poll_value_t = typename std::remove_cvref_t<decltype(std::declval<P&>().poll(
    std::declval<TaskContext&>()))>::value_type;

template <class T = void>
class Task;

namespace detail {

// PendingAwait: the await a suspended task body waits on: polling it again
// tells whether the body can go on; `resume` is the body to continue.
struct PendingAwait {
  void* awaiter = nullptr;
  bool (*repoll)(void* awaiter, TaskContext& cx) = nullptr;
  std::coroutine_handle<> resume;
};

struct PromiseBase {
  // The context of the poll that is running the body; null between polls.
  TaskContext* cx = nullptr;
  PendingAwait pending;
  std::exception_ptr failure;
  bool started = false;

  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { failure = std::current_exception(); }

  template <class A>
  auto await_transform(A&& awaited);
};

// PollAwaiter: `co_await p` inside a task. The pollable is polled at once
// with the running poll's context; when it is pending the body suspends and
// the task's next poll polls it again before the body goes on. A failure of
// a later poll is raised in the body at the `co_await`.
template <class P>
struct PollAwaiter {
  using Value = poll_value_t<P>;

  P& pollable;
  PromiseBase& promise;
  std::optional<Value> result;
  std::exception_ptr failure;

  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> body) {
    // A failure of the first poll is kept and raised by `await_resume`, as
    // for later polls: nothing is thrown out of the suspension itself.
    try {
      result = pollable.poll(*promise.cx);
    } catch (...) {
      failure = std::current_exception();
      return false;
    }
    if (result) return false;
    promise.pending = PendingAwait{this, &repoll, body};
    return true;
  }
  static bool repoll(void* self, TaskContext& cx) {
    auto* awaiter = static_cast<PollAwaiter*>(self);
    try {
      awaiter->result = awaiter->pollable.poll(cx);
    } catch (...) {
      awaiter->failure = std::current_exception();
      return true;
    }
    return awaiter->result.has_value();
  }
  decltype(auto) await_resume() {
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    if constexpr (std::is_same_v<Value, Unit>) {
      return;
    } else {
      return std::move(*result);
    }
  }
};

template <class A>
auto PromiseBase::await_transform(A&& awaited) {
  using P = std::remove_reference_t<A>;
  static_assert(Pollable<P>, "a task awaits pollables: a type with poll(TaskContext&)");
  return PollAwaiter<P>{awaited, *this, std::nullopt, nullptr};
}

template <class T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <class U = T>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  std::optional<T> take_value() { return std::exchange(value, std::nullopt); }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  std::optional<Unit> take_value() { return Unit{}; }
};

}  // namespace detail

inline constexpr std::string_view kPolledAfterEnd = "a task is polled after it finished";

// Task: a lazy coroutine driven by `poll`. The body starts at the first
// poll. `co_await` of a pollable that is pending suspends the body; the next
// poll resumes it once the pollable is ready. A failure leaves the body and
// is raised by the poll that reaches it. Destroying the task destroys its
// frame, and with it whatever the body was waiting on: that is cancellation.
// A task is itself a pollable (of `T`, or `Unit` for void), so tasks await
// tasks.
template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using Value = std::conditional_t<std::is_void_v<T>, Unit, T>;

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  // poll: runs the body until it waits or ends; the value once it ended.
  // Polling a finished task stops the program.
  std::optional<Value> poll(TaskContext& cx);

  bool done() const noexcept { return handle_ && handle_.done(); }

 private:
  friend struct detail::Promise<T>;
  explicit Task(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}
  void reset() noexcept {
    if (handle_) std::exchange(handle_, nullptr).destroy();
  }

  std::coroutine_handle<promise_type> handle_;
};

template <class T>
Task<T> detail::Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> detail::Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

template <class T>
std::optional<typename Task<T>::Value> Task<T>::poll(TaskContext& cx) {
  KIZ_ASSERT(handle_ && !handle_.done(), std::string(kPolledAfterEnd));
  promise_type& promise = handle_.promise();
  promise.cx = &cx;
  struct ClearContext {
    promise_type& promise;
    ~ClearContext() { promise.cx = nullptr; }
  } clear{promise};
  if (!promise.started) {
    promise.started = true;
    handle_.resume();
  } else {
    const detail::PendingAwait pending = promise.pending;
    KIZ_ASSERT(pending.repoll != nullptr, "a suspended task waits on a pollable");
    if (!pending.repoll(pending.awaiter, cx)) return std::nullopt;
    promise.pending = {};
    pending.resume.resume();
  }
  if (!handle_.done()) return std::nullopt;
  if (promise.failure) std::rethrow_exception(std::exchange(promise.failure, nullptr));
  return promise.take_value();
}

// TaskFuture: a task boxed as the executor's future; its value is dropped.
template <class T>
class TaskFuture final : public Future {
 public:
  explicit TaskFuture(Task<T> task) noexcept : task_(std::move(task)) {}
  PollState poll(TaskContext& cx) override {
    return task_.poll(cx) ? PollState::Ready : PollState::Pending;
  }

 private:
  Task<T> task_;
};

// boxed: `task` as a boxed future for `ComponentExecutor::insert_task`.
template <class T>
BoxedFuture boxed(Task<T> task) {
  return std::make_unique<TaskFuture<T>>(std::move(task));
}

// --- One-shot replies, awaited by a task ---

template <class T>
class OneshotSender;
template <class T>
class OneshotFuture;

template <class T>
std::pair<OneshotSender<T>, OneshotFuture<T>> oneshot();

namespace detail {
template <class T>
struct ReplyState {
  enum class Phase : uint8_t { Pending, Sent, Cancelled, Taken };
  std::mutex mutex;
  Phase phase = Phase::Pending;
  bool receiver_gone = false;
  std::optional<T> value;
  std::optional<Waker> waker;
};
}  // namespace detail

// OneshotSender: delivers at most one value to a waiting task, from any
// thread. Dropping it without sending cancels the reply, which the task
// sees as an empty answer.
template <class T>
class OneshotSender {
 public:
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    OneshotSender moved(std::move(other));
    std::swap(state_, moved.state_);
    return *this;
  }
  OneshotSender(const OneshotSender&) = delete;
  OneshotSender& operator=(const OneshotSender&) = delete;
  ~OneshotSender() { finish(std::nullopt); }

  // send: delivers `value` and wakes the task; false (and the value
  // dropped) when the receiver is gone. A second send stops the program.
  bool send(T value) {
    KIZ_ASSERT(state_ != nullptr, "a one-shot reply is sent once");
    return finish(std::move(value));
  }

  bool is_closed() const {
    if (state_ == nullptr) return true;
    std::lock_guard lock(state_->mutex);
    return state_->receiver_gone;
  }

 private:
  using State = detail::ReplyState<T>;
  friend std::pair<OneshotSender<T>, OneshotFuture<T>> oneshot<T>();
  explicit OneshotSender(std::shared_ptr<State> state) noexcept : state_(std::move(state)) {}

  bool finish(std::optional<T> value) {
    if (state_ == nullptr) return false;
    std::shared_ptr<State> state = std::move(state_);
    std::optional<Waker> waker;
    {
      std::lock_guard lock(state->mutex);
      if (state->receiver_gone) return false;
      if (value) {
        state->value = std::move(value);
        state->phase = State::Phase::Sent;
      } else {
        state->phase = State::Phase::Cancelled;
      }
      waker = std::move(state->waker);
      state->waker.reset();
    }
    // Woken with the lock given back: the waker may re-enter anything.
    if (waker) std::move(*waker).wake();
    return true;
  }

  std::shared_ptr<State> state_;
};

// OneshotFuture: the receiving side, a pollable of `std::optional<T>`: the
// value, or nothing when the sender went without sending (or the value was
// already taken). While pending it keeps the last poll's waker.
template <class T>
class OneshotFuture {
 public:
  OneshotFuture(OneshotFuture&&) noexcept = default;
  OneshotFuture& operator=(OneshotFuture&& other) noexcept {
    OneshotFuture moved(std::move(other));
    std::swap(state_, moved.state_);
    return *this;
  }
  OneshotFuture(const OneshotFuture&) = delete;
  OneshotFuture& operator=(const OneshotFuture&) = delete;
  ~OneshotFuture() { close(); }

  std::optional<std::optional<T>> poll(TaskContext& cx) {
    if (state_ == nullptr) return std::optional<T>();
    std::optional<Waker> replaced;  // released after the lock
    std::lock_guard lock(state_->mutex);
    switch (state_->phase) {
      case State::Phase::Sent: {
        std::optional<T> value = std::exchange(state_->value, std::nullopt);
        state_->phase = State::Phase::Taken;
        return std::optional<std::optional<T>>(std::move(value));
      }
      case State::Phase::Pending:
        if (!state_->waker || !state_->waker->will_wake(cx.waker)) {
          replaced = std::exchange(state_->waker, cx.waker);
        }
        return std::nullopt;
      default:
        return std::optional<T>();
    }
  }

 private:
  using State = detail::ReplyState<T>;
  friend std::pair<OneshotSender<T>, OneshotFuture<T>> oneshot<T>();
  explicit OneshotFuture(std::shared_ptr<State> state) noexcept : state_(std::move(state)) {}

  void close() noexcept {
    if (state_ == nullptr) return;
    std::optional<T> dropped;
    std::optional<Waker> waker;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_gone = true;
      dropped.swap(state_->value);
      waker.swap(state_->waker);
    }
    state_.reset();
  }

  std::shared_ptr<State> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotFuture<T>> oneshot() {
  auto state = std::make_shared<detail::ReplyState<T>>();
  return {OneshotSender<T>(state), OneshotFuture<T>(std::move(state))};
}

// --- The executor ---

// WakeNotifier: asks the engine thread to run a tick soon. The engine's
// notifier sends the wake message on the engine channel.
class WakeNotifier {
 public:
  virtual ~WakeNotifier() = default;
  virtual void notify() = 0;
};

// AsyncRuntime: the async runtime that the engine uses. While the executor
// polls component tasks it enters the runtime's context on the engine
// thread, so that futures polled there can use the runtime's services.
class AsyncRuntime {
 public:
  virtual ~AsyncRuntime() = default;
  virtual void enter() = 0;
  virtual void leave() noexcept = 0;
};
using RuntimeHandle = std::shared_ptr<AsyncRuntime>;

// ExecutorShared: the part of the executor that wakers reach from any
// thread: the ready list behind the ready lock and the notifier behind the
// notify lock. The two locks are never held together.
class ExecutorShared {
 public:
  // wake: appends `id` to the ready list (repeats are allowed), then calls
  // the notifier, if there is one, with neither lock held.
  void wake(uint64_t id);
  // notify: only the notifier part of `wake`.
  void notify();
  void set_notifier(std::shared_ptr<WakeNotifier> notifier);
  // take_ready: the ready list, leaving it empty.
  std::vector<uint64_t> take_ready();

 private:
  std::mutex ready_lock_;
  std::vector<uint64_t> ready_;
  std::mutex notify_lock_;
  std::shared_ptr<WakeNotifier> notifier_;
};

// ComponentWaker: the waker of one component task: the shared part and the
// task's id. Waking it after the task ended only queues a stale id.
class ComponentWaker final : public WakeTarget {
 public:
  ComponentWaker(std::shared_ptr<ExecutorShared> shared, uint64_t id) noexcept
      : shared_(std::move(shared)), id_(id) {}
  void wake() const override { shared_->wake(id_); }

  static Waker make(std::shared_ptr<ExecutorShared> shared, uint64_t id) {
    return Waker(std::make_shared<const ComponentWaker>(std::move(shared), id));
  }

 private:
  std::shared_ptr<ExecutorShared> shared_;
  uint64_t id_;
};

// Instant: a point of the framework's monotonic clock, compared seconds
// first, then nanoseconds.
struct Instant {
  uint64_t seconds = 0;
  uint32_t nanoseconds = 0;

  friend constexpr auto operator<=>(const Instant&, const Instant&) noexcept = default;
};

// TimerQueue: the wakers of waiting delays by (deadline, sequence). Shared
// between the engine thread, which inserts and fires, and any thread on
// which a delay may be dropped; one mutex guards the map, and wakers are
// woken, cloned and released with it given back.
class TimerQueue : public std::enable_shared_from_this<TimerQueue> {
 public:
  struct Key {
    Instant deadline;
    uint64_t sequence = 0;
    friend constexpr auto operator<=>(const Key&, const Key&) noexcept = default;
  };
  // Registration: the key of one entry and a weak link to its queue. It
  // does not say whether the entry is still there: firing removes entries.
  struct Registration {
    Key key;
    std::weak_ptr<TimerQueue> queue;
  };

  Registration insert(Instant deadline, Waker waker);
  // cancel: removes the entry when the queue and the entry still exist.
  static void cancel(const Registration& registration);
  // update_waker: stores `waker` for the entry unless it holds the same one.
  static void update_waker(const Registration& registration, const Waker& waker);
  std::optional<Instant> next_deadline();
  // take_due: removes the entries due at `now` (equal is due), earliest
  // deadline first and in insertion order for equal deadlines.
  std::vector<Waker> take_due(Instant now);

 private:
  std::mutex mutex_;
  uint64_t next_sequence_ = 0;
  std::map<Key, Waker> entries_;
};

// CoreCommand: a record that component code posts for the component tree.
// The tag names the variant; the executor never looks inside and only
// keeps the records in order. The tree owns the variants and their handling.
struct CoreCommand {
  uint64_t tag = 0;
  std::optional<base::AnyBox> payload;

  template <class T>
  static CoreCommand with(uint64_t tag, T payload) {
    return CoreCommand{tag, base::AnyBox(std::move(payload))};
  }
};

// FailedTask: a task whose poll failed: the owner id given at insertion
// and the failure's message.
struct FailedTask {
  uint32_t owner = 0;
  std::string message;
};

// DeferredCallback: a callback kept until the app answered the batch that
// was handed over after it, with the owner current when it was deferred.
struct DeferredCallback {
  std::move_only_function<void()> callback;
  Owner owner;
};

// kMaxDrainPasses: the passes of one drain. A task that keeps waking itself
// is polled at most this often per engine tick.
inline constexpr int kMaxDrainPasses = 64;

using element::BorrowFlag;

// ComponentExecutor: the engine thread's executor of component tasks, one
// per component tree. It is shared: the reactive runtime's executor slot
// and the tree hold strong references, task handles and delayed commands
// weak ones. Everything but the wakers runs on the engine thread.
class ComponentExecutor {
 public:
  ComponentExecutor();
  ComponentExecutor(const ComponentExecutor&) = delete;
  ComponentExecutor& operator=(const ComponentExecutor&) = delete;
  // ~ComponentExecutor: releases every future, command, failure record and
  // deferred callback without running them. Wakers outlive it harmlessly.
  ~ComponentExecutor();

  // insert_task: stores `future` under the next id (the first is 1; ids
  // are never reused), marks it ready and notifies. It is polled in the
  // next pass of the current or the next drain, never here.
  uint64_t insert_task(uint32_t owner, BoxedFuture future);
  static uint64_t insert_task_at(const std::shared_ptr<ComponentExecutor>& executor,
                                 uint32_t owner, BoxedFuture future) {
    return executor->insert_task(owner, std::move(future));
  }
  // cancel: removes the task and releases its future (outside the borrow,
  // so the future's clean-up may insert or cancel tasks). An unknown id is
  // ignored.
  void cancel(uint64_t id);
  // post_command: appends `command` to the queue and notifies.
  void post_command(CoreCommand command);
  std::deque<CoreCommand> take_commands();
  std::vector<FailedTask> take_failed();
  // run_ready: polls every task woken since the last call once, in id
  // order. Answers whether the ready list held any id.
  bool run_ready();
  // fire_timers: wakes the timer entries due at `now`.
  void fire_timers(Instant now);

  // drain: one engine tick's drain: the due timers, then up to
  // `kMaxDrainPasses` passes of ready tasks and queued commands. Each
  // command goes to `handle_command` in queue order, then each failed task
  // of the pass to `report_failure`. Work left after the last pass stays
  // queued; its wakes already asked for another tick.
  template <class HandleCommand, class ReportFailure>
  void drain(Instant now, HandleCommand&& handle_command, ReportFailure&& report_failure);

  void set_notifier(std::shared_ptr<WakeNotifier> notifier);
  void set_runtime_handle(RuntimeHandle handle);
  std::optional<RuntimeHandle> runtime_handle();

  // defer: keeps `callback` in the incoming list until `promote_deferred`.
  void defer(std::move_only_function<void()> callback, Owner owner);
  // promote_deferred: moves the incoming callbacks, in order, to the end of
  // the pending list.
  void promote_deferred();
  bool has_pending_deferred();
  std::vector<DeferredCallback> take_pending_deferred();

  const std::shared_ptr<ExecutorShared>& shared() const noexcept { return shared_; }
  const std::shared_ptr<TimerQueue>& timers() const noexcept { return timers_; }

  // task_count: the tasks in the table (for the tree's diagnostics and tests).
  std::size_t task_count();

  // BackHandlers: the back-request handlers of `ambient::on_back`, in
  // registration order, by id (ids count up from 1).
  struct BackHandlers {
    using Handler = std::shared_ptr<std::move_only_function<bool()>>;
    uint64_t last_id = 0;
    std::vector<std::pair<uint64_t, Handler>> entries;
  };
  BackHandlers& back_handlers() noexcept { return back_handlers_; }

  // watches: the executor's watch registry; watch cleanups hold weak handles.
  const std::shared_ptr<watch::WatchRegistry>& watches() const noexcept { return watches_; }

 private:
  struct TaskSlot {
    BoxedFuture future;  // empty while the task is polled
    uint32_t owner = 0;
  };

  // The fields, in order.
  std::shared_ptr<ExecutorShared> shared_;
  std::shared_ptr<TimerQueue> timers_;
  BorrowFlag queue_flag_{"the executor's task table"};
  std::deque<CoreCommand> commands_;
  std::vector<FailedTask> failed_;
  std::unordered_map<uint64_t, TaskSlot> tasks_;
  uint64_t next_id_ = 0;
  BorrowFlag runtime_flag_{"the executor's runtime handle"};
  std::optional<RuntimeHandle> runtime_handle_;
  std::shared_ptr<watch::WatchRegistry> watches_;
  // FIXME: the animation registry and its counter join here with the shared
  // animations.
  BorrowFlag deferred_flag_{"the executor's deferred callbacks"};
  std::vector<DeferredCallback> incoming_;
  std::vector<DeferredCallback> pending_;
  BackHandlers back_handlers_;

  void poll_one(uint64_t id);
};

template <class HandleCommand, class ReportFailure>
void ComponentExecutor::drain(Instant now, HandleCommand&& handle_command,
                              ReportFailure&& report_failure) {
  fire_timers(now);
  for (int pass = 0; pass < kMaxDrainPasses; ++pass) {
    const bool polled = run_ready();
    std::deque<CoreCommand> commands = take_commands();
    if (!polled && commands.empty()) return;
    while (!commands.empty()) {
      CoreCommand command = std::move(commands.front());
      commands.pop_front();
      handle_command(std::move(command));
    }
    for (FailedTask& failed : take_failed()) report_failure(std::move(failed));
  }
}

}  // namespace kiz_core::element::task
