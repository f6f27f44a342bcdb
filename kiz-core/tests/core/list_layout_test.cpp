// Virtualised lists in the update pass: a list node of 200 x 100 in a
// 400 x 300 window, items of 40 made by a stand-in for the content side
// whenever the list asks for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include <kiz_core/base/panic.hpp>

#include "core/list_items.hpp"
#include "core/layout_styles.hpp"
#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using testing::count_of;
using testing::create;
using testing::insert;
using testing::node_of;
using testing::set_layout;
using testing::slab_of;
using testing::styled;

constexpr uint8_t kView = 0;
constexpr uint8_t kList = 4;
constexpr uint32_t kListId = 2;

double number_field(const TreeRequest& request, std::string_view name) {
  const auto& fields = std::get<element::payload::Fields>(request.payload);
  for (const auto& f : fields.fields) {
    if (f.name == name) return std::get<element::payload::field::Number>(f.value).value;
  }
  return NAN;
}

std::vector<const TreeRequest*> events_of(const ComponentTree& tree, EventKind kind) {
  std::vector<const TreeRequest*> out;
  for (const TreeRequest& r : tree.node_events) {
    if (r.kind == kind) out.push_back(&r);
  }
  return out;
}

struct ListFixture : ::testing::Test {
  ComponentTree tree;
  uint32_t list_slab = 0;
  // item id by slot.
  std::vector<uint32_t> slot_nodes;

  void SetUp() override {
    create(tree, 1, kView);
    create(tree, kListId, kList);
    insert(tree, 1, kListId);
    set_layout(tree, 1, [](auto& l) {
      l.size = {style::Dimension::percent(1), style::Dimension::percent(1)};
      l.align_items = 1;  // flex-start: the list keeps its own width
    });
    set_layout(tree, kListId, [](auto& l) {
      l.size = {style::Dimension::length(200), style::Dimension::length(100)};
      l.flex_shrink = 0;
    });
    tree.set_window_size(400, 300);
    list_slab = slab_of(tree, kListId);
  }

  ListState& list() { return *tree.node(list_slab).list; }

  // item_id: the node made for a slot.
  static uint32_t item_id(uint32_t slot) { return 1001 + 2 * slot; }

  // serve: makes or reuses the node of every slot the list asked content
  // for and reports it laid out for its item, as the content side does.
  void serve() {
    auto requests = std::exchange(tree.list_content_requests, {});
    for (const auto& [pairs, id] : requests) {
      ASSERT_EQ(id, kListId);
      for (const auto& [slot, item] : pairs) {
        if (slot >= slot_nodes.size()) slot_nodes.resize(slot + 1, 0);
        if (slot_nodes[slot] == 0) {
          const uint32_t node = item_id(slot);
          create(tree, node, kView);
          insert(tree, kListId, node);
          set_layout(tree, node, [](auto& l) {
            l.size.height = style::Dimension::length(40);
            l.flex_shrink = 0;
          });
          slot_nodes[slot] = node;
          list().set_slot_node(0, slot, slab_of(tree, node));
        }
        list().node_laid_out(slab_of(tree, slot_nodes[slot]), item);
      }
    }
  }

  // pass: one update pass, then the content side.
  void pass() {
    tree.run_pass();
    serve();
  }

  // show: `count` items, laid out and placed.
  void show(uint32_t count) {
    tree.run_pass();
    list().set_item_count(count);
    pass();
    pass();
  }

  std::vector<uint32_t> placed_items() const { return testing::active_list_items(tree, list_slab); }
};

