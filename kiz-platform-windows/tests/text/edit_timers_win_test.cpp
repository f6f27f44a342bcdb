// Rich edit timers on real Win32 thread timers: they fire through the
// message loop until their host is released, which kills them.
#include <kiz_platform_windows/text/edit_timers.hpp>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

namespace text = kiz_platform_windows::text;

struct Host : text::EditTimerHost {
  std::vector<uint32_t> fired;
  void on_edit_timer(uint32_t timer) override { fired.push_back(timer); }
};

// pump: dispatches this thread's messages for about `ms`.
void pump(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  MSG msg;
  while (GetTickCount64() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(5);
  }
}

TEST(EditTimersWin, timers_fire_until_their_host_is_released_which_kills_all_three) {
  Host host;
  for (uint32_t t = 1; t <= 3; ++t) ASSERT_TRUE(text::edit_timers_start(&host, t, 10));
  std::vector<UINT_PTR> ids;
  for (uint32_t t = 1; t <= 3; ++t) ids.push_back(static_cast<UINT_PTR>(*text::edit_timer_id(&host, t)));
  pump(200);
  for (uint32_t t = 1; t <= 3; ++t) EXPECT_NE(std::count(host.fired.begin(), host.fired.end(), t), 0) << t;

  text::edit_timers_remove_host(&host);
  EXPECT_EQ(text::edit_timer_count(), 0u);
  // Killed: the system no longer knows the ids, and nothing fires.
  for (const UINT_PTR id : ids) EXPECT_FALSE(KillTimer(nullptr, id)) << id;
  host.fired.clear();
  pump(100);
  EXPECT_TRUE(host.fired.empty());
}

}  // namespace
