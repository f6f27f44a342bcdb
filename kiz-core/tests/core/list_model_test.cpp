#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <kiz_core/core/list_state.hpp>

namespace kiz_core::core {
namespace {

// A vertical list of `count` unmeasured items of estimate `estimate`.
ListState list_of(uint32_t count, float estimate = 50.0f, uint32_t columns = 1) {
  ListState list;
  list.set_estimated_extent(estimate);
  list.set_columns(columns);
  list.set_item_count(count);
  list.dirty = false;
  list.remeasure = false;
  return list;
}

// rows_of: the row sums, one per row.
std::vector<double> rows_of(const ListState& list) {
  std::vector<double> rows;
  for (uint32_t r = 0; r < list.rows.rows(); ++r) rows.push_back(list.rows.row_value(r));
  return rows;
}

TEST(ListModel, geometry_of_headers_footers_and_empty_views) {
  const ListBox box{5, 0, 7, 0, 2, 0};  // top 5, bottom 7, row gap 2
  struct Case {
    const char* name;
    uint32_t items;
    bool header, footer, empty;
    ListGeometry want;
  };
  // Items: 3 × 10 with a gap of 2 = 34. Header 20, footer 30, empty view 40.
  const Case cases[] = {
      {"nothing", 0, false, false, false, {5, 5, 5, 12}},
      {"only a footer", 0, false, true, false, {5, 5, 5, 42}},
      {"header alone", 0, true, false, false, {5, 25, 25, 32}},
      {"header and footer", 0, true, true, false, {5, 25, 27, 64}},
      {"empty view", 0, false, false, true, {5, 5, 45, 52}},
      {"header, empty view, footer", 0, true, true, true, {5, 27, 69, 106}},
      {"items", 3, false, false, false, {5, 5, 39, 46}},
      {"items with header and footer", 3, true, true, false, {5, 27, 63, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListState list = list_of(c.items, 10.0f);
    list.style_box = box;
    list.apply_box();
    if (c.header) list.set_slot_node(1, 0, 100), list.fixed_slots[0].extent = 20;
    if (c.footer) list.set_slot_node(2, 0, 101), list.fixed_slots[1].extent = 30;
    if (c.empty) list.set_slot_node(3, 0, 102), list.fixed_slots[2].extent = 40;
    EXPECT_EQ(list.geometry(), c.want);
  }
}

TEST(ListModel, horizontal_right_to_left_lists_lead_with_their_right_padding) {
  ListState list = list_of(2, 10.0f);
  list.horizontal = true;
  list.set_own_box({0, 3, 0, 9, 0, 1});  // right 3, left 9, column gap 1
  EXPECT_EQ(list.geometry(), (ListGeometry{9, 9, 30, 33}));
  list.dirty = false;
  list.set_right_to_left(true);
  EXPECT_TRUE(list.dirty) << "unequal side paddings change the geometry";
  EXPECT_EQ(list.geometry(), (ListGeometry{3, 3, 24, 33}));
  ListState vertical = list_of(2, 10.0f);
  vertical.set_right_to_left(true);
  EXPECT_FALSE(vertical.dirty);
}

TEST(ListModel, columns_of_zero_behave_as_one) {
  ListState list = list_of(4, 10.0f, 3);
  list.set_columns(0);
  EXPECT_EQ(list.columns, 1u);
  EXPECT_EQ(list.rows.rows(), 4u);
  EXPECT_EQ(list.geometry().total, 40.0f);
}

TEST(ListModel, rows_take_the_largest_extent_with_estimates_for_unmeasured_items) {
  ListState list = list_of(7, 50.0f, 3);
  EXPECT_EQ(list.rows.rows(), 3u);
  list.item_extents = {10, 0, 20, 70, NAN, 5, NAN};
  list.rebuild_rows();
  EXPECT_EQ(rows_of(list), (std::vector<double>{20, 70, 50}));
  EXPECT_EQ(list.row_extent(4), 70.0f);
  EXPECT_EQ(list.row_extent(6), 50.0f);
  EXPECT_EQ(list.row_extent(9), 0.0f) << "past the end";
  EXPECT_EQ(list.item_offset(5), 20.0f);
  EXPECT_EQ(list.item_offset(6), 90.0f);
  EXPECT_EQ(list.item_offset(100), 140.0f) << "capped at the row count";
}

TEST(ListModel, appending_extends_the_last_row_and_adds_new_ones) {
  struct Case {
    const char* name;
    void (*change)(ListState&);
  };
  const Case cases[] = {
      {"set_item_count", [](ListState& l) { l.set_item_count(13); }},
      {"splice at the end", [](ListState& l) { l.splice(10, 0, 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListState list = list_of(10, 50.0f, 4);
    list.item_extents[8] = 30;
    list.item_extents[9] = 30;
    list.rebuild_rows();
    ASSERT_EQ(rows_of(list), (std::vector<double>{50, 50, 30}));
    list.dirty = false;
    c.change(list);
    EXPECT_EQ(rows_of(list), (std::vector<double>{50, 50, 50, 50}))
        << "items 10 and 11 join the row of 8 and 9; item 12 starts a row";
    EXPECT_TRUE(list.dirty);
    ListState rebuilt = list;
    rebuilt.rebuild_rows();
    EXPECT_EQ(list.rows.nodes(), rebuilt.rows.nodes());
  }
}

TEST(ListModel, shrinking_the_count_cuts_rows_and_extents) {
  ListState list = list_of(10, 50.0f, 4);
  list.item_extents[4] = 80;
  list.rebuild_rows();
  list.set_item_count(5);
  EXPECT_EQ(list.item_extents.size(), 5u);
  EXPECT_EQ(rows_of(list), (std::vector<double>{50, 80}));
  EXPECT_TRUE(list.remeasure);
}

TEST(ListModel, inserting_in_the_middle_rebuilds_every_row) {
  ListState list = list_of(4, 10.0f);
  list.item_extents = {1, 2, 3, 4};
  list.rebuild_rows();
  list.splice(1, 1, 2);
  EXPECT_EQ(list.item_count, 5u);
  EXPECT_EQ(rows_of(list), (std::vector<double>{1, 10, 10, 3, 4}));
}

TEST(ListModel, set_item_count_unbinds_content_past_the_end_and_rearms_the_end_marker) {
  ListState list = list_of(10);
  list.slots.resize(2);
  list.slots[0] = ListItemSlot{1, 3, 1, 3, kContentBound, 3, 7};
  list.slots[1] = ListItemSlot{1, 8, 1, 8, kContentBound, 8, 9};
  list.end_reached_set = true;
  list.end_reached_count = 10;
  list.set_item_count(5);
  EXPECT_EQ(list.slots[0].content_state, kContentBound);
  EXPECT_EQ(list.slots[1].content_state, 0u);
  EXPECT_EQ(list.slots[1].has_node, 0u);
  EXPECT_FALSE(list.end_reached_set);
}

// A list of 100 items of 10 in a window of 50 scrolled to `offset`.
ListState scrolled(float offset) {
  ListState list = list_of(100, 10.0f);
  std::fill(list.item_extents.begin(), list.item_extents.end(), 10.0f);
  list.rebuild_rows();
  list.viewport_extent = 50;
  list.offset = offset;
  list.dirty = false;
  return list;
}

TEST(ListModel, splices_keep_the_first_visible_item_in_place) {
  struct Case {
    const char* name;
    uint32_t start, removed, inserted;
    float offset;  // afterwards
  };
  // Scrolled to 205: item 20 is first visible, 5 above the window start.
  const Case cases[] = {
      {"insert above", 2, 0, 3, 205 + 3 * 50},  // new items count with the estimate
      {"remove above", 2, 4, 0, 205 - 40},
      {"change after the window", 60, 5, 1, 205},
      {"remove the anchor item", 18, 5, 0, 205},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListState list = scrolled(205);
    list.set_estimated_extent(50);  // keeps item 20 where it was
    ASSERT_EQ(list.offset, 205.0f);
    list.pending_delta = 0;
    list.splice(c.start, c.removed, c.inserted);
    EXPECT_EQ(list.offset, c.offset);
    EXPECT_EQ(list.pending_delta, c.offset - 205.0f);
    EXPECT_EQ(list.pending_scroll.kind, 2u);
    EXPECT_TRUE(list.remeasure);
  }
}

TEST(ListModel, splices_map_slots_kept_items_and_moved_content) {
  ListState list = list_of(10);
  list.kept_items = {1, 3, 8};
  list.slots.resize(4);
  list.slots[0] = ListItemSlot{1, 1, 1, 1, kContentBound, 1, 11};
  list.slots[1] = ListItemSlot{1, 3, 1, 3, kContentBound, 3, 12};  // removed
  list.slots[2] = ListItemSlot{1, 8, 1, 8, kContentBound, 8, 13};
  list.slots[3] = ListItemSlot{0, 0, 1, 9, kContentBound, 9, 14};  // unbound, still showing 9
  list.splice(2, 3, 1);                                             // items 2..4 become one
  EXPECT_EQ(list.kept_items, (std::vector<uint32_t>{1, 6}));
  EXPECT_EQ(list.slots[0].item, 1u);
  EXPECT_EQ(list.slots[1].state, 0u);
  EXPECT_EQ(list.slots[1].content_state, 0u);
  EXPECT_EQ(list.slots[2].item, 6u);
  EXPECT_EQ(list.slots[2].laid_out_index, 6u);
  EXPECT_EQ(list.slots[2].content_index, 6u);
  EXPECT_EQ(list.slots[3].content_index, 7u);
  EXPECT_EQ(list.slots[3].laid_out_index, 7u);
  EXPECT_EQ(list.free_slots, (std::vector<uint32_t>{1}));
  EXPECT_EQ(list.moved_slots, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 6}, {3, 7}}));
  EXPECT_EQ(list.item_to_slot.size(), 2u);
  EXPECT_EQ(list.item_to_slot.at(6), 2u);
}

TEST(ListModel, an_empty_splice_changes_nothing) {
  ListState list = scrolled(100);
  list.pending_scroll.kind = 1;
  list.splice(200, 5, 0);  // clamped to the end: nothing removed
  EXPECT_EQ(list.item_count, 100u);
  EXPECT_EQ(list.pending_scroll.kind, 1u);
  EXPECT_FALSE(list.remeasure);
}

TEST(ListModel, columns_and_estimates_keep_the_anchor) {
  ListState list = scrolled(205);
  list.set_estimated_extent(20);  // measured items do not move
  EXPECT_EQ(list.offset, 205.0f);
  list.set_columns(2);
  EXPECT_TRUE(std::isnan(list.item_extents[0])) << "extents are measured again";
  EXPECT_TRUE(std::isnan(list.cross_extent));
  // Item 20 now starts row 10 of estimated rows of 20: 200, still 5 above.
  EXPECT_EQ(list.offset, 205.0f);
  EXPECT_TRUE(list.column_anchor_set);
  EXPECT_EQ(list.column_anchor, 20u);
  list.set_estimated_extent(-3);
  EXPECT_EQ(list.estimated_extent, 20.0f) << "only a positive estimate is taken";
}

TEST(ListModel, lane_positions_split_the_cross_extent) {
  ListState list = list_of(10, 10.0f, 3);
  list.set_own_box({0, 4, 0, 6, 0, 5});  // right 4, left 6, column gap 5
  struct Case {
    float cross;
    uint32_t lane;
    bool snap;
    float scale;
    float position, width;
  };
  const Case cases[] = {
      {125, 0, false, 0, 6, 35},
      {125, 2, false, 0, 86, 35},
      {10, 1, false, 0, 6 + 5, 0},  // below 0 becomes 0
      {322.7f, 0, true, 2, 6, 100},  // 100.9 snapped at scale 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cross);
    const auto [position, width] = list.lane_position(c.cross, c.lane, c.snap, c.scale);
    EXPECT_FLOAT_EQ(position, c.position);
    EXPECT_FLOAT_EQ(width, c.width);
  }
}

TEST(ListModel, end_anchored_and_end_aligned_lists_map_positions) {
  ListState anchored = list_of(3, 10.0f);
  anchored.end_anchored = true;
  anchored.viewport_extent = 100;
  EXPECT_EQ(anchored.content_extent(), 100.0f);
  EXPECT_EQ(anchored.to_view_position(0, 10), 90.0f) << "item 0 sits at the end";
  ListState aligned = list_of(3, 10.0f);
  aligned.end_aligned = true;
  aligned.viewport_extent = 100;
  EXPECT_EQ(aligned.to_view_position(0, 10), 70.0f);
  aligned.viewport_extent = NAN;
  EXPECT_EQ(aligned.content_extent(), 30.0f);
  ListState plain = list_of(3, 10.0f);
  EXPECT_EQ(plain.to_view_position(12, 10), 12.0f);
}

TEST(ListModel, clamp_offset_uses_the_scroll_range) {
  ListState list = scrolled(0);  // 1000 long, window 50
  const struct {
    bool in_viewport;
    float value, want;
  } cases[] = {{false, -5, 0}, {false, 2000, 950}, {false, 300, 300},
               {true, -500, -120}, {true, 900, 400}};
  list.scroll_range = {-120, 400};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    list.in_viewport = c.in_viewport;
    EXPECT_EQ(list.clamp_offset(c.value), c.want);
  }
  EXPECT_TRUE(std::isnan(list.clamp_offset(NAN)));
}

TEST(ListModel, sticky_items_are_sorted_once_and_placed_until_the_next_one) {
  ListState list = scrolled(0);
  list.set_sticky_items({5, 1, 5, 3});
  EXPECT_EQ(list.sticky_items, (std::vector<uint32_t>{1, 3, 5}));
  EXPECT_TRUE(list.dirty);
  list.dirty = false;
  list.set_sticky_items({3, 1, 5});
  EXPECT_FALSE(list.dirty) << "the same set changes nothing";
  list.sticky_offset = 2;
  list.reference = 77;
  const StickyPlacement first = list.sticky_placement(1, 41, 10);
  EXPECT_EQ(first, (StickyPlacement{77, 41, 8, 18}));  // from 10 - 2, until 30 - 10 - 2
  const StickyPlacement last = list.sticky_placement(5, 43, 10);
  EXPECT_EQ(last.until, std::numeric_limits<float>::infinity())
      << "a list that scrolls itself never stops the last one";
  list.in_viewport = true;
  list.origin = 100;
  const StickyPlacement inside = list.sticky_placement(5, 43, 10);
  EXPECT_EQ(inside.from, 148.0f);
  EXPECT_EQ(inside.until, 100 + 1000 - 10 - 2.0f);
  StickyPlacement nan_one{std::nullopt, 1, NAN, 0};
  EXPECT_NE(nan_one, nan_one) << "NaN is never equal";
}

TEST(ListModel, boxes_pick_the_own_box_unless_it_is_all_zero) {
  ListState list = list_of(2, 10.0f);
  list.cross_extent = 300;
  list.style_box = {0, 0, 0, 0, 4, 0};
  list.apply_box();
  EXPECT_EQ(list.box[4], 4.0f);
  EXPECT_EQ(list.cross_extent, 300.0f) << "the row gap is on the main axis";
  EXPECT_EQ(list.geometry().total, 24.0f);
  list.set_own_box({0, 0, 0, 8, 0, 0});
  EXPECT_EQ(list.box[3], 8.0f);
  EXPECT_EQ(list.box[4], 0.0f) << "the own box replaces the style box whole";
  EXPECT_TRUE(std::isnan(list.cross_extent)) << "the left padding is across";
  list.dirty = false;
  list.set_own_box({0, 0, 0, 8, 0, 0});
  EXPECT_FALSE(list.dirty);
  list.set_own_box({0, 0, 0, NAN, 0, 0});
  EXPECT_TRUE(std::isnan(list.box[3])) << "NaN counts as set";
}

TEST(ListModel, slot_nodes_and_laid_out_nodes) {
  ListState list = list_of(5);
  list.set_slot_node(0, 2, 30);
  ASSERT_EQ(list.slots.size(), 3u);
  EXPECT_EQ(list.slots[0].node, kListNoNode);
  EXPECT_EQ(list.slots[2].node, 30u);
  list.set_slot_node(2, 0, 31);
  EXPECT_EQ(list.fixed_slots[1].node, 31u);
  list.dirty = false;
  list.node_laid_out(99, 4);
  EXPECT_FALSE(list.dirty) << "no slot holds node 99";
  list.node_laid_out(30, 4);
  EXPECT_EQ(list.slots[2].has_node, 1u);
  EXPECT_EQ(list.slots[2].laid_out_index, 4u);
  EXPECT_TRUE(list.dirty);
}

TEST(ListModel, unbound_content_is_content_not_bound_for_the_slot_item) {
  ListState list = list_of(5);
  list.slots = {ListItemSlot{1, 2, 1, 2, kContentBound, 2, 7}};
  EXPECT_FALSE(list.has_unbound_content());
  list.slots[0].content_state = kContentRequested;
  EXPECT_TRUE(list.has_unbound_content());
  list.slots[0] = ListItemSlot{1, 2, 1, 2, kContentBound, 3, 7};
  EXPECT_TRUE(list.has_unbound_content());
}

}  // namespace
}  // namespace kiz_core::core
