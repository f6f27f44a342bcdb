// The thread's rich edit timer list with fake system timers: one live timer
// per (host, timer) pair, removals that keep the other entries in order, and
// a released host that kills all its timers.
#include <kiz_platform_windows/text/edit_timers.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace text = kiz_platform_windows::text;

// FakeTimers: armed ids and killed ids; kills fail while `kill_fails` is set.
struct FakeTimers {
  static inline uint64_t next_id = 100;
  static inline std::vector<uint64_t> armed;
  static inline std::vector<uint64_t> killed;
  static inline bool kill_fails = false;
  static inline bool set_fails = false;

  text::EditTimerOps previous;
  FakeTimers() {
    armed.clear();
    killed.clear();
    kill_fails = false;
    set_fails = false;
    previous = text::set_edit_timer_ops(text::EditTimerOps{
        [](uint32_t) -> uint64_t {
          if (set_fails) return 0;
          armed.push_back(++next_id);
          return next_id;
        },
        [](uint64_t id) {
          killed.push_back(id);
          return !kill_fails;
        }});
  }
  ~FakeTimers() { text::set_edit_timer_ops(previous); }
};

struct Host : text::EditTimerHost {
  std::vector<uint32_t> fired;
  void on_edit_timer(uint32_t timer) override { fired.push_back(timer); }
};

class EditTimersTest : public ::testing::Test {
 protected:
  FakeTimers fake;
  Host a, b;
  void TearDown() override {
    text::edit_timers_remove_host(&a);
    text::edit_timers_remove_host(&b);
    EXPECT_EQ(text::edit_timer_count(), 0u);
  }
};

TEST_F(EditTimersTest, starting_a_pair_again_replaces_its_live_timer) {
  ASSERT_TRUE(text::edit_timers_start(&a, 1, 50));
  const uint64_t first = *text::edit_timer_id(&a, 1);
  ASSERT_TRUE(text::edit_timers_start(&a, 1, 80));
  EXPECT_EQ(FakeTimers::killed, std::vector<uint64_t>{first});
  EXPECT_NE(*text::edit_timer_id(&a, 1), first);
  EXPECT_EQ(text::edit_timer_count(), 1u);
}

TEST_F(EditTimersTest, removing_a_pair_leaves_the_other_entries_in_their_order) {
  text::edit_timers_start(&a, 1, 10);
  text::edit_timers_start(&b, 1, 10);
  text::edit_timers_start(&a, 2, 10);
  text::edit_timers_start(&b, 2, 10);
  const uint64_t b1 = *text::edit_timer_id(&b, 1), a2 = *text::edit_timer_id(&a, 2);
  const uint64_t b2 = *text::edit_timer_id(&b, 2);
  text::edit_timers_remove(&a, 1);
  text::edit_timers_remove(&a, 9);  // no such pair: nothing is killed
  ASSERT_EQ(FakeTimers::killed.size(), 1u);
  // The fired ids reach their hosts, so the survivors' entries are intact.
  text::fire_edit_timer(b1);
  text::fire_edit_timer(a2);
  text::fire_edit_timer(b2);
  EXPECT_EQ(a.fired, std::vector<uint32_t>{2});
  EXPECT_EQ(b.fired, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(text::edit_timer_count(), 3u);
}

TEST_F(EditTimersTest, a_released_host_kills_all_its_timers_even_when_a_kill_fails) {
  for (uint32_t t = 1; t <= 3; ++t) text::edit_timers_start(&a, t, 10);
  text::edit_timers_start(&b, 1, 10);
  FakeTimers::kill_fails = true;
  text::edit_timers_remove_host(&a);
  EXPECT_EQ(FakeTimers::killed.size(), 3u);
  EXPECT_EQ(text::edit_timer_count(), 1u);
  EXPECT_FALSE(text::edit_timer_id(&a, 2).has_value());
  EXPECT_TRUE(text::edit_timer_id(&b, 1).has_value());
}

TEST_F(EditTimersTest, a_timer_that_cannot_be_armed_is_not_listed_and_an_old_id_does_nothing) {
  text::edit_timers_start(&a, 1, 10);
  const uint64_t old = *text::edit_timer_id(&a, 1);
  FakeTimers::set_fails = true;
  EXPECT_FALSE(text::edit_timers_start(&a, 1, 10));
  EXPECT_EQ(text::edit_timer_count(), 0u);
  text::fire_edit_timer(old);
  EXPECT_TRUE(a.fired.empty());
}

// A host whose timer restarts itself from its callback: the list is free
// while the host runs.
struct Restarter : text::EditTimerHost {
  void on_edit_timer(uint32_t timer) override { text::edit_timers_start(this, timer, 10); }
};

TEST_F(EditTimersTest, a_host_may_restart_its_timer_from_the_callback) {
  Restarter r;
  text::edit_timers_start(&r, 4, 10);
  const uint64_t first = *text::edit_timer_id(&r, 4);
  text::fire_edit_timer(first);
  EXPECT_NE(*text::edit_timer_id(&r, 4), first);
  text::edit_timers_remove_host(&r);
}

}  // namespace
