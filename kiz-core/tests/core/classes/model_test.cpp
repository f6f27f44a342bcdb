#include <gtest/gtest.h>

#include <kiz_core/core/classes/model.hpp>

#include "core/classes/fixture.hpp"

namespace kiz_core::core::classes {
namespace {

using testing::color_value;
using testing::key;
using testing::rule_with;
using testing::set;

TEST(ClassRules, rule_order_compares_layer_then_keys) {
  struct Case {
    const char* name;
    uint8_t layer_a;
    std::vector<VariantKey> a;
    uint8_t layer_b;
    std::vector<VariantKey> b;
    bool a_first;
    bool b_first;
  };
  const std::vector<Case> cases = {
      {"layer 0 before layer 1", 1, {}, 0, {key(99)}, false, true},
      {"kind ascending", 0, {key(34)}, 0, {key(37)}, true, false},
      {"sub ascending", 0, {VariantKey{{}, 0, 34, 1}}, 0, {VariantKey{{}, 0, 34, 0}}, false, true},
      {"value signed", 0, {key(5, -3)}, 0, {key(5, 2)}, true, false},
      {"absent name first", 0, {key(5, 0, "a")}, 0, {key(5, 0)}, false, true},
      {"names byte-wise", 0, {key(5, 0, "ab")}, 0, {key(5, 0, "b")}, true, false},
      {"prefix name first", 0, {key(5, 0, "ab")}, 0, {key(5, 0, "a")}, false, true},
      {"shorter list first", 0, {key(5), key(1)}, 0, {key(5)}, false, true},
      {"equal", 0, {key(5)}, 0, {key(5)}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClassRule a;
    a.layer = c.layer_a;
    a.sort_key = c.a;
    ClassRule b;
    b.layer = c.layer_b;
    b.sort_key = c.b;
    EXPECT_EQ(rule_before(a, b), c.a_first);
    EXPECT_EQ(rule_before(b, a), c.b_first);
  }
}

TEST(ClassRules, sorting_is_stable_below_and_above_twenty_rules) {
  for (const std::size_t count : {std::size_t{7}, std::size_t{45}}) {
    SCOPED_TRACE(count);
    std::vector<ClassRule> rules;
    for (std::size_t i = 0; i < count; ++i) {
      ClassRule r;
      r.sort_key = {key(static_cast<uint16_t>(i % 3 == 0 ? 40 : 10))};
      r.layer = i % 5 == 0 ? 1 : 0;
      r.marker = static_cast<uint8_t>(i);  // the original position
      rules.push_back(r);
    }
    sort_rules(rules);
    for (std::size_t i = 1; i < rules.size(); ++i) {
      const ClassRule& p = rules[i - 1];
      const ClassRule& q = rules[i];
      ASSERT_FALSE(rule_before(q, p)) << "out of order at " << i;
      if (!rule_before(p, q)) {
        EXPECT_LT(p.marker, q.marker) << "equal rules reordered at " << i;
      }
    }
  }
}

TEST(ClassRules, flags_summarise_conditions_and_declarations) {
  struct Case {
    const char* name;
    ClassRule rule;
    uint16_t flags;
  };
  auto with = [](auto change) {
    ClassRule r;
    change(r);
    return r;
  };
  const std::vector<Case> cases = {
      {"plain", rule_with({set(102, color_value(0xFF0000FF))}), 0},
      {"dark only", with([](ClassRule& r) { r.dark = 1; }), flags::kDark},
      {"light dark pair", rule_with({decl::LightDark{color_value(1), color_value(2), 102}}), flags::kDark},
      {"min width", with([](ClassRule& r) { r.min_width = 640.0f; }), flags::kViewportWidth},
      {"orientation", with([](ClassRule& r) { r.orientation = 1; }),
       flags::kViewportWidth | flags::kViewportHeight},
      {"viewport height length", rule_with({decl::ViewportLength{0.0f, 0.5f, 14}}),
       flags::kViewportHeight},
      {"direction", with([](ClassRule& r) { r.direction = 1; }), flags::kDirection},
      {"excluded states", with([](ClassRule& r) { r.excluded_states = 8; }), flags::kStates},
      {"group", with([](ClassRule& r) { r.group = ""; }), flags::kGroup},
      {"structure", with([](ClassRule& r) { r.structure = 1; }), flags::kStructure},
      {"motion", with([](ClassRule& r) { r.motion = 1; }), flags::kMotion},
      {"marker", with([](ClassRule& r) { r.marker = 3; }), flags::kMarker},
      {"current colour value", rule_with({set(108, style::value::CurrentColor{})}), flags::kCurrentColor},
      {"current colour entry",
       rule_with({decl::Entry{style::decl::Value{108, style::value::CurrentColor{}}}}),
       flags::kCurrentColor},
      {"composite in the current colour",
       rule_with({decl::Composite{CompositeRecord{.kind = record::kRingColor}}}), flags::kCurrentColor},
      {"composite with its own colour",
       rule_with({decl::Composite{CompositeRecord{.kind = record::kRingColor, .color = 5u}}}), 0},
      {"colour with opacity", rule_with({decl::CurrentColorOpacity{0.5f, 102}}), flags::kCurrentColor},
      {"zero width", rule_with({decl::ZeroWidthLength{2.0f, 13}}), flags::kZeroWidth},
      {"data states", with([](ClassRule& r) { r.data_states = {"open"}; }), flags::kDataStates},
      {"terminal", with([](ClassRule& r) { r.terminal = 1; }), flags::kPointer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rule.flags(), c.flags);
  }
}

TEST(ClassStyles, from_rules_tracks_states_and_group_declarers) {
  ClassRule hover;
  hover.states = states::kHover | states::kSelected | states::kDisabled;
  hover.sort_key = {key(34)};
  ClassRule plain;
  const ClassStyle s = ClassStyle::from_rules({hover, plain}, {});
  // Selected and disabled are the tree's own states: only hover is tracked.
  EXPECT_EQ(s.tracked, states::kHover);
  EXPECT_EQ(s.flags, flags::kStates);
  ASSERT_EQ(s.rules.size(), 2u);
  EXPECT_EQ(s.rules[1].states, hover.states) << "the keyed rule sorts last";

  const ClassStyle group = ClassStyle::from_rules({plain}, {"card"});
  EXPECT_EQ(group.tracked, states::kGroupTracked);
  EXPECT_TRUE(group.has_group("card"));
  EXPECT_FALSE(group.has_group("car"));
}

TEST(ClassStyles, merge_puts_layer_one_rules_after_every_class_rule) {
  ClassRule state;
  state.layer = 1;
  state.states = states::kHover;
  ClassRule late_class;
  late_class.sort_key = {key(200)};
  const ClassStyle own = ClassStyle::from_rules({late_class}, {"g"});
  const ClassStyle other = ClassStyle::from_rules({state}, {});
  const ClassStyle merged = ClassStyle::merge(own, other);
  ASSERT_EQ(merged.rules.size(), 2u);
  EXPECT_EQ(merged.rules[0].layer, 0);
  EXPECT_EQ(merged.rules[1].layer, 1);
  EXPECT_EQ(merged.tracked, states::kGroupTracked | states::kHover);
  EXPECT_EQ(merged.group_names, std::vector<std::string>{"g"});
}

TEST(ClassCaches, identical_keys_share_one_rule_set_and_blanks_differ) {
  ClassCache cache;
  int parses = 0;
  const UtilityParser parser = [&](std::string_view) {
    ++parses;
    return ParsedClasses{};
  };
  auto [a, fresh_a] = cache.resolve(parser, "p-2 m-1");
  auto [b, fresh_b] = cache.resolve(parser, "p-2 m-1");
  auto [c, fresh_c] = cache.resolve(parser, " p-2 m-1");
  EXPECT_TRUE(fresh_a);
  EXPECT_FALSE(fresh_b);
  EXPECT_TRUE(fresh_c);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(parses, 2);
}

TEST(ClassCaches, the_4097th_key_empties_the_cache_first) {
  ClassCache cache;
  const UtilityParser parser = [](std::string_view) { return ParsedClasses{}; };
  for (int i = 0; i < 4096; ++i) (void)cache.resolve(parser, "k" + std::to_string(i));
  EXPECT_EQ(cache.size(), 4096u);
  (void)cache.resolve(parser, "k5");
  EXPECT_EQ(cache.size(), 4096u) << "a hit stores nothing";
  (void)cache.resolve(parser, "new");
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_FALSE(cache.resolve(parser, "new").second);
}

TEST(ClassCaches, without_a_parser_every_name_is_unknown) {
  ClassCache cache;
  const auto [style, fresh] = cache.resolve(nullptr, "  flex  p-4 ");
  EXPECT_TRUE(fresh);
  EXPECT_EQ(style->unknown, (std::vector<std::string>{"flex", "p-4"}));
  EXPECT_TRUE(style->rules.empty());
}

TEST(ClassLists, the_key_joins_extra_names_with_one_blank) {
  ClassList list;
  list.extra = {"a", "b"};
  EXPECT_EQ(list.key(), " a b");
  list.text = "x ";
  EXPECT_EQ(list.key(), "x  a b");
}

TEST(ZeroWidths, the_cache_keeps_at_most_64_fonts) {
  ZeroWidthCache cache;
  for (int i = 0; i < 64; ++i) cache.store(FontKey{.size = static_cast<float>(i + 1)}, 7.0f);
  EXPECT_EQ(cache.size(), 64u);
  EXPECT_EQ(cache.find(FontKey{.size = 3.0f}), 7.0f);
  EXPECT_FALSE(cache.find(FontKey{.weight = 700, .size = 3.0f}).has_value());
  cache.store(FontKey{.size = 100.0f}, 9.0f);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find(FontKey{.size = 100.0f}), 9.0f);
}

TEST(ContainerStyles, the_default_record_and_separator_equality) {
  ContainerStyle c;
  EXPECT_TRUE(c.is_default());
  c.separator_style = 1;
  EXPECT_FALSE(c.is_default());

  std::optional<ChildSeparator> a = ChildSeparator{};
  std::optional<ChildSeparator> b = ChildSeparator{};
  EXPECT_TRUE(same_separator(a, b)) << "two absent halves are equal";
  a->x = style::StyleValue(style::value::Number{NAN});
  b->x = style::StyleValue(style::value::Number{NAN});
  EXPECT_TRUE(same_separator(a, b)) << "NaN equals NaN";
  b->x = style::StyleValue(style::value::Pixels{NAN});
  EXPECT_FALSE(same_separator(a, b)) << "kinds differ";
  b->x = a->x;
  b->x_pass = 1;
  EXPECT_FALSE(same_separator(a, b));
  EXPECT_FALSE(same_separator(a, std::nullopt));
}

TEST(ContainerStyles, text_shadow_lists_compare_numerically) {
  using Layers = std::optional<std::vector<TextShadowLayer>>;
  const TextShadowLayer layer{0x112233FF, 1.0f, 2.0f, 3.0f};
  TextShadowLayer nan_blur = layer;
  nan_blur.blur = NAN;
  TextShadowLayer other_color = layer;
  other_color.color = 0x112234FF;
  struct Case {
    const char* what;
    Layers a;
    Layers b;
    bool equal;
  };
  const Case cases[] = {
      {"both absent", std::nullopt, std::nullopt, true},
      {"absent and empty", std::nullopt, std::vector<TextShadowLayer>{}, false},
      {"same layers", std::vector{layer, layer}, std::vector{layer, layer}, true},
      {"lengths differ", std::vector{layer}, std::vector{layer, layer}, false},
      {"a NaN on both sides", std::vector{nan_blur}, std::vector{nan_blur}, false},
      {"colours differ", std::vector{layer}, std::vector{other_color}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContainerStyle a;
    ContainerStyle b;
    a.text_shadows = c.a;
    b.text_shadows = c.b;
    EXPECT_EQ(same_container(a, b), c.equal);
  }
}

}  // namespace
}  // namespace kiz_core::core::classes
