#include <kiz_core/css/color.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kiz_core::css {
namespace {

struct ColorCase {
  std::string_view text;
  std::optional<Rgba8> expected;
};

void expect_colors(std::initializer_list<ColorCase> cases) {
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "text: \"" << c.text << "\"");
    const std::optional<Rgba8> got = parse_color(c.text);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.expected) << std::hex << *got;
    }
  }
}

TEST(CssColor, hex_forms) {
  expect_colors({
      {"#F0A", 0xFF00AAFF}, {"#f0a8", 0xFF00AA88}, {"#ff000080", 0xFF000080},
      {"#123456", 0x123456FF}, {"  #abc  ", 0xAABBCCFF},
      // Four digits are #rgba, as in CSS Color 4 (yellow, fully transparent).
      {"#ff00", 0xFFFF0000}, {"#12345", std::nullopt}, {"#", std::nullopt},
      {"#ggg", std::nullopt}, {"#1234567890", std::nullopt}, {"# 123", std::nullopt},
      {"#12\xC3\xA9", std::nullopt},
  });
}

TEST(CssColor, names_ignore_ascii_case_and_trim) {
  expect_colors({
      {"  RED  ", 0xFF0000FF}, {"Transparent", 0x00000000}, {"grey", 0x808080FF},
      {"gray", 0x808080FF}, {"rebeccapurple", 0x663399FF}, {"LightGoldenRodYellow", 0xFAFAD2FF},
      {"yellowgreen", 0x9ACD32FF}, {"aliceblue", 0xF0F8FFFF},
      {"redd", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
      {"currentcolor", std::nullopt}, {"r\xC3\xA9" "d", std::nullopt},
      {"averyveryverylongcolournamethatisnotthere", std::nullopt},
  });
}

TEST(CssColor, named_table_has_148_sorted_unique_opaque_rows) {
  EXPECT_EQ(kNamedColors.size(), 148u);
  EXPECT_TRUE(std::is_sorted(kNamedColors.begin(), kNamedColors.end(),
                             [](const NamedColor& a, const NamedColor& b) { return a.name < b.name; }));
  for (const NamedColor& row : kNamedColors) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(alpha_of(row.color), 0xFF);
    EXPECT_EQ(parse_color(row.name), row.color);
  }
}

TEST(CssColor, rgb_forms) {
  expect_colors({
      {"rgb(255 0 0 / 50%)", 0xFF000080}, {"rgba(255,0,0,0.5)", 0xFF000080},
      {"rgb(100%, 0%, 0%)", 0xFF0000FF}, {"rgb(300 -5 0)", 0xFF0000FF},
      {"rgb(1, 2, 3 / 0.5)", 0x01020380}, {"RGB(0 128 255)", 0x0080FFFF},
      {"rgb(50% 255 0 / 2)", 0x80FF00FF},
      {"rgb(1, 2)", std::nullopt}, {"rgb(1 2 3 4 / 1)", std::nullopt},
      {"rgb(255 0 0", std::nullopt}, {"rgb(1,2,3,4,5)", std::nullopt},
      {"rgb()", std::nullopt}, {"rgb(1 2 3 /)", std::nullopt}, {"rgb(1,,2)", std::nullopt},
      {"rgb(nan 0 0)", std::nullopt}, {"rgb(inf 0 0)", std::nullopt},
      {"rgb(1e39 0 0)", std::nullopt}, {"rgb(1 2 3 / nan)", std::nullopt},
      {"rgb(1px 2 3)", std::nullopt}, {"rgb(1 2 3))", std::nullopt},
      {"rgb((1 2 3)", std::nullopt}, {"(", std::nullopt}, {")", std::nullopt},
      {"lab(50% 10 10)", std::nullopt}, {"hwb(0 0% 0%)", std::nullopt},
      {"color(srgb 1 0 0)", std::nullopt},
  });
}

