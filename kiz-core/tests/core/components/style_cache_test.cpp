// The style record cache: equal styles share one record, bindings are
// resolved afresh, and the cache empties itself at its limit.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include <kiz_core/core/components/classes.hpp>
#include <kiz_core/core/components/style_cache.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::core::testing {
namespace {

using components::StyleCache;
using components::StyleRuleRecord;
using element::ElementStyle;
using element::StyleRule;

StyleRule opacity_rule(float value, uint16_t state = 0) {
  return StyleRule{state, 0, 0, 0,
                   element::decl::Set{style::StyleProperty::Opacity,
                                      style::StyleValue(style::value::Number{value})}};
}

// colour_rule: a colour pair, which compares by its colours.
StyleRule colour_rule(float lightness, uint16_t state = 0) {
  const element::Hsla colour{200.0f, 0.5f, lightness, 1.0f};
  return StyleRule{state, 0, 0, 0,
                   element::decl::Colors{style::StyleProperty::BackgroundColor,
                                         element::ColorPair{colour, colour}}};
}

ElementStyle style_of(std::vector<StyleRule> rules, std::vector<std::string_view> groups = {}) {
  ElementStyle style;
  style.group_names = std::move(groups);
  style.rules = std::make_shared<std::vector<StyleRule>>(std::move(rules));
  return style;
}

TEST(StyleCache, equal_styles_share_one_record) {
  StyleCache cache;
  const components::StyleRecord a = cache.rules_for(style_of({colour_rule(0.5f)}, {"card"}));
  EXPECT_EQ(cache.rules_for(style_of({colour_rule(0.5f)}, {"card"})), a)
      << "another rule list with equal rules";
  ElementStyle shared = style_of({opacity_rule(0.5f)});
  const components::StyleRecord b = cache.rules_for(shared);
  ElementStyle copy = shared;  // the copy shares the rule list
  EXPECT_EQ(cache.rules_for(copy), b);
  EXPECT_EQ(cache.resolved(), 2u);

  const struct {
    const char* what;
    ElementStyle style;
  } others[] = {
      {"another colour", style_of({colour_rule(0.25f)}, {"card"})},
      {"another state", style_of({colour_rule(0.5f, element::state::kHover)}, {"card"})},
      {"another group name", style_of({colour_rule(0.5f)}, {"cart"})},
      {"no group name", style_of({colour_rule(0.5f)})},
      {"one more rule", style_of({colour_rule(0.5f), colour_rule(0.5f)}, {"card"})},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.what);
    EXPECT_NE(cache.rules_for(other.style), a);
  }
  EXPECT_EQ(cache.resolved(), 7u);
}

TEST(StyleCache, declarations_holding_equal_values_share_one_record) {
  StyleCache cache;
  const components::StyleRecord a = cache.rules_for(style_of({opacity_rule(0.5f), colour_rule(0.5f)}));
  EXPECT_EQ(cache.rules_for(style_of({opacity_rule(0.5f), colour_rule(0.5f)})), a)
      << "values made apart";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const components::StyleRecord b = cache.rules_for(style_of({opacity_rule(nan)}));
  EXPECT_EQ(cache.rules_for(style_of({opacity_rule(nan)})), b) << "a number equals NaN as NaN";
  EXPECT_EQ(cache.resolved(), 2u);

  const auto width = [](float px) {
    return style_of({StyleRule{0, 0, 0, 0,
                               element::decl::Set{style::StyleProperty::Width,
                                                  style::StyleValue(style::value::BoxSize{
                                                      css::Dimension::length(px)})}}});
  };
  const components::StyleRecord c = cache.rules_for(width(0.0f));
  EXPECT_EQ(cache.rules_for(width(0.0f)), c);
  EXPECT_NE(cache.rules_for(width(-0.0f)), c) << "lengths compare their bits";
  EXPECT_NE(cache.rules_for(style_of({opacity_rule(0.25f), colour_rule(0.5f)})), a);
  EXPECT_EQ(cache.resolved(), 5u);
}

TEST(StyleCache, a_style_with_bindings_is_resolved_each_time_with_what_they_give) {
  StyleCache cache;
  ElementStyle style = style_of({opacity_rule(0.5f)});
  int runs = 0;
  style.bindings.push_back(std::make_shared<std::move_only_function<void(ElementStyle&)>>(
      [&runs](ElementStyle& out) {
        ++runs;
        out.push_rule(element::decl::Set{style::StyleProperty::Opacity,
                                         style::StyleValue(style::value::Number{0.75f})});
      }));
  const components::StyleRecord a = cache.rules_for(style);
  const components::StyleRecord b = cache.rules_for(style);
  EXPECT_NE(a, b);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(cache.size(), 0u);
  ASSERT_NE(components::rule_record(a), nullptr);
  EXPECT_EQ(components::rule_record(a)->rules.size(), 2u);
}

TEST(StyleCache, a_new_style_at_the_limit_empties_the_cache_and_held_records_stay) {
  StyleCache cache;
  const components::StyleRecord held = cache.rules_for(style_of({colour_rule(0.0f)}));
  for (std::size_t i = 1; i < components::kStyleCacheLimit; ++i) {
    (void)cache.rules_for(style_of({colour_rule(static_cast<float>(i))}));
  }
  ASSERT_EQ(cache.size(), components::kStyleCacheLimit);
  EXPECT_EQ(cache.rules_for(style_of({colour_rule(0.0f)})), held) << "still cached";
  (void)cache.rules_for(style_of({colour_rule(-1.0f)}));
  EXPECT_EQ(cache.size(), 1u);
  const StyleRuleRecord* record = components::rule_record(held);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->rules, std::vector<StyleRule>{colour_rule(0.0f)});
  EXPECT_NE(cache.rules_for(style_of({colour_rule(0.0f)})), held) << "resolved again";
}

TEST(StyleCache, a_cached_rule_list_is_copied_before_a_style_changes_it) {
  StyleCache cache;
  const ElementStyle original = style_of({opacity_rule(0.5f)});
  ElementStyle style = original;
  const components::StyleRecord before = cache.rules_for(style);
  style.rules_mut().push_back(opacity_rule(1.0f, element::state::kHover));
  EXPECT_EQ(original.rules->size(), 1u);
  EXPECT_NE(cache.rules_for(style), before);
  EXPECT_EQ(cache.rules_for(original), before);
}

}  // namespace
}  // namespace kiz_core::core::testing
