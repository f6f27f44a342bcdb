#include <gtest/gtest.h>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

namespace sv = element::style_value;
using testing::clear_marks;
using testing::create;
using testing::node_of;
using testing::slab_of;

StyleValue value(uint8_t kind, decltype(StyleValue::payload) payload = {}) {
  return StyleValue{kind, std::move(payload)};
}

TEST(TreeProp, unknown_and_removed_nodes_give_unknown_node) {
  ComponentTree tree;
  EXPECT_EQ(tree.apply_prop(3, value(1)).error().debug(), "UnknownNode(3)");
  create(tree, 3, 0);
  ASSERT_TRUE(tree.apply(op::Remove{3}).has_value());
  EXPECT_EQ(tree.apply(op::SetProp{value(1), 3}).error().debug(), "UnknownNode(3)");
}

TEST(TreeProp, labels_mark_the_layout_of_component_hosts_only) {
  const struct {
    uint8_t code;
    uint8_t kind;
    bool layout_marked;
  } cases[] = {{0, 1, true}, {0, 2, true}, {1, 1, false}, {4, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("code {} kind {}", c.code, c.kind));
    ComponentTree tree;
    create(tree, 2, c.code);
    clear_marks(tree);
    tree.layout.clear_dirty(*node_of(tree, 2).layout_node);
    ASSERT_TRUE(tree.apply_prop(2, value(c.kind, sv::Text{"label"})).has_value());
    const auto& map = c.kind == 1 ? tree.labels : tree.second_labels;
    ASSERT_TRUE(map.contains(2));
    EXPECT_EQ(map.at(2).view(), "label");
    EXPECT_EQ(tree.layout_dirty, c.layout_marked);
    EXPECT_EQ(tree.layout.needs_layout(*node_of(tree, 2).layout_node), c.layout_marked);
    EXPECT_TRUE(tree.dirty_queue.empty());
  }
}

TEST(TreeProp, follow_records_are_made_only_for_a_target_or_an_anchor) {
  ComponentTree tree;
  create(tree, 2, 0);
  ASSERT_TRUE(tree.apply_prop(2, value(8, sv::FollowTarget{})).has_value());
  ASSERT_TRUE(tree.apply_prop(2, value(9, sv::FollowPlacement{})).has_value());
  EXPECT_EQ(node_of(tree, 2).follow, nullptr);
  EXPECT_TRUE(tree.followers.empty());

  base::AnyRc target(int{5});
  ASSERT_TRUE(tree.apply_prop(2, value(8, sv::FollowTarget{target})).has_value());
  ASSERT_NE(node_of(tree, 2).follow, nullptr);
  EXPECT_EQ(node_of(tree, 2).follow->anchor, 0xFFFFFFFFu);
  EXPECT_EQ(tree.followers, std::vector<uint32_t>{slab_of(tree, 2)});
  EXPECT_TRUE(tree.follow_changed);

  tree.follow_changed = false;
  ASSERT_TRUE(tree.apply_prop(2, value(8, sv::FollowTarget{target})).has_value());
  EXPECT_FALSE(tree.follow_changed);

  ASSERT_TRUE(tree.apply_prop(2, value(9, sv::FollowPlacement{7, {1, 2, 3}})).has_value());
  EXPECT_EQ(node_of(tree, 2).follow->anchor, 7u);
  EXPECT_EQ(node_of(tree, 2).follow->placement[2], 3u);
  EXPECT_EQ(tree.followers.size(), 1u);

  create(tree, 4, 0);
  ASSERT_TRUE(tree.apply_prop(4, value(9, sv::FollowPlacement{9, {}})).has_value());
  EXPECT_NE(node_of(tree, 4).follow, nullptr);
  EXPECT_EQ(tree.followers.size(), 2u);
}

struct RecordingServices : TreeServices {
  std::vector<std::pair<uint32_t, uint8_t>> hand_offs;
  std::vector<uint32_t> checks;
  std::vector<std::pair<uint32_t, uint8_t>> follows;
  void hand_off_layout_value(ComponentTree&, uint32_t slab, const StyleValue& v) override {
    hand_offs.emplace_back(slab, v.kind);
  }
  void parent_viewport_check(ComponentTree&, uint32_t slab) override { checks.push_back(slab); }
  void parent_viewport_follow(ComponentTree&, uint32_t slab, uint8_t byte) override {
    follows.emplace_back(slab, byte);
  }
};

TEST(TreeProp, layout_values_and_parent_viewport_following_are_handed_on) {
  ComponentTree tree;
  auto services = std::make_shared<RecordingServices>();
  tree.services = services;
  create(tree, 2, 0);
  ASSERT_TRUE(tree.apply_prop(2, value(17, sv::Word{5})).has_value());
  ASSERT_TRUE(tree.apply_prop(2, value(121, sv::Tagged{14, 0xABCDEF})).has_value());
  ASSERT_TRUE(tree.apply_prop(2, value(121, sv::Tagged{3, 0})).has_value());
  ASSERT_TRUE(tree.apply_prop(2, value(34, sv::Byte{2})).has_value());
  const uint32_t slab = slab_of(tree, 2);
  EXPECT_EQ(services->hand_offs,
            (std::vector<std::pair<uint32_t, uint8_t>>{{slab, 17}, {slab, 121}}));
  EXPECT_EQ(services->follows, (std::vector<std::pair<uint32_t, uint8_t>>{{slab, 2}}));
  EXPECT_TRUE(tree.dirty_queue.empty());
}

TEST(TreeProp, scroll_props_of_a_list_in_a_parent_viewport_only_set_mask_bits) {
  const struct {
    StyleValue v;
    uint16_t bit;
  } cases[] = {
      {value(20, sv::Tagged{1, 0}), 0x40}, {value(20, sv::Tagged{0, 1}), 0x20},
      {value(20, sv::Tagged{0, 0}), 0},    {value(21, sv::Word{9}), 0x80},
      {value(21, sv::Word{0}), 0},         {value(22, sv::Flag{true}), 0x20},
      {value(41, sv::Flag{true}), 0x10},   {value(42, sv::Byte{3}), 0x20},
      {value(67, sv::Flag{true}), 0x40},   {value(125, sv::Tagged{8, 1}), 0x40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("kind {} bit {:#x}", c.v.kind, c.bit));
    ComponentTree tree;
    auto services = std::make_shared<RecordingServices>();
    tree.services = services;
    create(tree, 2, 4);
    node_of(tree, 2).list->parent_viewport = true;
    clear_marks(tree);
    const ScrollState before = *node_of(tree, 2).scroll;
    ASSERT_TRUE(tree.apply_prop(2, c.v).has_value());
    EXPECT_EQ(node_of(tree, 2).list->scroll_prop_mask, c.bit);
    EXPECT_EQ(services->checks.size(), 1u);
    EXPECT_TRUE(tree.dirty_queue.empty());
    EXPECT_EQ(node_of(tree, 2).scroll->offset_y, before.offset_y);
  }
}

TEST(TreeProp, props_of_a_list_scrolling_itself_are_not_diverted) {
  ComponentTree tree;
  auto services = std::make_shared<RecordingServices>();
  tree.services = services;
  create(tree, 2, 4);
  ASSERT_TRUE(tree.apply_prop(2, value(22, sv::Flag{true})).has_value());
  EXPECT_EQ(node_of(tree, 2).list->scroll_prop_mask, 0);
  EXPECT_TRUE(services->checks.empty());
}

}  // namespace
}  // namespace kiz_core::core
