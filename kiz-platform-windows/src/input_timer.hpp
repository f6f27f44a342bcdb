// One-shot thread timers of the input code.
//
// Presses need delayed actions (the press-in inside a scroll container, the
// long press) and scroll views need frames. Each is a Win32 timer without a
// window: the timer id maps to a boxed callback in a table of the
// user-interface thread, and the timer procedure kills the timer, takes the
// callback out and runs it once. Nothing cancels a timer early; callbacks
// find out themselves that their work is gone.
#pragma once

#include <cstdint>
#include <functional>

namespace kiz_platform_windows::input {

// TimerOps: the system calls behind `schedule_once`. `set` arms a one-shot
// timer that ends in `run_timer(id)` and answers its id (0: it failed);
// `kill` stops it. Windows uses SetTimer and KillTimer without a window;
// the host build has none (every arming fails). Tests install their own.
struct TimerOps {
  uintptr_t (*set)(uint32_t delay_ms) = nullptr;
  void (*kill)(uintptr_t id) = nullptr;
};
// set_timer_ops: replaces the operations; returns the previous ones.
TimerOps set_timer_ops(TimerOps ops) noexcept;

// schedule_once: arms a timer of `delay_ms` (clamped to 0xFFFFFFFF) that
// runs `callback` once. When the timer cannot be armed, warns "SetTimer
// failed" (target "kiz::input"), drops the callback and answers false.
bool schedule_once(uint64_t delay_ms, std::move_only_function<void()> callback);

// run_timer: the body of the timer procedure: kills the timer, takes its
// callback out of the table and runs it. An unknown id does nothing.
void run_timer(uintptr_t id);

// pending_timers: how many callbacks wait in this thread's table.
size_t pending_timers();

}  // namespace kiz_platform_windows::input
