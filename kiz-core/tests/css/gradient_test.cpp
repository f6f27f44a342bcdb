#include <kiz_core/css/gradient.hpp>

#include <cmath>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/css/basics.hpp>

namespace kiz_core::css {
namespace {

constexpr GradientStop auto_stop(Rgba8 c) { return {StopPositionKind::Auto, 0.0f, c}; }
constexpr GradientStop fraction_stop(float p, Rgba8 c) { return {StopPositionKind::Fraction, p, c}; }

TEST(CssGradient, linear_defaults_point_down_with_auto_stops) {
  const Gradient g = parse_gradient("linear-gradient(red, blue)").value();
  EXPECT_EQ(g.kind, GradientKind::LinearAngle);
  EXPECT_FLOAT_EQ(g.a, 3.1415927f);
  EXPECT_EQ(g.stops, (std::vector{auto_stop(0xFF0000FF), auto_stop(0x0000FFFF)}));
  EXPECT_FALSE(g.repeating);
}

TEST(CssGradient, linear_directions) {
  EXPECT_FLOAT_EQ(parse_gradient("linear-gradient(to right, red, blue)")->a, 1.5707964f);
  EXPECT_FLOAT_EQ(parse_gradient("linear-gradient(to left, red, blue)")->a, 4.712389f);
  EXPECT_FLOAT_EQ(parse_gradient("linear-gradient(to top, red, blue)")->a, 0.0f);
  EXPECT_FLOAT_EQ(parse_gradient("linear-gradient(to top bottom, red, blue)")->a, 3.1415927f);
  const Gradient corner = parse_gradient("linear-gradient(to top left, red, blue)").value();
  EXPECT_EQ(corner.kind, GradientKind::LinearCorner);
  EXPECT_EQ(corner.size_or_corner_x, 0);
  EXPECT_EQ(corner.shape_or_corner_y, 0);
  const Gradient br = parse_gradient("linear-gradient(to right bottom, red, blue)").value();
  EXPECT_EQ(br.size_or_corner_x, 1);
  EXPECT_EQ(br.shape_or_corner_y, 1);
  EXPECT_FLOAT_EQ(parse_gradient("linear-gradient(0, red, blue)")->a, 0.0f);
  EXPECT_NEAR(parse_gradient("linear-gradient(0.25turn, red, blue)")->a, 1.5707964f, 1e-6f);
}

TEST(CssGradient, interpolation_clause_adds_intermediate_stops) {
  const Gradient g = parse_gradient("linear-gradient(in oklch, red, blue)").value();
  ASSERT_GE(g.stops.size(), 5u);
  EXPECT_EQ(g.stops.front(), fraction_stop(0.0f, 0xFF0000FF));
  EXPECT_EQ(g.stops.back(), fraction_stop(1.0f, 0x0000FFFF));
  for (std::size_t i = 1; i < g.stops.size(); ++i) {
    EXPECT_GT(g.stops[i].position, g.stops[i - 1].position);
  }
  const Gradient after_angle =
      parse_gradient("linear-gradient(90deg in oklab, red 10%, blue 90%)").value();
  EXPECT_NEAR(after_angle.a, 1.5707964f, 1e-6f);
  ASSERT_GT(after_angle.stops.size(), 2u);
  for (std::size_t i = 1; i + 1 < after_angle.stops.size(); ++i) {
    EXPECT_GT(after_angle.stops[i].position, 0.1f);
    EXPECT_LT(after_angle.stops[i].position, 0.9f);
  }
  // A non-legacy stop colour switches interpolation to OKLab.
  EXPECT_GT(parse_gradient("linear-gradient(red, oklch(70% 0.1 200))")->stops.size(), 2u);
  EXPECT_EQ(parse_gradient("linear-gradient(in srgb, red, oklch(70% 0.1 200))")->stops.size(), 2u);
  EXPECT_GT(parse_gradient("linear-gradient(in hsl longer hue, red, blue)")->stops.size(), 2u);
}

TEST(CssGradient, radial_and_conic_configuration) {
  const Gradient r = parse_gradient("radial-gradient(circle at 25% 75%, red, blue)").value();
  EXPECT_EQ(r.kind, GradientKind::Radial);
  EXPECT_EQ(r.shape_or_corner_y, 1);
  EXPECT_FLOAT_EQ(r.a, 0.25f);
  EXPECT_FLOAT_EQ(r.b, 0.75f);
  const Gradient left = parse_gradient("radial-gradient(circle at left, red, blue)").value();
  EXPECT_FLOAT_EQ(left.a, 0.0f);
  EXPECT_FLOAT_EQ(left.b, 0.5f);
  const Gradient sized = parse_gradient("radial-gradient(closest-side ellipse, red, blue)").value();
  EXPECT_EQ(sized.size_or_corner_x, 0);
  EXPECT_EQ(sized.shape_or_corner_y, 0);
  const Gradient c =
      parse_gradient("conic-gradient(from 90deg at 50% 50%, red, blue 0.5turn)").value();
  EXPECT_EQ(c.kind, GradientKind::Conic);
  EXPECT_NEAR(c.a, 1.5707964f, 1e-6f);
  EXPECT_EQ(c.stops[1], fraction_stop(0.5f, 0x0000FFFF));
}

TEST(CssGradient, stops_and_repeating) {
  const Gradient one = parse_gradient("linear-gradient(red)").value();
  EXPECT_EQ(one.stops, (std::vector{auto_stop(0xFF0000FF), auto_stop(0xFF0000FF)}));
  const Gradient rep = parse_gradient("repeating-linear-gradient(red 0px, blue 10px)").value();
  EXPECT_TRUE(rep.repeating);
  EXPECT_EQ(rep.stops[0], fraction_stop(0.0f, 0xFF0000FF));
  EXPECT_EQ(rep.stops[1], (GradientStop{StopPositionKind::Px, 10.0f, 0x0000FFFF}));
  const Gradient two = parse_gradient("linear-gradient(red 10% 20%, blue)").value();
  EXPECT_EQ(two.stops.size(), 3u);
  EXPECT_EQ(two.stops[1], fraction_stop(0.2f, 0xFF0000FF));
}

TEST(CssGradient, malformed_gradients_fail) {
  for (const char* text : {
           "linear-gradient(to, red, blue)", "linear-gradient(45, red, blue)",
           "Linear-Gradient(red, blue)", "linear-gradient(red, 30%, blue)",
           "linear-gradient()", "linear-gradient(red, blue", "linear-gradient",
           "repeating-(red, blue)", "url(x.png)", "linear-gradient(in nope, red, blue)",
           "linear-gradient(in oklch bogus, red, blue)", "linear-gradient(red 1% 2% 3%, blue)",
           "linear-gradient(red nan%, blue)", "linear-gradient(red 1e39px, blue)",
           "linear-gradient(red 1em, blue)", "linear-gradient(,)", "linear-gradient(red,)",
           "radial-gradient(circle at 1 2 3, red, blue)", "conic-gradient(from, red, blue)",
           "conic-gradient(from 90, red, blue)", "linear-gradient(to middle, red, blue)",
           "linear-gradient(\xC3\xA9, red)", "linear-gradient((red, blue)",
           "linear-gradient(red, blue))", "radial-gradient(at, red)x"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_gradient(text).has_value());
  }
}

TEST(CssGradient, gradient_lists_fail_as_a_whole) {
  const std::vector<std::string_view> good =
      split_top_level_commas("linear-gradient(red, blue), radial-gradient(white, black)");
  EXPECT_EQ(parse_gradient_list(good)->size(), 2u);
  const std::vector<std::string_view> bad =
      split_top_level_commas("linear-gradient(red, blue), nope(1)");
  EXPECT_FALSE(parse_gradient_list(bad).has_value());
}

TEST(CssGradient, resolve_fixes_positions_and_stays_within_one_step) {
  const std::vector<GradientStop> stops{auto_stop(0xFF0000FF), auto_stop(0x00FF00FF),
                                        fraction_stop(0.2f, 0x0000FFFF)};
  const auto out = resolve_gradient_stops(stops, ColorSpace::Oklab, std::nullopt);
  // The middle auto stop lands halfway between 0 and 0.2; the last is not lowered.
  std::vector<float> original_positions;
  for (const GradientStop& s : out) {
    EXPECT_EQ(s.position_kind, StopPositionKind::Fraction);
    if (s.color == 0x00FF00FF) original_positions.push_back(s.position);
  }
  ASSERT_EQ(original_positions.size(), 1u);
  EXPECT_FLOAT_EQ(original_positions[0], 0.1f);
  EXPECT_LE(out.size(), 3u + 2 * 31);
  // Equal colours or plain sRGB need nothing.
  EXPECT_EQ(resolve_gradient_stops(stops, ColorSpace::Srgb, std::nullopt), stops);
  const std::vector<GradientStop> same{auto_stop(0xFF0000FF), auto_stop(0xFF0000FF)};
  EXPECT_EQ(resolve_gradient_stops(same, ColorSpace::Oklch, std::nullopt), same);
  // Mixed px and fraction pairs get no intermediates.
  const std::vector<GradientStop> mixed{{StopPositionKind::Px, 0, 0xFF0000FF},
                                        fraction_stop(1.0f, 0x0000FFFF)};
  EXPECT_EQ(resolve_gradient_stops(mixed, ColorSpace::Oklab, std::nullopt), mixed);
  // Lengths: rem counts 16 px and intermediates are px.
  const std::vector<GradientStop> lengths{{StopPositionKind::Px, 0, 0xFF0000FF},
                                          {StopPositionKind::Rem, 1, 0x0000FFFF}};
  const auto px_out = resolve_gradient_stops(lengths, ColorSpace::Oklab, std::nullopt);
  ASSERT_GT(px_out.size(), 2u);
  EXPECT_EQ(px_out[1].position_kind, StopPositionKind::Px);
  EXPECT_GT(px_out[1].position, 0.0f);
  EXPECT_LT(px_out[1].position, 16.0f);
}

TEST(CssGradient, subdivision_is_bounded_by_31_stops_per_segment) {
  std::vector<GradientStop> out;
  subdivide_gradient_segment(0xFF0000FF, 0x00FFFF00, 0.0f, 1.0f, StopPositionKind::Fraction,
                             ColorSpace::Hsl, HueInterpolation::Longer, out);
  EXPECT_GE(out.size(), 3u);  // polar: at least depth 2
  EXPECT_LE(out.size(), 31u);
}

TEST(CssGradient, legacy_colors) {
  EXPECT_TRUE(is_legacy_color("red"));
  EXPECT_TRUE(is_legacy_color("rgb(1 2 3)"));
  EXPECT_FALSE(is_legacy_color(" OKLCH(50% 0.1 10)"));
  EXPECT_FALSE(is_legacy_color("color-mix(in srgb, red, blue)"));
  EXPECT_FALSE(is_legacy_color("lab(1 2 3)"));
}

}  // namespace
}  // namespace kiz_core::css
