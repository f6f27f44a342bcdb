#include <kiz_core/style/parse.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/style/property.hpp>

#include "style/value_compare.hpp"

namespace kiz_core::style {
namespace {

using P = StyleProperty;
using testing_support::same_value;

StyleInput num(float v) { return StyleInput::number(v); }
StyleInput txt(std::string_view t) { return StyleInput::text(t); }
StyleInput null() { return StyleInput::null(); }

struct Case {
  std::uint8_t property;
  StyleInput input;
  std::optional<StyleValue> expected;  // absent: refused with code 1
};

std::string describe(const StyleInput& in) {
  if (const auto* n = std::get_if<input::Number>(&in)) return "number " + std::to_string(n->value);
  if (const auto* t = std::get_if<input::Text>(&in)) return "text '" + std::string(t->text) + "'";
  return "null";
}

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << StyleProperty::name(c.property) << " with "
                                    << describe(c.input));
    const StyleParseResult got = parse_property_value(c.property, c.input);
    if (!c.expected) {
      ASSERT_FALSE(got.has_value()) << "variant " << got->index();
      EXPECT_EQ(got.error(), StyleParseError::NotAValue);
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->index(), c.expected->index());
    EXPECT_TRUE(same_value(*got, *c.expected));
  }
}

TEST(StyleParse, every_property_accepts_null) {
  for (unsigned p = 0; p < StyleProperty::kCount; ++p) {
    SCOPED_TRACE(StyleProperty::name(static_cast<std::uint8_t>(p)));
    EXPECT_TRUE(parse_property_value(static_cast<std::uint8_t>(p), null()).has_value());
  }
}

TEST(StyleParse, no_property_crashes_on_malformed_input) {
  const std::vector<std::string> texts = {
      "", " ", "(", ")", "((((", "))))", "[", "]", ",", "/", "%", "#", "\xFF\xFE", "\xC3",
      "\xE2\x80\xAE", "inf", "-inf", "nan", "NaN%", "1e999", "-1e999px",
      "99999999999999999999999999", "1e-999", "+", "-", "1..2", "calc(", "env(", "rgb(",
      "cubic-bezier(", "cubic-bezier()", "minmax(", "repeat(", "linear-gradient(",
      "color-mix(in srgb,", "\xE6\x96\x87\xE5\xAD\x97", "12qq", std::string(5000, '('),
      std::string(1000, 'a'), std::string("a\0b", 3)};
  const float numbers[] = {NAN, INFINITY, -INFINITY, 1e38f, -1e38f, 0.0f, -0.0f,
                           std::numeric_limits<float>::denorm_min()};
  for (unsigned p = 0; p < StyleProperty::kCount; ++p) {
    const auto property = static_cast<std::uint8_t>(p);
    for (const std::string& t : texts) (void)parse_property_value(property, txt(t));
    for (const float n : numbers) (void)parse_property_value(property, num(n));
  }
}

