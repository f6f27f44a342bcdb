// Host tasks: how asynchronous service members hand their work and results
// to the script host, and how services reach the engine's core.
//
//   DeferredTask   what a `LocalTask` or `ServiceTask` member returns: a
//                  once-callable that, called on the engine thread, gives
//                  the call's `HostFuture`.
//   HostFuture     a future polled on the engine thread; its output is a
//                  `HostReturn` or a `HostError`.
//   HostReturn     a boxed success that becomes a host value once the host
//                  is at hand again (`into_host_value`).
//   ReplyCell      a single-thread cell through which the core answers one
//                  queued request and wakes the waiting future.
//
// Everything here belongs to the engine thread. Work that leaves it (file
// steps, sockets, child processes) comes back into these futures over the
// thread-safe one-shot replies of element/task.
#pragma once

#include <concepts>
#include <expected>
#include <functional>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/system/context.hpp>
#include <kiz_core/element/system/host_error.hpp>
#include <kiz_core/element/task.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kiz_core::element::system {

template <class T>
using ServiceResult = std::expected<T, HostError>;

// host_failure: a host operation's failure text as an error.
inline HostError host_failure(std::string message) {
  return HostError::failure(std::move(message));
}

// wrap: a host operation's new value id as a handle, or its failure.
inline ServiceResult<HostValue> wrap(ScriptHost& host, HostResult<HostValueId> id) {
  if (!id) return std::unexpected(host_failure(std::move(id.error())));
  return HostValue(host, *id);
}

// --- Results ---

// HostReturn: a boxed successful result.
class HostReturn {
 public:
  virtual ~HostReturn() = default;
  // into_host_value: makes the script value; the box is spent.
  virtual ServiceResult<HostValue> into_host_value(ScriptHost& host) && = 0;
};
using HostReturnBox = std::unique_ptr<HostReturn>;
using HostOutput = std::expected<HostReturnBox, HostError>;

// into_host_value: spends a boxed result.
inline ServiceResult<HostValue> into_host_value(HostReturnBox box, ScriptHost& host) {
  return std::move(*box).into_host_value(host);
}

// ToHost<T>: the conversion of a result type; specialised per type.
template <class T>
struct ToHost;

template <>
struct ToHost<task::Unit> {
  static ServiceResult<HostValue> convert(task::Unit, ScriptHost& host) {
    return HostValue(host, host.make_undefined());
  }
};
template <>
struct ToHost<bool> {
  static ServiceResult<HostValue> convert(bool value, ScriptHost& host) {
    return HostValue(host, host.make_bool(value));
  }
};
template <>
struct ToHost<std::string> {
  static ServiceResult<HostValue> convert(std::string value, ScriptHost& host) {
    return wrap(host, host.make_string(value));
  }
};
template <>
struct ToHost<nlohmann::json> {
  static ServiceResult<HostValue> convert(nlohmann::json value, ScriptHost& host) {
    return wrap(host, host.from_json(value));
  }
};
// A list: each element in order; on a failure the values made are released.
template <class T>
struct ToHost<std::vector<T>> {
  static ServiceResult<HostValue> convert(std::vector<T> values, ScriptHost& host) {
    std::vector<HostValue> made;
    made.reserve(values.size());
    for (T& value : values) {
      ServiceResult<HostValue> item = ToHost<T>::convert(std::move(value), host);
      if (!item) return std::unexpected(std::move(item.error()));
      made.push_back(std::move(*item));
    }
    std::vector<HostValueId> ids;
    ids.reserve(made.size());
    for (HostValue& v : made) ids.push_back(std::move(v).into_id());
    return wrap(host, host.make_array(std::move(ids)));
  }
};

template <class T>
concept HostConvertible = requires(T value, ScriptHost& host) {
  { ToHost<T>::convert(std::move(value), host) } -> std::same_as<ServiceResult<HostValue>>;
};

