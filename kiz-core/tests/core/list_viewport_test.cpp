// Lists that scroll inside an enclosing scroll view: a 200 x 100 vertical
// scroll view (node 2) in a 400 x 300 window holds a 30-high header (3) and
// the list (4), whose items of 40 are made whenever the list asks for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <kiz_core/core/list_tree.hpp>

#include "core/list_items.hpp"
#include "core/layout_styles.hpp"
#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using testing::create;
using testing::insert;
using testing::node_of;
using testing::set_layout;
using testing::slab_of;
using testing::styled;

constexpr uint8_t kView = 0;
constexpr uint8_t kScroll = 3;
constexpr uint8_t kList = 4;
constexpr uint32_t kScrollId = 2;
constexpr uint32_t kListId = 4;

struct ViewportFixture : ::testing::Test {
  ComponentTree tree;
  uint32_t list_slab = 0;
  uint32_t next_item = 1001;

  void SetUp() override {
    create(tree, 1, kView);
    create(tree, kScrollId, kScroll);
    create(tree, 3, kView);
    create(tree, kListId, kList);
    insert(tree, 1, kScrollId);
    insert(tree, kScrollId, 3);
    insert(tree, kScrollId, kListId);
    set_layout(tree, 1, [](auto& l) {
      l.size = {style::Dimension::percent(1), style::Dimension::percent(1)};
      l.align_items = 1;
    });
    set_layout(tree, kScrollId, [](auto& l) {
      l.size = {style::Dimension::length(200), style::Dimension::length(100)};
      l.flex_shrink = 0;
    });
    set_layout(tree, 3, [](auto& l) {
      l.size.height = style::Dimension::length(30);
      l.flex_shrink = 0;
    });
    set_layout(tree, kListId, [](auto& l) { l.flex_shrink = 0; });
    tree.set_window_size(400, 300);
    list_slab = slab_of(tree, kListId);
    list().parent_viewport = true;
  }

  ListState& list() { return *tree.node(list_slab).list; }
  ScrollState& view() { return *node_of(tree, kScrollId).scroll; }

  // serve: a node of 40 for every slot the list asked content for.
  void serve() {
    auto requests = std::exchange(tree.list_content_requests, {});
    for (const auto& [pairs, id] : requests) {
      ASSERT_EQ(id, kListId);
      for (const auto& [slot, item] : pairs) {
        uint32_t node = kListNoNode;
        if (slot < list().slots.size()) node = list().slots[slot].node;
        if (node == kListNoNode) {
          const uint32_t item_id = next_item++;
          create(tree, item_id, kView);
          insert(tree, kListId, item_id);
          set_layout(tree, item_id, [](auto& l) {
            l.size.height = style::Dimension::length(40);
            l.flex_shrink = 0;
          });
          node = slab_of(tree, item_id);
          list().set_slot_node(0, slot, node);
        }
        list().node_laid_out(node, item);
      }
    }
  }

  void passes(int count) {
    for (int i = 0; i < count; ++i) {
      tree.run_pass();
      serve();
    }
  }

  std::vector<uint32_t> active_items() const { return testing::active_list_items(tree, list_slab); }
};

TEST_F(ViewportFixture, a_list_in_a_scroll_view_lays_out_only_what_is_near_the_views_viewport) {
  tree.run_pass();
  list().set_item_count(1000);
  passes(3);
  EXPECT_EQ(view().inner_lists, (std::vector<uint32_t>{list_slab}));
  EXPECT_EQ(list().viewport_state, 1);
  EXPECT_EQ(list().viewport_link, (std::pair{slab_of(tree, kScrollId), 1u}));
  EXPECT_FLOAT_EQ(list().origin, 30) << "below the header";
  EXPECT_FLOAT_EQ(list().viewport_extent, 100) << "the scroll view's height";
  const std::vector<uint32_t> at_start = active_items();
  ASSERT_FALSE(at_start.empty());
  EXPECT_EQ(at_start.front(), 0u);
  EXPECT_LT(at_start.size(), 10u) << "not all of 1000 items";
  // The list reaches the scroll view's full length.
  EXPECT_GT(node_of(tree, kListId).frame.height, 1000 * 40.0f);

  // The view scrolled far down: the window follows the view's offset.
  view().replay_y = 2030;
  passes(3);
  // Items measured above the window shrank the content: the list hands
  // that correction to the view, so its offset is the view's expected one.
  EXPECT_FLOAT_EQ(list().offset, view().expected_offset() - 30);
  EXPECT_NEAR(list().offset, 2000, 200);
  const std::vector<uint32_t> below = active_items();
  ASSERT_FALSE(below.empty());
  for (uint32_t item : below) {
    SCOPED_TRACE(item);
    const float at = list().item_offset(item);
    EXPECT_GT(at + 40.0f, list().offset - list().viewport_extent);
    EXPECT_LE(at, list().offset + 2 * list().viewport_extent);
  }
  EXPECT_TRUE(std::any_of(below.begin(), below.end(), [&](uint32_t item) {
    const float top = list().offset;
    return list().item_offset(item) <= top && list().item_offset(item) + 40 > top;
  })) << "the item at the view's top is bound";
  // Items are placed in the list's box at their offsets.
  const uint32_t first = below.front();
  for (const ListItemSlot& s : list().slots) {
    if (s.active() && s.item == first) {
      EXPECT_FLOAT_EQ(tree.node(s.node).frame.y, list().item_offset(first));
    }
  }
}

