// Unbounded multi-producer channels.
//
// `channel<T>()` gives a connected `Sender` and `Receiver`. Senders are
// copied to add producers; `send` never blocks and fails once every receiver
// is gone (queued values are then dropped). Receivers are movable and may be
// copied for several consumers; each value goes to one of them. Receiving
// reports disconnection once every sender is gone and the queue is empty.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kiz_core::base {

// RecvError: why a receive gave no value. Empty: nothing queued right now
// (try_recv only). Disconnected: every sender is gone and nothing is queued.
// Timeout: the deadline passed first (recv_until / recv_for only).
enum class RecvError : uint8_t { Empty, Disconnected, Timeout };

template <class T>
class Sender;
template <class T>
class Receiver;

template <class T>
std::pair<Sender<T>, Receiver<T>> channel();

namespace detail {

template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 1;
  std::size_t receivers = 1;
};

}  // namespace detail

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(const Sender& other) {
    Sender copy(other);
    std::swap(state_, copy.state_);
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    Sender moved(std::move(other));
    std::swap(state_, moved.state_);
    return *this;
  }
  ~Sender() { disconnect(); }

  // send: queues `value`; false (and `value` dropped) when every receiver is
  // gone or this sender was moved from.
  bool send(T value) const {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->receivers == 0) return false;
      state_->queue.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return true;
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  void disconnect() noexcept {
    if (!state_) return;
    bool last;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->ready.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver(const Receiver& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->receivers;
    }
  }
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(const Receiver& other) {
    Receiver copy(other);
    std::swap(state_, copy.state_);
    return *this;
  }
  Receiver& operator=(Receiver&& other) noexcept {
    Receiver moved(std::move(other));
    std::swap(state_, moved.state_);
    return *this;
  }
  ~Receiver() { disconnect(); }

  // recv: waits for a value; nothing once disconnected.
  std::optional<T> recv() {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    if (state_->queue.empty()) return std::nullopt;
    return pop(lock);
  }

  std::expected<T, RecvError> try_recv() {
    if (!state_) return std::unexpected(RecvError::Disconnected);
    std::unique_lock lock(state_->mutex);
    if (!state_->queue.empty()) return pop(lock);
    return std::unexpected(state_->senders == 0 ? RecvError::Disconnected : RecvError::Empty);
  }

  // recv_until: waits for a value until `deadline`.
  std::expected<T, RecvError> recv_until(std::chrono::steady_clock::time_point deadline) {
    if (!state_) return std::unexpected(RecvError::Disconnected);
    std::unique_lock lock(state_->mutex);
    const bool woke = state_->ready.wait_until(
        lock, deadline, [&] { return !state_->queue.empty() || state_->senders == 0; });
    if (!state_->queue.empty()) return pop(lock);
    return std::unexpected(woke ? RecvError::Disconnected : RecvError::Timeout);
  }

  template <class Rep, class Period>
  std::expected<T, RecvError> recv_for(std::chrono::duration<Rep, Period> timeout) {
    return recv_until(std::chrono::steady_clock::now() +
                      std::chrono::ceil<std::chrono::steady_clock::duration>(timeout));
  }

  // drain: every value queued now, without waiting.
  std::vector<T> drain() {
    std::vector<T> out;
    if (!state_) return out;
    std::deque<T> taken;
    {
      std::lock_guard lock(state_->mutex);
      taken.swap(state_->queue);
    }
    out.reserve(taken.size());
    for (T& value : taken) out.push_back(std::move(value));
    return out;
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  T pop(std::unique_lock<std::mutex>&) {
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }

  void disconnect() noexcept {
    if (!state_) return;
    std::deque<T> dropped;  // destroyed after the lock is released
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->receivers == 0) dropped.swap(state_->queue);
    }
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(std::move(state))};
}

}  // namespace kiz_core::base
