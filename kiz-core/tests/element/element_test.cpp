#include <kiz_core/element/element.hpp>
#include <kiz_core/element/prop.hpp>

#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>

#include "reactive/reactive_fixture.hpp"

namespace kiz_core::element {
namespace {

using kiz_core::reactive::testing::RuntimeTest;
using style::StyleProperty;

std::vector<std::string> keys_of(const std::vector<KeyedElement>& list) {
  std::vector<std::string> keys;
  for (const KeyedElement& entry : list) keys.push_back(entry.element.key ? entry.element.key->to_string() : "-");
  return keys;
}

TEST(Element, NewElementsArePlainUntilABuilderSetsSomething) {
  EXPECT_TRUE(Element().is_plain());
  EXPECT_TRUE(Element::from_trait_object("trigger").is_plain());
  EXPECT_TRUE(Element::from_closures(nullptr, nullptr).is_plain());
  Element keyed;
  keyed.key = SharedStr("k");
  EXPECT_TRUE(keyed.is_plain()) << "the key is not looked at";
  EXPECT_FALSE(Element().set_role(AccessibilityRole::Button).is_plain());
  EXPECT_FALSE(Element().push_child(Element()).is_plain());
  EXPECT_FALSE(Element::text_node("").is_plain());
  EXPECT_FALSE(Element::insets_probe().is_plain());
}

TEST(Element, ListByIndexAppendsKeepPlaceholders) {
  std::vector<KeyedElement> out;
  Element::list_by_index(out, 7, 0);
  EXPECT_TRUE(out.empty());
  Element::list_by_index(out, 7, 3);
  EXPECT_EQ(keys_of(out), (std::vector<std::string>{"\x01" "7.0", "\x01" "7.1", "\x01" "7.2"}));
  for (const KeyedElement& entry : out) {
    EXPECT_TRUE(std::holds_alternative<kind::Keep>(entry.element.kind));
    EXPECT_FALSE(entry.companion.has_value());
  }
}

TEST(Element, KeyByIndexReplacesTheViewsKeysAndCarriesTheCompanion) {
  std::vector<Element> elements;
  elements.push_back(Element::text_node("a"));
  elements.back().key = SharedStr::copy("own key");
  elements.push_back(Element::text_node("b"));
  std::vector<KeyedElement> out;
  Element::list_by_index(out, 1, 1);
  const Owner companion = Owner::of(NodeHandle{4, 2});
  Element::key_by_index(out, 12, companion, std::move(elements));
  EXPECT_EQ(keys_of(out), (std::vector<std::string>{"\x01" "1.0", "\x01" "12.0", "\x01" "12.1"}));
  EXPECT_EQ(out[1].companion, companion);
  EXPECT_EQ(out[2].element.text, std::optional<SharedStr>(SharedStr("b")));
}

TEST(Element, TextNodeKeepsAnEmptyTextPresent) {
  const Element element = Element::text_node("");
  EXPECT_EQ(element.builtin, builtin::kText);
  ASSERT_TRUE(element.text.has_value());
  EXPECT_TRUE(element.text->empty());
  EXPECT_TRUE(element.text->is_shared());
}

TEST(Element, NativeComponentAndInsetsProbe) {
  const Element native = Element::native_component("kiz/tab-bar");
  EXPECT_EQ(native.builtin, builtin::kNativeComponent);
  ASSERT_EQ(native.attrs.style_values.size(), 1u);
  EXPECT_EQ(native.attrs.style_values[0].kind, style_value_kind::kNativeComponent);
  EXPECT_EQ(std::get<style_value::Text>(native.attrs.style_values[0].payload).text, "kiz/tab-bar");

  const Element probe = Element::insets_probe();
  EXPECT_EQ(probe.builtin, builtin::kInsetsProbe);
  ASSERT_EQ(probe.handlers.size(), 1u);
  EXPECT_EQ(probe.handlers[0].kind, event_kind::kInsets);
  probe.handlers[0].call(NodeEventPayload{});
}

StyleValue named(uint8_t kind, SharedStr name, int value) {
  if (kind == style_value_kind::kNativeAnimation) {
    return StyleValue{kind, style_value::NamedAnimation{std::move(name), static_cast<uint32_t>(value)}};
  }
  return StyleValue{kind, style_value::Named{std::move(name), nlohmann::json(value)}};
}

TEST(StyleValueList, UpsertKeepsOneValuePerSlot) {
  std::vector<StyleValue> list;
  StyleValueList::upsert(list, named(3, "a", 1));
  StyleValueList::upsert(list, named(3, "b", 2));
  StyleValueList::upsert(list, named(3, SharedStr::copy("a"), 3));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], named(3, "a", 3)) << "replaced in place, ahead of b";
  EXPECT_EQ(list[1], named(3, "b", 2));