TEST_F(ListFixture, a_long_list_lays_out_only_the_items_near_its_viewport) {
  tree.run_pass();
  // A leading padding of the list model sets its items apart from where
  // the layout engine stacks its children.
  list().set_own_box({10, 0, 0, 0, 0, 0});
  list().set_item_count(10000);
  tree.run_pass();
  ASSERT_EQ(tree.list_content_requests.size(), 1u);
  const auto& [pairs, id] = tree.list_content_requests[0];
  EXPECT_EQ(id, kListId);
  // The window (0..100) and one viewport after it, at estimates of 50.
  EXPECT_EQ(pairs, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  serve();
  tree.platform_messages.clear();
  tree.run_pass();
  EXPECT_EQ(placed_items(), (std::vector<uint32_t>{0, 1, 2, 3}));
  for (uint32_t slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE(slot);
    const Frame f = node_of(tree, item_id(slot)).frame;
    EXPECT_EQ(f.x, 0.0f);
    EXPECT_EQ(f.y, 10.0f + 40.0f * static_cast<float>(slot));
    EXPECT_EQ(f.width, 200.0f) << "the lane is the list's width";
    EXPECT_EQ(f.height, 40.0f);
  }
  // Measured items of 40 replace the estimate of 50 for the first four.
  bool sized = false;
  for (const auto& m : tree.platform_messages) {
    if (const auto* size = std::get_if<mount_op::SetContentSize>(&m); size && size->node == kListId) {
      EXPECT_EQ(size->width, 200.0f);
      EXPECT_EQ(size->height, 10 + 4 * 40.0f + 9996 * 50.0f);
      sized = true;
    }
  }
  EXPECT_TRUE(sized);
  // Shorter items bring item 4 into reach, and then nothing more.
  ASSERT_EQ(tree.list_content_requests.size(), 1u);
  EXPECT_EQ(tree.list_content_requests[0].first,
            (std::vector<std::pair<uint32_t, uint32_t>>{{4, 4}}));
  serve();
  tree.run_pass();
  EXPECT_EQ(placed_items(), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(tree.list_content_requests.empty());
  EXPECT_EQ(tree.node(list_slab).list->slots.size(), 5u);
}

TEST_F(ListFixture, an_unattached_list_is_left_alone_even_when_forced) {
  create(tree, 4, kList);
  const uint32_t slab = slab_of(tree, 4);
  tree.node(slab).list->set_item_count(10);
  tree.layout_list(slab, true, ViewportInfo{});
  EXPECT_TRUE(tree.node(slab).list->dirty);
  EXPECT_TRUE(tree.list_content_requests.empty());
}

TEST_F(ListFixture, a_clean_list_without_requests_does_nothing) {
  show(20);
  tree.run_pass();
  tree.platform_messages.clear();
  tree.node_events.clear();
  ASSERT_FALSE(list().dirty);
  tree.layout_list(list_slab, false, ViewportInfo{});
  EXPECT_TRUE(tree.platform_messages.empty());
  EXPECT_TRUE(tree.node_events.empty());
}

TEST_F(ListFixture, a_broken_list_node_stops_the_program) {
  create(tree, 6, kView);
  EXPECT_THROW(tree.layout_list(slab_of(tree, 6), true, ViewportInfo{}), base::Panic);
}

TEST_F(ListFixture, scroll_requests_go_to_the_platform_as_offsets_on_the_axis) {
  struct Case {
    const char* name;
    bool horizontal;
    PlatformRequest request;
    float x, y;
  };
  const Case cases[] = {
      {"ScrollTo, vertical", false, request::ScrollTo{7, 300, false}, 0, 300},
      {"ScrollTo, horizontal", true, request::ScrollTo{300, 7, true}, 300, 0},
      {"ScrollToIndex", false, request::ScrollToIndex{10, false, 0, 0}, 0, 500},
      {"ScrollToEnd", false, request::ScrollToEnd{false}, 0, 20 * 50 - 100},
  };
  tree.run_pass();
  list().set_item_count(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComponentTree& t = tree;
    list().horizontal = c.horizontal;
    list().moved = false;
    list().log.clear();
    t.platform_requests.clear();
    ASSERT_TRUE(t.apply(op::Request{c.request, kListId}).has_value());
    t.layout_list(list_slab, false, ViewportInfo{});
    ASSERT_EQ(t.platform_requests.size(), 1u);
    const auto* to = std::get_if<request::ScrollTo>(&t.platform_requests[0].second);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->x, c.x);
    EXPECT_EQ(to->y, c.y);
    EXPECT_TRUE(list().moved);
    ASSERT_FALSE(list().log.empty());
    EXPECT_EQ(list().log.back().kind, kScrollTarget);
    EXPECT_EQ(list().log.back().value, c.horizontal ? c.x : c.y);
  }
}

TEST_F(ListFixture, a_request_of_the_pass_wins_over_a_reset_of_the_model) {
  for (bool with_request : {false, true}) {
    SCOPED_TRACE(with_request);
    show(100);
    tree.platform_requests.clear();
    // An animated scroll whose target moved: the model answers a reset.
    list().pending_scroll = ListPendingScroll{1, 50, 0, 0, 0, true};
    list().dirty = true;
    if (with_request) tree.platform_requests.emplace_back(kListId, request::ScrollTo{0, 120, false});
    tree.layout_list(list_slab, false, ViewportInfo{});
    ASSERT_EQ(tree.platform_requests.size(), 1u);
    const auto& to = std::get<request::ScrollTo>(tree.platform_requests[0].second);
    EXPECT_EQ(to.y, with_request ? 120.0f : list().pending_scroll.target);
    EXPECT_GT(to.y, 0.0f);
    EXPECT_EQ(to.animated, !with_request);
  }
}

TEST_F(ListFixture, viewable_items_are_reported_on_change_only) {
  ASSERT_TRUE(tree.apply(op::Listen{kListId, static_cast<uint8_t>(EventKind::ViewableItemsChange), true})
                  .has_value());
  tree.run_pass();
  EXPECT_TRUE(events_of(tree, EventKind::ViewableItemsChange).empty())
      << "no range and an empty cache";
  list().set_item_count(20);
  pass();
  auto first = events_of(tree, EventKind::ViewableItemsChange);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(number_field(*first[0], "first"), 0);
  EXPECT_EQ(number_field(*first[0], "last"), 1) << "estimates of 50: rows 0 and 1 fill 100";
  tree.node_events.clear();
  pass();
  auto measured = events_of(tree, EventKind::ViewableItemsChange);
  ASSERT_EQ(measured.size(), 1u);
  EXPECT_EQ(number_field(*measured[0], "last"), 2) << "items of 40: row 2 shows";
  tree.node_events.clear();
  list().dirty = true;
  tree.run_pass();
  EXPECT_TRUE(events_of(tree, EventKind::ViewableItemsChange).empty());
  list().set_item_count(0);
  tree.run_pass();
  auto gone = events_of(tree, EventKind::ViewableItemsChange);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(number_field(*gone[0], "first"), -1);
  EXPECT_EQ(number_field(*gone[0], "last"), -1);
  tree.node_events.clear();
  list().dirty = true;
  tree.run_pass();
  EXPECT_TRUE(events_of(tree, EventKind::ViewableItemsChange).empty()) << "once";
}

TEST_F(ListFixture, load_more_fires_at_the_end_and_at_the_start_only_for_its_handler) {
  tree.run_pass();
  for (bool handles_start : {false, true}) {
    SCOPED_TRACE(handles_start);
    ComponentTree& t = tree;
    t.node_events.clear();
    ASSERT_TRUE(t.apply(op::Listen{kListId, static_cast<uint8_t>(EventKind::LoadMoreAtStart),
                                   handles_start})
                    .has_value());
    list().item_count = 0;
    list().set_item_count(3);  // 150 long in a window of 100: the end is near
    list().moved = false;
    list().start_reached_set = false;
    list().end_reached_set = false;
    t.layout_list(list_slab, true, ViewportInfo{});
    EXPECT_EQ(events_of(t, EventKind::LoadMore).size(), 1u) << "no handler needed";
    EXPECT_TRUE(events_of(t, EventKind::LoadMoreAtStart).empty()) << "the list has not moved";
    t.node_events.clear();
    t.platform_requests.emplace_back(kListId, request::ScrollTo{0, 0, false});
    t.layout_list(list_slab, false, ViewportInfo{});
    EXPECT_TRUE(events_of(t, EventKind::LoadMore).empty()) << "once per count";
    EXPECT_EQ(events_of(t, EventKind::LoadMoreAtStart).size(), handles_start ? 1u : 0u);
    t.platform_requests.clear();
  }
}

TEST_F(ListFixture, nodes_of_other_items_are_moved_out_of_sight_or_parked_once) {
  show(100);
  // A node bound to a slot but not laid out for its item yet: the list
  // places only its items, so it keeps the frame it had, inside the window.
  const uint32_t stray = 2001;
  create(tree, stray, kView);
  ASSERT_TRUE(tree.apply(op::Insert{true, item_id(0), kListId, stray}).has_value());
  set_layout(tree, stray, [](auto& l) {
    l.size.height = style::Dimension::length(40);
    l.flex_shrink = 0;
  });
  tree.run_pass();
  EXPECT_TRUE(std::isnan(node_of(tree, stray).frame.y));
  const Frame before{0, 10, 200, 40};
  tree.set_frame(slab_of(tree, stray), before);
  list().set_slot_node(0, static_cast<uint32_t>(list().slots.size()), slab_of(tree, stray));
  tree.run_pass();
  const Frame after = node_of(tree, stray).frame;
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, -1000000.0f);
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  EXPECT_TRUE(node_of(tree, stray).culled);

  // Far down the list the old item nodes are far from the window: each is
  // parked once.
  list().jump_to(3000);
  tree.platform_messages.clear();
  tree.run_pass();
  const TreeNode& first = node_of(tree, item_id(0));
  EXPECT_TRUE(first.list_parked);
  const std::size_t styles = count_of<mount_op::SetStyle>(tree.platform_messages);
  EXPECT_GE(styles, 1u);
  tree.platform_messages.clear();
  list().dirty = true;
  tree.run_pass();
  for (const auto& m : tree.platform_messages) {
    if (const auto* s = std::get_if<mount_op::SetStyle>(&m)) {
      EXPECT_NE(s->node, item_id(0)) << "parked already";
    }
  }
  serve();
  tree.run_pass();
  EXPECT_FALSE(node_of(tree, item_id(0)).list_parked) << "placed again for a new item";
}

