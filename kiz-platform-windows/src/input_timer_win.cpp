// The Win32 side of the input timers: SetTimer and KillTimer without a
// window, and the shared timer procedure.
#include <kiz_platform_windows/input_timer.hpp>

#include <windows.h>

#include <exception>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>

namespace kiz_platform_windows::input {

namespace {

// timer_proc: WM_TIMER of a thread timer reaches it through
// DispatchMessageW. A failure inside never returns into the system's
// caller: it is logged and the program ends.
void CALLBACK timer_proc(HWND, UINT, UINT_PTR id, DWORD) noexcept {
  try {
    run_timer(static_cast<uintptr_t>(id));
  } catch (...) {
    KIZ_ERROR("kiz::input", "input timer failed: {}",
              kiz_core::base::describe_current_exception());
    std::terminate();
  }
}

uintptr_t set_thread_timer(uint32_t delay_ms) {
  return static_cast<uintptr_t>(SetTimer(nullptr, 0, delay_ms, &timer_proc));
}

void kill_thread_timer(uintptr_t id) {
  (void)KillTimer(nullptr, static_cast<UINT_PTR>(id));  // a failure is ignored
}

}  // namespace

TimerOps default_timer_ops() noexcept { return TimerOps{&set_thread_timer, &kill_thread_timer}; }

}  // namespace kiz_platform_windows::input