  struct Case {
    const char* name;
    StyleValue first;
    StyleValue second;
    std::size_t kept;
  };
  const std::vector<Case> cases = {
      {"kind 0 ignores its name", StyleValue{0, style_value::Text{"x"}}, StyleValue{0, style_value::Text{"y"}}, 1},
      {"different kinds", StyleValue{7, {}}, StyleValue{8, {}}, 2},
      {"same plain kind", StyleValue{7, {}}, StyleValue{7, {}}, 1},
      {"kind 4 by name", named(4, "a", 1), named(4, "b", 1), 2},
      {"tagged kind, other tag", StyleValue{20, style_value::Tagged{1}}, StyleValue{20, style_value::Tagged{2}}, 2},
      {"tagged kind, same tag", StyleValue{125, style_value::Tagged{3}}, StyleValue{125, style_value::Tagged{3}}, 1},
      {"static names differing in length", StyleValue{5, style_value::StaticName{"ab"}},
       StyleValue{5, style_value::StaticName{"abc"}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StyleValue> values;
    StyleValueList::upsert(values, c.first);
    StyleValueList::upsert(values, c.second);
    EXPECT_EQ(values.size(), c.kept);
    EXPECT_EQ(values.back(), c.second);
  }
}

TEST(StyleValueList, ListsCompareInOrderAndByThePayloadsRules) {
  using List = std::vector<StyleValue>;
  const StyleValue flag{22, style_value::Flag{true}};
  const StyleValue nan{24, style_value::Number{std::numeric_limits<float>::quiet_NaN()}};
  const auto target = [](int n) {
    return StyleValue{8, style_value::FollowTarget{base::AnyRc(std::make_shared<int>(n))}};
  };
  const StyleValue one = target(1);
  const List with_nan = {flag, nan};
  EXPECT_NE(with_nan, with_nan) << "a NaN makes a list unequal to itself";
  EXPECT_NE((List{flag, named(3, "a", 1)}), (List{named(3, "a", 1), flag})) << "order counts";
  EXPECT_EQ((List{one}), (List{one})) << "the same target";
  EXPECT_NE((List{target(1)}), (List{target(1)})) << "targets by identity, not contents";
  EXPECT_NE((List{StyleValue{24, style_value::Number{}}}),
            (List{StyleValue{24, style_value::Number{0.0f}}}))
      << "an absent number against a present one";
}

TEST(ElementAttrs, EqualityComparesDeclarationsByValueAndGroupsNumerically) {
  const auto rules = [](float opacity) {
    return std::make_shared<const std::vector<StyleDecl>>(std::vector<StyleDecl>{
        decl::Set{StyleProperty::Opacity, style::StyleValue(style::value::Number{opacity})}});
  };
  ElementAttrs a;
  ElementAttrs b;
  a.style_rules = rules(0.5f);
  b.style_rules = rules(0.5f);
  EXPECT_EQ(a, b) << "two lists of equal declarations";
  b.style_rules = rules(0.25f);
  EXPECT_NE(a, b);
  b.style_rules = nullptr;
  EXPECT_NE(a, b) << "a list against none";
  b.style_rules = std::make_shared<const std::vector<StyleDecl>>();
  EXPECT_NE(a, b) << "a longer list";

  ElementAttrs c;
  c.extra_padding = std::array<float, 4>{1, 2, 3, 4};
  ElementAttrs d;
  EXPECT_NE(c, d) << "a group against none";
  EXPECT_FALSE(c.is_plain());
  d.extra_padding = std::array<float, 4>{1, 2, 3, -0.0f};
  EXPECT_NE(c, d);
  d.extra_padding = std::array<float, 4>{1, 2, 3, 4};
  EXPECT_EQ(c, d);
  c.extra_margin = std::array<float, 4>{0, std::numeric_limits<float>::quiet_NaN(), 0, 0};
  EXPECT_NE(c, c) << "a NaN equals nothing, not even itself";
}

TEST(ElementAttrs, SetClassKeepsASortedSetOfNames) {
  std::vector<std::string_view> classes;
  EXPECT_EQ(ElementAttrs::set_class(classes, "b", true), 1);
  EXPECT_EQ(ElementAttrs::set_class(classes, "a", true), 1);
  EXPECT_EQ(ElementAttrs::set_class(classes, "ab", true), 1);
  EXPECT_EQ(classes, (std::vector<std::string_view>{"a", "ab", "b"}));
  ElementAttrs::set_class(classes, "ab", true);
  ElementAttrs::set_class(classes, "zz", false);
  EXPECT_EQ(classes, (std::vector<std::string_view>{"a", "ab", "b"}));
  EXPECT_EQ(ElementAttrs::set_class(classes, "a", false), -1);
  EXPECT_EQ(classes, (std::vector<std::string_view>{"ab", "b"}));
}

TEST(Element, FourSidesAreSetInOrder) {
  if (!style::parse_number_property(StyleProperty::Top, 0.0f)) {
    GTEST_SKIP() << "the style parser takes no inset lengths yet";
  }
  const Element element = Element().set_four_sides_f32(3.0f).set_four_sides_zero();
  ASSERT_NE(element.style.rules, nullptr);
  std::vector<uint8_t> properties;
  for (const StyleRule& rule : *element.style.rules) properties.push_back(std::get<decl::Set>(rule.declaration).property);
  const std::vector<uint8_t> sides = {StyleProperty::Top, StyleProperty::Right, StyleProperty::Bottom,
                                      StyleProperty::Left};
  std::vector<uint8_t> expected = sides;
  expected.insert(expected.end(), sides.begin(), sides.end());
  EXPECT_EQ(properties, expected);
}

TEST(Element, StyleSettersSkipMissingValues) {
  const uint8_t colors[] = {StyleProperty::Color, StyleProperty::BackgroundColor};
  Element element = Element()
                        .set_style_opt(StyleProperty::Width, std::nullopt)
                        .set_style_many({}, ColorPair{})
                        .set_style_many(colors, ColorPair{{0.5f, 1, 0.5f, 1}, {0, 0, 0, 1}});
  ASSERT_NE(element.style.rules, nullptr);
  ASSERT_EQ(element.style.rules->size(), 2u);
  EXPECT_EQ(std::get<decl::Colors>((*element.style.rules)[1].declaration).property, StyleProperty::BackgroundColor);
  element = std::move(element).set_style_length(StyleProperty::Display, 12.0f);
  EXPECT_EQ(element.style.rules->size(), 2u) << "a number display is no value";
  element = std::move(element).set_style_length(StyleProperty::BorderWidth, 12.0f);
  EXPECT_EQ(element.style.rules->size(), 3u);
  EXPECT_EQ(element.style.rules->capacity(), 8u) << "room for 8 on first use";
}

class ElementRuntimeTest : public RuntimeTest {};

TEST_F(ElementRuntimeTest, PushLazyChildReadsItsPropOnceUntracked) {
  const NodeHandle flag = rt.create_signal(base::AnyRc(uint8_t{1}), kiz_core::reactive::EqualityMode::Comparator,
                                           &kiz_core::reactive::compare_as<uint8_t>);
  int runs = 0;
  Element built;
  effect([&] {
    ++runs;
    built = Element().push_lazy_child(element::reactive::Prop<uint8_t>(flag),
                                      make_shared_fn<Element(NodeHandle)>([](NodeHandle) { return Element(); }));
  });
  ASSERT_EQ(built.children.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<kind::Lazy>(built.children[0].kind));
  rt.set_value(flag.index, base::AnyRc(uint8_t{2}));
  EXPECT_EQ(runs, 1);
}

TEST_F(ElementRuntimeTest, FromPropKindNamesTheSlotWhileItIsPresent) {
  prop::PropSlot<std::optional<std::string_view>> trigger =
      prop::PropSlot<std::optional<std::string_view>>::with_default(std::nullopt);
  EXPECT_FALSE(from_prop_kind(trigger.prop()).has_value());
  trigger.assign(prop::prop_value(std::optional<std::string_view>("trigger")));
  const std::optional<Element> named = from_prop_kind(trigger.prop());
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(std::get<kind::NamedRef>(named->kind).name, "trigger");
}

}  // namespace
}  // namespace kiz_core::element
