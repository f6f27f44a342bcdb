#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/classes/state_rules.hpp>

#include "core/classes/fixture.hpp"

namespace kiz_core::core::classes {
namespace {

StyleRuleList list_of(std::vector<style::StyleDecl> entries) {
  return std::make_shared<const std::vector<style::StyleDecl>>(std::move(entries));
}

TEST(StateStyleRules, each_slot_requires_its_state_and_sorts_by_its_kind) {
  const StyleRuleList list = list_of({style::decl::Value{102, style::value::Color{0x00FF00FFu}}});
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {0x1, 37}, {0x2, 34}, {0x4, 35}, {0x8, 39}, {0x20, 32}, {0x40, 30},
      {0x80, 31}, {0x100, 42}, {0x200, 44}, {0x10, 33}, {0x800, 36}};
  for (unsigned slot = 0; slot < kStateSlots; ++slot) {
    SCOPED_TRACE(slot);
    const std::optional<ClassRule> rule = state_style_rule(slot, list);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->states, expected[slot].first);
    ASSERT_EQ(rule->sort_key.size(), 1u);
    EXPECT_EQ(rule->sort_key[0].kind, expected[slot].second);
    EXPECT_EQ(rule->layer, 1);
    EXPECT_EQ(rule->marker, 0);
    EXPECT_EQ(rule->excluded_states, slot == 3 ? 0 : states::kDisabled);
    EXPECT_EQ(rule->platform, 255);
    EXPECT_EQ(rule->dark, 2);
    ASSERT_EQ(rule->declarations.size(), 1u);
    EXPECT_EQ(rule->declarations[0].kind(), 69);
  }
}

TEST(StateStyleRules, empty_slots_give_no_rule_and_large_slots_stop) {
  EXPECT_FALSE(state_style_rule(1, nullptr).has_value());
  EXPECT_FALSE(state_style_rule(1, list_of({})).has_value());
  EXPECT_THROW((void)state_style_rule(11, list_of({style::decl::ResetMarker{3}})), base::Panic);
}

TEST(StateStyleRules, entries_map_to_declaration_kinds) {
  struct Case {
    const char* name;
    style::StyleDecl entry;
    uint16_t kind;
  };
  const std::vector<Case> cases = {
      {"value", style::decl::Value{13, style::value::Number{1}}, 69},
      {"default value", style::decl::DefaultValue{102, style::value::Color{5u}}, 68},
      {"default current colour", style::decl::DefaultValue{108, style::value::CurrentColor{}}, 75},
      {"transform section", style::decl::TransformSection{0, {}}, 69},
      {"reset marker", style::decl::ResetMarker{4}, 69},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(state_declaration(c.entry).kind(), c.kind);
  }
}

}  // namespace
}  // namespace kiz_core::core::classes
