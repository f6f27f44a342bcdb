// The Win32 side of the rich edit timers: repeating thread timers and their
// timer procedure.
#include <kiz_platform_windows/text/edit_timers.hpp>

#include <windows.h>

#include <exception>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>

namespace kiz_platform_windows::text {

namespace {

// edit_timer_proc: WM_TIMER of a thread timer reaches it through
// DispatchMessageW. A failure inside never returns into the system's caller.
void CALLBACK edit_timer_proc(HWND, UINT, UINT_PTR id, DWORD) noexcept {
  try {
    fire_edit_timer(static_cast<uint64_t>(id));
  } catch (...) {
    KIZ_ERROR("kiz::text", "rich edit timer failed: {}", kiz_core::base::describe_current_exception());
    std::terminate();
  }
}

uint64_t set_thread_timer(uint32_t elapse_ms) {
  return static_cast<uint64_t>(SetTimer(nullptr, 0, elapse_ms, &edit_timer_proc));
}

bool kill_thread_timer(uint64_t id) {
  if (KillTimer(nullptr, static_cast<UINT_PTR>(id)) != 0) return true;
  (void)GetLastError();  // read and dropped: the entry goes all the same
  return false;
}

}  // namespace

EditTimerOps default_edit_timer_ops() noexcept { return EditTimerOps{&set_thread_timer, &kill_thread_timer}; }

}  // namespace kiz_platform_windows::text
