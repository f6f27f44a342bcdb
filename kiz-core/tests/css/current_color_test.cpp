#include <kiz_core/css/current_color.hpp>

#include <string>

#include <gtest/gtest.h>

#include <kiz_core/style/computed.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::css {
namespace {

using style::StyleInput;
using style::StyleValue;
using P = style::StyleProperty;
namespace value = style::value;

TEST(CssCurrentColor, whole_value_on_colour_properties) {
  EXPECT_TRUE(keyword_value(P::BackgroundColor, StyleInput::text("CurrentColor"))
                  ->is<value::CurrentColor>());
  EXPECT_TRUE(keyword_value(P::Color, StyleInput::text(" currentcolor "))->is<value::CurrentColor>());
  EXPECT_TRUE(keyword_value(P::CaretColor, StyleInput::text("CURRENTCOLOR"))->is<value::CurrentColor>());
  // fill goes to the property parser unchanged: a current-colour paint.
  const auto fill = keyword_value(P::Fill, StyleInput::text("currentcolor"));
  ASSERT_TRUE(fill.has_value());
  EXPECT_EQ(fill->get_if<value::Paint>()->kind, style::PaintKind::CurrentColor);
  // tintColor is no current-colour property: "currentcolor" is no colour there.
  EXPECT_FALSE(keyword_value(P::TintColor, StyleInput::text("currentcolor")).has_value());
  EXPECT_FALSE(keyword_value(P::BoxShadow, StyleInput::text("currentcolor")).has_value());
}

TEST(CssCurrentColor, null_resets_and_numbers_pass_through) {
  EXPECT_TRUE(keyword_value(P::Opacity, StyleInput::null())->is<value::Unset>());
  EXPECT_EQ(keyword_value(P::Opacity, StyleInput::number(2))->get_if<value::Number>()->value, 1.0f);
  EXPECT_FALSE(keyword_value(P::Color, StyleInput::number(2)).has_value());
}

TEST(CssCurrentColor, embedded_words_keep_the_text) {
  const std::string text = "color-mix(in srgb, currentcolor 50%, red)";
  const auto border = keyword_value(P::BorderColor, StyleInput::text(text));
  ASSERT_TRUE(border.has_value());
  const auto* kept = border->get_if<value::CurrentColorText>();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->text, text);
  // Parsed with opaque black in place of currentcolor.
  EXPECT_EQ(kept->value->get_if<value::Color>()->value, 0x800000FFu);
  // `color` never embeds: the text is parsed directly and refused.
  EXPECT_FALSE(keyword_value(P::Color, StyleInput::text(text)).has_value());
  // A syntax error shows at once.
  EXPECT_FALSE(keyword_value(P::BorderColor, StyleInput::text("color-mix(in srgb, currentcolor 50%)"))
                   .has_value());
  // Without an occurrence the text goes straight to the parser.
  EXPECT_TRUE(keyword_value(P::BorderColor, StyleInput::text("red"))->is<value::Color>());
  EXPECT_FALSE(keyword_value(P::BorderColor, StyleInput::text("mycurrentcolor")).has_value());
}

TEST(CssCurrentColor, whole_word_occurrences) {
  struct Case {
    std::string_view text;
    std::optional<std::size_t> at;
  };
  const Case cases[] = {
      {"currentcolor", 0},  {"a CURRENTCOLOR", 2}, {"mycurrentcolor", std::nullopt},
      {"currentcolor-2", std::nullopt}, {"_currentcolor", std::nullopt},
      {"(currentcolor)", 1}, {"currentcolo", std::nullopt}, {"", std::nullopt},
      {"\xC3\xA9" "currentcolor", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CurrentColorSearch search;
    EXPECT_EQ(find_currentcolor(search, c.text), c.at);
  }
  CurrentColorSearch search;
  const std::string_view two = "currentcolor currentcolor";
  EXPECT_EQ(find_currentcolor(search, two), 0u);
  EXPECT_EQ(search.position, 12u);
  EXPECT_EQ(find_currentcolor(search, two), 13u);
  EXPECT_EQ(find_currentcolor(search, two), std::nullopt);
}

TEST(CssCurrentColor, replace_writes_eight_hex_digits) {
  EXPECT_EQ(replace_currentcolor("a currentcolor b", 0x11223344), "a #11223344 b");
  EXPECT_EQ(replace_currentcolor("currentcolor,CurrentColor", 0xFF), "#000000ff,#000000ff");
  EXPECT_EQ(replace_currentcolor("xcurrentcolor", 0xFF), "xcurrentcolor");
}

TEST(CssCurrentColor, computed_style_keeps_the_source_text_of_the_last_value) {
  style::ComputedStyle s;
  const auto first = keyword_value(P::BorderColor, StyleInput::text("color-mix(in srgb, currentcolor, red)"));
  const auto second = keyword_value(P::BorderColor, StyleInput::text("color-mix(in srgb, currentcolor, blue)"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(s.apply(P::BorderColor, *first), style::ApplyResult::Applied);
  EXPECT_EQ(s.apply(P::BorderColor, *second), style::ApplyResult::Applied);
  ASSERT_EQ(s.source_texts.size(), 1u);
  EXPECT_EQ(s.source_texts[0].second, "color-mix(in srgb, currentcolor, blue)");
  EXPECT_EQ(s.border_colors.top, 0x000080FFu);
  // The component tree re-reads the text with the real colour.
  const std::string real = replace_currentcolor(s.source_texts[0].second, 0xFFFFFFFF);
  EXPECT_EQ(parse_color(real), Rgba8{0x8080FFFF});
  EXPECT_EQ(s.apply(P::BorderColor, StyleValue(value::Color{0xFF0000FF})), style::ApplyResult::Applied);
  EXPECT_TRUE(s.source_texts.empty());
}

}  // namespace
}  // namespace kiz_core::css