TEST_F(ListFixture, a_growing_viewport_scrolls_before_its_new_frame) {
  show(100);
  list().jump_to(200);
  pass();
  pass();
  tree.platform_messages.clear();
  // Item 3 (120..160) lies above the window and grows; the list grows too.
  uint32_t slot3 = list().item_to_slot.at(3);
  set_layout(tree, slot_nodes[slot3], [](auto& l) {
    l.size.height = style::Dimension::length(60);
    l.flex_shrink = 0;
  });
  set_layout(tree, kListId, [](auto& l) {
    l.size = {style::Dimension::length(200), style::Dimension::length(150)};
    l.flex_shrink = 0;
  });
  tree.run_pass();
  auto frame_at = std::find_if(tree.platform_messages.begin(), tree.platform_messages.end(),
                               [](const PlatformMessage& m) {
                                 const auto* f = std::get_if<mount_op::SetFrame>(&m);
                                 return f && f->node == kListId;
                               });
  ASSERT_NE(frame_at, tree.platform_messages.end());
  ASSERT_NE(frame_at, tree.platform_messages.begin());
  const auto* by = std::get_if<mount_op::ScrollBy>(&*(frame_at - 1));
  ASSERT_NE(by, nullptr) << "the scroll-by comes just before the frame";
  EXPECT_EQ(by->node, kListId);
  EXPECT_EQ(by->dx, 0.0f);
  EXPECT_EQ(by->dy, 20.0f);
  EXPECT_EQ(list().offset, 220.0f);
  EXPECT_EQ(list().log.back().kind, kScrollCorrection);
}