TEST(StyleParse, keyword_properties) {
  expect_cases({
      {P::Display, null(), value::Display{2}},
      {P::Display, txt("grid"), value::Display{3}},
      {P::Display, txt("Flex"), std::nullopt},
      {P::Display, txt(" flex"), std::nullopt},
      {P::Display, num(2), std::nullopt},
      {P::FlexDirection, null(), value::FlexDirection{1}},
      {P::FlexDirection, txt("row-reverse"), value::FlexDirection{2}},
      {P::Position, null(), value::Position{1, false, false}},
      {P::Position, txt("fixed"), value::Position{3, true, false}},
      {P::Position, txt("sticky"), value::Position{1, false, true}},
      {P::JustifyContent, txt("space-evenly"), value::ContentAlignment{8}},
      {P::AlignContent, null(), value::ContentAlignment{0}},
      {P::AlignItems, txt("baseline"), value::ItemAlignment{8}},
      {P::AlignItems, txt("auto"), std::nullopt},
      {P::AlignItems, null(), value::ItemAlignment{std::nullopt}},
      {P::AlignSelf, txt("auto"), value::ItemAlignment{std::nullopt}},
      {P::JustifySelf, txt("self-end"), value::ItemAlignment{6}},
      {P::VerticalAlign, txt("middle"), value::VerticalAlign{3}},
      {P::Direction, txt("rtl"), value::OptionalFlag{true}},
      {P::Direction, txt("inherit"), value::OptionalFlag{std::nullopt}},
      {P::Direction, txt("auto"), std::nullopt},
      {P::WritingDirection, txt("auto"), value::OptionalFlag{std::nullopt}},
      {P::FontStyle, txt("italic"), value::OptionalFlag{true}},
      {P::FontStyle, txt("oblique"), std::nullopt},
      {P::FontStyle, txt(""), std::nullopt},
      {P::Visibility, txt(""), std::nullopt},
      {P::UserSelect, txt("none"), value::OptionalFlag{false}},
      {P::Visibility, txt("collapse"), value::Flag{true}},
      {P::Visibility, null(), value::Flag{false}},
      {P::Overflow, txt("hidden"), value::Flag{true}},
      {P::Overflow, txt("scroll"), std::nullopt},
      {P::BorderCurve, txt("continuous"), value::Flag{true}},
      {P::BorderStyle, txt("dotted"), value::BorderStyle{false, 2}},
      {P::OutlineStyle, txt("hidden"), value::BorderStyle{true, 0}},
      {P::BorderStyle, null(), value::BorderStyle{false, 0}},
      {P::ObjectFit, null(), value::ObjectFit{std::nullopt}},
      {P::ObjectFit, txt("scale-down"), value::ObjectFit{4}},
      {P::TextTransform, txt("capitalize"), value::TextTransform{3}},
      {P::TextAlign, txt("left"), value::TextAlignment{true, 1}},
      {P::TextAlign, txt("end"), value::TextAlignment{false, 3}},
      {P::TextAlign, null(), value::TextAlignment{false, std::nullopt}},
      {P::TextAlignVertical, txt("center"), value::TextAlignVertical{0.5f}},
      {P::TextAlignVertical, txt("auto"), value::TextAlignVertical{0.0f}},
      {P::TextDecorationStyle, txt("wavy"), value::TextDecorationStyle{4}},
      {P::TextOverflow, txt("clip"), value::TextOverflow{3}},
      {P::PointerEvents, txt("box-none"), value::PointerEvents{2}},
      {P::GlassEffect, null(), value::GlassEffect{0}},
      {P::AnimationName, txt("none"), value::AnimationName{kAnimationNone}},
      {P::AnimationName, txt("bounce"), value::AnimationName{3}},
      {P::MixBlendMode, txt("plus-lighter"), value::MixBlendMode{17}},
      {P::MixBlendMode, txt("Normal"), std::nullopt},
      {P::Cursor, txt("e-resize"), value::Cursor{14}},
      {P::Cursor, txt("col-resize"), value::Cursor{14}},
      {P::Cursor, txt("sw-resize"), value::Cursor{18}},
      {P::Cursor, null(), value::Cursor{0}},
      {P::Cursor, txt("hand"), std::nullopt},
  });
}

TEST(StyleParse, word_list_keyword_properties) {
  expect_cases({
      {P::GridAutoFlow, txt("row"), value::GridAutoFlow{0}},
      {P::GridAutoFlow, txt("column"), value::GridAutoFlow{1}},
      {P::GridAutoFlow, txt("row dense"), value::GridAutoFlow{2}},
      {P::GridAutoFlow, txt("dense"), value::GridAutoFlow{2}},
      {P::GridAutoFlow, txt("dense column"), value::GridAutoFlow{3}},
      {P::GridAutoFlow, txt("column column"), value::GridAutoFlow{1}},
      {P::GridAutoFlow, txt(""), value::GridAutoFlow{0}},
      {P::GridAutoFlow, txt("sparse"), std::nullopt},
      {P::TextDecorationLine, txt("underline line-through"), value::TextDecorationLine{true, true}},
      {P::TextDecorationLine, txt(""), value::TextDecorationLine{false, false}},
      {P::TextDecorationLine, txt("none"), value::TextDecorationLine{false, false}},
      {P::TextDecorationLine, null(), value::TextDecorationLine{std::nullopt, false}},
      {P::TextDecorationLine, txt("overline"), std::nullopt},
      {P::FontVariant, txt("small-caps tabular-nums"), value::FontVariant{9}},
      {P::FontVariant, txt(""), value::FontVariant{0}},
      {P::FontVariant, null(), value::FontVariant{std::nullopt}},
      {P::FontVariant, txt("normal slashed-zero"), std::nullopt},
  });
}

