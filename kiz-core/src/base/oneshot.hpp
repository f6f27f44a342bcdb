// Thread-safe one-shot replies.
//
// `oneshot<T>()` gives a sender that delivers at most one value and a
// receiver that waits for it. Dropping the sender without sending cancels the
// reply; dropping the receiver makes `send` fail. The shared state is a plain
// struct so that other waiting forms (the engine thread's wakers) can be
// built on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <kiz_core/base/channel.hpp>  // RecvError
#include <kiz_core/base/panic.hpp>

namespace kiz_core::base {

template <class T>
class OneshotSender;
template <class T>
class OneshotReceiver;

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot();

namespace detail {

template <class T>
struct OneshotState {
  enum class Phase : uint8_t { Pending, Sent, Cancelled, Taken };

  std::mutex mutex;
  std::condition_variable ready;
  Phase phase = Phase::Pending;
  bool receiver_gone = false;
  std::optional<T> value;
};

}  // namespace detail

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
  ~OneshotSender() { cancel(); }

  // send: delivers `value`; false (and `value` dropped) when the receiver is
  // gone. A sender sends once: a second send panics.
  bool send(T value) {
    KIZ_ASSERT(state_ != nullptr, "a one-shot reply is sent once");
    auto state = std::move(state_);
    {
      std::lock_guard lock(state->mutex);
      if (state->receiver_gone) return false;
      state->value.emplace(std::move(value));
      state->phase = State::Phase::Sent;
    }
    state->ready.notify_all();
    return true;
  }

  // is_closed: whether the receiver is gone (or this sender already sent).
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->receiver_gone;
  }

 private:
  using State = detail::OneshotState<T>;
  friend std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot<T>();
  explicit OneshotSender(std::shared_ptr<State> state) : state_(std::move(state)) {}

  void cancel() noexcept {
    if (!state_) return;
    auto state = std::move(state_);
    {
      std::lock_guard lock(state->mutex);
      state->phase = State::Phase::Cancelled;
    }
    state->ready.notify_all();
  }

  std::shared_ptr<State> state_;
};

template <class T>
class OneshotReceiver {
 public:
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&& other) noexcept {
    OneshotReceiver moved(std::move(other));
    std::swap(state_, moved.state_);
    return *this;
  }
  OneshotReceiver(const OneshotReceiver&) = delete;
  OneshotReceiver& operator=(const OneshotReceiver&) = delete;
  ~OneshotReceiver() { close(); }

  // recv: waits for the value; nothing when the reply was cancelled or the
  // value was already received.
  std::optional<T> recv() {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return state_->phase != State::Phase::Pending; });
    if (state_->phase != State::Phase::Sent) return std::nullopt;
    return take(lock);
  }

  // try_recv: the value if it is there; Empty while pending, Disconnected
  // when cancelled or already received.
  std::expected<T, RecvError> try_recv() {
    if (!state_) return std::unexpected(RecvError::Disconnected);
    std::unique_lock lock(state_->mutex);
    switch (state_->phase) {
      case State::Phase::Sent: return take(lock);
      case State::Phase::Pending: return std::unexpected(RecvError::Empty);
      default: return std::unexpected(RecvError::Disconnected);
    }
  }

  std::expected<T, RecvError> recv_until(std::chrono::steady_clock::time_point deadline) {
    if (!state_) return std::unexpected(RecvError::Disconnected);
    std::unique_lock lock(state_->mutex);
    if (!state_->ready.wait_until(lock, deadline,
                                  [&] { return state_->phase != State::Phase::Pending; })) {
      return std::unexpected(RecvError::Timeout);
    }
    if (state_->phase != State::Phase::Sent) return std::unexpected(RecvError::Disconnected);
    return take(lock);
  }

  template <class Rep, class Period>
  std::expected<T, RecvError> recv_for(std::chrono::duration<Rep, Period> timeout) {
    return recv_until(std::chrono::steady_clock::now() +
                      std::chrono::ceil<std::chrono::steady_clock::duration>(timeout));
  }

 private:
  using State = detail::OneshotState<T>;
  friend std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot<T>();
  explicit OneshotReceiver(std::shared_ptr<State> state) : state_(std::move(state)) {}

  T take(std::unique_lock<std::mutex>&) {
    T value = std::move(*state_->value);
    state_->value.reset();
    state_->phase = State::Phase::Taken;
    return value;
  }

  void close() noexcept {
    if (!state_) return;
    std::optional<T> dropped;  // destroyed after the lock is released
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_gone = true;
      dropped.swap(state_->value);
    }
    state_.reset();
  }

  std::shared_ptr<State> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto state = std::make_shared<detail::OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(std::move(state))};
}

}  // namespace kiz_core::base
