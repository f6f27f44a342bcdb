#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <kiz_core/core/list_state.hpp>
#include <kiz_core/core/tree_node.hpp>

namespace kiz_core::core {
namespace {

using Log = std::vector<ScrollLogEntry>;

ListState list_at(float offset, float viewport = 100) {
  ListState list;
  list.set_item_count(100);
  list.viewport_extent = viewport;
  list.offset = offset;
  list.dirty = false;
  return list;
}

TEST(ScrollReports, a_report_replays_the_entries_it_has_not_seen) {
  struct Case {
    const char* name;
    uint32_t sequence;
    float want;
    std::size_t left;
  };
  const Case cases[] = {
      {"drops the first entry", 7, 300, 2},
      {"below every entry", 1, 300, 3},
      {"after the target only", 9, 120, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListState list = list_at(50);
    list.log = {{5, kScrollCorrection, 10}, {8, kScrollCorrection, 4}, {9, kScrollTarget, 300}};
    list.apply_scroll_report(120, c.sequence);
    EXPECT_EQ(list.offset, c.want);
    EXPECT_EQ(list.log.size(), c.left);
    EXPECT_TRUE(list.dirty);
  }
  ListState corrections = list_at(0);
  corrections.log = {{3, kScrollCorrection, 10}, {4, kScrollCorrection, -4}};
  corrections.apply_scroll_report(100, 2);
  EXPECT_EQ(corrections.offset, 106.0f);
}

TEST(ScrollReports, logging_numbers_corrections_and_targets_in_order) {
  ListState list = list_at(0);
  list.log_correction(5);
  list.log_target(70);
  list.log_correction(-2);
  EXPECT_EQ(list.log, (Log{{1, kScrollCorrection, 5}, {2, kScrollTarget, 70}, {3, kScrollCorrection, -2}}));
  EXPECT_EQ(replay_scroll_log(0, list.log), 68.0f);
}

TEST(ScrollReports, the_step_estimate_decays_by_a_quarter_in_the_same_direction) {
  ListState list = list_at(0);
  struct Step {
    float to;
    float stored;
  };
  // Steps of 40, then 20 (stored as 30), then -20, then 1 (stored as -15
  // only in the same direction: here the sign differs).
  const Step steps[] = {{40, 40}, {60, 30}, {40, -20}, {41, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.to);
    list.apply_scroll_report(s.to, 0);
    EXPECT_EQ(list.last_step, s.stored);
  }
  EXPECT_TRUE(list.moved);
  ListState small = list_at(0);
  small.apply_scroll_report(0.5f, 0);
  EXPECT_FALSE(small.moved) << "a step of at most 1 does not count as moving";
  ListState anchored = list_at(0);
  anchored.end_anchored = true;
  anchored.apply_scroll_report(30, 0);
  EXPECT_EQ(anchored.last_step, -30.0f);
}

TEST(ScrollReports, reports_settle_a_pending_scroll_near_its_target) {
  struct Case {
    const char* name;
    bool animated;
    float reported;
    uint32_t kind;
    bool still_animated;
  };
  const Case cases[] = {
      {"animated, arrived", true, 399.5f, 1, false},
      {"animated, on its way", true, 250, 1, true},
      {"jump, the user scrolled away", false, 405, 2, false},
      {"jump, arrived", false, 400.5f, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListState list = list_at(0);
    list.pending_scroll = ListPendingScroll{1, 10, 0, 0, 400, c.animated};
    list.apply_scroll_report(c.reported, 0);
    EXPECT_EQ(list.pending_scroll.kind, c.kind);
    EXPECT_EQ(list.pending_scroll.animated, c.still_animated);
  }
}

TEST(ScrollReports, entries_still_in_the_log_keep_the_pending_scroll) {
  ListState list = list_at(0);
  list.pending_scroll = ListPendingScroll{1, 10, 0, 0, 400, false};
  list.log = {{4, kScrollCorrection, 3}};
  list.apply_scroll_report(50, 2);
  EXPECT_EQ(list.offset, 53.0f);
  EXPECT_EQ(list.pending_scroll.kind, 1u);
}

TEST(ScrollReports, a_viewport_sets_the_range_the_offset_and_moves_pending_targets) {
  ListState list = list_at(0, 0);
  list.pending_scroll = ListPendingScroll{1, 10, 0, 0, 400, true};
  EXPECT_TRUE(list.set_viewport(200, 300, 500, 2000, false));
  EXPECT_TRUE(list.in_viewport);
  EXPECT_EQ(list.offset, 100.0f);
  EXPECT_EQ(list.viewport_extent, 500.0f);
  EXPECT_EQ(list.scroll_range, (std::array<float, 2>{-200, 1800}));
  EXPECT_EQ(list.pending_scroll.target, 200.0f) << "the origin moved from 0 to 200";
  EXPECT_TRUE(list.dirty);
  list.dirty = false;
  EXPECT_FALSE(list.set_viewport(200, 300, 500, 2000, false)) << "nothing changed";
  EXPECT_FALSE(list.dirty);
  // Idle at the target: the animation is over.
  EXPECT_TRUE(list.set_viewport(200, 400.5f, 500, 2000, true));
  EXPECT_EQ(list.pending_scroll.kind, 1u);
  EXPECT_FALSE(list.pending_scroll.animated);
  // A small maximum never makes the range cross.
  list.set_viewport(200, 400, 500, -100, true);
  EXPECT_EQ(list.scroll_range, (std::array<float, 2>{-200, -200}));
}

TEST(ScrollViewLog, logs_only_while_lists_scroll_inside) {
  ScrollState view;
  view.log_change(kScrollCorrection, 5);
  EXPECT_TRUE(view.log.empty());
  EXPECT_EQ(view.log_sequence, 1u);
  view.replay_y = 40;
  EXPECT_EQ(view.expected_offset(), 40.0f);
  view.pending_kind = 2;
  view.pending_delta = 6;
  EXPECT_EQ(view.expected_offset(), 46.0f);
  view.pending_kind = 0;
  view.pending_target = 100;
  EXPECT_EQ(view.expected_offset(), 106.0f);
}

TEST(ScrollViewLog, changes_adjust_an_outstanding_request_and_replay_on_the_axis) {
  ScrollState view;
  view.horizontal = true;
  view.inner_lists = {3};
  view.request_outstanding = true;
  view.request_x = 200;
  view.log_change(kScrollCorrection, 15);
  view.log_change(kScrollTarget, 90);
  EXPECT_EQ(view.request_x, 215.0f) << "targets do not move the request";
  EXPECT_EQ(view.request_y, 0.0f);
  EXPECT_EQ(view.request_sequence, 2u);
  EXPECT_EQ(view.log, (Log{{1, kScrollCorrection, 15}, {2, kScrollTarget, 90}}));
  view.replay_x = 10;
  view.replay_y = 999;
  view.log.pop_back();
  EXPECT_EQ(view.expected_offset(), 25.0f);
}

}  // namespace
}  // namespace kiz_core::core