TEST(StyleParse, number_properties) {
  expect_cases({
      {P::FlexGrow, num(2.5f), value::Number{2.5f}},
      {P::FlexShrink, null(), value::Number{0}},
      {P::ZIndex, txt("3"), std::nullopt},
      {P::Opacity, num(1.5f), value::Number{1}},
      {P::Opacity, num(-2), value::Number{0}},
      {P::Opacity, null(), value::Number{1}},
      {P::Opacity, num(NAN), value::Number{0}},
      {P::AspectRatio, txt("16 / 9"), value::OptionalNumber{16.0f / 9.0f}},
      {P::AspectRatio, txt("0"), std::nullopt},
      {P::AspectRatio, txt("1/0"), std::nullopt},
      {P::AspectRatio, txt("-1"), std::nullopt},
      {P::AspectRatio, txt("1e38/1e-38"), std::nullopt},
      {P::AspectRatio, txt("auto"), value::OptionalNumber{std::nullopt}},
      {P::AspectRatio, num(-1), value::OptionalNumber{-1.0f}},
      {P::AspectRatio, txt("1.5"), value::OptionalNumber{1.5f}},
      {P::AspectRatio, txt("nan"), std::nullopt},
      {P::AnimationFrameRate, num(30), value::OptionalNumber{30.0f}},
      {P::AnimationFrameRate, num(-1), value::OptionalNumber{std::nullopt}},
      {P::AnimationFrameRate, num(INFINITY), value::OptionalNumber{std::nullopt}},
      {P::AnimationFrameRate, txt("30"), std::nullopt},
      {P::BorderWidth, num(-3), value::Pixels{0}},
      {P::BorderTopWidth, num(NAN), value::Pixels{0}},
      {P::BorderLeftWidth, txt("1px"), std::nullopt},
      {P::BorderRadius, num(-3), value::Pixels{-3}},
      {P::OutlineWidth, txt("2px"), value::Pixels{2}},
      {P::OutlineWidth, txt("-2px"), value::Pixels{0}},
      {P::OutlineOffset, txt("-2px"), value::Pixels{-2}},
      {P::OutlineOffset, txt("2em"), std::nullopt},
      {P::BorderStartWidth, num(-1), value::OptionalPixels{0.0f}},
      {P::BorderEndWidth, null(), value::OptionalPixels{std::nullopt}},
      {P::BorderTopStartRadius, num(6), value::OptionalPixels{6.0f}},
      {P::FontSize, num(16), value::OptionalPixels{16.0f}},
      {P::FontSize, txt("16px"), std::nullopt},
      {P::TextDecorationThickness, txt("from-font"), value::OptionalPixels{std::nullopt}},
      {P::TextDecorationThickness, txt("-2px"), value::OptionalPixels{0.0f}},
      {P::TextUnderlineOffset, txt("auto"), value::OptionalPixels{std::nullopt}},
      {P::TextUnderlineOffset, txt("-1pt"), value::OptionalPixels{-4.0f / 3.0f}},
      {P::StrokeWidth, num(-1), std::nullopt},
      {P::StrokeWidth, num(NAN), std::nullopt},
      {P::StrokeWidth, txt("2px"), value::OptionalPixels{2.0f}},
      {P::StrokeWidth, txt("-2px"), std::nullopt},
      {P::NumberOfLines, num(2.9f), value::NumberOfLines{2u}},
      {P::NumberOfLines, num(1e20f), value::NumberOfLines{4294967295u}},
      {P::NumberOfLines, num(-1), std::nullopt},
      {P::NumberOfLines, num(NAN), std::nullopt},
      {P::AnimationIterationCount, num(2.7f), value::IterationCount{2u}},
      {P::AnimationIterationCount, num(-3), value::IterationCount{0u}},
      {P::AnimationIterationCount, txt("infinite"), value::IterationCount{std::nullopt}},
      {P::AnimationIterationCount, null(), value::IterationCount{std::nullopt}},
      {P::AnimationIterationCount, txt("2"), std::nullopt},
  });
}

