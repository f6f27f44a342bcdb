// The class core as the tree uses it: the views told which states to report,
// platform reports restyling the rules that read them, the update pass and
// the child-list changes restyling the nodes that depend on them.
#include <gtest/gtest.h>

#include <kiz_core/core/components/classes.hpp>
#include <kiz_core/core/tree_engine.hpp>
#include <kiz_core/style/property.hpp>

#include "core/classes/fixture.hpp"

namespace kiz_core::core::classes {
namespace {

using core::testing::clear_marks;
using core::testing::create;
using core::testing::insert;
using core::testing::slab_of;
using testing::color_value;
using testing::key;
using testing::rule_with;
using testing::set;
using P = style::StyleProperty;

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0x0000FFFFu;

// A root (1) with children 3, 5 and 7; 9 is a child of 3.
struct Wiring : ::testing::Test {
  ComponentTree tree;
  std::shared_ptr<testing::TableParser> parser = std::make_shared<testing::TableParser>();

  void SetUp() override {
    tree.services = std::make_shared<ClassServices>();
    testing::use_parser(tree, parser);
    create(tree, 1, 0);
    for (uint32_t id : {3u, 5u, 7u}) {
      create(tree, id, 0);
      insert(tree, 1, id);
    }
    create(tree, 9, 0);
    insert(tree, 3, 9);
    ClassRule hover = rule_with({set(P::BackgroundColor, color_value(kBlue))});
    hover.states = states::kHover;
    hover.sort_key = {key(34)};
    parser->table["hover:bg-blue"] = {hover};
    parser->table["bg-red"] = {rule_with({set(P::BackgroundColor, color_value(kRed))})};
    ClassRule last = rule_with({set(P::BackgroundColor, color_value(kRed))});
    last.structure = structure::kLast;
    parser->table["last:bg-red"] = {last};
    ClassRule first = rule_with({set(P::BackgroundColor, color_value(kBlue))});
    first.structure = structure::kFirst;
    parser->table["first:bg-blue"] = {first};
    ClassRule grouped = rule_with({set(P::BackgroundColor, color_value(kRed))});
    grouped.group = "";
    grouped.group_states = states::kHover;
    parser->table["group-hover:bg-red"] = {grouped};
  }
  uint32_t at(uint32_t id) { return slab_of(tree, id); }
  uint32_t background(uint32_t id) {
    const TreeNode& n = tree.node(at(id));
    return n.style ? n.style->background_color : 0;
  }
  // watched: the states last queued for the view of `id`, if any.
  std::optional<uint16_t> watched(uint32_t id) const {
    std::optional<uint16_t> found;
    for (const PlatformMessage& m : tree.platform_messages) {
      if (const auto* w = std::get_if<mount_op::SetWatchedStates>(&m); w != nullptr && w->node == id) {
        found = w->states;
      }
    }
    return found;
  }
  void set_style(uint32_t id, std::vector<style::StyleDecl> declarations) {
    auto computed = std::make_unique<style::ComputedStyle>();
    for (const style::StyleDecl& d : declarations) (void)d.apply(*computed);
    ASSERT_TRUE(tree.apply(op::SetStyle{std::move(declarations), std::move(computed), id}).has_value());
  }
};

TEST_F(Wiring, a_hover_class_is_watched_by_the_view_and_follows_its_reports) {
  set_classes(tree, at(3), "hover:bg-blue", std::nullopt);
  tree.run_pass();
  EXPECT_EQ(watched(3), states::kHover) << "attaching the view names the tracked states";
  EXPECT_EQ(watched(5), std::nullopt) << "a node without state rules watches nothing";

  // The engine's entry for the platform's report (node ids; 2 hovered).
  tree.set_interaction_states(3, 2);
  EXPECT_EQ(background(3), kBlue);
  tree.set_interaction_states(3, 0);
  EXPECT_EQ(background(3), 0u);

  // A mounted node tells its view at once when its rules change.
  clear_marks(tree);
  set_classes(tree, at(5), "hover:bg-blue", std::nullopt);
  EXPECT_EQ(watched(5), states::kHover);
  set_classes(tree, at(5), "bg-red", std::nullopt);
  EXPECT_EQ(watched(5), 0u);
}

TEST_F(Wiring, an_elements_state_record_styles_its_node_by_state_rules) {
  ClassRule selected = rule_with({set(P::BackgroundColor, color_value(kBlue))});
  selected.states = states::kSelected;
  selected.sort_key = {key(32)};
  parser->table["selected:bg-blue"] = {selected};
  set_classes(tree, at(3), "selected:bg-blue", std::nullopt);
  tree.run_pass();
  EXPECT_EQ(background(3), 0u);

  const element::ElementAttrs plain;
  element::ElementAttrs chosen;
  chosen.state_bytes[1] = 1;
  tree.apply_attributes(3, chosen, plain);
  EXPECT_EQ(background(3), kBlue) << "byte 1 of the record is the selected state";
  tree.apply_attributes(3, plain, chosen);
  EXPECT_EQ(background(3), 0u);
}

TEST_F(Wiring, component_hover_rules_are_watched_and_follow_the_reports) {
  auto rules = std::make_shared<std::vector<element::StyleRule>>();
  rules->push_back(element::StyleRule{
      element::state::kHover, 0, 0, 0,
      element::decl::Set{P::BackgroundColor, style::StyleValue(style::value::Color{kBlue})}});
  // A plain background after the hover rule, as a style binding adds it.
  rules->push_back(element::StyleRule{
      0, 0, 0, 0,
      element::decl::Set{P::BackgroundColor, style::StyleValue(style::value::Color{kRed})}});
  element::ElementStyle hover_style;
  hover_style.rules = rules;
  components::StyleRecords records = tree.style_step(3, hover_style, {}, {}, nullptr);
  tree.run_pass();
  EXPECT_EQ(watched(3), 2u);
  EXPECT_EQ(background(3), kRed);
  tree.set_interaction_states(3, 2);
  EXPECT_EQ(background(3), kBlue) << "the hover rule outranks the plain one";

  // A style that no longer reads hover stops the reports and drops the
  // held hover bit, which no report would clear.
  clear_marks(tree);
  element::ElementStyle plain;
  plain.rules = std::make_shared<std::vector<element::StyleRule>>(std::vector<element::StyleRule>{
      element::StyleRule{0, 0, 0, 0, element::decl::Set{P::Opacity, style::StyleValue(style::value::Number{0.5f})}}});
  records = tree.style_step(3, plain, hover_style, std::move(records), nullptr);
  EXPECT_EQ(watched(3), 0u);
  EXPECT_FALSE(tree.node_states.contains(3));
  EXPECT_EQ(background(3), 0u);
}

TEST_F(Wiring, pressed_and_focus_rules_name_their_states) {
  struct Case {
    const char* name;
    uint16_t state;
    uint8_t tracked;
  };
  const Case cases[] = {
      {"pressed", element::state::kPressed, 1},
      {"active", element::state::kActive, 1},
      {"hover", element::state::kHover, 2},
      {"focus", element::state::kFocus, 4},
      {"hover and pressed", element::state::kHover | element::state::kPressed, 3},
      {"selected is not reported", element::state::kSelected, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(components::tracked_states(c.state), c.tracked);
  }
}

TEST_F(Wiring, a_text_input_keeps_its_own_watched_state) {
  create(tree, 11, 6);
  ASSERT_EQ(tree.node(at(11)).kind, TreeNodeKind::TextInput);
  insert(tree, 1, 11);
  set_classes(tree, at(11), "hover:bg-blue", std::nullopt);
  tree.run_pass();
  EXPECT_EQ(watched(11), 4u | states::kHover);
  clear_marks(tree);
  set_classes(tree, at(11), "bg-red", std::nullopt);
  EXPECT_EQ(watched(11), 4u) << "losing the hover rule keeps the input's focus state";
}

TEST(WiringEngine, the_engine_tree_routes_its_class_hooks_to_the_class_core) {
  TreeEngine engine;
  EXPECT_NE(dynamic_cast<ClassServices*>(engine.tree().services.get()), nullptr);
}

TEST_F(Wiring, a_style_on_a_node_with_classes_goes_through_the_class_core) {
  set_classes(tree, at(3), "bg-red", std::nullopt);
  set_style(3, {style::decl::Value{P::Color, style::value::Color{kBlue}}});
  const TreeNode& n = tree.node(at(3));
  ASSERT_TRUE(n.style);
  EXPECT_EQ(n.style->background_color, kRed) << "the class rules stay";
  EXPECT_EQ(n.style->color, kBlue) << "and the inline style applies over them";
}

TEST_F(Wiring, the_update_pass_restyles_nodes_that_follow_the_inherited_colour) {
  set_style(9, {style::decl::Value{P::BackgroundColor, style::value::CurrentColor{}}});
  set_style(3, {style::decl::Value{P::Color, style::value::Color{kRed}}});
  tree.run_pass();
  EXPECT_EQ(background(9), kRed);
  set_style(3, {style::decl::Value{P::Color, style::value::Color{kBlue}}});
  tree.run_pass();
  EXPECT_EQ(background(9), kBlue);

  // A node inserted under the coloured parent takes its colour.
  create(tree, 11, 0);
  set_style(11, {style::decl::Value{P::BackgroundColor, style::value::CurrentColor{}}});
  insert(tree, 3, 11);
  tree.run_pass();
  EXPECT_EQ(background(11), kBlue);
}

TEST_F(Wiring, inserting_and_removing_siblings_restyles_first_and_last_children) {
  for (uint32_t id : {3u, 5u, 7u}) set_classes(tree, at(id), "first:bg-blue last:bg-red", std::nullopt);
  EXPECT_EQ(background(3), kBlue);
  EXPECT_EQ(background(5), 0u);
  EXPECT_EQ(background(7), kRed);

  create(tree, 11, 0);
  set_classes(tree, at(11), "first:bg-blue last:bg-red", std::nullopt);
  insert(tree, 1, 11);
  EXPECT_EQ(background(7), 0u) << "7 is no longer last";
  EXPECT_EQ(background(11), kRed);

  create(tree, 13, 0);
  set_classes(tree, at(13), "first:bg-blue last:bg-red", std::nullopt);
  ASSERT_TRUE(tree.apply(op::Insert{true, 3, 1, 13}).has_value());
  EXPECT_EQ(background(3), 0u) << "3 is no longer first";
  EXPECT_EQ(background(13), kBlue);

  ASSERT_TRUE(tree.apply(op::RemoveChild{1, 11}).has_value());
  EXPECT_EQ(background(7), kRed) << "7 is last again";
  ASSERT_TRUE(tree.apply(op::Remove{13}).has_value());
  EXPECT_EQ(background(3), kBlue) << "3 is first again";
}

TEST_F(Wiring, separators_follow_inserts_and_removals) {
  parser->table["space-y"] = {
      rule_with({decl::Separator{decl::SeparatorValue{testing::number_value(P::MarginBottom, 5), 1}}})};
  set_classes(tree, at(1), "space-y", std::nullopt);
  auto bottom = [&](uint32_t id) { return tree.node(at(id)).style->layout.margin.bottom; };
  EXPECT_EQ(bottom(7), style::Dimension::length(0));
  create(tree, 11, 0);
  insert(tree, 1, 11);
  EXPECT_EQ(bottom(7), style::Dimension::length(5)) << "the old last child takes the separator";
  ASSERT_TRUE(tree.apply(op::RemoveChild{1, 11}).has_value());
  EXPECT_EQ(bottom(7), style::Dimension::length(0)) << "and gives it up again";
  EXPECT_EQ(bottom(5), style::Dimension::length(5));
}

TEST_F(Wiring, a_subtree_moved_under_a_hovered_group_takes_its_group_styles) {
  set_classes(tree, at(3), "group", std::nullopt);
  set_interaction_states(tree, at(3), states::kHover);
  create(tree, 11, 0);
  set_classes(tree, at(11), "group-hover:bg-red", std::nullopt);
  EXPECT_EQ(background(11), 0u);
  insert(tree, 3, 11);
  EXPECT_EQ(background(11), kRed);
  ASSERT_TRUE(tree.apply(op::RemoveChild{3, 11}).has_value());
  EXPECT_EQ(background(11), 0u) << "detached, it has no group ancestor";
}

}  // namespace
}  // namespace kiz_core::core::classes
