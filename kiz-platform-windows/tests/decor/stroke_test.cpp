// Dashed and dotted strokes: the pattern of each style byte and the dashes
// laid out along rounded rectangles.
#include <kiz_platform_windows/decor/stroke.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace kiz_platform_windows::decor;

float path_length(const std::vector<Point>& pts, bool closed) {
  float total = 0.0f;
  const std::size_t n = closed ? pts.size() : pts.size() - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = pts[i], b = pts[(i + 1) % pts.size()];
    total += std::hypot(b.x - a.x, b.y - a.y);
  }
  return total;
}

TEST(DecorStroke, style_bytes_choose_dotted_only_for_two) {
  struct Case {
    std::uint8_t style;
    StrokeKind kind;
  } const cases[] = {{1, StrokeKind::Dashed}, {2, StrokeKind::Dotted}, {3, StrokeKind::Dashed},
                     {255, StrokeKind::Dashed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.style));
    EXPECT_EQ(stroke_kind(c.style), c.kind);
  }
  EXPECT_EQ(dash_pattern(StrokeKind::Dashed), (DashPattern{3.0f, 3.0f, false}));
  EXPECT_EQ(dash_pattern(StrokeKind::Dotted), (DashPattern{0.0f, 2.0f, true}));
}

TEST(DecorStroke, polyline_of_a_plain_rectangle_is_its_four_corners) {
  const auto pts = rounded_rect_polyline({2, 3, 20, 10}, {0, 0, 0, 0});
  EXPECT_EQ(pts, (std::vector<Point>{{2, 3}, {22, 3}, {22, 13}, {2, 13}}));
  EXPECT_FLOAT_EQ(path_length(pts, true), 60.0f);
}

TEST(DecorStroke, polyline_of_rounded_corners_keeps_the_perimeter_and_clamps_radii) {
  struct Case {
    const char* what;
    Radii radii;
    float r;  // the radius each corner ends up with
  } const cases[] = {
      {"radius 8", {8, 8, 8, 8}, 8},
      {"radius past half the shorter side", {40, 40, 40, 40}, 15},
      {"NaN and negative radii are square", {std::numeric_limits<float>::quiet_NaN(), -3, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto pts = rounded_rect_polyline({0, 0, 50, 30}, c.radii, 0.5f);
    const float want = 2 * (50 + 30) - 8 * c.r + 2 * std::numbers::pi_v<float> * c.r;
    EXPECT_NEAR(path_length(pts, true), want, want * 0.002f);
    for (const Point& p : pts) {
      EXPECT_TRUE(p.x >= -1e-3f && p.x <= 50.001f && p.y >= -1e-3f && p.y <= 30.001f);
    }
    EXPECT_NEAR(pts.front().x, c.r, 1e-4f) << "starts after the top-left corner";
    EXPECT_FLOAT_EQ(pts.front().y, 0.0f);
  }
}

TEST(DecorStroke, dashes_are_three_widths_long_with_three_width_gaps_and_turn_corners) {
  // A 20 x 20 square at width 2: period 12 over a perimeter of 80.
  const auto square = rounded_rect_polyline({0, 0, 20, 20}, {0, 0, 0, 0});
  const StrokeDashes d = lay_out_dashes(square, 2.0f, dash_pattern(StrokeKind::Dashed));
  EXPECT_TRUE(d.dots.empty());
  ASSERT_EQ(d.dashes.size(), 7u);  // starts 0, 12, ..., 72
  for (const auto& dash : d.dashes) EXPECT_NEAR(path_length(dash, false), 6.0f, 1e-4f);
  EXPECT_EQ(d.dashes[0], (std::vector<Point>{{0, 0}, {6, 0}}));
  EXPECT_EQ(d.dashes[1], (std::vector<Point>{{12, 0}, {18, 0}}));
  // 36 to 42 turns the bottom-right corner.
  EXPECT_EQ(d.dashes[3], (std::vector<Point>{{20, 16}, {20, 20}, {18, 20}}));
  // 72 to 78 runs up the left side.
  EXPECT_EQ(d.dashes[6], (std::vector<Point>{{0, 8}, {0, 2}}));
}

TEST(DecorStroke, a_dash_cut_by_the_end_of_the_path_stops_there) {
  // Perimeter 64 at width 2: the dash starting at 60 is 4 long.
  const auto rect = rounded_rect_polyline({0, 0, 20, 12}, {0, 0, 0, 0});
  const StrokeDashes d = lay_out_dashes(rect, 2.0f, dash_pattern(StrokeKind::Dashed));
  ASSERT_EQ(d.dashes.size(), 6u);
  EXPECT_NEAR(path_length(d.dashes.back(), false), 4.0f, 1e-4f);
  EXPECT_EQ(d.dashes.back().back(), (Point{0, 0}));
}

TEST(DecorStroke, dots_are_two_widths_apart_and_the_start_is_not_doubled) {
  const auto square = rounded_rect_polyline({0, 0, 20, 20}, {0, 0, 0, 0});
  const StrokeDashes d = lay_out_dashes(square, 2.0f, dash_pattern(StrokeKind::Dotted));
  EXPECT_TRUE(d.dashes.empty());
  ASSERT_EQ(d.dots.size(), 20u);  // 0, 4, ..., 76; 80 is the start again
  EXPECT_EQ(d.dots[0], (Point{0, 0}));
  EXPECT_EQ(d.dots[5], (Point{20, 0}));
  EXPECT_EQ(d.dots[7], (Point{20, 8}));
  EXPECT_EQ(d.dots[19], (Point{0, 4}));
}

TEST(DecorStroke, nothing_is_laid_out_without_a_usable_width_or_path) {
  const auto square = rounded_rect_polyline({0, 0, 20, 20}, {0, 0, 0, 0});
  for (float w : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(w);
    const StrokeDashes d = lay_out_dashes(square, w, dash_pattern(StrokeKind::Dashed));
    EXPECT_TRUE(d.dashes.empty() && d.dots.empty());
  }
  const std::vector<Point> single{{1, 1}};
  EXPECT_TRUE(lay_out_dashes(single, 2.0f, dash_pattern(StrokeKind::Dotted)).dots.empty());
  const auto empty_box = rounded_rect_polyline({5, 5, 0, 0}, {0, 0, 0, 0});
  EXPECT_TRUE(lay_out_dashes(empty_box, 2.0f, dash_pattern(StrokeKind::Dotted)).dots.empty());
}

}  // namespace
