#include <kiz_core/element/element.hpp>
#include <kiz_core/element/style.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>

namespace kiz_core::element {
namespace {

StyleDecl colors(uint8_t property) { return decl::Colors{property, ColorPair{}}; }

// A style with one rule of the given header.
ElementStyle one_rule(uint16_t state, std::string_view group, uint16_t group_state, uint8_t dark) {
  ElementStyle style;
  const uint8_t index = style.group_index(group);
  style.rules_mut().push_back(StyleRule{state, group_state, index, dark, colors(126)});
  return style;
}

TEST(ElementStyle, GroupIndexInternsNames) {
  ElementStyle style;
  EXPECT_EQ(style.group_index(""), 0);
  EXPECT_TRUE(style.group_names.empty());
  EXPECT_EQ(style.group_index("card"), 1);
  EXPECT_EQ(style.group_index("row"), 2);
  EXPECT_EQ(style.group_index("card"), 1);
}

TEST(ElementStyle, TheTwoHundredFiftySixthGroupNameStops) {
  static std::vector<std::string> names = [] {
    std::vector<std::string> made;
    for (int i = 0; i < 256; ++i) made.push_back("g" + std::to_string(i));
    return made;
  }();
  ElementStyle style;
  for (int i = 0; i < 255; ++i) EXPECT_EQ(style.group_index(names[i]), i + 1);
  EXPECT_EQ(base::catch_panic([&] { style.group_index(names[255]); }), std::string(kTooManyGroups));
}

TEST(ElementStyle, MergingAddsTheSelectorsConditions) {
  struct Case {
    const char* name;
    uint16_t state;
    std::string_view group;
    uint16_t group_state;
    uint8_t dark;
    uint16_t selector_state;
    std::string_view selector_group;
    uint16_t selector_group_state;
    uint8_t selector_dark;
    uint16_t want_state;
    std::string_view want_group;
    uint16_t want_group_state;
    uint8_t want_dark;
  };
  const std::vector<Case> cases = {
      {"hover under active", state::kHover, "", 0, 0, state::kActive, "", 0, 0, 3, "", 0, 0},
      {"another group", 0, "a", 2, 0, 0, "b", 4, 0, 0, "b", 4, 0},
      {"the same group", 0, "a", 2, 0, 0, "a", 4, 0, 0, "a", 6, 0},
      {"group kept without a group selector", 0, "a", 2, 0, state::kFocus, "", 0, 0, 4, "a", 2, 0},
      {"dark rule stays dark", 0, "", 0, 1, 0, "", 0, 0, 0, "", 0, 1},
      {"rule takes the selector's dark", 0, "", 0, 0, 0, "", 0, 1, 0, "", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElementStyle target;
    const uint8_t selector_group = target.group_index(c.selector_group);
    target.add_style(StyleSelector{c.selector_state, c.selector_group_state, selector_group, c.selector_dark},
                     one_rule(c.state, c.group, c.group_state, c.dark));
    ASSERT_EQ(target.rules->size(), 1u);
    const StyleRule& rule = target.rules->front();
    EXPECT_EQ(rule.state, c.want_state);
    EXPECT_EQ(rule.group_state, c.want_group_state);
    EXPECT_EQ(rule.dark, c.want_dark);
    EXPECT_EQ(rule.group == 0 ? std::string_view() : target.group_names[rule.group - 1], c.want_group);
  }
}

TEST(ElementStyle, SelectorWordsPackFromTheLowBitsUp) {
  const StyleSelector selector = StyleSelector::unpack((uint64_t{1} << 40) | (uint64_t{3} << 32) | (4u << 16) | 2u);
  EXPECT_EQ(selector.state, 2);
  EXPECT_EQ(selector.group_state, 4);
  EXPECT_EQ(selector.group, 3);
  EXPECT_EQ(selector.dark, 1);
  EXPECT_EQ(StyleSelector::unpack(selector.pack()).pack(), selector.pack());
}

TEST(ElementStyle, GroupNamesThatNoRuleUsesAreNotCarried) {
  ElementStyle other = one_rule(0, "used", 2, 0);
  other.group_index("unused");
  ElementStyle target;
  target.add_style(0, std::move(other));
  EXPECT_EQ(target.group_names, (std::vector<std::string_view>{"used"}));
}

TEST(ElementStyle, BindingsAreMergedUnderTheSelectorWhenTheyRun) {
  ElementStyle other;
  other.bindings.push_back(make_shared_fn<void(ElementStyle&)>([](ElementStyle& style) {
    style.rules_mut().push_back(StyleRule{state::kHover, 0, 0, 0, colors(102)});
  }));
  ElementStyle target;
  target.add_style(StyleSelector{state::kActive}, std::move(other));
  ASSERT_EQ(target.bindings.size(), 1u);
  EXPECT_EQ(target.rules, nullptr) << "bindings do not run when added";
  ElementStyle resolved;
  (*target.bindings[0])(resolved);
  ASSERT_NE(resolved.rules, nullptr);
  EXPECT_EQ(resolved.rules->front().state, 3);
}

TEST(ElementStyle, CopiesShareOneRuleListUntilOneChanges) {
  Element first = Element().push_style(colors(126));
  Element second;
  second.style = first.style;
  EXPECT_EQ(first.style.rules, second.style.rules);
  EXPECT_EQ(first.style, second.style);
  first = std::move(first).push_style(colors(102));
  EXPECT_EQ(first.style.rules->size(), 2u);
  EXPECT_EQ(second.style.rules->size(), 1u);
  EXPECT_NE(first.style, second.style);
}

TEST(ElementStyle, EqualityComparesRulesNamesAndBindingIdentity) {
  const StyleBinding binding = make_shared_fn<void(ElementStyle&)>([](ElementStyle&) {});
  ElementStyle a;
  ElementStyle b;
  EXPECT_EQ(a, b);
  b.rules = std::make_shared<std::vector<StyleRule>>();
  EXPECT_NE(a, b) << "an absent list equals only an absent list";
  a.rules = std::make_shared<std::vector<StyleRule>>();
  EXPECT_EQ(a, b) << "two empty lists are equal";
  a.bindings.push_back(binding);
  b.bindings.push_back(binding);
  EXPECT_EQ(a, b);
  b.bindings[0] = make_shared_fn<void(ElementStyle&)>([](ElementStyle&) {});
  EXPECT_NE(a, b);
  ElementStyle c = one_rule(0, "", 0, 0);
  ElementStyle d = one_rule(0, "", 0, 0);
  EXPECT_EQ(c, d) << "colour declarations compare by value";
  d.group_names.push_back("x");
  EXPECT_NE(c, d);

  StylePropValue with_list{ElementStyle(), std::make_shared<const std::vector<StyleDecl>>()};
  EXPECT_NE(with_list, StylePropValue{});
  EXPECT_EQ(with_list, with_list);
}

TEST(Hsla, ColoursCompareByBits) {
  EXPECT_NE((Hsla{0.0f, 0, 0, 1}), (Hsla{-0.0f, 0, 0, 1}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ((Hsla{nan, 0, 0, 1}), (Hsla{nan, 0, 0, 1}));
}

}  // namespace
}  // namespace kiz_core::element
