#include <gtest/gtest.h>

#include <kiz_core/core/classes/apply.hpp>
#include <kiz_core/core/classes/state_rules.hpp>

#include "core/classes/fixture.hpp"

namespace kiz_core::core::classes {
namespace {

using core::testing::create;
using core::testing::insert;
using core::testing::slab_of;
using testing::color_value;
using testing::key;
using testing::rule_with;
using testing::set;

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0x0000FFFFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A root (1) with three children (3, 5, 7) and a parser over a table.
struct Classes : ::testing::Test {
  ComponentTree tree;
  std::shared_ptr<testing::TableParser> parser = std::make_shared<testing::TableParser>();

  void SetUp() override {
    testing::use_parser(tree, parser);
    create(tree, 1, 0);
    for (uint32_t id : {3u, 5u, 7u}) {
      create(tree, id, 0);
      insert(tree, 1, id);
    }
  }
  uint32_t at(uint32_t id) { return slab_of(tree, id); }
  const style::ComputedStyle& style_of(uint32_t id) {
    static const style::ComputedStyle none;
    const TreeNode& n = tree.node(at(id));
    return n.style ? *n.style : none;
  }
  void table(std::string name, std::vector<ClassRule> rules) { parser->table[name] = std::move(rules); }
};

ClassRule hover_rule(std::vector<StyleDecl> declarations) {
  ClassRule r = rule_with(std::move(declarations));
  r.states = states::kHover;
  r.sort_key = {key(34)};
  return r;
}

CompositeRecord gradient_end(uint32_t c) {
  CompositeRecord r;
  r.kind = record::kGradientEndColor;
  r.color = c;
  return r;
}

TEST_F(Classes, a_node_without_classes_gets_its_inline_style_and_the_parents_separator) {
  table("space-x", {rule_with({decl::Separator{decl::SeparatorValue{testing::number_value(28, 4), 0}}})});
  tree.node(at(3)).declarations = {style::decl::Value{108, style::value::CurrentColor{}},
                                   style::decl::Value{126, style::value::Color{kRed}}};
  set_classes(tree, at(1), "space-x", std::nullopt);
  EXPECT_EQ(style_of(3).layout.margin.right, style::Dimension::length(4));
  EXPECT_EQ(style_of(3).border_colors.top, kRed) << "follows its own colour";
  EXPECT_EQ(style_of(5).layout.margin.right, style::Dimension::length(4));
  EXPECT_EQ(style_of(7).layout.margin.right, style::Dimension::length(0)) << "the last child";
  EXPECT_NE(node_classes(tree, at(3))->separator_applied, 0);
  const NodeClasses* last = node_classes(tree, at(7));
  EXPECT_TRUE(last == nullptr || last->separator_applied == 0);
}

TEST_F(Classes, separators_by_direction_and_reverse) {
  struct Case {
    const char* name;
    uint8_t direction;
    bool reverse;
    float left;
    float right;
  };
  const std::vector<Case> cases = {
      {"ltr", 0, false, 0, 6}, {"ltr reversed", 0, true, 6, 0},
      {"rtl", 1, false, 6, 0}, {"rtl reversed", 1, true, 0, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildSeparator sep;
    sep.x = testing::number_value(28, 6);
    sep.x_reverse = c.reverse ? 1 : 0;
    sep.x_pass = 1;
    style::ComputedStyle s;
    s.layout.margin.left = style::Dimension::length(9);
    s.layout.margin.right = style::Dimension::length(9);
    apply_separator(sep, s, 0, c.direction);
    EXPECT_EQ(s.layout.margin.left, style::Dimension::length(9)) << "another pass";
    apply_separator(sep, s, 1, c.direction);
    EXPECT_EQ(s.layout.margin.left, style::Dimension::length(c.left));
    EXPECT_EQ(s.layout.margin.right, style::Dimension::length(c.right));
  }
}

TEST_F(Classes, a_hover_background_hides_a_plain_gradient_unless_something_keeps_it) {
  ClassRule gradient = rule_with({decl::Composite{CompositeRecord{.kind = record::kGradient}},
                                  decl::Composite{gradient_end(kWhite)}});
  table("bg-grad", {gradient});
  table("hover:bg-blue", {hover_rule({set(102, color_value(kBlue))})});
  ClassRule hover_stop = hover_rule({set(102, color_value(kBlue)), decl::Composite{gradient_end(kRed)}});
  table("hover:both", {hover_stop});
  ClassRule late_plain = rule_with({set(102, color_value(kRed))});
  late_plain.sort_key = {key(99)};
  table("late-bg", {late_plain});

  struct Case {
    const char* classes;
    bool image_while_hovered;
  };
  for (const Case c : {Case{"bg-grad hover:bg-blue", false}, Case{"bg-grad hover:both", true},
                       Case{"bg-grad hover:bg-blue late-bg", true}}) {
    SCOPED_TRACE(c.classes);
    set_classes(tree, at(3), c.classes, std::nullopt);
    auto images = [&] {
      const auto& layers = style_of(3).paint_layers;
      return layers ? layers->background_images.size() : 0u;
    };
    EXPECT_EQ(images(), 1u);
    set_interaction_states(tree, at(3), states::kHover);
    EXPECT_EQ(images(), c.image_while_hovered ? 1u : 0u);
    set_interaction_states(tree, at(3), 0);
    EXPECT_EQ(images(), 1u);
  }
}

TEST_F(Classes, precedence_of_early_inline_classes_late_inline_and_layer_one) {
  tree.node(at(3)).declarations = {style::decl::DefaultValue{102, style::value::Color{0x1u}},
                                   style::decl::Value{56, style::value::Color{0x2u}}};
  table("c", {rule_with({set(102, color_value(0x3u)), set(56, color_value(0x3u))})});
  ClassRule important = rule_with({set(56, color_value(0x4u))});
  important.layer = 1;
  table("!c", {important});
  set_classes(tree, at(3), "c", std::nullopt);
  EXPECT_EQ(style_of(3).background_color, 0x3u) << "a class beats the early entries";
  EXPECT_EQ(style_of(3).outline_color, 0x2u) << "the late entries beat a class";
  set_classes(tree, at(3), "c !c", std::nullopt);
  EXPECT_EQ(style_of(3).outline_color, 0x4u) << "layer 1 beats the late entries";
}

TEST_F(Classes, placeholder_and_selection_rules_fill_the_container) {
  ClassRule placeholder = rule_with({set(126, color_value(kRed))});
  placeholder.placeholder = 1;
  ClassRule two = rule_with({set(126, color_value(kBlue)), set(56, color_value(kBlue))});
  two.placeholder = 1;
  two.sort_key = {key(5)};
  ClassRule selection = rule_with({set(102, color_value(kWhite))});
  selection.selection = 1;
  table("ph", {placeholder});
  table("ph-two", {two});
  table("sel", {selection});
  set_classes(tree, at(3), "ph ph-two sel", std::nullopt);
  const ContainerStyle* c = node_classes(tree, at(3))->container_style.get();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->placeholder_color, kRed) << "a rule with two declarations is ignored";
  EXPECT_EQ(c->selection_color, kWhite);
  EXPECT_EQ(style_of(3).background_color, 0u) << "part rules leave the node's own style";
}

TEST_F(Classes, the_current_colour_comes_from_layer_one_own_layer_zero_inherited) {
  table("text-red", {rule_with({set(126, color_value(kRed)), set(108, style::value::CurrentColor{})})});
  ClassRule important = rule_with({set(126, color_value(kBlue))});
  important.layer = 1;
  table("!text-blue", {important});
  tree.node(at(3)).inherited_color = kWhite;
  set_classes(tree, at(3), "text-red", std::nullopt);
  EXPECT_EQ(style_of(3).border_colors.top, kRed);
  tree.node(at(3)).declarations = {style::decl::Value{126, style::value::Color{0x00FF00FFu}}};
  set_classes(tree, at(3), std::nullopt, std::nullopt);
  EXPECT_EQ(style_of(3).border_colors.top, 0x00FF00FFu) << "own colour beats layer 0";
  set_classes(tree, at(3), "text-red !text-blue", std::nullopt);
  EXPECT_EQ(style_of(3).border_colors.top, kBlue) << "layer 1 beats the own colour";

  const auto [context, probe] = MatchContext::for_node(tree, at(5), 0, 0);
  EXPECT_EQ(rules_current_color(ClassStyle{}, context, probe, std::nullopt, std::nullopt), kOpaqueBlack);
  EXPECT_EQ(rules_current_color(ClassStyle{}, context, probe, kWhite, std::nullopt), kWhite);
}

TEST_F(Classes, a_structural_rule_marks_the_parent_even_when_it_does_not_match) {
  ClassRule last = rule_with({set(102, color_value(kRed))});
  last.structure = structure::kLast;
  table("last:bg-red", {last});
  set_classes(tree, at(3), "last:bg-red", std::nullopt);
  EXPECT_EQ(style_of(3).background_color, 0u);
  EXPECT_EQ(node_classes(tree, at(1))->structural_children, 1);
  set_classes(tree, at(7), "last:bg-red", std::nullopt);
  EXPECT_EQ(style_of(7).background_color, kRed);
}

TEST_F(Classes, part_styles_from_part_classes_and_part_lists) {
  EXPECT_FALSE(resolve_part_style(tree, at(3), 11).has_value());
  table("text-red", {rule_with({set(126, color_value(kRed))})});
  set_part_classes(tree, at(3), 11, "text-red");
  const std::optional<style::ComputedStyle> part = resolve_part_style(tree, at(3), 11);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->color, kRed);
  EXPECT_FALSE(resolve_part_style(tree, at(3), 13).has_value());
  ASSERT_EQ(node_classes(tree, at(3))->style_slots->part_texts.size(), 1u);

