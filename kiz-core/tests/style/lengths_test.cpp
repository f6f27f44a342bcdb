// Lengths, environment insets, the flex shorthand and measured lengths.
#include <kiz_core/style/parse.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/style/property.hpp>

#include "style/value_compare.hpp"

namespace kiz_core::style {
namespace {

using P = StyleProperty;
using css::Dimension;
using testing_support::same_value;

struct Case {
  std::uint8_t property;
  StyleInput input;
  std::optional<StyleValue> expected;  // absent: refused
};

StyleInput num(float v) { return StyleInput::number(v); }
StyleInput txt(std::string_view t) { return StyleInput::text(t); }

void expect_cases(const std::vector<Case>& cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "case " << i << ": " << StyleProperty::name(c.property));
    const StyleParseResult got = parse_property_value(c.property, c.input);
    if (!c.expected) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->index(), c.expected->index());
    EXPECT_TRUE(same_value(*got, *c.expected));
  }
}

TEST(StyleLengths, SizesInsetsMarginsPaddingsAndGaps) {
  const Dimension px10 = Dimension::length(10);
  expect_cases({
      {P::Width, num(10), value::BoxSize{px10}},
      {P::Width, txt("50%"), value::BoxSize{Dimension::percent(0.5f)}},
      {P::Width, txt("50 %"), value::BoxSize{Dimension::percent(0.5f)}},
      {P::Width, txt("100px"), std::nullopt},
      {P::Width, txt(""), std::nullopt},
      {P::Height, txt("fit-content"), value::BoxSize{Dimension::fit_content()}},
      {P::FlexBasis, num(0), value::BoxSize{Dimension::length(0)}},
      {P::Width, StyleInput::null(), value::BoxSize{Dimension::auto_()}},
      {P::MinWidth, StyleInput::null(), value::LengthAuto{Dimension::length(0)}},
      {P::MaxWidth, StyleInput::null(), value::LengthAuto{Dimension::auto_()}},
      {P::MaxWidth, num(760), value::LengthAuto{Dimension::length(760)}},
      {P::Margin, txt("auto"), value::LengthAuto{Dimension::auto_()}},
      {P::Padding, txt("auto"), std::nullopt},
      {P::Gap, txt("auto"), std::nullopt},
      {P::Gap, num(12), value::Length{Dimension::length(12)}},
      {P::PaddingHorizontal, num(-4), value::Length{Dimension::length(-4)}},
      {P::MarginStart, txt("auto"), value::LogicalInset{Dimension::auto_()}},
      {P::PaddingEnd, txt("auto"), std::nullopt},
      {P::PaddingEnd, num(3), value::LogicalPadding{Dimension::length(3)}},
  });
}

TEST(StyleLengths, EnvironmentInsets) {
  using I = EnvInset;
  expect_cases({
      {P::PaddingBottom, txt("env(safe-area-inset-bottom)"), value::EnvLength{I::SafeAreaInsetBottom, 0}},
      {P::PaddingBottom, txt("calc(env(safe-area-inset-bottom) + -4px)"), std::nullopt},
      {P::MarginBottom, txt("calc(env(safe-area-inset-bottom) + -4px)"),
       value::EnvLength{I::SafeAreaInsetBottom, -4}},
      {P::PaddingTop, txt("calc(env(safe-area-inset-top) + 8px)"), value::EnvLength{I::SafeAreaInsetTop, 8}},
      {P::Margin, txt("env(keyboard-inset-height)"), value::EnvLength{I::KeyboardInsetHeight, 0}},
      {P::Margin, txt("env(Keyboard-inset-height)"), std::nullopt},
      {P::Margin, txt("calc(env(safe-area-inset-top) + env(safe-area-inset-bottom))"), std::nullopt},
      {P::Margin, txt("calc(env(safe-area-inset-top)+8px)"), std::nullopt},
      {P::Margin, txt("calc(1px + 2px)"), std::nullopt},
      {P::Padding, txt("env(notch, 12px)"), value::Length{Dimension::length(12)}},
  });
  struct Term {
    const char* text;
    uint8_t tag;
    float value;
  };
  const Term terms[] = {{"env(safe-area-inset-top)", 0, 0}, {"env( keyboard-inset-height , 10px)", 4, 0},
                        {"env(unknown, 12px)", 255, 12},   {"env(unknown)", 254, 0},
                        {"env(unknown, x)", 254, 0},       {"16px", 255, 16},
                        {"1rem", 255, 16},                 {"env(", 254, 0}};
  for (const Term& t : terms) {
    SCOPED_TRACE(t.text);
    const EnvTerm got = env_length(t.text);
    EXPECT_EQ(got.tag, t.tag);
    if (t.tag == 255) {
      EXPECT_EQ(got.value, t.value);
    }
  }
}

TEST(StyleLengths, FlexShorthand) {
  expect_cases({
      {P::Flex, num(2), value::Flex{2, 1, Dimension::length(0)}},
      {P::Flex, num(-1), std::nullopt},
      {P::Flex, txt("1 1 0"), value::Flex{1, 1, Dimension::length(0)}},
      {P::Flex, txt("1 1 5"), std::nullopt},
      {P::Flex, txt("1 1 5px"), value::Flex{1, 1, Dimension::length(5)}},
      {P::Flex, txt("none"), value::Flex{0, 0, Dimension::auto_()}},
      {P::Flex, txt("-1"), std::nullopt},
      {P::Flex, txt("10% 2"), value::Flex{2, 1, Dimension::percent(0.1f)}},
      {P::Flex, txt("auto"), value::Flex{1, 1, Dimension::auto_()}},
      {P::Flex, txt("1 2 3 4"), std::nullopt},
      {P::Flex, txt(""), std::nullopt},
  });
}

TEST(StyleLengths, MeasuredLengths) {
  const auto same = [](StyleParseResult got, std::optional<StyleValue> want) {
    if (!want) return !got.has_value();
    return got.has_value() && got->index() == want->index() && same_value(*got, *want);
  };
  EXPECT_TRUE(same(length_value(P::Padding, StyleLength::auto_()), std::nullopt));
  EXPECT_TRUE(same(length_value(P::MarginTop, StyleLength::auto_()), value::LengthAuto{Dimension::auto_()}));
  EXPECT_TRUE(same(length_value(P::Width, StyleLength::rem(2)), value::BoxSize{Dimension::length(32)}));
  EXPECT_TRUE(same(length_value(P::Opacity, StyleLength::px(0.5f)),
                   parse_property_value(P::Opacity, StyleInput::number(0.5f)).value()));
  EXPECT_TRUE(same(length_value(P::Opacity, StyleLength::percent(0.5f)), std::nullopt));
  EXPECT_TRUE(same(length_value(P::LineHeight, StyleLength::px(24)),
                   value::LineHeight{LineHeightKind::Length, 24}));
}

}  // namespace
}  // namespace kiz_core::style
