// A named thread with a given stack size: std::thread can set neither.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace kiz_engine {

class OsThread {
 public:
  virtual ~OsThread() = default;
  virtual void join() = 0;
  virtual void detach() = 0;
};

// start_os_thread: runs `body` on a new thread named `name` with at least
// `stack_size` bytes of stack. The body must not let an exception out.
std::unique_ptr<OsThread> start_os_thread(const char* name, std::size_t stack_size,
                                          std::move_only_function<void()> body);

}  // namespace kiz_engine
