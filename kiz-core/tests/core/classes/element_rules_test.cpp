// Element style rules that test the states of a group around the node or
// the colour scheme, and the class updates that keep them current.
#include <gtest/gtest.h>

#include <kiz_core/color/model.hpp>
#include <kiz_core/core/components/classes.hpp>
#include <kiz_core/style/property.hpp>

#include "core/classes/fixture.hpp"

namespace kiz_core::core::classes {
namespace {

using core::testing::create;
using core::testing::insert;
using core::testing::slab_of;
using P = style::StyleProperty;

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0x0000FFFFu;

element::StyleRule background_rule(uint32_t color, uint16_t group_state = 0, uint8_t group = 0,
                                   uint8_t dark = 0) {
  return element::StyleRule{
      0, group_state, group, dark,
      element::decl::Set{P::BackgroundColor, style::StyleValue(style::value::Color{color})}};
}

// A root (1) with children 3 and 5; 9 is a child of 3.
struct ElementRules : ::testing::Test {
  ComponentTree tree;
  std::shared_ptr<testing::TableParser> parser = std::make_shared<testing::TableParser>();

  void SetUp() override {
    tree.services = std::make_shared<ClassServices>();
    testing::use_parser(tree, parser);
    create(tree, 1, 0);
    for (uint32_t id : {3u, 5u}) {
      create(tree, id, 0);
      insert(tree, 1, id);
    }
    create(tree, 9, 0);
    insert(tree, 3, 9);
  }
  uint32_t at(uint32_t id) { return slab_of(tree, id); }
  uint32_t background(uint32_t id) {
    const TreeNode& n = tree.node(at(id));
    return n.style ? n.style->background_color : 0;
  }
  void style(uint32_t id, std::vector<element::StyleRule> rules,
             std::vector<std::string_view> names = {}) {
    element::ElementStyle s;
    s.rules = std::make_shared<std::vector<element::StyleRule>>(std::move(rules));
    s.group_names = std::move(names);
    (void)tree.style_step(id, s, {}, {}, nullptr);
  }
};

TEST_F(ElementRules, a_group_state_rule_follows_the_group_around_the_node) {
  const struct {
    const char* name;
    const char* group_class;
    std::vector<std::string_view> names;
    uint8_t group;
  } cases[] = {
      {"the unnamed group", "group", {}, 0},
      {"a named group", "group/card", {"card"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_classes(tree, at(3), c.group_class, std::nullopt);
    style(9, {background_rule(kRed), background_rule(kBlue, element::state::kHover, c.group)},
          c.names);
    EXPECT_EQ(background(9), kRed);
    tree.set_interaction_states(3, 2);
    EXPECT_EQ(background(9), kBlue) << "hovering the group restyles the member";
    tree.set_interaction_states(3, 0);
    EXPECT_EQ(background(9), kRed);
  }
}

TEST_F(ElementRules, a_group_rule_without_its_group_never_applies) {
  // Node 5 has no group around it; an index beyond the names names nothing.
  set_classes(tree, at(3), "group", std::nullopt);
  style(5, {background_rule(kBlue, element::state::kHover)});
  style(9, {background_rule(kBlue, element::state::kHover, 2)}, {"card"});
  tree.set_interaction_states(3, 2);
  EXPECT_EQ(background(5), 0u);
  EXPECT_EQ(background(9), 0u);
}

TEST_F(ElementRules, dark_rules_and_colour_pairs_follow_the_scheme) {
  const color::Hsla light{0.0f, 0.0f, 1.0f, 1.0f};
  const color::Hsla dark{0.0f, 0.0f, 0.0f, 1.0f};
  style(3, {background_rule(kRed), background_rule(kBlue, 0, 0, 1)});
  style(5, {element::StyleRule{0, 0, 0, 0,
                               element::decl::Colors{P::BackgroundColor,
                                                     element::ColorPair{{0.0f, 0.0f, 1.0f, 1.0f},
                                                                        {0.0f, 0.0f, 0.0f, 1.0f}}}}});
  EXPECT_EQ(background(3), kRed);
  EXPECT_EQ(background(5), light.to_rgba8());
  MatchEnvironment environment;
  environment.dark = 1;
  set_environment(tree, environment);
  EXPECT_EQ(background(3), kBlue);
  EXPECT_EQ(background(5), dark.to_rgba8());
  environment.dark = 0;
  set_environment(tree, environment);
  EXPECT_EQ(background(3), kRed);
  EXPECT_EQ(background(5), light.to_rgba8());
}

TEST(ElementRuleRecords, merged_rules_keep_naming_their_own_groups) {
  element::ElementStyle first;
  first.group_names = {"card"};
  first.rules = std::make_shared<std::vector<element::StyleRule>>(
      std::vector<element::StyleRule>{background_rule(kRed, element::state::kHover, 1)});
  element::ElementStyle second;
  second.group_names = {"row", "card"};
  second.rules = std::make_shared<std::vector<element::StyleRule>>(std::vector<element::StyleRule>{
      background_rule(kBlue, element::state::kHover, 1),
      background_rule(kBlue, element::state::kFocus, 2), background_rule(kBlue)});
  const components::StyleRecord merged = components::merge_rules(
      components::style_rules_for(first), components::style_rules_for(second));
  const components::StyleRuleRecord* record = components::rule_record(merged);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->group_names, (std::vector<std::string_view>{"card", "row"}));
  std::vector<uint8_t> groups;
  for (const element::StyleRule& r : record->rules) groups.push_back(r.group);
  EXPECT_EQ(groups, (std::vector<uint8_t>{1, 2, 1, 0}));
}

// --- Container code regions ------------------------------------------------------

TEST_F(ElementRules, the_update_marks_where_a_code_region_is_overridden) {
  ContainerStyle region;
  region.container_code = 1;
  install_container_style(tree, at(3), region);
  ContainerStyle other;
  other.container_code = 3;
  install_container_style(tree, at(9), other);
  run_class_updates(tree);
  EXPECT_EQ(ensure_node_classes(tree, at(3)).code_override_below, 1);
  EXPECT_EQ(ensure_node_classes(tree, at(9)).code_override_below, 0);
  EXPECT_TRUE(tree_classes(tree).code_changes.empty());
  // The override goes: the region is marked again.
  install_container_style(tree, at(9), ContainerStyle{});
  run_class_updates(tree);
  EXPECT_EQ(ensure_node_classes(tree, at(3)).code_override_below, 0);
}

}  // namespace
}  // namespace kiz_core::core::classes
