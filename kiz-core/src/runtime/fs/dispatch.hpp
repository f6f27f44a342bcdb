// The dispatch of blocking file steps.
//
// A blocking step owns its inputs and produces exactly one result. It never
// runs on the engine thread: `run_blocking` hands it to the blocking pool of
// the async runtime that is current there, or, without one, to a detached
// "kiz-files" thread, and brings the result back over a one-shot reply that
// wakes the waiting host task. Dropping the waiting side never stops a step
// that runs: it ends on its worker and its result is dropped there.
#pragma once

#include <cstdint>
#include <functional>
#include <kiz_core/element/system/host_error.hpp>
#include <kiz_core/element/task.hpp>
#include <kiz_core/runtime/fs/target.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kiz_core::runtime::fs {

// BlockingPool: the blocking pool of an async runtime.
class BlockingPool {
 public:
  virtual ~BlockingPool() = default;
  // spawn: runs `job` once on a pool thread, or drops it unrun (a pool that
  // shuts down); answers the pool's number for the task.
  virtual uint64_t spawn(std::move_only_function<void()> job) = 0;
};

// current_blocking_pool: the pool of the runtime current on this thread.
BlockingPool* current_blocking_pool() noexcept;

// EnterBlockingPool: makes `pool` current on this thread while it lives
// (the engine does this while it polls host tasks).
class EnterBlockingPool {
 public:
  explicit EnterBlockingPool(BlockingPool* pool) noexcept;
  EnterBlockingPool(const EnterBlockingPool&) = delete;
  EnterBlockingPool& operator=(const EnterBlockingPool&) = delete;
  ~EnterBlockingPool();

 private:
  BlockingPool* previous_;
};

// kFilesThread: the name of the threads that run steps without a pool.
inline constexpr std::string_view kFilesThread = "kiz-files";

namespace detail {

// JoinFailure: how a pool task ended without a result.
struct JoinFailure {
  bool cancelled = false;
  std::optional<std::string> message;  // the abort's text, when it had one
};

std::string join_failure_text(uint64_t task, const JoinFailure& failure);
// abort_message: the text of the exception being handled, when it has one
// (a panic's message, a std::exception's what()).
std::optional<std::string> abort_message();
// start_files_thread: starts a detached "kiz-files" thread running `body`;
// the system's error text when it cannot.
std::optional<std::string> start_files_thread(std::move_only_function<void()> body);

template <class R>
struct JoinState {
  std::mutex mutex;
  std::optional<ServiceResult<R>> result;
  std::optional<JoinFailure> failure;
  std::optional<element::task::Waker> waker;

  void finish(std::optional<ServiceResult<R>> value, std::optional<JoinFailure> failed) {
    std::optional<element::task::Waker> woken;
    {
      std::lock_guard lock(mutex);
      result = std::move(value);
      failure = std::move(failed);
      woken = std::exchange(waker, std::nullopt);
    }
    if (woken) std::move(*woken).wake();
  }
};

// PoolJob: the step as a pool job. A job that the pool drops unrun reports
// the cancellation.
template <class R>
class PoolJob {
 public:
  PoolJob(std::move_only_function<ServiceResult<R>()> step, std::shared_ptr<JoinState<R>> state)
      : step_(std::move(step)), state_(std::move(state)) {}
  PoolJob(PoolJob&&) noexcept = default;
  PoolJob& operator=(PoolJob&&) noexcept = default;
  ~PoolJob() {
    if (state_) state_->finish(std::nullopt, JoinFailure{true, std::nullopt});
  }

  void operator()() {
    std::shared_ptr<JoinState<R>> state = std::move(state_);
    std::move_only_function<ServiceResult<R>()> step = std::move(step_);
    try {
      ServiceResult<R> result = step();
      step = nullptr;  // the step's inputs go before the waiter wakes
      state->finish(std::move(result), std::nullopt);
    } catch (...) {
      state->finish(std::nullopt, JoinFailure{false, abort_message()});
    }
  }

 private:
  std::move_only_function<ServiceResult<R>()> step_;
  std::shared_ptr<JoinState<R>> state_;
};

}  // namespace detail

// Blocking: the pollable of one dispatched step.
template <class R>
class Blocking {
 public:
  using Step = std::move_only_function<ServiceResult<R>()>;

  explicit Blocking(Step step) : state_(NotStarted{std::move(step)}) {}
  Blocking(Blocking&&) noexcept = default;
  Blocking& operator=(Blocking&&) noexcept = default;

  std::optional<ServiceResult<R>> poll(element::task::TaskContext& cx) {
    if (auto* not_started = std::get_if<NotStarted>(&state_)) {
      if (std::optional<ServiceResult<R>> failed = start(std::move(not_started->step))) {
        state_ = Done{};
        return failed;
      }
    }
    if (auto* pool = std::get_if<OnPool>(&state_)) {
      std::optional<ServiceResult<R>> out;
      {
        std::lock_guard lock(pool->state->mutex);
        if (pool->state->result) {
          out = std::move(*pool->state->result);
        } else if (pool->state->failure) {
          out = ServiceResult<R>(std::unexpected(
              HostError::failure(detail::join_failure_text(pool->task, *pool->state->failure))));
        } else {
          if (!pool->state->waker || !pool->state->waker->will_wake(cx.waker)) {
            pool->state->waker = cx.waker;
          }
          return std::nullopt;
        }
      }
      state_ = Done{};
      return out;
    }
    if (auto* thread = std::get_if<OnThread>(&state_)) {
      std::optional<std::optional<ServiceResult<R>>> got = thread->reply.poll(cx);
      if (!got) return std::nullopt;
      state_ = Done{};
      if (!*got) return ServiceResult<R>(std::unexpected(HostError::failure("channel closed")));
      return std::move(**got);
    }
    base::panic("a blocking step is polled after it finished");
  }

 private:
  struct NotStarted {
    Step step;
  };
  struct OnPool {
    std::shared_ptr<detail::JoinState<R>> state;
    uint64_t task = 0;
  };
  struct OnThread {
    element::task::OneshotFuture<ServiceResult<R>> reply;
  };
  struct Done {};

  // start: hands the step on; an error when it cannot be started.
  std::optional<ServiceResult<R>> start(Step step) {
    if (BlockingPool* pool = current_blocking_pool()) {
      auto state = std::make_shared<detail::JoinState<R>>();
      const uint64_t task = pool->spawn(detail::PoolJob<R>(std::move(step), state));
      state_ = OnPool{std::move(state), task};
      return std::nullopt;
    }
    auto [sender, reply] = element::task::oneshot<ServiceResult<R>>();
    std::optional<std::string> refused =
        detail::start_files_thread([step = std::move(step), sender = std::move(sender)]() mutable {
          // An abort drops the sender unsent: the waiter sees "channel closed".
          ServiceResult<R> result = step();
          step = nullptr;
          sender.send(std::move(result));
        });
    if (refused) return ServiceResult<R>(std::unexpected(HostError::failure(std::move(*refused))));
    state_ = OnThread{std::move(reply)};
    return std::nullopt;
  }

  std::variant<NotStarted, OnPool, OnThread, Done> state_;
};

// run_blocking: the pollable that runs `step` off the engine thread.
template <class R>
Blocking<R> run_blocking(std::move_only_function<ServiceResult<R>()> step) {
  return Blocking<R>(std::move(step));
}

}  // namespace kiz_core::runtime::fs