TEST_F(ListFixture, under_a_viewport_new_sticky_nodes_mount_under_the_list) {
  show(100);
  list().set_sticky_items({0, 10});
  ViewportInfo viewport;
  viewport.viewport = slab_of(tree, 1);
  viewport.main_extent = 100;
  viewport.max_offset = 5000;
  viewport.cross_extent = 200;
  viewport.idle = 1;
  tree.platform_messages.clear();
  tree.layout_list(list_slab, true, viewport);
  auto mounts = [&] {
    std::vector<uint32_t> ids;
    for (const auto& m : tree.platform_messages) {
      if (const auto* i = std::get_if<mount_op::InsertChild>(&m); i && i->parent == kListId) {
        ids.push_back(i->child);
      }
    }
    return ids;
  };
  EXPECT_EQ(mounts(), (std::vector<uint32_t>{item_id(0)}));
  ASSERT_EQ(list().sticky_placements.size(), 1u);
  EXPECT_EQ(list().sticky_placements[0].from, 0.0f);
  EXPECT_EQ(list().sticky_placements[0].until, list().item_offset(10) - 40.0f);
  EXPECT_EQ(tree.sticky_changed_views, (std::vector<uint32_t>{slab_of(tree, 1)}));
  tree.platform_messages.clear();
  tree.layout_list(list_slab, true, viewport);
  EXPECT_TRUE(mounts().empty()) << "still sticky: not mounted again";
}

TEST_F(ListFixture, items_shorter_than_their_row_are_mapped_with_the_row_extent) {
  show(3);
  list().end_anchored = true;
  ListPlacement context;
  context.list = list_slab;
  const uint32_t item = slab_of(tree, item_id(0));
  const auto [extent, placed] = tree.place_list_item(context, item, 0.0, 60.0f, 5.0f, 80.0f);
  EXPECT_TRUE(placed);
  EXPECT_EQ(extent, 40.0f) << "the node's own height";
  const Frame f = node_of(tree, item_id(0)).frame;
  // End anchored: max(total 120, viewport 100) - 0 - 60.
  EXPECT_EQ(f.y, 60.0f);
  EXPECT_EQ(f.height, 40.0f);
  EXPECT_EQ(f.x, 5.0f);
  EXPECT_EQ(f.width, 80.0f);
}

TEST_F(ListFixture, an_item_without_a_layout_entry_is_not_placed) {
  show(3);
  const uint32_t item = slab_of(tree, item_id(1));
  const Frame before = node_of(tree, item_id(1)).frame;
  std::optional<uint32_t> entry = std::exchange(tree.node(item).layout_node, std::nullopt);
  ListPlacement context;
  context.list = list_slab;
  EXPECT_FALSE(tree.place_list_item(context, item, 500.0, 0.0f, 0.0f, 10.0f).second);
  EXPECT_TRUE(same_frame(node_of(tree, item_id(1)).frame, before));
  tree.node(item).layout_node = entry;
}

}  // namespace
}  // namespace kiz_core::core
