// Gradient stop arithmetic: placing, clipping and tiling stops, premultiplied
// mixing, the brush lines and the conic raster.
#include <kiz_platform_windows/decor/gradient.hpp>

#include <gtest/gtest.h>

#include <numbers>

#include <kiz_platform_windows/decor/blur.hpp>

namespace {

namespace css = kiz_core::css;
using namespace kiz_platform_windows::decor::gradient;

css::GradientStop at(std::uint32_t color, float fraction) {
  return {css::StopPositionKind::Fraction, fraction, color};
}
css::GradientStop unplaced(std::uint32_t color) { return {css::StopPositionKind::Auto, 0, color}; }

TEST(Gradient, stops_are_placed_spread_and_never_go_back) {
  const struct {
    const char* what;
    std::vector<css::GradientStop> stops;
    float line;
    std::vector<float> positions;
  } cases[] = {
      {"unplaced ends and a middle", {unplaced(1), unplaced(2), unplaced(3)}, 100, {0, 0.5f, 1}},
      {"a run between placed stops", {at(1, 0.2f), unplaced(2), unplaced(3), at(4, 0.8f)}, 100, {0.2f, 0.4f, 0.6f, 0.8f}},
      {"pixels and rems on the line", {{css::StopPositionKind::Px, 25, 1}, {css::StopPositionKind::Rem, 4, 2}}, 100, {0.25f, 0.64f}},
      {"a stop before its predecessor", {at(1, 0.6f), at(2, 0.3f)}, 100, {0.6f, 0.6f}},
      {"a negative position is raised to 0", {at(1, -0.5f), at(2, 1)}, 100, {0, 1}},
      {"lengths on a line of length 0", {{css::StopPositionKind::Px, 5, 1}, {css::StopPositionKind::Px, -5, 2}}, 0, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Stop> out;
    resolve_stops(c.stops, c.line, out);
    ASSERT_EQ(out.size(), c.positions.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i].position, c.positions[i]) << i;
  }
}

TEST(Gradient, colours_mix_premultiplied) {
  EXPECT_EQ(mix_colors_premultiplied(0xFF0000FF, 0x0000FF00, 0.5f), 0xFF000080u)
      << "red at half alpha, not purple";
  EXPECT_EQ(mix_colors_premultiplied(0x12345600, 0xABCDEF00, 0.3f), 0u);
  EXPECT_EQ(mix_colors_premultiplied(0xFF0000FF, 0x0000FFFF, 0.5f), 0x800080FFu);
}

TEST(Gradient, normalising_clips_with_interpolated_boundary_stops) {
  std::vector<Stop> out;
  // -0.5 .. 1.5 mapped as it stands: boundary stops at 0 and 1.
  normalize_stops(std::vector<Stop>{{0x000000FF, -0.5f}, {0xFFFFFFFF, 1.5f}}, 0, 1, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], (Stop{0x404040FF, 0}));
  EXPECT_EQ(out[1], (Stop{0xBFBFBFFF, 1}));
  // Everything beyond the range: the first colour on both ends.
  normalize_stops(std::vector<Stop>{{0xFF0000FF, 1.2f}, {0x0000FFFF, 1.5f}}, 0, 1, out);
  EXPECT_EQ(out, (std::vector<Stop>{{0xFF0000FF, 0}, {0xFF0000FF, 1}}));
  // One stop kept: its colour at both ends.
  normalize_stops(std::vector<Stop>{{0x00FF00FF, 0.4f}}, 0, 1, out);
  EXPECT_EQ(out, (std::vector<Stop>{{0x00FF00FF, 0}, {0x00FF00FF, 1}}));
  normalize_stops(std::vector<Stop>{}, 0, 1, out);
  EXPECT_EQ(out, (std::vector<Stop>{{0, 0}, {0, 1}}));
}

TEST(Gradient, tiling_stops_at_512_stops) {
  std::vector<Stop> out;
  tile_repeating_stops(std::vector<Stop>{{1, 0.1f}, {2, 0.3f}}, out);
  // From one period before 0 up to the first period that starts beyond 1.
  ASSERT_FALSE(out.empty());
  EXPECT_LE(out.front().position, -0.1f + 1e-6f);
  EXPECT_GT(out.back().position, 1.0f);
  tile_repeating_stops(std::vector<Stop>{{1, 0}, {2, 0.0025f}, {3, 0.005f}}, out);
  EXPECT_LE(out.size(), 512u);
  EXPECT_LT(out.back().position, 1.0f) << "the limit leaves part of the turn";
  std::vector<Stop> many(513, Stop{1, 0});
  many.back().position = 0.5f;
  tile_repeating_stops(many, out);
  EXPECT_TRUE(out.empty());
}

TEST(Gradient, linear_line_extends_for_stops_past_the_end) {
  css::Gradient g;
  g.kind = css::GradientKind::LinearAngle;
  g.a = std::numbers::pi_v<float> / 2;  // to the right
  g.stops = {at(0xFF0000FF, 0), at(0x0000FFFF, 1.5f)};
  std::vector<Stop> stops;
  const LinearLine line = linear_setup(g, 100, 20, stops);
  EXPECT_NEAR(line.x0, 0, 1e-3);
  EXPECT_NEAR(line.x1, 150, 1e-3);
  EXPECT_NEAR(line.y0, 10, 1e-3);
  EXPECT_FALSE(line.repeating);
  // Two stops at one place never repeat.
  g.repeating = true;
  g.stops = {at(1, 0.4f), at(2, 0.4f)};
  EXPECT_FALSE(linear_setup(g, 100, 20, stops).repeating);
}

