// Panics: the one way the framework stops on a broken invariant.
//
// A panic is a `Panic` exception carrying a message and the source location
// of the call that raised it. It unwinds to the nearest point that catches and
// records failures (computations, cleanups, task polls, thread mains, ...);
// those points use `catch_panic` or `describe_current_exception` so every one
// of them words the failure the same way.
#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace kiz_core::base {

// Panic: the exception thrown by `panic`. `what()` is the message.
class Panic : public std::exception {
 public:
  Panic(std::string message, std::source_location location) noexcept;

  const char* what() const noexcept override;
  const std::string& message() const noexcept { return message_; }
  const std::source_location& location() const noexcept { return location_; }

 private:
  std::string message_;
  std::source_location location_;
};

// panic: stops the current operation with `message` by throwing `Panic`.
[[noreturn]] void panic(std::string message,
                        std::source_location location = std::source_location::current());

// describe_current_exception: the text of the exception being handled. Call it
// inside a `catch (...)` block only. A `Panic` gives its message, any other
// `std::exception` its `what()`, anything else "a panic".
std::string describe_current_exception();

// catch_panic: runs `f`; nothing when it returned normally, otherwise the
// description of what it threw (see `describe_current_exception`).
template <class F>
std::optional<std::string> catch_panic(F&& f) {
  try {
    std::forward<F>(f)();
    return std::nullopt;
  } catch (...) {
    return describe_current_exception();
  }
}

// checked_add / checked_mul / checked_sub: integer arithmetic that panics with
// `message` on overflow (buffer sizes, counters).
template <std::integral T>
T checked_add(T a, T b, std::string_view message,
              std::source_location location = std::source_location::current()) {
  T out;
  if (__builtin_add_overflow(a, b, &out)) [[unlikely]] {
    panic(std::string(message), location);
  }
  return out;
}

template <std::integral T>
T checked_sub(T a, T b, std::string_view message,
              std::source_location location = std::source_location::current()) {
  T out;
  if (__builtin_sub_overflow(a, b, &out)) [[unlikely]] {
    panic(std::string(message), location);
  }
  return out;
}

template <std::integral T>
T checked_mul(T a, T b, std::string_view message,
              std::source_location location = std::source_location::current()) {
  T out;
  if (__builtin_mul_overflow(a, b, &out)) [[unlikely]] {
    panic(std::string(message), location);
  }
  return out;
}

}  // namespace kiz_core::base

// KIZ_ASSERT: an always-on invariant check; panics with `msg` when `cond` is
// false. `msg` is evaluated only on failure.
#define KIZ_ASSERT(cond, msg)                 \
  do {                                        \
    if (!(cond)) [[unlikely]] {               \
      ::kiz_core::base::panic(msg);           \
    }                                         \
  } while (false)
