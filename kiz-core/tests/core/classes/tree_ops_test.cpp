#include <gtest/gtest.h>

#include <kiz_core/core/classes/apply.hpp>

#include "core/classes/fixture.hpp"

namespace kiz_core::core::classes {
namespace {

using core::testing::clear_marks;
using core::testing::count_of;
using core::testing::create;
using core::testing::insert;
using core::testing::slab_of;
using testing::color_value;
using testing::key;
using testing::rule_with;
using testing::set;

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0x0000FFFFu;

StyleRuleList list_of(std::vector<style::StyleDecl> entries) {
  return std::make_shared<const std::vector<style::StyleDecl>>(std::move(entries));
}

// A root (1) with children 3, 5 and 7; 9 is a child of 3.
struct TreeOps : ::testing::Test {
  ComponentTree tree;
  std::shared_ptr<testing::TableParser> parser = std::make_shared<testing::TableParser>();

  void SetUp() override {
    testing::use_parser(tree, parser);
    create(tree, 1, 0);
    for (uint32_t id : {3u, 5u, 7u}) {
      create(tree, id, 0);
      insert(tree, 1, id);
    }
    create(tree, 9, 0);
    insert(tree, 3, 9);
    ClassRule hover = rule_with({set(102, color_value(kBlue))});
    hover.states = states::kHover;
    hover.sort_key = {key(34)};
    parser->table["hover:bg-blue"] = {hover};
    parser->table["bg-red"] = {rule_with({set(102, color_value(kRed))})};
    ClassRule dark = rule_with({set(56, color_value(kRed))});
    dark.dark = 1;
    parser->table["dark:outline"] = {dark};
    ClassRule grouped = rule_with({set(102, color_value(kRed))});
    grouped.group = "";
    grouped.group_states = states::kHover;
    parser->table["group-hover:bg-red"] = {grouped};
  }
  uint32_t at(uint32_t id) { return slab_of(tree, id); }
  uint32_t background(uint32_t id) {
    const TreeNode& n = tree.node(at(id));
    return n.style ? n.style->background_color : 0;
  }
  NodeClasses& classes_of(uint32_t id) { return ensure_node_classes(tree, at(id)); }
  // restyled: runs `f` and tells whether a restyle handed a style on (the
  // layout style goes to the layout tree at every restyle).
  template <class F>
  bool restyled(F f) {
    clear_marks(tree);
    f();
    return tree.layout_dirty;
  }
};

TEST_F(TreeOps, the_same_text_restyles_each_time_and_parses_once) {
  EXPECT_TRUE(restyled([&] { set_classes(tree, at(3), "bg-red", std::nullopt); }));
  EXPECT_TRUE(restyled([&] { set_classes(tree, at(5), "bg-red", std::nullopt); }));
  EXPECT_EQ(parser->calls, 1);
  EXPECT_EQ(classes_of(3).class_style, classes_of(5).class_style);
  EXPECT_EQ(background(5), kRed);
}

TEST_F(TreeOps, extra_names_alone_make_a_key_with_a_leading_blank) {
  set_classes(tree, at(3), std::nullopt, std::vector<std::string>{"bg-red"});
  EXPECT_EQ(background(3), kRed);
  EXPECT_FALSE(tree_classes(tree).utility.cache.resolve(nullptr, " bg-red").second);
}

TEST_F(TreeOps, blank_classes_install_nothing) {
  set_classes(tree, at(3), "bg-red", std::nullopt);
  set_classes(tree, at(3), "  \t ", std::nullopt);
  EXPECT_EQ(classes_of(3).class_style, nullptr);
  EXPECT_EQ(background(3), 0u);
  EXPECT_EQ(tree_classes(tree).utility.cache.size(), 1u);
}

TEST_F(TreeOps, state_styles_become_rules_that_follow_the_state) {
  const StyleRuleList hover = list_of({style::decl::Value{102, style::value::Color{kBlue}}});
  set_state_style(tree, at(3), 1, hover);
  ASSERT_NE(classes_of(3).class_style, nullptr);
  EXPECT_EQ(classes_of(3).tracked_states, states::kHover);
  EXPECT_EQ(background(3), 0u);
  set_interaction_states(tree, at(3), states::kHover);
  EXPECT_EQ(background(3), kBlue);
  EXPECT_FALSE(restyled([&] { set_state_style(tree, at(3), 1, list_of({style::decl::Value{
                                                                  102, style::value::Color{kBlue}}})); }))
      << "an equal list changes nothing";
  EXPECT_FALSE(restyled([&] { set_state_style(tree, at(3), 2, list_of({})); }))
      << "clearing an empty slot changes nothing";
  // Disabled hides the interaction styles.
  set_disabled(tree, at(3), true);
  EXPECT_EQ(background(3), 0u);
  set_disabled(tree, at(3), false);
  EXPECT_EQ(background(3), kBlue);
  set_state_style(tree, at(3), 1, nullptr);
  EXPECT_EQ(classes_of(3).class_style, nullptr);
  EXPECT_EQ(background(3), 0u);
}

TEST_F(TreeOps, classes_and_state_styles_merge) {
  set_classes(tree, at(3), "bg-red", std::nullopt);
  set_state_style(tree, at(3), 1, list_of({style::decl::Value{102, style::value::Color{kBlue}}}));
  EXPECT_EQ(background(3), kRed);
  set_interaction_states(tree, at(3), states::kHover);
  EXPECT_EQ(background(3), kBlue);
  ASSERT_NE(classes_of(3).style_slots, nullptr);
  EXPECT_NE(classes_of(3).style_slots->own, nullptr);
  EXPECT_EQ(classes_of(3).class_style->rules.size(), 2u);
}

TEST_F(TreeOps, losing_hover_tracking_drops_the_hover_bit) {
  set_classes(tree, at(3), "hover:bg-blue", std::nullopt);
  set_interaction_states(tree, at(3), states::kHover | states::kFocus);
  EXPECT_EQ(background(3), kBlue);
  set_classes(tree, at(3), "bg-red", std::nullopt);
  EXPECT_EQ(classes_of(3).states & states::kHover, 0);
  EXPECT_NE(classes_of(3).states & states::kFocus, 0) << "focus is kept";
  EXPECT_EQ(classes_of(3).tracked_states, 0);
}

TEST_F(TreeOps, interaction_reports) {
  set_classes(tree, at(3), "hover:bg-blue", std::nullopt);
  set_interaction_states(tree, at(3), states::kHover);
  EXPECT_FALSE(restyled([&] { set_interaction_states(tree, at(3), states::kHover | 0xF8); }))
      << "a repeated report restyles nothing";

  // A touch-held active node keeps its active bit.
  set_active_node(tree, 5);
  EXPECT_NE(classes_of(5).states & states::kActive, 0);
  set_interaction_states(tree, at(5), 0);
  EXPECT_NE(classes_of(5).states & states::kActive, 0);
  set_active_node(tree, 7);
  EXPECT_EQ(classes_of(5).states & states::kActive, 0);
  EXPECT_NE(classes_of(7).states & states::kActive, 0);
  set_active_node(tree, std::nullopt);
  EXPECT_EQ(classes_of(7).states & states::kActive, 0);

  // An active blocker takes the active bit from itself and everything below.
  tree_classes(tree).active_blocker = 3;
  for (uint32_t id : {3u, 9u}) {
    set_interaction_states(tree, at(id), states::kActive);
    EXPECT_EQ(classes_of(id).states & states::kActive, 0) << id;
  }
  set_interaction_states(tree, at(5), states::kActive);
  EXPECT_NE(classes_of(5).states & states::kActive, 0);
}

TEST_F(TreeOps, focus_records) {
  set_interaction_states(tree, at(1), states::kFocus);
  EXPECT_FALSE(tree_classes(tree).focus.present) << "the root is recorded with its flag off";
  EXPECT_EQ(tree_classes(tree).focus.index, at(1));
  set_interaction_states(tree, at(5), states::kFocus);
  const FocusRecord& focus = tree_classes(tree).focus;
  EXPECT_TRUE(focus.present);
  EXPECT_EQ(focus.id, 5u);
  EXPECT_EQ(focus.by_keys, 1);
  set_interaction_states(tree, at(1), 0);
  EXPECT_TRUE(tree_classes(tree).focus.present) << "another node's loss leaves the record";
  update_focus_visible(tree);
  EXPECT_NE(classes_of(5).states & states::kFocusVisible, 0);
  set_interaction_states(tree, at(5), 0);
  EXPECT_FALSE(tree_classes(tree).focus.present);
  EXPECT_EQ(tree_classes(tree).focus.lost, 1);
  update_focus_visible(tree);
  EXPECT_EQ(classes_of(5).states & states::kFocusVisible, 0);
  EXPECT_FALSE(tree_classes(tree).focus_visible.has_value());
}

TEST_F(TreeOps, disabling_marks_handlers_and_the_disabled_state) {
  tree.node(at(3)).listeners.set(EventKind::Press, true);
  clear_marks(tree);
  set_disabled(tree, at(3), true);
  EXPECT_NE(tree.node(at(3)).dirty & dirty::kListeners, 0u);
  EXPECT_NE(tree.node(at(3)).dirty & dirty::kViewProps, 0u);
  clear_marks(tree);
  set_disabled(tree, at(5), true);
  EXPECT_EQ(tree.node(at(5)).dirty & dirty::kListeners, 0u);
  EXPECT_NE(tree.node(at(5)).dirty & dirty::kViewProps, 0u);
}

TEST_F(TreeOps, app_states_leave_the_interaction_bits_alone) {
  classes_of(3).states = states::kHover | states::kFocus | states::kDisabled | states::kFocusWithin |
                         states::kFocusVisible | states::kChecked;
  set_app_states(tree, at(3), states::kSelected);
  EXPECT_EQ(classes_of(3).states, states::kHover | states::kFocus | states::kDisabled |
                                      states::kFocusWithin | states::kFocusVisible | states::kSelected);
}

TEST_F(TreeOps, declared_focus_is_listed_once) {
  set_declared_states(tree, at(3), states::kFocus);
  set_declared_states(tree, at(3), 0);
  set_declared_states(tree, at(3), states::kFocus | 0x1);
  set_declared_states(tree, at(5), states::kFocus);
  const auto& list = tree_classes(tree).declared_focus_nodes;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, 3u);
  EXPECT_EQ(list[1].id, 5u);
}

TEST_F(TreeOps, environment_changes_restyle_the_nodes_that_depend_on_them) {
  set_classes(tree, at(3), "dark:outline", std::nullopt);
  set_classes(tree, at(5), "bg-red", std::nullopt);
  clear_marks(tree);
  MatchEnvironment env = tree_classes(tree).environment;
  env.dark = 1;
  set_environment(tree, env);
  EXPECT_EQ(tree.node(at(3)).style->outline_color, kRed);
  EXPECT_TRUE(tree.dirty_queue.size() >= 1u);
  // Only the dark-dependent node was restyled: 5 keeps no new marks.
  EXPECT_EQ(tree.node(at(5)).dirty, 0u);

  tree.node(at(5)).style->background_color = 0;  // so that a restyle shows
  env.platform = 4;
  set_environment(tree, env);
  EXPECT_EQ(background(5), kRed) << "a platform change restyles every node with classes";
  EXPECT_FALSE(restyled([&] { set_environment(tree, env); }));
}

TEST_F(TreeOps, appearance_sets_dark_and_tells_the_platform) {
  set_classes(tree, at(3), "dark:outline", std::nullopt);
  clear_marks(tree);
  set_appearance(tree, 2);
  EXPECT_EQ(count_of<mount_op::SetColorScheme>(tree.platform_messages), 1u);
  EXPECT_EQ(tree_classes(tree).environment.dark, 1);
  EXPECT_EQ(tree.node(at(3)).style->outline_color, kRed);
  set_appearance(tree, 2);
  EXPECT_EQ(count_of<mount_op::SetColorScheme>(tree.platform_messages), 1u);
}

TEST_F(TreeOps, group_members_follow_their_group_ancestor) {
  set_classes(tree, at(3), "group", std::nullopt);
  set_classes(tree, at(9), "group-hover:bg-red", std::nullopt);
  EXPECT_EQ(background(9), 0u);
  EXPECT_EQ(classes_of(3).tracked_states, states::kActive | states::kHover);
  set_interaction_states(tree, at(3), states::kHover);
  EXPECT_EQ(background(9), kRed);
  set_state_names(tree, at(3), {"open"});
  set_interaction_states(tree, at(3), 0);
  EXPECT_EQ(background(9), 0u);
}

TEST_F(TreeOps, inherited_colours_stop_at_equal_colours_and_own_colours) {
  tree.node(at(3)).style = std::make_unique<style::ComputedStyle>();
  tree.node(at(3)).style->color = kBlue;
  tree.node(at(9)).declarations = {style::decl::Value{108, style::value::CurrentColor{}}};
  propagate_inherited_color_from(tree, at(1), kRed);
  EXPECT_EQ(tree.node(at(3)).inherited_color, kRed);
  EXPECT_FALSE(tree.node(at(9)).inherited_color.has_value()) << "3 sets its own colour";
  EXPECT_EQ(tree.node(at(5)).inherited_color, kRed);
  tree.node(at(3)).style->color.reset();
  propagate_inherited_color_from(tree, at(1), kRed);
  EXPECT_FALSE(tree.node(at(9)).inherited_color.has_value()) << "an equal colour stops the walk";
  propagate_inherited_color_from(tree, at(3), kBlue);
  EXPECT_EQ(tree.node(at(9)).inherited_color, kBlue);
  ASSERT_EQ(tree_classes(tree).color_queue.size(), 1u) << "9 follows the colour";
  propagate_inherited_color_from(tree, at(3), kRed);
  EXPECT_EQ(tree_classes(tree).color_queue.size(), 1u) << "queued once";
  run_class_updates(tree);
  EXPECT_TRUE(tree_classes(tree).color_queue.empty());
  EXPECT_EQ(tree.node(at(9)).style->border_colors.top, kRed);
}

TEST_F(TreeOps, separator_neighbours_follow_inserts_and_removals) {
  parser->table["space-y"] = {
      rule_with({decl::Separator{decl::SeparatorValue{testing::number_value(29, 5), 1}}})};
  set_classes(tree, at(1), "space-y", std::nullopt);
  auto bottom = [&](uint32_t id) { return tree.node(at(id)).style->layout.margin.bottom; };
  EXPECT_EQ(bottom(5), style::Dimension::length(5));
  EXPECT_EQ(bottom(7), style::Dimension::length(0));
  create(tree, 11, 0);
  insert(tree, 1, 11);
  restyle_separator_neighbours(tree, at(1), at(11));
  EXPECT_EQ(bottom(7), style::Dimension::length(5)) << "the old last child takes the separator";
  ASSERT_TRUE(tree.apply(op::RemoveChild{1, 11}).has_value());
  restyle_separator_neighbours(tree, at(1), std::nullopt);
  EXPECT_EQ(bottom(7), style::Dimension::length(0));
  EXPECT_EQ(bottom(5), style::Dimension::length(5));
}

TEST_F(TreeOps, an_equal_container_restyles_no_child) {
  parser->table["space-y"] = {
      rule_with({decl::Separator{decl::SeparatorValue{testing::number_value(29, 5), 1}}})};
  set_classes(tree, at(1), "space-y", std::nullopt);
  ContainerStyle same = *classes_of(1).container_style;
  clear_marks(tree);
  install_container_style(tree, at(1), same);
  EXPECT_FALSE(tree.layout_dirty);
  same.separator->y = testing::number_value(29, 6);
  install_container_style(tree, at(1), same);
  EXPECT_TRUE(tree.layout_dirty);
  EXPECT_EQ(tree.node(at(3)).style->layout.margin.bottom, style::Dimension::length(6));
}

TEST_F(TreeOps, structural_children_are_restyled_when_asked) {
  ClassRule last = rule_with({set(102, color_value(kRed))});
  last.structure = structure::kLast;
  parser->table["last:bg-red"] = {last};
  for (uint32_t id : {3u, 5u, 7u}) set_classes(tree, at(id), "last:bg-red", std::nullopt);
  EXPECT_EQ(background(7), kRed);
  ASSERT_TRUE(tree.apply(op::RemoveChild{1, 7}).has_value());
  restyle_structural_children(tree, at(1));
  EXPECT_EQ(background(5), kRed);
  EXPECT_EQ(background(3), 0u);
}

TEST_F(TreeOps, zero_widths_are_measured_cached_and_queued) {
  ClassRule zw = rule_with({decl::ZeroWidthLength{2.0f, 13}});
  parser->table["w-2ch"] = {zw};
  int measured = 0;
  tree_classes(tree).measure_zero = [&](const FontKey& f) {
    ++measured;
    return f.size / 2.0f;
  };
  // Without a font key: 8.0 and a queued measurement.
  set_classes(tree, at(3), "w-2ch", std::nullopt);
  EXPECT_EQ(tree.node(at(3)).style->layout.size.width, style::Dimension::length(16));
  EXPECT_EQ(tree_classes(tree).zero_width_count, 1u);
  EXPECT_EQ(tree_classes(tree).zero_width_queue.size(), 1u);
  tree_classes(tree).font_key = [](uint32_t) { return std::optional<FontKey>(FontKey{.size = 10.0f}); };
  run_class_updates(tree);
  EXPECT_EQ(tree.node(at(3)).style->layout.size.width, style::Dimension::length(10));
  EXPECT_EQ(classes_of(3).zero_width, 5.0f);
  EXPECT_EQ(measured, 1);
  set_classes(tree, at(3), "bg-red", std::nullopt);
  EXPECT_EQ(tree_classes(tree).zero_width_count, 0u);
}

}  // namespace
}  // namespace kiz_core::core::classes