TEST_F(ViewportFixture, the_viewport_is_the_nearest_ancestor_that_scrolls_along_the_list) {
  // A horizontal scroll view (5) between the vertical one and the list.
  create(tree, 5, kScroll);
  node_of(tree, 5).scroll->horizontal = true;
  ASSERT_TRUE(tree.apply(op::RemoveChild{kScrollId, kListId}).has_value());
  insert(tree, kScrollId, 5);
  insert(tree, 5, kListId);
  tree.run_pass();
  EXPECT_EQ(list().viewport_state, 1);
  EXPECT_EQ(list().viewport_link, (std::pair{slab_of(tree, kScrollId), 2u}));
  EXPECT_TRUE(node_of(tree, 5).scroll->inner_lists.empty());

  // Under the horizontal view only, the search stops at the root, whose
  // length is the window's height.
  ASSERT_TRUE(tree.apply(op::RemoveChild{kScrollId, 5}).has_value());
  insert(tree, 1, 5);
  tree.run_pass();
  EXPECT_EQ(list().viewport_state, 0);
  EXPECT_EQ(list().viewport_link, (std::pair{slab_of(tree, 1), 2u}));
  EXPECT_TRUE(view().inner_lists.empty()) << "left the old view's lists";
  EXPECT_FLOAT_EQ(list().viewport_extent, 300);
  EXPECT_FLOAT_EQ(list().offset, -list().origin) << "a root does not scroll";
  EXPECT_FLOAT_EQ(list().scroll_range[1], -list().origin);
}

TEST_F(ViewportFixture, a_list_that_moves_to_another_view_sends_the_old_views_sticky_list) {
  list().set_item_count(50);
  passes(2);
  list().sticky_placements.push_back(StickyPlacement{});
  create(tree, 6, kScroll);
  insert(tree, 1, 6);
  ASSERT_TRUE(tree.apply(op::RemoveChild{kScrollId, kListId}).has_value());
  insert(tree, 6, kListId);
  tree.sticky_changed_views.clear();
  tree.run_pass();
  EXPECT_TRUE(view().inner_lists.empty());
  EXPECT_EQ(node_of(tree, 6).scroll->inner_lists, (std::vector<uint32_t>{list_slab}));
  EXPECT_NE(std::find(tree.sticky_changed_views.begin(), tree.sticky_changed_views.end(),
                      slab_of(tree, kScrollId)),
            tree.sticky_changed_views.end());
}

TEST_F(ViewportFixture, the_lists_padding_and_border_open_its_content_inside_the_viewport) {
  set_layout(tree, kListId, [](auto& l) {
    l.flex_shrink = 0;
    l.padding.top = style::Dimension::length(10);
    l.border.top = style::Dimension::length(2);
    l.padding.left = style::Dimension::length(6);
    l.padding.right = style::Dimension::length(4);
  });
  tree.run_pass();
  list().set_item_count(100);
  passes(3);
  EXPECT_FLOAT_EQ(list().origin, 42) << "30 below the header, 12 of padding and border";
  ASSERT_FALSE(active_items().empty());
  for (const ListItemSlot& s : list().slots) {
    if (!s.active()) continue;
    SCOPED_TRACE(s.item);
    const Frame f = tree.node(s.node).frame;
    EXPECT_FLOAT_EQ(f.y, 12 + list().item_offset(s.item));
    EXPECT_FLOAT_EQ(f.x, 6);
    EXPECT_FLOAT_EQ(f.width, 190) << "the lane inside the side paddings";
  }
}

TEST_F(ViewportFixture, a_removed_list_leaves_its_views_lists) {
  tree.run_pass();
  ASSERT_EQ(view().inner_lists, (std::vector<uint32_t>{list_slab}));
  ASSERT_TRUE(tree.apply(op::Remove{kListId}).has_value());
  EXPECT_TRUE(view().inner_lists.empty());
}

TEST_F(ViewportFixture, a_list_whose_position_is_not_a_number_waits_for_the_next_pass) {
  list().set_item_count(50);
  tree.run_pass();
  tree.list_content_requests.clear();
  list().dirty = true;
  node_of(tree, kListId).frame.y = NAN;
  layout_viewport_lists(tree, true);
  EXPECT_TRUE(tree.list_content_requests.empty());
  EXPECT_TRUE(list().dirty);
}

TEST_F(ViewportFixture, a_list_that_scrolls_itself_is_not_laid_out_through_a_viewport) {
  list().parent_viewport = false;
  list().set_item_count(50);
  passes(2);
  EXPECT_EQ(list().viewport_state, 2);
  EXPECT_TRUE(view().inner_lists.empty());
  EXPECT_FLOAT_EQ(list().origin, 0);
}

}  // namespace
}  // namespace kiz_core::core
