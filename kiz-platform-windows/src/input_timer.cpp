#include <kiz_platform_windows/input_timer.hpp>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_platform_windows/view_guard.hpp>

namespace kiz_platform_windows::input {

TimerOps default_timer_ops() noexcept;  // input_timer_win.cpp / below

namespace {

constexpr std::string_view kTarget = "kiz::input";

// The thread's timer table: id -> callback. Made on first use and kept for
// the thread's life, so that the thread-local slot stays a plain pointer.
struct TimerTable {
  view::Guarded<std::unordered_map<uintptr_t, std::move_only_function<void()>>> map{
      "input timer table"};
};
thread_local TimerTable* t_timers = nullptr;

TimerTable& timers() {
  if (t_timers == nullptr) t_timers = new TimerTable();
  return *t_timers;
}

TimerOps g_timer_ops = default_timer_ops();

}  // namespace

#ifndef _WIN32
// Host build: there are no thread timers.
TimerOps default_timer_ops() noexcept { return {}; }
#endif

TimerOps set_timer_ops(TimerOps ops) noexcept { return std::exchange(g_timer_ops, ops); }

bool schedule_once(uint64_t delay_ms, std::move_only_function<void()> callback) {
  const auto delay = static_cast<uint32_t>(std::min<uint64_t>(delay_ms, 0xFFFFFFFFu));
  const uintptr_t id = g_timer_ops.set != nullptr ? g_timer_ops.set(delay) : 0;
  if (id == 0) {
    KIZ_WARN(kTarget, "SetTimer failed");
    return false;
  }
  std::move_only_function<void()> replaced;  // released after the access ends
  {
    auto map = timers().map.write();
    auto [it, inserted] = map->try_emplace(id);
    if (!inserted) replaced = std::move(it->second);
    it->second = std::move(callback);
  }
  return true;
}

void run_timer(uintptr_t id) {
  // Every timer fires once.
  if (g_timer_ops.kill != nullptr) g_timer_ops.kill(id);
  std::move_only_function<void()> callback;
  {
    auto map = timers().map.write();
    auto it = map->find(id);
    if (it == map->end()) return;
    callback = std::move(it->second);
    map->erase(it);
  }
  // The table is free again: the callback may arm new timers.
  if (callback) callback();
}

size_t pending_timers() { return t_timers == nullptr ? 0 : t_timers->map.read()->size(); }

}  // namespace kiz_platform_windows::input