  set_state_style(tree, at(3), 13,
                  std::make_shared<const std::vector<style::StyleDecl>>(std::vector<style::StyleDecl>{
                      style::decl::Value{102, style::value::Color{kBlue}}}));
  const std::optional<style::ComputedStyle> listed = resolve_part_style(tree, at(3), 13);
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->background_color, kBlue);

  set_part_classes(tree, at(3), 11, "   ");
  EXPECT_FALSE(resolve_part_style(tree, at(3), 11).has_value());
  EXPECT_TRUE(node_classes(tree, at(3))->style_slots->part_texts.empty());
}

TEST_F(Classes, layer_one_finishing_keeps_groups_it_did_not_touch) {
  CompositeRecord filter;
  filter.kind = record::kFilterSlot;
  filter.filters = std::make_shared<const std::vector<style::FilterLayer>>(
      std::vector<style::FilterLayer>{{css::FilterKind::Blur, 4.0f, 0, 0, 0}});
  table("blur", {rule_with({decl::Composite{filter}})});
  ClassRule important = rule_with({decl::Composite{CompositeRecord{.kind = record::kRingColor, .color = kRed}},
                                   decl::Composite{CompositeRecord{.kind = record::kRingWidth, .number = 2}}});
  important.layer = 1;
  table("!ring", {important});
  set_classes(tree, at(3), "blur !ring", std::nullopt);
  const auto& layers = style_of(3).paint_layers;
  ASSERT_TRUE(layers);
  ASSERT_EQ(layers->filters.size(), 1u);
  EXPECT_EQ(layers->filters[0].amount, 4.0f);
  ASSERT_EQ(layers->box_shadows.size(), 1u);
  EXPECT_EQ(layers->box_shadows[0].color, kRed);
}

}  // namespace
}  // namespace kiz_core::core::classes
