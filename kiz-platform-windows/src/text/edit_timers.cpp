#include <kiz_platform_windows/text/edit_timers.hpp>

#include <algorithm>
#include <utility>
#include <vector>

#include <kiz_platform_windows/view_guard.hpp>

namespace kiz_platform_windows::text {

EditTimerOps default_edit_timer_ops() noexcept;  // edit_timers_win.cpp / below

namespace {

struct EditTimer {
  uint64_t id = 0;
  EditTimerHost* host = nullptr;
  uint32_t timer = 0;
};

// The thread's list: made on first start and kept for the thread's life, so
// that the thread-local slot stays a plain pointer and no host released while
// the thread ends finds it destroyed.
struct EditTimerList {
  view::Guarded<std::vector<EditTimer>> timers{"rich edit timer list"};
};
thread_local EditTimerList* t_list = nullptr;

EditTimerList& list() {
  if (t_list == nullptr) t_list = new EditTimerList();
  return *t_list;
}

EditTimerOps g_ops = default_edit_timer_ops();

// remove_where: kills and drops the entries that `goes` picks, keeping the
// order of the others, under one write access.
template <class Pred>
void remove_where(Pred goes) {
  if (t_list == nullptr) return;  // nothing was ever listed
  auto timers = list().timers.write();
  auto first = std::find_if(timers->begin(), timers->end(), goes);
  if (first == timers->end()) return;
  auto out = first;
  for (auto at = first; at != timers->end(); ++at) {
    if (goes(*at)) {
      if (g_ops.kill != nullptr) (void)g_ops.kill(at->id);
    } else {
      *out++ = *at;
    }
  }
  timers->erase(out, timers->end());
}

}  // namespace

#ifndef _WIN32
// Host build: there are no thread timers.
EditTimerOps default_edit_timer_ops() noexcept { return {}; }
#endif

EditTimerOps set_edit_timer_ops(EditTimerOps ops) noexcept { return std::exchange(g_ops, ops); }

bool edit_timers_start(EditTimerHost* host, uint32_t timer, uint32_t elapse_ms) {
  edit_timers_remove(host, timer);
  const uint64_t id = g_ops.set != nullptr ? g_ops.set(elapse_ms) : 0;
  if (id == 0) return false;
  list().timers.write()->push_back(EditTimer{id, host, timer});
  return true;
}

void edit_timers_remove(const EditTimerHost* host, uint32_t timer) {
  remove_where([&](const EditTimer& t) { return t.host == host && t.timer == timer; });
}

void edit_timers_remove_host(const EditTimerHost* host) {
  remove_where([&](const EditTimer& t) { return t.host == host; });
}

void fire_edit_timer(uint64_t id) {
  EditTimerHost* host = nullptr;
  uint32_t timer = 0;
  if (t_list == nullptr) return;
  {
    auto timers = list().timers.read();
    auto found = std::find_if(timers->begin(), timers->end(), [&](const EditTimer& t) { return t.id == id; });
    if (found == timers->end()) return;
    host = found->host;
    timer = found->timer;
  }
  // The list is free again: the host may start or kill timers.
  host->on_edit_timer(timer);
}

std::optional<uint64_t> edit_timer_id(const EditTimerHost* host, uint32_t timer) {
  if (t_list == nullptr) return std::nullopt;
  auto timers = list().timers.read();
  for (const EditTimer& t : *timers) {
    if (t.host == host && t.timer == timer) return t.id;
  }
  return std::nullopt;
}

std::size_t edit_timer_count() { return t_list != nullptr ? t_list->timers.read()->size() : 0; }

}  // namespace kiz_platform_windows::text
