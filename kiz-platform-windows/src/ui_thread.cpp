#include <kiz_platform_windows/ui_thread.hpp>

#include <kiz_core/base/panic.hpp>

namespace kiz_platform_windows::ui_thread {
namespace {
thread_local State* t_state = nullptr;
}  // namespace

State::State() noexcept : previous_(t_state) { t_state = this; }

State::~State() { t_state = previous_; }

State& current() {
  State* state = t_state;
  KIZ_ASSERT(state != nullptr,
             "no user-interface thread state: windows are made on the thread that runs the app");
  return *state;
}

State* installed() noexcept { return t_state; }

}  // namespace kiz_platform_windows::ui_thread
