// Style value equality: which float fields treat NaN as equal, which compare
// bits, nested values, and shared lists.
#include <kiz_core/style/value.hpp>

#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace kiz_core::style {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

StyleValue dashes(std::vector<float> numbers) {
  return value::DashArray{std::make_shared<const std::vector<float>>(std::move(numbers))};
}

StyleValue current_colour_text(std::string text, StyleValue inner) {
  return value::CurrentColorText{std::move(text), Box<StyleValue>(std::move(inner))};
}

TEST(StyleValueEq, each_float_field_compares_its_own_way) {
  const struct {
    const char* what;
    StyleValue a;
    StyleValue b;
    bool equal;
  } cases[] = {
      {"a number: NaN equals NaN", value::Number{kNaN}, value::Number{kNaN}, true},
      {"a number: NaN is no number", value::Number{kNaN}, value::Number{0.0f}, false},
      {"pixels: NaN equals nothing", value::Pixels{kNaN}, value::Pixels{kNaN}, false},
      {"pixels: 0 equals -0", value::Pixels{0.0f}, value::Pixels{-0.0f}, true},
      {"a length: 0 and -0 differ in their bits", value::Length{Dimension::length(0.0f)},
       value::Length{Dimension::length(-0.0f)}, false},
      {"a length: NaN bits equal", value::Length{Dimension::length(kNaN)},
       value::Length{Dimension::length(kNaN)}, true},
      {"optional pixels: absent against 0", value::OptionalPixels{std::nullopt},
       value::OptionalPixels{0.0f}, false},
      {"letter spacing: the em factor takes NaN as equal",
       value::LetterSpacing{1.0f, kNaN}, value::LetterSpacing{1.0f, kNaN}, true},
      {"letter spacing: the px length does not", value::LetterSpacing{kNaN, 1.0f},
       value::LetterSpacing{kNaN, 1.0f}, false},
      {"flex: NaN factors, equal basis bits", value::Flex{kNaN, 1.0f, Dimension::auto_()},
       value::Flex{kNaN, 1.0f, Dimension::auto_()}, true},
      {"a normal line height carries no number",
       value::LineHeight{LineHeightKind::Normal, 1.0f},
       value::LineHeight{LineHeightKind::Normal, 2.0f}, true},
      {"a number line height compares it", value::LineHeight{LineHeightKind::Number, 1.0f},
       value::LineHeight{LineHeightKind::Number, 2.0f}, false},
      {"a paint without colour ignores the colour", value::Paint{PaintKind::None, 1},
       value::Paint{PaintKind::None, 2}, true},
      {"a colour paint compares it", value::Paint{PaintKind::Color, 1},
       value::Paint{PaintKind::Color, 2}, false},
      {"different variants holding the same number", value::Number{1.0f}, value::Pixels{1.0f},
       false},
      {"a grid line pair is no single placement",
       value::GridLine{placement::Line{2}, placement::Auto{}},
       value::GridPlacement{placement::Line{2}}, false},
      {"named placements compare their names",
       value::GridPlacement{placement::NamedLine{"a", 1}},
       value::GridPlacement{placement::NamedLine{"b", 1}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST(StyleValueEq, a_boxed_value_compares_by_the_same_rules_at_any_depth) {
  const StyleValue nan_inner = current_colour_text("x", current_colour_text("y", value::Number{kNaN}));
  EXPECT_TRUE(nan_inner == current_colour_text("x", current_colour_text("y", value::Number{kNaN})));
  EXPECT_FALSE(nan_inner == current_colour_text("x", current_colour_text("z", value::Number{kNaN})));
  EXPECT_FALSE(current_colour_text("x", value::Pixels{kNaN}) ==
               current_colour_text("x", value::Pixels{kNaN}));
}

TEST(StyleValueEq, shared_lists_compare_by_their_elements) {
  const auto shadows = [](float blur) {
    return StyleValue(value::BoxShadow{std::make_shared<const std::vector<css::Shadow>>(
        std::vector<css::Shadow>{css::Shadow{1, 2, blur}})});
  };
  EXPECT_TRUE(shadows(3) == shadows(3)) << "two lists, equal shadows";
  EXPECT_FALSE(shadows(3) == shadows(4));

  // Dash lists: absent equals only absent; the same list equals itself
  // without a look at its numbers, others compare number by number.
  const StyleValue absent = value::DashArray{std::nullopt};
  EXPECT_TRUE(absent == StyleValue(value::DashArray{std::nullopt}));
  EXPECT_FALSE(absent == dashes({}));
  const StyleValue with_nan = dashes({kNaN});
  EXPECT_TRUE(with_nan == StyleValue(with_nan)) << "a copy shares the list";
  EXPECT_FALSE(with_nan == dashes({kNaN}));
  EXPECT_TRUE(dashes({1, 0.0f}) == dashes({1, -0.0f}));
  EXPECT_FALSE(dashes({1, 2}) == dashes({1}));

  // Auto tracks compare their lengths by bits.
  const auto tracks = [](float px) {
    return StyleValue(value::GridAuto{std::make_shared<const std::vector<css::TrackSizing>>(
        std::vector<css::TrackSizing>{{Dimension::length(px), Dimension::auto_()}})});
  };
  EXPECT_TRUE(tracks(kNaN) == tracks(kNaN));
  EXPECT_FALSE(tracks(0.0f) == tracks(-0.0f));
}

}  // namespace
}  // namespace kiz_core::style