// TypedReturn: the box of one result type.
template <HostConvertible T>
class TypedReturn final : public HostReturn {
 public:
  explicit TypedReturn(T value) : value_(std::move(value)) {}
  ServiceResult<HostValue> into_host_value(ScriptHost& host) && override {
    return ToHost<T>::convert(std::move(value_), host);
  }

 private:
  T value_;
};

template <HostConvertible T>
HostReturnBox box_return(T value) {
  return std::make_unique<TypedReturn<T>>(std::move(value));
}

// --- Futures and deferred tasks ---

// HostFuture: the bridge's boxed future; a pollable of `HostOutput`.
// Polling it again after it answered stops the program.
class HostFuture {
 public:
  virtual ~HostFuture() = default;
  virtual std::optional<HostOutput> poll(task::TaskContext& cx) = 0;
};
using BoxedHostFuture = std::unique_ptr<HostFuture>;

// DeferredTask: called once on the engine thread; gives the call's future.
using DeferredTask = std::move_only_function<BoxedHostFuture()>;

inline constexpr std::string_view kPolledAfterFinish = "a host future is polled after it finished";

// ResultAdapter: a typed service future turned into a `HostFuture`: a
// success is boxed with its conversion, an error passes unchanged.
template <HostConvertible T>
class ResultAdapter final : public HostFuture {
 public:
  explicit ResultAdapter(task::Task<ServiceResult<T>> future) : future_(std::move(future)) {}

  std::optional<HostOutput> poll(task::TaskContext& cx) override {
    KIZ_ASSERT(future_.has_value(), std::string(kPolledAfterFinish));
    // A panic of the poll leaves the adapter finished: a later poll is the
    // invariant breach above.
    struct Finish {
      ResultAdapter& self;
      bool done = true;
      ~Finish() {
        if (done) self.future_.reset();
      }
    } finish{*this};
    std::optional<ServiceResult<T>> out = future_->poll(cx);
    if (!out) {
      finish.done = false;
      return std::nullopt;
    }
    future_.reset();  // the typed future goes before its value is boxed
    if (!*out) return HostOutput(std::unexpected(std::move(out->error())));
    return HostOutput(box_return<T>(std::move(**out)));
  }

 private:
  std::optional<task::Task<ServiceResult<T>>> future_;
};

// result_adapter: the `HostFuture` of a typed service future.
template <HostConvertible T>
BoxedHostFuture result_adapter(task::Task<ServiceResult<T>> future) {
  return std::make_unique<ResultAdapter<T>>(std::move(future));
}

// eager: the deferred task of a service operation that already ran its
// synchronous part and gave its future.
template <HostConvertible T>
DeferredTask eager(task::Task<ServiceResult<T>> future) {
  return [future = std::move(future)]() mutable { return result_adapter<T>(std::move(future)); };
}

// HostFuturePoll: a boxed host future as a pollable for `co_await`.
struct HostFuturePoll {
  BoxedHostFuture future;
  std::optional<HostOutput> poll(task::TaskContext& cx) { return future->poll(cx); }
};

// spawn_detached: a deferred task that runs `body` to its end and then
// yields the empty result.
DeferredTask spawn_detached(task::Task<void> body);

// --- Reaching the core ---

// ReplyCell: the core's answer to one queued request. The requesting future
// holds one reference, the queued entry the other.
template <class T>
class ReplyCell {
 public:
  // fill: stores the reply and wakes the waiting future, if one waits.
  void fill(T reply) {
    std::optional<task::Waker> waker;
    {
      task::BorrowFlag::Guard guard = flag_.borrow();
      reply_ = std::move(reply);
      waker = std::exchange(waker_, std::nullopt);
    }
    if (waker) std::move(*waker).wake();
  }

  // poll: the reply once it is there; otherwise keeps the waker.
  std::optional<T> poll(task::TaskContext& cx) {
    task::BorrowFlag::Guard guard = flag_.borrow();
    if (reply_) return std::exchange(reply_, std::nullopt);
    if (!waker_ || !waker_->will_wake(cx.waker)) waker_ = cx.waker;
    return std::nullopt;
  }

