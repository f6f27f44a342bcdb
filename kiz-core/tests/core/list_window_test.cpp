#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <kiz_core/core/list_state.hpp>

namespace kiz_core::core {
namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// A vertical list of `count` items measured at `extent`, in a window of
// `viewport` at `offset`.
ListState measured(uint32_t count, float extent, float viewport, float offset) {
  ListState list;
  list.set_estimated_extent(extent);
  list.set_item_count(count);
  std::fill(list.item_extents.begin(), list.item_extents.end(), extent);
  list.rebuild_rows();
  list.viewport_extent = viewport;
  list.offset = offset;
  list.dirty = false;
  return list;
}

// show: the nodes of the slots in `pairs` report that they show their item.
void show(ListState& list, const Pairs& pairs) {
  for (const auto& [slot, item] : pairs) {
    list.slots[slot].has_node = 1;
    list.slots[slot].laid_out_index = item;
    list.slots[slot].node = 1000 + slot;
  }
}

Pairs ascending(uint32_t first, uint32_t last) {
  Pairs pairs;
  for (uint32_t i = first; i <= last; ++i) pairs.emplace_back(i, i);
  return pairs;
}

TEST(ListMeasure, items_above_the_window_report_how_far_the_content_moved) {
  struct Case {
    const char* name;
    uint32_t item;
    float extent;
    float correction;
  };
  // 100 items of 40 scrolled to 1000: item 25 starts the window.
  const Case cases[] = {
      {"grows above", 10, 100, 60},
      {"shrinks above", 10, 15, -25},
      {"starts at the window", 25, 100, 0},
      {"inside the window", 26, 100, 0},
      {"unchanged", 10, 40, 0},
      {"past the end", 100, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListState list = measured(100, 40, 200, 1000);
    const float before = list.rows.total();
    EXPECT_EQ(list.set_item_extent(c.item, c.extent), c.correction);
    EXPECT_EQ(list.correction_total, c.correction);
    const bool changed = c.item < 100 && c.extent != 40;
    EXPECT_EQ(list.rows.total() - before, changed ? c.extent - 40 : 0.0f);
    EXPECT_EQ(list.dirty, changed);
  }
}

TEST(ListMeasure, an_item_of_a_row_with_a_taller_item_changes_nothing) {
  ListState list = measured(10, 40, 100, 300);
  list.set_columns(2);
  list.item_extents.assign(10, 40);
  list.item_extents[0] = 90;
  list.rebuild_rows();
  list.dirty = false;
  EXPECT_EQ(list.set_item_extent(1, 60), 0.0f);
  EXPECT_FALSE(list.dirty);
  EXPECT_EQ(list.row_extent(1), 90.0f);
}

TEST(ListMeasure, end_anchored_lists_correct_only_while_they_load_at_their_start) {
  for (bool loads : {false, true}) {
    SCOPED_TRACE(loads);
    ListState list = measured(100, 40, 200, 1000);
    list.end_anchored = true;
    list.loads_at_start = loads;
    list.last_max_offset = list.max_offset();  // the distance from the end is known
    // Window start: 4000 - 1000 - 200 = 2800; item 10 lies before it.
    EXPECT_EQ(list.set_item_extent(10, 100), loads ? -60.0f : 0.0f);
  }
}

TEST(ListMeasure, fixed_slots_before_the_window_move_the_content) {
  struct Case {
    const char* name;
    uint32_t slot;
    float offset;
    float correction;
  };
  const Case cases[] = {
      {"header above", 0, 500, 30},
      {"header at the window", 0, 0, 0},
      {"footer after", 1, 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListState list = measured(100, 40, 200, c.offset);
    list.set_slot_node(1, 0, 5);
    list.set_slot_node(2, 0, 6);
    EXPECT_EQ(list.set_fixed_slot_extent(c.slot, 30), c.correction);
    EXPECT_EQ(list.fixed_slots[c.slot].extent, 30.0f);
    EXPECT_EQ(list.set_fixed_slot_extent(c.slot, 30), 0.0f) << "unchanged";
  }
}

TEST(ListSettle, end_anchored_lists_keep_their_distance_from_the_end) {
  ListState list = measured(10, 40, 100, 0);
  list.end_anchored = true;
  EXPECT_EQ(list.settle_anchor(0), 300.0f) << "the first settle shows item 0 at the end";
  EXPECT_EQ(list.offset, 300.0f);
  list.offset = 250;  // the user scrolled 50 away from item 0
  list.set_item_count(20);
  EXPECT_EQ(list.settle_anchor(0), 400.0f);
  EXPECT_EQ(list.offset, 650.0f) << "still 50 away from the end";
}

TEST(ListSettle, end_aligned_lists_follow_their_end_only_from_near_it) {
  struct Case {
    const char* name;
    float away;
    float moved;
  };
  const Case cases[] = {{"at the end", 0, 400}, {"within a unit", 0.5f, 400.5f},
                        {"scrolled away", 200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListState list = measured(10, 40, 100, 0);
    list.end_aligned = true;
    list.settle_anchor(0);
    EXPECT_EQ(list.offset, 300.0f);
    list.offset -= c.away;
    list.set_item_count(20);
    std::fill(list.item_extents.begin(), list.item_extents.end(), 40.0f);
    list.rebuild_rows();
    EXPECT_EQ(list.settle_anchor(0), c.moved);
  }
}

TEST(ListSettle, plain_lists_and_lists_without_a_window_never_move) {
  ListState plain = measured(10, 40, 100, 20);
  plain.correction_total = 12;
  EXPECT_EQ(plain.settle_anchor(0), 0.0f);
  EXPECT_EQ(plain.correction_total, 0.0f) << "the running total is reset";
  ListState unsized = measured(10, 40, 0, 0);
  unsized.end_anchored = true;
  EXPECT_EQ(unsized.settle_anchor(0), 0.0f);
}

TEST(ListSettle, scroll_targets_resolve_rows_and_clamp_into_the_range) {
  ListState list = measured(50, 40, 500, 0);
  list.set_own_box({16, 0, 0, 0, 0, 0});
  struct Case {
    const char* name;
    uint32_t kind, item;
    float position, offset, want;
  };
  const Case cases[] = {
      {"item 0 at the start", 1, 0, 0, 0, 16},
      {"item 0 at the end", 1, 0, 1, 0, 0},  // 16 - 460 clamped
      {"item 20 centred", 1, 20, 0.5f, 0, 16 + 800 - 230},
      {"item 20 with an offset", 1, 20, 0, 10, 806},
      {"past the last item", 1, 500, 0, 0, 1516},  // the last item, clamped
      {"the end", 0, 0, 0, 0, 1516},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list.resolve_scroll_target(c.kind, c.item, c.position, c.offset), c.want);
  }
  list.end_anchored = true;
  EXPECT_EQ(list.resolve_scroll_target(0, 0, 0, 0), 0.0f);
}

TEST(ListSettle, a_jump_is_served_again_until_its_window_is_measured) {
  ListState list = measured(100, 40, 200, 0);
  list.item_extents.assign(100, NAN);
  list.rebuild_rows();
  list.pending_scroll = ListPendingScroll{1, 50, 0, 0, 0, false};
  const SettleAnswer first = list.settle_pending_scroll(0);
  EXPECT_EQ(first.answer, 1);
  EXPECT_EQ(first.value, 2000.0f);
  EXPECT_EQ(list.offset, 2000.0f);
  EXPECT_EQ(list.pending_scroll.kind, 1u) << "items of the window are not measured";
  EXPECT_TRUE(list.dirty);
  // The items above turn out shorter; the window's items get measured.
  for (uint32_t i = 0; i < 60; ++i) list.set_item_extent(i, 30);
  list.correction_total = 0;
  const SettleAnswer second = list.settle_pending_scroll(0);
  EXPECT_EQ(second.answer, 1);
  EXPECT_EQ(list.offset, 1500.0f);
  EXPECT_EQ(list.pending_scroll.kind, 2u) << "done";
  EXPECT_EQ(list.settle_pending_scroll(0).answer, 0);
}

TEST(ListSettle, an_animated_scroll_answers_a_new_target_only_when_it_moved) {
  ListState list = measured(100, 40, 200, 0);
  list.pending_scroll = ListPendingScroll{1, 10, 0, 0, 400, true};
  EXPECT_EQ(list.settle_pending_scroll(0.5f).answer, 0) << "within a unit";
  EXPECT_EQ(list.pending_scroll.target, 400.5f);
  list.set_item_extent(0, 100);
  const SettleAnswer moved = list.settle_pending_scroll(0);
  EXPECT_EQ(moved.answer, 2);
  EXPECT_EQ(moved.value, 460.0f);
  EXPECT_EQ(list.offset, 0.0f) << "the platform animates";
}

TEST(ListWindow, binds_the_window_and_a_viewport_around_it) {
  ListState list = measured(100, 50, 500, 0);
  Pairs out;
  list.dirty = true;
  list.update_window(out);
  EXPECT_FALSE(list.dirty);
  EXPECT_EQ(list.slots.size(), 21u);
  EXPECT_EQ(out, ascending(0, 20));
  show(list, out);
  // Scrolling on by 50 keeps every slot and binds item 21 only.
  list.offset = 50;
  out.clear();
  list.update_window(out);
  EXPECT_EQ(out, (Pairs{{21, 21}}));
  EXPECT_EQ(list.slots.size(), 22u);
}

TEST(ListWindow, an_item_that_comes_back_gets_its_own_slot_again) {
  ListState list = measured(100, 50, 500, 0);
  Pairs out;
  list.update_window(out);
  show(list, out);
  // A shorter window further down lets items 0..4 go.
  list.viewport_extent = 250;
  list.offset = 500;
  out.clear();
  list.update_window(out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(list.free_slots.size(), 5u);
  EXPECT_FALSE(list.item_to_slot.contains(0));
  // Back at the top, each of them takes back the slot that still shows it.
  list.viewport_extent = 500;
  list.offset = 0;
  list.update_window(out);
  EXPECT_TRUE(out.empty()) << "nothing to render again";
  for (uint32_t item = 0; item <= 20; ++item) EXPECT_EQ(list.item_to_slot.at(item), item);
  EXPECT_TRUE(list.free_slots.empty());
}

TEST(ListWindow, an_empty_list_releases_every_slot_and_hands_out_queued_pairs) {
  for (const auto [count, viewport] : {std::pair{0u, 500.0f}, std::pair{100u, 0.0f}}) {
    SCOPED_TRACE(count);
    ListState list = measured(100, 50, 500, 0);
    Pairs out;
    list.update_window(out);
    list.set_item_count(count);
    list.viewport_extent = viewport;
    list.queued_pairs = {{7, 3}};
    out.clear();
    EXPECT_FALSE(list.update_window(out).end);
    EXPECT_EQ(out, (Pairs{{7, 3}}));
    EXPECT_TRUE(list.item_to_slot.empty());
    EXPECT_EQ(list.free_slots.size(), 21u);
  }
}

TEST(ListWindow, sticky_headers_and_kept_items_keep_their_slots) {
  ListState list = measured(100, 50, 500, 0);
  list.set_sticky_items({0, 10, 20});
  list.set_kept_items({99});
  list.offset = 15 * 50 + 10;  // inside item 15's row
  Pairs out;
  list.update_window(out);
  for (uint32_t item : {0u, 10u, 99u}) {
    SCOPED_TRACE(item);
    EXPECT_TRUE(list.item_to_slot.contains(item));
  }
  EXPECT_FALSE(list.item_to_slot.contains(20 + 30)) << "past the keep range";
  EXPECT_TRUE(list.item_to_slot.contains(5)) << "one viewport before the window";
  EXPECT_FALSE(list.item_to_slot.contains(4));
}

TEST(ListWindow, the_end_is_reported_once_per_item_count) {
  ListState list = measured(30, 50, 500, 0);  // 1500 long
  Pairs out;
  EXPECT_FALSE(list.update_window(out).end) << "more than a viewport from the end";
  list.offset = 500;
  EXPECT_TRUE(list.update_window(out).end);
  EXPECT_FALSE(list.update_window(out).end);
  list.set_item_count(40);
  list.offset = 1000;
  EXPECT_TRUE(list.update_window(out).end) << "a new count re-arms it";
}

TEST(ListWindow, the_start_is_reported_only_once_the_list_moved) {
  ListState list = measured(100, 50, 500, 0);
  Pairs out;
  EXPECT_FALSE(list.update_window(out).start) << "first shown at 0";
  list.moved = true;
  list.offset = 300;
  EXPECT_TRUE(list.update_window(out).start);
  EXPECT_FALSE(list.update_window(out).start);
  list.offset = 2000;
  EXPECT_FALSE(list.update_window(out).start);
  list.offset = 100;
  EXPECT_TRUE(list.update_window(out).start) << "again after leaving the zone";
}

TEST(ListWindow, visible_ranges_trim_rows_that_do_not_show) {
  ListState list = measured(100, 50, 500, 0);
  struct Case {
    float offset, viewport;
    std::optional<std::pair<uint32_t, uint32_t>> want;
  };
  const Case cases[] = {
      {0, 500, std::pair{0u, 9u}},  // row 10 starts exactly at the end
      {25, 500, std::pair{0u, 10u}},
      {4900, 500, std::pair{98u, 99u}},
      {0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    list.offset = c.offset;
    EXPECT_EQ(list.visible_range(c.viewport), c.want);
  }
  ListState empty = measured(0, 50, 500, 0);
  EXPECT_EQ(empty.visible_range(500), std::nullopt);
}

}  // namespace
}  // namespace kiz_core::core
