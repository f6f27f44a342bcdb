// CurrentRuntime: makes a runtime the thread's current one for a scope and
// puts the previous one back on every exit, also while a panic passes.
#pragma once

#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::reactive {

class CurrentRuntime {
 public:
  // A null `runtime` keeps the current one.
  explicit CurrentRuntime(ReactiveRuntime* runtime) noexcept
      : previous_(*ReactiveRuntime::runtime_slot()) {
    if (runtime != nullptr) ReactiveRuntime::swap_current(runtime);
  }
  explicit CurrentRuntime(ReactiveRuntime& runtime) noexcept : CurrentRuntime(&runtime) {}
  CurrentRuntime(const CurrentRuntime&) = delete;
  CurrentRuntime& operator=(const CurrentRuntime&) = delete;
  ~CurrentRuntime() { ReactiveRuntime::set_current(previous_); }

 private:
  ReactiveRuntime* previous_;
};

}  // namespace kiz_core::reactive
