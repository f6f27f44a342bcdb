// BorrowFlag: the exclusive-borrow flag of a piece of engine-thread state.
//
// Engine-thread state is guarded by such flags, not by locks. The code that
// takes a flag never holds it while foreign code runs (a poll, a builder, a
// key function, a callback), so finding a flag taken is a programming error
// and stops the program.
#pragma once

#include <source_location>
#include <string_view>

namespace kiz_core::element {

class BorrowFlag {
 public:
  class Guard {
   public:
    explicit Guard(BorrowFlag& flag) noexcept : flag_(flag) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { flag_.taken_ = false; }

   private:
    BorrowFlag& flag_;
  };

  // `what` names the state in the stop message ("already borrowed: {what}").
  explicit BorrowFlag(std::string_view what) noexcept : what_(what) {}
  BorrowFlag(const BorrowFlag&) = delete;
  BorrowFlag& operator=(const BorrowFlag&) = delete;

  [[nodiscard]] Guard borrow(std::source_location location = std::source_location::current());
  bool taken() const noexcept { return taken_; }

 private:
  std::string_view what_;
  bool taken_ = false;
};

}  // namespace kiz_core::element
