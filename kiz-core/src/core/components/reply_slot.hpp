// ReplySlot: the answer to one pending request, shared by the task that waits
// for it and the receiver that files it when the answering event arrives.
//
// The receiver fulfils the slot: the earlier answer is released, the new one
// stored, and the task that polled the empty slot is woken once. The task,
// polled again, takes the answer out. Engine thread only; every access takes
// the slot's borrow flag, so a re-entrant access stops the program.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <kiz_core/element/borrow.hpp>
#include <kiz_core/element/task.hpp>

namespace kiz_core::core::components {

template <class T>
class ReplySlot {
 public:
  ReplySlot() = default;
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;

  // fulfil: releases the answer held before (if any), stores `answer` and
  // takes the stored waker out; when there was one, wakes it (outside the
  // borrow, so that whatever the wake reaches may read the slot).
  void fulfil(T answer) {
    std::optional<element::task::Waker> waker;
    {
      element::BorrowFlag::Guard guard = flag_.borrow();
      value_.reset();
      value_.emplace(std::move(answer));
      waker = std::exchange(waker_, std::nullopt);
    }
    if (waker) std::move(*waker).wake();
  }

  // poll: the answer, taken out, when there is one; otherwise keeps the
  // context's waker (a later fulfil wakes it) and answers nothing.
  std::optional<T> poll(element::task::TaskContext& cx) {
    element::BorrowFlag::Guard guard = flag_.borrow();
    if (value_) return take_locked();
    if (!waker_ || !waker_->will_wake(cx.waker)) waker_ = cx.waker;
    return std::nullopt;
  }

  // take: the answer, taken out, if there is one.
  std::optional<T> take() {
    element::BorrowFlag::Guard guard = flag_.borrow();
    return take_locked();
  }

  bool has_answer() {
    element::BorrowFlag::Guard guard = flag_.borrow();
    return value_.has_value();
  }
  bool has_waker() {
    element::BorrowFlag::Guard guard = flag_.borrow();
    return waker_.has_value();
  }

 private:
  std::optional<T> take_locked() {
    std::optional<T> out = std::move(value_);
    value_.reset();
    return out;
  }

  element::BorrowFlag flag_{"a reply slot"};
  std::optional<T> value_;
  std::optional<element::task::Waker> waker_;
};

template <class T>
using SharedReplySlot = std::shared_ptr<ReplySlot<T>>;

}  // namespace kiz_core::core::components