TEST(CssColor, hsl_forms) {
  expect_colors({
      {"hsl(120 100% 50%)", 0x00FF00FF}, {"hsl(120, 100, 50)", 0x00FF00FF},
      {"hsl(0.5turn 100% 50%)", 0x00FFFFFF}, {"hsl(-120 100% 50%)", 0x0000FFFF},
      {"hsl(240 100% 50%)", 0x0000FFFF}, {"hsla(0 100% 50% / 0.5)", 0xFF000080},
      {"hsl(480 100% 50%)", 0x00FF00FF}, {"hsl(0 200% 150%)", 0xFFFFFFFF},
      {"hsl(none 100% 50%)", std::nullopt}, {"hsl(0 100%% 50%)", std::nullopt},
      {"hsl(0deg 1e39% 50%)", std::nullopt},
  });
}

TEST(CssColor, oklab_and_oklch_forms) {
  expect_colors({
      {"oklch(62.8% 0.2577 29.23)", 0xFF0000FF},
      {"oklab(100% 0 0)", 0xFFFFFFFF}, {"oklab(0 0 0 / 25%)", 0x00000040},
      {"oklch(0% 0 0)", 0x000000FF},
      {"oklab(50% x 0)", std::nullopt}, {"oklch(nan 0 0)", std::nullopt},
  });
  // A hue that does not read is 0, unlike hsl(): the colour is grey.
  const std::optional<Rgba8> grey = parse_color("oklch(50% 0 none)");
  ASSERT_TRUE(grey.has_value());
  EXPECT_EQ(red_of(*grey), green_of(*grey));
  EXPECT_EQ(*parse_color("oklch(60% 0.1 none)"), *parse_color("oklch(60% 0.1 0)"));
}

TEST(CssColor, color_mix_forms) {
  expect_colors({
      {"color-mix(in srgb, red, blue)", 0x800080FF},
      {"color-mix(in srgb, transparent, red)", 0xFF000080},
      {"color-mix(in srgb, red 0%, blue 0%)", std::nullopt},
      {"color-mix(in srgb longer hue, red, blue)", std::nullopt},
      {"color-mix(in srgb, red)", std::nullopt},
      {"color-mix(in srgb, red, blue, green)", std::nullopt},
      {"color-mix(in nope, red, blue)", std::nullopt},
      {"color-mix(in srgb, red 101%, blue)", std::nullopt},
      {"color-mix(in srgb, red -1%, blue)", std::nullopt},
      {"color-mix(in srgb, red 10% 20%, blue)", std::nullopt},
      {"color-mix(in srgb, 25% red, blue 75%)", 0x4000BFFF},
      {"color-mix(srgb, red, blue)", std::nullopt},
  });
  const std::optional<Rgba8> faded = parse_color("color-mix(in srgb, red 20%, blue 20%)");
  ASSERT_TRUE(faded.has_value());
  EXPECT_EQ(alpha_of(*faded), 102);
  EXPECT_TRUE(parse_color("color-mix(in oklch longer hue, red, blue)").has_value());
  // Mixes nest; colours with spaces inside parentheses stay one word.
  EXPECT_EQ(parse_color("color-mix(in srgb, color-mix(in srgb, red, blue), rgb(128 0 128))"),
            Rgba8{0x800080FF});
}

TEST(CssColor, deeply_nested_mixes_are_refused_not_recursed_without_end) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "color-mix(in srgb, ";
  text += "red";
  for (int i = 0; i < 5000; ++i) text += ", red)";
  EXPECT_FALSE(parse_color(text).has_value());
  std::string shallow = "red";
  for (int i = 0; i < 10; ++i) shallow = "color-mix(in srgb, " + shallow + ", red)";
  EXPECT_EQ(parse_color(shallow), Rgba8{0xFF0000FF});
}