TEST(StyleParse, font_weight) {
  expect_cases({
      {P::FontWeight, num(50), value::FontWeight{100}},
      {P::FontWeight, num(950), value::FontWeight{900}},
      {P::FontWeight, num(1000.7f), value::FontWeight{900}},
      {P::FontWeight, num(NAN), value::FontWeight{100}},
      {P::FontWeight, num(-1e30f), value::FontWeight{100}},
      {P::FontWeight, txt("+600"), value::FontWeight{600}},
      {P::FontWeight, txt("-600"), std::nullopt},
      {P::FontWeight, txt("bold"), value::FontWeight{700}},
      {P::FontWeight, txt("normal"), value::FontWeight{400}},
      {P::FontWeight, txt("65535"), value::FontWeight{900}},
      {P::FontWeight, txt("65536"), std::nullopt},
      {P::FontWeight, txt("99999999999999999999"), std::nullopt},
      {P::FontWeight, txt("+"), std::nullopt},
      {P::FontWeight, txt(""), std::nullopt},
      {P::FontWeight, txt("500.5"), std::nullopt},
      {P::FontWeight, txt(" 500"), std::nullopt},
      {P::FontWeight, null(), value::FontWeight{std::nullopt}},
  });
}

TEST(StyleParse, line_height_and_letter_spacing) {
  expect_cases({
      {P::LineHeight, txt("1.5"), value::LineHeight{LineHeightKind::Number, 1.5f}},
      {P::LineHeight, txt("150%"), value::LineHeight{LineHeightKind::Relative, 1.5f}},
      {P::LineHeight, txt("2em"), value::LineHeight{LineHeightKind::Relative, 2.0f}},
      {P::LineHeight, txt("24px"), value::LineHeight{LineHeightKind::Length, 24.0f}},
      {P::LineHeight, txt("1rem"), value::LineHeight{LineHeightKind::Length, 16.0f}},
      {P::LineHeight, txt("-1"), std::nullopt},
      {P::LineHeight, txt("-10%"), std::nullopt},
      {P::LineHeight, txt("inf"), std::nullopt},
      {P::LineHeight, txt("normal"), value::LineHeight{LineHeightKind::Normal, 0.0f}},
      {P::LineHeight, num(20), value::LineHeight{LineHeightKind::Length, 20.0f}},
      {P::LetterSpacing, txt("0.1em"), value::LetterSpacing{std::nullopt, 0.1f}},
      {P::LetterSpacing, txt("1rem"), value::LetterSpacing{16.0f, std::nullopt}},
      {P::LetterSpacing, txt("-1px"), value::LetterSpacing{-1.0f, std::nullopt}},
      {P::LetterSpacing, num(2), value::LetterSpacing{2.0f, std::nullopt}},
      {P::LetterSpacing, txt("em"), std::nullopt},
      {P::LetterSpacing, txt("1ex"), std::nullopt},
  });
}

TEST(StyleParse, durations) {
  expect_cases({
      {P::TransitionDuration, txt("0.3s"), value::Duration{300}},
      {P::TransitionDuration, txt("150ms"), value::Duration{150}},
      {P::TransitionDuration, txt(" 150 "), value::Duration{150}},
      {P::TransitionDelay, txt("-5"), value::Duration{0}},
      {P::AnimationDuration, txt("fast"), std::nullopt},
      {P::AnimationDuration, txt("nanms"), std::nullopt},
      {P::AnimationDelay, txt("1e38s"), std::nullopt},
      {P::AnimationDelay, txt("s"), std::nullopt},
      {P::AnimationDelay, num(-1), value::Duration{0}},
      {P::AnimationDelay, null(), value::Duration{0}},
  });
}