  bool has_reply() {
    task::BorrowFlag::Guard guard = flag_.borrow();
    return reply_.has_value();
  }

  // forget_waker: the waiting future is gone; a later reply wakes nothing.
  void forget_waker() {
    std::optional<task::Waker> dropped;
    task::BorrowFlag::Guard guard = flag_.borrow();
    dropped = std::exchange(waker_, std::nullopt);
  }

 private:
  task::BorrowFlag flag_{"a reply cell"};
  std::optional<T> reply_;
  std::optional<task::Waker> waker_;
};

template <class T>
using SharedReplyCell = std::shared_ptr<ReplyCell<T>>;

// ReplyWait: a pollable over a shared reply cell.
template <class T>
struct ReplyWait {
  SharedReplyCell<T> cell;

  ReplyWait(SharedReplyCell<T> c) : cell(std::move(c)) {}  // NOLINT: implicit
  ReplyWait(ReplyWait&&) noexcept = default;
  ReplyWait& operator=(ReplyWait&&) noexcept = default;
  ~ReplyWait() {
    if (cell) cell->forget_waker();
  }

  std::optional<T> poll(task::TaskContext& cx) {
    std::optional<T> reply = cell->poll(cx);
    if (reply) cell.reset();  // the reference goes with the answer
    return reply;
  }
};

// kServiceEntryTag: the tag of the core commands that carry service entries;
// the payload's type names the entry kind.
inline constexpr uint64_t kServiceEntryTag = 0x4B495A53'45525645;  // "KIZSERVE"
inline constexpr std::string_view kNoExecutor = "the core sets the executor";

// ambient_spawn: queues an executor entry for the core of this thread's
// runtime and wakes the engine thread. Stops the program off the engine
// thread or when the core has set no executor.
template <class Entry>
void ambient_spawn(Entry entry);

namespace detail {
std::shared_ptr<task::ComponentExecutor> ambient_executor();
}

template <class Entry>
void ambient_spawn(Entry entry) {
  detail::ambient_executor()->post_command(
      task::CoreCommand::with(kServiceEntryTag, std::move(entry)));
}

// CoreRequest: a future that asks the core for something: on its first
// poll it makes its entry and reply cell with `maker` (which answers the pair
// (cell, entry)), queues the entry, then waits for the reply.
template <class T, class Maker>
class CoreRequest {
 public:
  explicit CoreRequest(Maker maker) : maker_(std::move(maker)) {}

  std::optional<T> poll(task::TaskContext& cx) {
    if (maker_) {
      auto [cell, entry] = std::move(*maker_)();
      maker_.reset();
      wait_.emplace(std::move(cell));
      ambient_spawn(std::move(entry));
    }
    return wait_->poll(cx);
  }

 private:
  std::optional<Maker> maker_;
  std::optional<ReplyWait<T>> wait_;
};

// core_request: the future of one request to the core.
template <class T, class Maker>
CoreRequest<T, Maker> core_request(Maker maker) {
  return CoreRequest<T, Maker>(std::move(maker));
}

// --- The host's side ---

// ServiceHost: the service operations of a script host that runs scripts.
// `service_context` and `spawn_task` reach a host through it; a host that
// does not implement it (the JSON host) gets the built-in behaviour.
class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  virtual ServiceContext service_context() = 0;
  // spawn_task: runs the task detached on the engine thread.
  virtual void spawn_task(DeferredTask task) = 0;
  // on_dispose: runs `hook` when the host is disposed; the answer withdraws it.
  virtual HostCallback on_dispose(HostCallback hook) = 0;
};

// service_context: the host's context for one call; the built-in context
// (`ServiceContext::builtin`) for hosts without services.
ServiceContext service_context(ScriptHost& host);
// spawn_task: hands `task` to the host; hosts without services drop it.
void spawn_task(ScriptHost& host, DeferredTask task);
// on_dispose: registers a dispose hook; hosts without services drop it and
// answer a canceller that does nothing.
HostCallback on_dispose(ScriptHost& host, HostCallback hook);

}  // namespace kiz_core::element::system
