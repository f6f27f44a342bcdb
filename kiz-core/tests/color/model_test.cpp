#include <kiz_core/color/model.hpp>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kiz_core::color {
namespace {

ColorValue from_rgb(double r, double g, double b, double a = 1.0) {
  return ColorValue::from_rgb(r, g, b, a, nullptr);
}

TEST(Hsla, to_rgba8_wraps_hues_and_clamps_channels_after_the_formula) {
  EXPECT_EQ((Hsla{-0.25f, 1, 0.5f, 1}).to_rgba8(), (Hsla{0.75f, 1, 0.5f, 1}).to_rgba8());
  EXPECT_EQ((Hsla{0.75f, 1, 0.5f, 1}).to_rgba8(), 0x8000FFFFu);  // 270 degrees
  EXPECT_EQ((Hsla{1.0f, 1, 0.5f, 1}).to_rgba8(), (Hsla{0.0f, 1, 0.5f, 1}).to_rgba8());
  EXPECT_EQ((Hsla{0, 1, 0.5f, 0.5f}).to_rgba8() & 0xFF, 0x80u);
  // Saturation 2 is not clamped first: lightness 0.25 gives red 0.75 x 255, green and blue below 0.
  EXPECT_EQ((Hsla{0, 2, 0.25f, 1}).to_rgba8(), 0xBF0000FFu);
  EXPECT_EQ((Hsla{0, 0, 2, 7}).to_rgba8(), 0xFFFFFFFFu);
  EXPECT_EQ((Hsla{NAN, 0, 0.5f, NAN}).to_rgba8() & 0xFF, 0u);
  EXPECT_EQ((Hsla{1.0f / 3.0f, 1, 0.5f, 1}).to_rgba(), (Rgba{0, 1, 0, 1}));
}

TEST(Hsla, conversions_from_rgb) {
  const Hsla grey = rgba8_to_hsla(0x808080FF);
  EXPECT_EQ(grey.h, 0.0f);
  EXPECT_EQ(grey.s, 0.0f);
  EXPECT_FLOAT_EQ(grey.l, 128.0f / 255.0f);
  EXPECT_EQ(grey.a, 1.0f);
  const Hsla blue = rgba8_to_hsla(0x0000FF80);
  EXPECT_FLOAT_EQ(blue.h, 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(blue.a, 128.0f / 255.0f);
  EXPECT_EQ((Rgba{1, 0, 0, 0.3f}).to_hsla().a, 0.3f);
  for (const Rgba8 c : {0xFF0000FFu, 0x12345678u, 0xFEDCBA98u, 0x00000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(rgba8_to_hsla(c).to_rgba8(), c);
  }
  EXPECT_EQ((Hsla{0.5f, 2, 0.5f, 3}).with_alpha(1.5f), (Hsla{0.5f, 2, 0.5f, 1}));
  EXPECT_EQ((Hsla{0, 1, 0.5f, 0.5f}).to_hex_text(), "#ff000080");
  EXPECT_EQ(fmt::format("{}", Hsla{0.5f, 1, 0.25f, 1}), "Hsla { h: 0.5, s: 1, l: 0.25, a: 1 }");
}

struct FakeHost {
  std::vector<std::string> made;
  std::string make_string(std::string_view text) {
    made.emplace_back(text);
    return "host:" + std::string(text);
  }
};

TEST(Hsla, host_text_goes_through_the_hosts_make_string) {
  FakeHost host;
  EXPECT_EQ((Hsla{0, 0, 1, 1}).to_host_text(host), "host:#ffffffff");
  EXPECT_EQ(host.made, std::vector<std::string>{"#ffffffff"});
}

TEST(ColorEnums, script_texts) {
  EXPECT_EQ(color_space_from_text("oklch"), ColorSpace::Oklch);
  EXPECT_EQ(color_space_from_text("OKLCH"), std::nullopt);
  EXPECT_EQ(color_space_text(ColorSpace::Hsb), "hsb");
  EXPECT_EQ(color_channel_from_text("brightness"), ColorChannel::Brightness);
  EXPECT_EQ(color_channel_text(ColorChannel::Alpha), "alpha");
  EXPECT_EQ(color_format_from_text("hex"), ColorFormat::Hex);
  EXPECT_EQ(color_format_from_text(""), std::nullopt);
  EXPECT_EQ(kColorSpaceExpected, "one of \"rgb\" | \"hsl\" | \"hsb\" | \"oklch\"");
  EXPECT_EQ(normalize_channel(ColorSpace::Rgb, ColorChannel::Hue), ColorChannel::Red);
  EXPECT_EQ(normalize_channel(ColorSpace::Hsb, ColorChannel::Lightness), ColorChannel::Hue);
  EXPECT_EQ(normalize_channel(ColorSpace::Oklch, ColorChannel::Red), ColorChannel::Lightness);
  EXPECT_EQ(normalize_channel(ColorSpace::Hsl, ColorChannel::Alpha), ColorChannel::Alpha);
  EXPECT_EQ(channel_max(ColorSpace::Oklch, ColorChannel::Chroma), 0.4);
  EXPECT_EQ(channel_max(ColorSpace::Rgb, ColorChannel::Green), 255.0);
}

TEST(ColorValue, from_rgb_fills_every_space) {
  const ColorValue red = from_rgb(1, 0, 0);
  EXPECT_EQ(red.hsl_hue, 0.0);
  EXPECT_DOUBLE_EQ(red.hsl_saturation, 100.0);
  EXPECT_DOUBLE_EQ(red.hsl_lightness, 50.0);
  EXPECT_DOUBLE_EQ(red.hsb_saturation, 100.0);
  EXPECT_DOUBLE_EQ(red.hsb_brightness, 100.0);
  EXPECT_NEAR(red.oklch_lightness, 62.8, 0.05);
  EXPECT_NEAR(red.oklch_chroma, 0.2577, 0.0005);
  EXPECT_NEAR(red.oklch_hue, 29.23, 0.05);
  EXPECT_EQ(ColorValue::from_rgb(0.5, 0.5, 0.5, 3.0, nullptr).alpha, 1.0);
}

TEST(ColorValue, undefined_hues_keep_their_previous_values) {
  const ColorValue start = ColorValue::from_channels(from_rgb(0, 0, 0), ColorSpace::Hsb, 200, 80, 60);
  const ColorValue black = start.with_channel(ColorSpace::Hsb, ColorChannel::Brightness, 0);
  EXPECT_EQ(black.red, 0.0);
  EXPECT_EQ(black.hsb_hue, 200.0);
  EXPECT_EQ(black.hsb_saturation, 80.0);
  const ColorValue back = black.with_channel(ColorSpace::Hsb, ColorChannel::Brightness, 60);
  EXPECT_NEAR(back.red, start.red, 1e-12);
  EXPECT_NEAR(back.green, start.green, 1e-12);
  EXPECT_NEAR(back.blue, start.blue, 1e-12);

  const ColorValue hsl = ColorValue::from_channels(from_rgb(0, 0, 0), ColorSpace::Hsl, 120, 70, 40);
  const ColorValue white = hsl.with_channel(ColorSpace::Hsl, ColorChannel::Lightness, 100);
  EXPECT_EQ(white.hsl_hue, 120.0);
  EXPECT_EQ(white.hsl_saturation, 70.0);
  const ColorValue white_rgb = ColorValue::from_rgb(1, 1, 1, 1, &hsl);
  EXPECT_EQ(white_rgb.hsl_hue, 120.0);
  EXPECT_EQ(white_rgb.hsl_saturation, 70.0);

  const ColorValue tinted = ColorValue::from_channels(from_rgb(0, 0, 0), ColorSpace::Oklch, 60, 0.1, 250);
  const ColorValue grey = ColorValue::from_rgb(0.5, 0.5, 0.5, 1, &tinted);
  EXPECT_EQ(grey.oklch_hue, 250.0);
}

TEST(ColorValue, out_of_gamut_oklch_is_mapped_but_kept_as_asked) {
  const ColorValue v = ColorValue::from_channels(from_rgb(0, 0, 0), ColorSpace::Oklch, 70, 0.4, 150);
  EXPECT_EQ(v.oklch_lightness, 70.0);
  EXPECT_EQ(v.oklch_chroma, 0.4);
  EXPECT_EQ(v.oklch_hue, 150.0);
  for (const double c : {v.red, v.green, v.blue}) {
    EXPECT_GE(c, 0.0);
    EXPECT_LE(c, 1.0);
  }
  // The RGB colour is the reduced chroma's: its own chroma is well below 0.4.
  const ColorValue measured = ColorValue::from_rgb(v.red, v.green, v.blue, 1, nullptr);
  EXPECT_LT(measured.oklch_chroma, 0.3);
  EXPECT_NEAR(measured.oklch_lightness, 70.0, 0.5);
  EXPECT_NEAR(measured.oklch_hue, 150.0, 1.0);
}

TEST(ColorValue, with_channel_clamps_to_the_range) {
  const ColorValue base = from_rgb(0.2, 0.4, 0.6);
  EXPECT_EQ(base.with_channel(ColorSpace::Hsl, ColorChannel::Hue, 400).hsl_hue, 360.0);
  EXPECT_EQ(base.with_channel(ColorSpace::Hsl, ColorChannel::Alpha, 150).alpha, 1.0);
  EXPECT_EQ(base.with_channel(ColorSpace::Hsb, ColorChannel::Saturation, -5).hsb_saturation, 0.0);
  EXPECT_EQ(base.with_channel(ColorSpace::Oklch, ColorChannel::Chroma, 9).oklch_chroma, 0.4);
  EXPECT_EQ(base.with_channel(ColorSpace::Rgb, ColorChannel::Green, 300).green, 1.0);
  EXPECT_EQ(base.with_channel(ColorSpace::Rgb, ColorChannel::Blue, NAN).blue, 0.0);
  const ColorValue half = base.with_channel(ColorSpace::Rgb, ColorChannel::Alpha, 50);
  EXPECT_EQ(half.alpha, 0.5);
  EXPECT_EQ(half.red, base.red);
  EXPECT_DOUBLE_EQ(base.channel_value(ColorSpace::Rgb, ColorChannel::Green), 0.4 * 255.0);
  EXPECT_DOUBLE_EQ(half.channel_value(ColorSpace::Hsl, ColorChannel::Alpha), 50.0);
  EXPECT_EQ(base.channel_value(ColorSpace::Hsb, ColorChannel::Brightness), base.hsb_brightness);
  EXPECT_EQ(base.channel_value(ColorSpace::Oklch, ColorChannel::Hue), base.oklch_hue);
}

TEST(ColorValue, track_colours) {
  const ColorValue base = ColorValue::from_channels(from_rgb(0, 0, 0, 0.5), ColorSpace::Hsl, 200, 30, 40);
  // A hue track shows pure hues whatever the value's saturation.
  EXPECT_EQ(base.channel_track_color(ColorSpace::Hsl, ColorChannel::Hue, 0).to_rgba8(), 0xFF0000FFu);
  EXPECT_EQ(base.channel_track_color(ColorSpace::Hsb, ColorChannel::Hue, 1.0 / 3.0).to_rgba8(), 0x00FF00FFu);
  // Tracks other than alpha are opaque; alpha's is the value's colour at t.
  EXPECT_EQ(base.channel_track_color(ColorSpace::Hsl, ColorChannel::Lightness, 1).to_rgba8(), 0xFFFFFFFFu);
  const Hsla alpha = base.channel_track_color(ColorSpace::Hsl, ColorChannel::Alpha, 0.25);
  EXPECT_FLOAT_EQ(alpha.a, 0.25f);
  EXPECT_EQ(base.channel_track_color(ColorSpace::Rgb, ColorChannel::Red, 2).to_rgba8() >> 24, 0xFFu);
  EXPECT_EQ(base.channel_track_color(ColorSpace::Oklch, ColorChannel::Lightness, 0).to_rgba8(), 0x000000FFu);
  EXPECT_EQ(ColorValue::from_channels(base, ColorSpace::Hsb, 240, 10, 10).hue_color().to_rgba8(),
            0x0000FFFFu);
}

TEST(ColorValue, texts) {
  const ColorValue red = from_rgb(1, 0, 0);
  EXPECT_EQ(red.to_text(ColorFormat::Hex), "#ff0000");
  EXPECT_EQ(red.to_text(ColorFormat::Rgb), "rgb(255 0 0)");
  EXPECT_EQ(red.to_text(ColorFormat::Hsl), "hsl(0 100% 50%)");
  EXPECT_EQ(red.to_text(ColorFormat::Hsb), "hsb(0 100% 100%)");
  EXPECT_EQ(red.to_text(ColorFormat::Oklch), "oklch(62.8% 0.258 29.2)");
  const ColorValue half = from_rgb(1, 0, 0, 0.5);
  EXPECT_EQ(half.to_text(ColorFormat::Hex), "#ff000080");
  EXPECT_EQ(half.to_text(ColorFormat::Rgb), "rgb(255 0 0 / 0.5)");
  EXPECT_EQ(from_rgb(1, 0, 0, 0.999).to_text(ColorFormat::Rgb), "rgb(255 0 0)");
  EXPECT_EQ(from_rgb(1, 0, 0, 0.998).to_text(ColorFormat::Rgb), "rgb(255 0 0 / 1)");
}

TEST(ColorText, format_decimal) {
  struct Case {
    double x;
    unsigned n;
    std::string_view text;
  };
  for (const Case& c : {Case{12.0, 1, "12"}, Case{-0.04, 1, "0"}, Case{0.125, 2, "0.13"},
                        Case{40.25, 1, "40.3"}, Case{-1.5, 1, "-1.5"}, Case{100, 3, "100"},
                        Case{0.0004, 3, "0"}, Case{2.5, 0, "3"}, Case{1e20, 1, "100000000000000000000"}}) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(format_decimal(c.x, c.n), c.text);
  }
}

TEST(ColorText, parse_color_text) {
  EXPECT_EQ(parse_color_text(" fff "), ParsedColor(parsed::Color{rgba8_to_hsla(0xFFFFFFFF)}));
  EXPECT_EQ(parse_color_text("ff"), ParsedColor(parsed::Invalid{}));
  const auto semi = std::get<parsed::Color>(parse_color_text("80ff0080"));
  EXPECT_EQ(semi.color.to_rgba8() & 0xFF, 0x80u);
  EXPECT_EQ(parse_color_text("hsb(400, 50%, 50%)"), ParsedColor(parsed::Hsb{40, 50, 50, 1}));
  EXPECT_EQ(parse_color_text("hsb(-30 120 50 / 50%)"), ParsedColor(parsed::Hsb{330, 100, 50, 0.5}));
  EXPECT_EQ(parse_color_text("rgb(0 0 255)"), ParsedColor(parsed::Color{rgba8_to_hsla(0x0000FFFF)}));
  for (const char* text : {"hsb(10 20)", "hsb(1 2 3 4)", "hsb(1 2 3 /)", "HSB(1 2 3)", "hsb(", "hsb()",
                           "hsb(a b c)", "hsb(nan 1 1)", "hsb(inf 1 1)", "hsb(1 2 3 / x)", "ggg",
                           "", "12345", "\xC3\xA9\xC3\xA9", "hsb(1 2 3", "#12"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_color_text(text), ParsedColor(parsed::Invalid{}));
  }
  EXPECT_EQ(parse_color_text("hsb(1%% 2,,3)"), ParsedColor(parsed::Hsb{1, 2, 3, 1}));
}

TEST(ColorText, parsed_colours_become_values) {
  const ColorValue prev = ColorValue::from_channels(from_rgb(0, 0, 0), ColorSpace::Hsb, 200, 80, 60);
  const ColorValue from_hsb = ColorValue::from_parsed(parsed::Hsb{10, 0, 0, 0.5}, prev);
  EXPECT_EQ(from_hsb.hsb_hue, 10.0);
  EXPECT_EQ(from_hsb.alpha, 0.5);
  EXPECT_EQ(from_hsb.red, 0.0);
  const ColorValue grey = ColorValue::from_parsed(parse_color_text("#808080"), prev);
  EXPECT_EQ(grey.hsb_hue, 200.0);  // grey leaves the hue undefined
  EXPECT_EQ(ColorValue::from_parsed(parsed::Invalid{}, prev), prev);
}

}  // namespace
}  // namespace kiz_core::color