TEST(StyleParse, colours_and_paint) {
  expect_cases({
      {P::BackgroundColor, txt("red"), value::Color{0xFF0000FF}},
      {P::BackgroundColor, null(), value::Color{std::nullopt}},
      {P::BackgroundColor, num(1), std::nullopt},
      {P::Color, txt("nope"), std::nullopt},
      {P::Color, txt("currentcolor"), std::nullopt},
      {P::CaretColor, txt("#0f0"), value::Color{0x00FF00FF}},
      {P::Fill, txt("CurrentColor"), value::Paint{PaintKind::CurrentColor, 0}},
      {P::Fill, txt("INHERIT"), value::Paint{PaintKind::NotSet, 0}},
      {P::Stroke, txt(" none "), value::Paint{PaintKind::None, 0}},
      {P::Stroke, txt("blue"), value::Paint{PaintKind::Color, 0x0000FFFF}},
      {P::Stroke, txt("bluish"), std::nullopt},
      {P::Fill, null(), value::Paint{PaintKind::NotSet, 0}},
  });
}

TEST(StyleParse, font_family_is_interned_whole) {
  const StyleParseResult a = parse_property_value(P::FontFamily, txt("  'Inter', sans-serif "));
  ASSERT_TRUE(a.has_value());
  const std::uint32_t index = *a->get_if<value::FontFamily>()->index;
  EXPECT_EQ(StrInterner::get(index), "'Inter', sans-serif");
  EXPECT_EQ(*parse_property_value(P::FontFamily, txt("'Inter', sans-serif"))
                 ->get_if<value::FontFamily>()
                 ->index,
            index);
  EXPECT_FALSE(parse_property_value(P::FontFamily, num(1)).has_value());
}

TEST(StyleParse, timing_functions_and_transition_properties) {
  expect_cases({
      {P::TransitionTimingFunction, null(), value::TimingFunction{0.25f, 0.1f, 0.25f, 1.0f}},
      {P::TransitionTimingFunction, txt(" ease-in-out "), value::TimingFunction{0.42f, 0, 0.58f, 1}},
      {P::AnimationTimingFunction, txt("cubic-bezier(0.1, x, 0.2, 0.3, 0.4)"),
       value::TimingFunction{0.1f, 0.2f, 0.3f, 0.4f}},
      {P::AnimationTimingFunction, txt("cubic-bezier(0, 2, 1, -3)"),
       value::TimingFunction{0, 2, 1, -3}},
      {P::AnimationTimingFunction, txt("cubic-bezier(1, 2, 3)"), std::nullopt},
      {P::AnimationTimingFunction, txt("cubic-bezier(1, 2, 3, 4, 5)"), std::nullopt},
      {P::AnimationTimingFunction, txt("cubic-bezier(1, 2, 3, nan, inf, 4)"),
       value::TimingFunction{1, 2, 3, 4}},
      {P::AnimationTimingFunction, txt("cubic-bezier(1, 2, 3, 4"), std::nullopt},
      {P::AnimationTimingFunction, txt("steps(4)"), std::nullopt},
      {P::TransitionProperty, txt("opacity, transform"), value::TransitionProperty{6}},
      {P::TransitionProperty, txt("opacity,,transform"), std::nullopt},
      {P::TransitionProperty, txt("all"), value::TransitionProperty{31}},
      {P::TransitionProperty, txt("none"), value::TransitionProperty{0}},
      {P::TransitionProperty, txt(" box-shadow , border-radius "), value::TransitionProperty{24}},
      {P::TransitionProperty, txt(""), std::nullopt},
      {P::TransitionProperty, txt("Opacity"), std::nullopt},
      {P::TransitionProperty, null(), value::TransitionProperty{31}},
  });
}

TEST(StyleParse, parse_number_property_is_parsing_a_number) {
  const StyleParseResult r = parse_number_property(P::Opacity, 0.25f);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->get_if<value::Number>()->value, 0.25f);
}

}  // namespace
}  // namespace kiz_core::style
