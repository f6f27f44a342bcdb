// The thread's list of rich edit timers.
//
// A rich edit host runs the timers that its text control asks for as Win32
// thread timers (no window, an id chosen by the system) and keeps them in one
// list per thread: (Win32 id, host, the control's timer id). Each (host,
// timer) pair has at most one live Win32 timer, and a host that goes away
// kills its timers first, so the list never names a freed host.
//
// User-interface thread only. The list is taken for writing for a whole
// pass; a second access from inside one (a timer callback that reenters)
// stops the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kiz_platform_windows::text {

// EditTimerHost: what a timer of the list reaches when it fires: the host
// that started it, given the control's timer id.
class EditTimerHost {
 public:
  virtual void on_edit_timer(uint32_t timer) = 0;

 protected:
  ~EditTimerHost() = default;
};

// EditTimerOps: the system calls behind the list. `set` arms a repeating
// thread timer that ends in `fire_edit_timer(id)` and answers its id (0: it
// failed); `kill` stops it and answers whether it did. Windows uses SetTimer
// and KillTimer without a window; the host build has none. Tests install
// their own.
struct EditTimerOps {
  uint64_t (*set)(uint32_t elapse_ms) = nullptr;
  bool (*kill)(uint64_t id) = nullptr;
};
// set_edit_timer_ops: replaces the operations; returns the previous ones.
EditTimerOps set_edit_timer_ops(EditTimerOps ops) noexcept;

// edit_timers_start: the control asks for timer `timer` of `host` every
// `elapse_ms`: the pair's earlier timers are removed, then a new one is
// armed and listed. False when it cannot be armed (nothing is listed).
bool edit_timers_start(EditTimerHost* host, uint32_t timer, uint32_t elapse_ms);

// edit_timers_remove: kills and unlists every timer of that (host, timer)
// pair. A kill that fails is ignored; the entry goes all the same.
void edit_timers_remove(const EditTimerHost* host, uint32_t timer);

// edit_timers_remove_host: the same for every timer of `host`; called before
// the host is freed. The list lives as long as its thread, so a host freed
// while the thread ends still finds it.
void edit_timers_remove_host(const EditTimerHost* host);

// fire_edit_timer: the body of the timer procedure: hands the listed
// timer's id to its host. An id that is no longer listed does nothing.
void fire_edit_timer(uint64_t id);

// edit_timer_id: the Win32 id of the pair's live timer, if any.
std::optional<uint64_t> edit_timer_id(const EditTimerHost* host, uint32_t timer);
// edit_timer_count: how many timers this thread's list holds.
std::size_t edit_timer_count();

}  // namespace kiz_platform_windows::text