TEST(CssColor, parse_interpolation) {
  struct Case {
    std::string_view text;
    std::optional<Interpolation> expected;
  };
  const Case cases[] = {
      {"in srgb", Interpolation{ColorSpace::Srgb, std::nullopt}},
      {"IN  OKLCH", Interpolation{ColorSpace::Oklch, std::nullopt}},
      {"in xyz-d50", Interpolation{ColorSpace::LinearSrgb, std::nullopt}},
      {"in hsl decreasing hue", Interpolation{ColorSpace::Hsl, HueInterpolation::Decreasing}},
      {"in oklch longer hue", Interpolation{ColorSpace::Oklch, HueInterpolation::Longer}},
      {"in oklab longer hue", std::nullopt}, {"in oklch longer", std::nullopt},
      {"in oklch longer hues", std::nullopt}, {"in", std::nullopt}, {"", std::nullopt},
      {"on srgb", std::nullopt}, {"in lab", std::nullopt},
      {"in hsl shorter hue x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_interpolation(c.text), c.expected);
  }
}

TEST(CssColor, color_to_space_marks_missing_hues) {
  const SpaceColor grey = color_to_space(0x808080FF, ColorSpace::Hsl);
  EXPECT_TRUE(grey.hue_missing);
  EXPECT_FLOAT_EQ(grey.components[2], 128.0f / 255.0f);
  const SpaceColor green = color_to_space(0x00FF00FF, ColorSpace::Hsl);
  EXPECT_FALSE(green.hue_missing);
  EXPECT_FLOAT_EQ(green.components[0], 120.0f);
  const SpaceColor red = color_to_space(0xFF0000FF, ColorSpace::Oklch);
  EXPECT_NEAR(red.components[0], 0.628f, 0.001f);
  EXPECT_NEAR(red.components[1], 0.2577f, 0.001f);
  EXPECT_NEAR(red.components[2], 29.23f, 0.05f);
  EXPECT_TRUE(color_to_space(0xFFFFFFFF, ColorSpace::Oklch).hue_missing);
}

TEST(CssColor, mix_colors_takes_the_other_hue_when_one_is_missing) {
  // White has no hue in HSL: the mix keeps blue's hue and only moves lightness.
  const MixedColor mixed = mix_colors(0xFFFFFFFF, 0x0000FFFF, 0.5f, ColorSpace::Hsl, std::nullopt);
  EXPECT_FLOAT_EQ(mixed.components[0], 240.0f);
  // Increasing from 300 to 60 goes through 0: halfway is 0 (360).
  const MixedColor inc = mix_colors(parse_color("hsl(300 100% 50%)").value(),
                                    parse_color("hsl(60 100% 50%)").value(), 0.5f,
                                    ColorSpace::Hsl, HueInterpolation::Increasing);
  EXPECT_NEAR(std::fmod(inc.components[0], 360.0f), 0.0f, 0.01f);
  const MixedColor dec = mix_colors(parse_color("hsl(300 100% 50%)").value(),
                                    parse_color("hsl(60 100% 50%)").value(), 0.5f,
                                    ColorSpace::Hsl, HueInterpolation::Decreasing);
  EXPECT_NEAR(dec.components[0], 180.0f, 0.01f);
}

TEST(CssColor, oklab_round_trips_srgb) {
  for (const Rgba8 c : {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0x123456FFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(c);
    const auto lab = srgb_to_oklab(red_of(c) / 255.0f, green_of(c) / 255.0f, blue_of(c) / 255.0f);
    const auto rgb = oklab_to_srgb(lab[0], lab[1], lab[2]);
    EXPECT_EQ(pack_unit(rgb[0], rgb[1], rgb[2], 1.0f), c);
    EXPECT_EQ(color_from_space(color_to_space(c, ColorSpace::Oklch).components, 1.0f,
                               ColorSpace::Oklch),
              c);
  }
}

TEST(CssColor, pack_unit_rounds_half_away_and_clamps) {
  EXPECT_EQ(pack_unit(0.5f, 0.0f, 2.0f, -1.0f), 0x8000FF00u);
  EXPECT_EQ(pack_unit(NAN, 1.0f, 0.0f, 1.0f), 0x00FF00FFu);
}

}  // namespace
}  // namespace kiz_core::css
