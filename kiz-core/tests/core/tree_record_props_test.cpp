// Props of node fields, view properties and kind records, and the view
// properties snapshot.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

namespace sv = element::style_value;
using testing::clear_marks;
using testing::flag;
using testing::number;
using testing::byte;
using testing::word;
using testing::create;
using testing::node_of;


constexpr uint8_t kViewCode = 0;
constexpr uint8_t kScrollCode = 3;
constexpr uint8_t kListCode = 4;
constexpr uint8_t kInputCode = 6;
constexpr uint8_t kPageCode = 8;
constexpr uint8_t kWindowCode = 9;
constexpr uint8_t kRoot12Code = 11;

TEST(TreeRecordProps, each_kind_raises_its_flags_once) {
  const struct {
    const char* what;
    uint8_t code;
    StyleValue value;
    uint32_t flags;
  } cases[] = {
      {"pan boxes", kViewCode, word(43, 9), dirty::kPanBoxes},
      {"listener field", kViewCode, flag(72, true), dirty::kPanBoxes | dirty::kListeners},
      {"view style number", kViewCode, number(102, 3), dirty::kViewStyle},
      {"view style flag", kViewCode, flag(103, true), dirty::kViewStyle},
      {"word 119", kViewCode, word(119, 5), dirty::kPanBoxes},
      {"word 120", kViewCode, word(120, 5), dirty::kPanBoxes},
      {"pointer events", kViewCode, byte(68, 2), dirty::kViewProps},
      {"hidden", kViewCode, flag(70, true), dirty::kViewProps},
      {"one-byte view setting", kViewCode, byte(73, 1), dirty::kViewProps},
      {"view setting 107", kViewCode, byte(107, 3), dirty::kViewProps},
      {"scroll setting", kScrollCode, StyleValue{20, sv::Tagged{0, 1}}, dirty::kScrollProps},
      {"scroll flag", kScrollCode, flag(22, true), dirty::kScrollFlag},
      {"scroll word", kScrollCode, word(41, 4), dirty::kScroll},
      {"scroll 67", kScrollCode, flag(67, true), dirty::kScroll},
      {"scroll media flag", kScrollCode, StyleValue{125, sv::Tagged{8, 1}}, dirty::kScrollProps},
      {"scroll value", kScrollCode, word(21, 1), dirty::kScroll},
      {"kind-12 shared value", kRoot12Code, word(62, 5), dirty::kViewProps},
      {"input value", kInputCode, StyleValue{44, sv::Text{"hi"}}, dirty::kInputValue},
      {"input text", kInputCode, StyleValue{45, sv::Text{"x"}}, dirty::kInputValue},
      {"input field", kInputCode, flag(50, true), dirty::kTextInput},
      {"scroll value of an input", kInputCode, word(21, 1), dirty::kTextInput},
      {"page setting", kPageCode, byte(96, 1), dirty::kPageRoot},
      {"window setting", kWindowCode, byte(96, 1), dirty::kRootState},
      {"window tag 13", kWindowCode, StyleValue{121, sv::Tagged{13, 1}}, dirty::kRootState},
      {"overlay setting 122", kPageCode, StyleValue{122, sv::Tagged{2, 1}}, dirty::kRootState},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComponentTree tree;
    create(tree, 3, c.code);
    clear_marks(tree);
    ASSERT_TRUE(tree.apply_prop(3, c.value).has_value());
    EXPECT_EQ(node_of(tree, 3).dirty, c.flags);
    // The same value again marks nothing.
    clear_marks(tree);
    ASSERT_TRUE(tree.apply_prop(3, c.value).has_value());
    EXPECT_EQ(node_of(tree, 3).dirty, 0u);
    EXPECT_TRUE(tree.dirty_queue.empty());
  }
}