TEST(Gradient, corner_directions_follow_the_diagonal) {
  css::Gradient g;
  g.kind = css::GradientKind::LinearCorner;
  g.size_or_corner_x = 1;  // right
  g.shape_or_corner_y = 1;  // bottom
  EXPECT_NEAR(*corner_angle(g, 100, 100), 135.0f * std::numbers::pi_v<float> / 180, 1e-5);
  g.size_or_corner_x = 0;
  g.shape_or_corner_y = 0;  // top left
  EXPECT_NEAR(*corner_angle(g, 100, 100), 315.0f * std::numbers::pi_v<float> / 180, 1e-5);
  g.kind = css::GradientKind::Radial;
  EXPECT_FALSE(corner_angle(g, 100, 100));
}

TEST(Gradient, radial_radii_follow_the_size_keyword) {
  css::Gradient g;
  g.kind = css::GradientKind::Radial;
  g.stops = {at(1, 0), at(2, 1)};
  g.a = 0.25f;  // centre (25, 50) in 100 x 100
  g.b = 0.5f;
  std::vector<Stop> stops;
  const struct {
    std::uint8_t size, circle;
    float rx, ry;
  } cases[] = {{0, 1, 25, 25}, {0, 0, 25, 50}, {2, 0, 75, 50}, {3, 1, 90.1388f, 90.1388f}};
  for (const auto& c : cases) {
    g.size_or_corner_x = c.size;
    g.shape_or_corner_y = c.circle;
    const RadialShape s = radial_setup(g, 100, 100, stops);
    EXPECT_NEAR(s.rx, c.rx, 1e-3) << int(c.size) << int(c.circle);
    EXPECT_NEAR(s.ry, c.ry, 1e-3) << int(c.size) << int(c.circle);
  }
}

TEST(Gradient, conic_bitmaps_are_at_most_768_pixels_a_side) {
  const ConicSize size = conic_size(2000, 100, 2);
  EXPECT_FLOAT_EQ(size.scale, 0.384f);
  EXPECT_EQ(size.width, 768u);
  EXPECT_EQ(size.height, 39u);
}

TEST(Gradient, conic_pixels_turn_clockwise_from_the_top) {
  css::Gradient g;
  g.kind = css::GradientKind::Conic;
  g.a = 0;
  g.b = 0.5f;
  g.c = 0.5f;
  g.stops = {at(0xFF0000FF, 0), at(0x0000FFFF, 1)};
  const ConicSize size{1.0f, 20, 20};
  const std::vector<std::uint8_t> px = conic_pixels(g, 20, 20, size);
  const auto pixel = [&](int x, int y) { return &px[(std::size_t(y) * 20 + x) * 4]; };
  // Right of the centre: a quarter turn, 3/4 red and 1/4 blue.
  EXPECT_NEAR(pixel(19, 10)[2], 191, 8);
  EXPECT_NEAR(pixel(19, 10)[0], 64, 8);
  // Left of the centre: three quarters.
  EXPECT_NEAR(pixel(0, 10)[2], 64, 8);
  EXPECT_NEAR(pixel(0, 10)[0], 191, 8);
  // Stops all past a full turn: the first colour everywhere.
  g.stops = {at(0x00FF00FF, 1.2f), at(0x0000FFFF, 1.5f)};
  const std::vector<std::uint8_t> green = conic_pixels(g, 20, 20, size);
  EXPECT_EQ(green[1], 255);
  EXPECT_EQ(green[0], 0);
}

TEST(Gradient, stop_collection_keys_tell_extend_modes_and_stops_apart) {
  const std::vector<Stop> a{{1, 0}, {2, 1}}, b{{1, 0}, {3, 1}};
  EXPECT_NE(stop_collection_key(a, 0), stop_collection_key(a, 1));
  EXPECT_NE(stop_collection_key(a, 0), stop_collection_key(b, 0));
  EXPECT_EQ(stop_collection_key(a, 1), stop_collection_key(a, 1));
}

TEST(ShadowBlur, kernel_is_normalised_and_three_sigma_wide) {
  namespace d = kiz_platform_windows::decor;
  const std::vector<float> k = d::gaussian_kernel(2.0f);
  EXPECT_EQ(k.size(), 13u);
  float sum = 0;
  for (float w : k) sum += w;
  EXPECT_NEAR(sum, 1.0f, 1e-5);
  EXPECT_EQ(d::gaussian_kernel(0.0f), std::vector<float>{1.0f});
  // One opaque white pixel spreads evenly and stays premultiplied.
  std::vector<std::uint8_t> px(9 * 9 * 4, 0);
  for (int c = 0; c < 4; ++c) px[(4 * 9 + 4) * 4 + c] = 255;
  d::blur_pixels(px, 9, 9, 1.0f);
  const auto alpha = [&](int x, int y) { return px[(std::size_t(y) * 9 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(3, 4), alpha(5, 4));
  EXPECT_EQ(alpha(4, 3), alpha(4, 5));
  EXPECT_GT(alpha(4, 4), alpha(3, 4));
  for (std::size_t i = 0; i < px.size(); i += 4) EXPECT_LE(px[i], px[i + 3]);
}

}  // namespace
