#include <kiz_core/css/shadow.hpp>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/css/basics.hpp>

namespace kiz_core::css {
namespace {

TEST(CssShadow, lengths_colour_and_inset_in_any_order) {
  const Shadow plain = parse_shadow("2px 4px").value();
  EXPECT_EQ(plain, (Shadow{2, 4, 0, 0, 0x000000FF, false, false}));
  const Shadow full = parse_shadow("red 2px 4px 6px -1px inset").value();
  EXPECT_EQ(full, (Shadow{2, 4, 6, -1, 0xFF0000FF, true, true}));
  EXPECT_EQ(parse_shadow("2px 4px -6px")->blur, 0.0f);
  EXPECT_EQ(parse_shadow("inset 0 1rem rgb(0 0 0 / 50%)").value(),
            (Shadow{0, 16, 0, 0, 0x00000080, true, true}));
}

TEST(CssShadow, malformed_shadows_are_refused) {
  for (const char* text : {"2px", "2px 4px 6px 8px 10px", "2px 4px red blue", "", "red",
                           "2px 4px bogus", "2px 4em", "INSET 1px 1px", "2px nanpx",
                           "1e39px 2px", "2px 4px rgb(0 0 0", "\xC3\xA9 1px 2px",
                           "2px 4px rgb(300"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_shadow(text).has_value());
  }
}

TEST(CssShadow, shadow_lists) {
  const auto two = parse_shadow_list("0 1px 2px rgb(0 0 0 / 0.2), 0 0 0 1px #000").value();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].color, 0x00000033u);
  EXPECT_EQ(two[1].spread, 1.0f);
  EXPECT_TRUE(parse_shadow_list(" none ")->empty());
  EXPECT_TRUE(parse_shadow_list("")->empty());
  EXPECT_FALSE(parse_shadow_list("2px 4px, oops").has_value());
  EXPECT_FALSE(parse_shadow_list("2px 4px,").has_value());
  EXPECT_FALSE(parse_shadow_list("None").has_value());
}

TEST(CssFilter, amounts_defaults_and_clamps) {
  struct Case {
    std::string_view text;
    FilterKind kind;
    float amount;
  };
  const Case cases[] = {
      {"opacity(150%)", FilterKind::Opacity, 1.0f}, {"opacity()", FilterKind::Opacity, 1.0f},
      {"brightness(-1)", FilterKind::Brightness, -1.0f}, {"blur()", FilterKind::Blur, 0.0f},
      {"blur(1rem)", FilterKind::Blur, 16.0f}, {"grayscale(-2)", FilterKind::Grayscale, 0.0f},
      {"sepia( 50% )", FilterKind::Sepia, 0.5f}, {"contrast(200%)", FilterKind::Contrast, 2.0f},
      {"saturate(3)", FilterKind::Saturate, 3.0f}, {"invert()", FilterKind::Invert, 1.0f},
      {"hue-rotate(90deg)", FilterKind::HueRotate, 1.5707964f},
      {"hue-rotate(0)", FilterKind::HueRotate, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Filter> f = parse_filter(c.text);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->kind, c.kind);
    EXPECT_NEAR(f->amount, c.amount, 1e-6f);
    EXPECT_TRUE(f->color_given);
  }
}

TEST(CssFilter, drop_shadow_carries_the_shadow) {
  const Filter f = parse_filter("drop-shadow(0 2px 4px red)").value();
  EXPECT_EQ(f, (Filter{FilterKind::DropShadow, 0, 2, 4, 0xFF0000FF, true}));
  const Filter plain = parse_filter("drop-shadow(1px 1px)").value();
  EXPECT_FALSE(plain.color_given);
  EXPECT_EQ(plain.color, 0x000000FFu);
}

TEST(CssFilter, malformed_filters_are_refused) {
  for (const char* text :
       {"hue-rotate(90)", "drop-shadow()", "Blur(2px)", "blur(2px", "blur 2px", "blur(2em)",
        "opacity(nan)", "opacity(inf%)", "brightness(1e39)", "glow(1)", "blur(1px))",
        "(1px)", ")", "blur(\xC3\xA9)", "url(x)", "drop-shadow(1px 1px red blue)"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_filter(text).has_value());
  }
}

TEST(CssFilter, one_bad_filter_refuses_the_list) {
  const std::vector<std::string_view> good = split_top_level_whitespace("blur(2px) drop-shadow(0 1px 2px rgb(0 0 0 / 50%))");
  const auto list = parse_filter_list(good).value();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].color, 0x00000080u);
  const std::vector<std::string_view> bad = split_top_level_whitespace("blur(2px) nope(1)");
  EXPECT_FALSE(parse_filter_list(bad).has_value());
  EXPECT_TRUE(parse_filter_list({})->empty());
}

}  // namespace
}  // namespace kiz_core::css