TEST(TreeRecordProps, values_for_a_missing_record_are_dropped) {
  const struct {
    const char* what;
    StyleValue value;
  } cases[] = {
      {"scroll on a view", flag(22, true)},
      {"input on a view", flag(50, true)},
      {"overlay on a view", byte(96, 1)},
      {"tag 13 on a page", StyleValue{121, sv::Tagged{13, 1}}},
      {"kind 62 on a page", word(62, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComponentTree tree;
    create(tree, 3, std::string_view(c.what).ends_with("page") ? kPageCode : kViewCode);
    clear_marks(tree);
    ASSERT_TRUE(tree.apply_prop(3, c.value).has_value());
    EXPECT_EQ(node_of(tree, 3).dirty, 0u);
    EXPECT_TRUE(tree.dirty_queue.empty());
  }
}

TEST(TreeRecordProps, a_nan_number_always_counts_as_a_change) {
  ComponentTree tree;
  create(tree, 3, kViewCode);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(tree.apply_prop(3, number(117, nan)).has_value());
  clear_marks(tree);
  ASSERT_TRUE(tree.apply_prop(3, number(117, nan)).has_value());
  EXPECT_EQ(node_of(tree, 3).dirty, dirty::kPanBoxes);
}

TEST(TreeRecordProps, a_negative_number_of_kind_102_is_stored_as_zero) {
  ComponentTree tree;
  create(tree, 3, kViewCode);
  ASSERT_TRUE(tree.apply_prop(3, number(102, 0.0f)).has_value());
  clear_marks(tree);
  // -4 is stored as 0, which is what the node holds already.
  ASSERT_TRUE(tree.apply_prop(3, number(102, -4.0f)).has_value());
  EXPECT_EQ(node_of(tree, 3).dirty, 0u);
}

TEST(TreeRecordProps, the_surface_flag_is_taken_on_the_root_only) {
  ComponentTree tree;
  create(tree, 1, kViewCode);
  create(tree, 3, kViewCode);
  clear_marks(tree);
  ASSERT_TRUE(tree.apply_prop(3, flag(90, true)).has_value());
  EXPECT_TRUE(tree.platform_messages.empty());
  ASSERT_TRUE(tree.apply_prop(1, flag(90, true)).has_value());
  ASSERT_EQ(tree.platform_messages.size(), 1u);
  EXPECT_EQ(std::get<mount_op::SetSurfaceFlag>(tree.platform_messages[0]).flag, 1);
  ASSERT_TRUE(tree.apply_prop(1, flag(90, true)).has_value());
  EXPECT_EQ(tree.platform_messages.size(), 1u);
}

TEST(TreeRecordProps, hit_slop_records_a_style_geometry_change) {
  ComponentTree tree;
  create(tree, 3, kViewCode);
  ASSERT_TRUE(tree.apply_prop(3, StyleValue{69, sv::Numbers{{1, 2, 3, 4}}}).has_value());
  ASSERT_NE(node_of(tree, 3).view_props, nullptr);
  EXPECT_EQ(node_of(tree, 3).view_props->hit_slop, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(tree.style_geometry_changed, std::vector<uint32_t>{*tree.lookup(3)});
}

TEST(TreeRecordProps, a_text_field_change_refreshes_the_text_block) {
  ComponentTree tree;
  create(tree, 3, 1);
  clear_marks(tree);
  ASSERT_TRUE(tree.apply_prop(3, flag(115, true)).has_value());
  EXPECT_NE(node_of(tree, 3).dirty & dirty::kTextLayout, 0u);
}

TEST(TreeRecordProps, an_axis_change_raises_no_flags_on_the_node) {
  for (const uint8_t code : {kScrollCode, kListCode}) {
    SCOPED_TRACE(code);
    ComponentTree tree;
    create(tree, 3, code);
    clear_marks(tree);
    ASSERT_TRUE(tree.apply_prop(3, flag(19, true)).has_value());
    EXPECT_TRUE(node_of(tree, 3).scroll->horizontal);
    EXPECT_EQ(node_of(tree, 3).dirty, 0u);
  }
}

TEST(TreeRecordProps, a_changed_scroll_value_lists_the_node_once_per_change) {
  ComponentTree tree;
  create(tree, 3, kScrollCode);
  const uint32_t slab = testing::slab_of(tree, 3);
  ASSERT_TRUE(tree.apply_prop(3, word(21, 1)).has_value());
  ASSERT_TRUE(tree.apply_prop(3, word(21, 1)).has_value());
  EXPECT_EQ(tree.scroll_value_changed, std::vector<uint32_t>{slab});
  ASSERT_TRUE(tree.apply_prop(3, word(21, 0)).has_value());
  EXPECT_EQ(tree.scroll_value_changed, (std::vector<uint32_t>{slab, slab}));
}

TEST(TreeRecordProps, inset_groups_make_their_record_on_the_first_change) {
  ComponentTree tree;
  create(tree, 3, kViewCode);
  clear_marks(tree);
  const StyleValue zeros{93, sv::Numbers{{0, 0, 0, 0}}};
  // No record reads as zeros, so zeros change nothing.
  ASSERT_TRUE(tree.apply_prop(3, zeros).has_value());
  EXPECT_EQ(node_of(tree, 3).extra_insets, nullptr);
  ASSERT_TRUE(tree.apply_prop(3, StyleValue{94, sv::Numbers{{1, 2, 3, 4}}}).has_value());
  ASSERT_NE(node_of(tree, 3).extra_insets, nullptr);
  EXPECT_EQ(node_of(tree, 3).extra_insets->margin, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(node_of(tree, 3).extra_insets->padding, (std::array<float, 4>{0, 0, 0, 0}));
  ASSERT_TRUE(tree.apply_prop(3, StyleValue{93, sv::Numbers{{5, 6, 7, 8}}}).has_value());
  EXPECT_EQ(node_of(tree, 3).extra_insets->padding, (std::array<float, 4>{5, 6, 7, 8}));
  EXPECT_EQ(node_of(tree, 3).dirty, 0u);
  EXPECT_TRUE(node_of(tree, 3).prop_values.empty());
}

TEST(TreeViewProps, snapshot_without_view_props_takes_the_node_state) {
  TreeNode n = TreeNode::make(3, TreeNodeKind::ComponentHost);
  n.pointer_events = 2;
  const std::unique_ptr<ViewProps> snapshot = n.view_props_snapshot();
  ViewProps expected;
  expected.pointer_events = 2;
  EXPECT_EQ(*snapshot, expected);
}

TEST(TreeViewProps, snapshot_fields) {
  const struct {
    const char* what;
    uint8_t record_pointer_events;
    bool record_hidden;
    std::array<bool, 3> hide_flags;
    uint16_t state_flags;
    uint8_t pointer_events;
    bool hidden;
    bool interaction;
  } cases[] = {
      {"record pointer events win", 1, false, {false, false, false}, 0, 1, false, false},
      {"zero takes the node's", 0, false, {false, false, false}, 0, 3, false, false},
      {"record hidden stays", 0, true, {false, false, false}, 0, 3, true, false},
      {"hide flag 1", 0, false, {true, false, false}, 0, 3, true, false},
      {"hide flag 2", 0, false, {false, true, false}, 0, 3, true, false},
      {"hidden row", 0, false, {false, false, true}, 0, 3, true, false},
      {"interaction bit", 0, false, {false, false, false}, 8, 3, false, true},
      {"other state bits", 0, false, {false, false, false}, 7, 3, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TreeNode n = TreeNode::make(3, TreeNodeKind::ComponentHost);
    n.view_props = std::make_unique<ViewProps>();
    n.view_props->pointer_events = c.record_pointer_events;
    n.view_props->hidden = c.record_hidden;
    n.pointer_events = 3;
    n.hide_flags = c.hide_flags;
    n.state_flags = c.state_flags;
    const auto snapshot = n.view_props_snapshot();
    EXPECT_EQ(snapshot->pointer_events, c.pointer_events);
    EXPECT_EQ(snapshot->hidden, c.hidden);
    EXPECT_EQ(snapshot->interaction_flag, c.interaction);
  }
}

TEST(TreeViewProps, snapshot_overlay_and_list_values) {
  TreeNode overlay = TreeNode::make(3, TreeNodeKind::Overlay);
  overlay.view_props = std::make_unique<ViewProps>();
  overlay.view_props->overlay_anchor_view = 99;  // never taken from the record
  EXPECT_EQ(overlay.view_props_snapshot()->overlay_anchor_view, std::nullopt);
  overlay.overlay->entry = PlacedOverlay{true, 4, 17};
  const auto placed = overlay.view_props_snapshot();
  EXPECT_EQ(placed->overlay_anchor_view, 17u);
  EXPECT_EQ(placed->overlay_placement, 4u);

  TreeNode list = TreeNode::make(5, TreeNodeKind::List);
  list.view_props = std::make_unique<ViewProps>();
  list.view_props->parent_viewport_horizontal = true;
  list.list->horizontal = false;
  EXPECT_TRUE(list.view_props_snapshot()->parent_viewport_horizontal);
  list.list->parent_viewport = true;
  EXPECT_FALSE(list.view_props_snapshot()->parent_viewport_horizontal);
}

TEST(TreeViewProps, a_snapshot_does_not_follow_later_changes) {
  ComponentTree tree;
  create(tree, 3, kViewCode);
  ASSERT_TRUE(tree.apply_prop(3, byte(73, 1)).has_value());
  const auto snapshot = node_of(tree, 3).view_props_snapshot();
  ASSERT_TRUE(tree.apply_prop(3, byte(73, 2)).has_value());
  ASSERT_TRUE(tree.apply_prop(3, flag(70, true)).has_value());
  ASSERT_NE(snapshot->value(73), nullptr);
  EXPECT_EQ(std::get<sv::Byte>(snapshot->value(73)->payload).value, 1);
  EXPECT_FALSE(snapshot->hidden);
  EXPECT_EQ(std::get<sv::Byte>(node_of(tree, 3).view_props->value(73)->payload).value, 2);
}

}  // namespace
}  // namespace kiz_core::core
