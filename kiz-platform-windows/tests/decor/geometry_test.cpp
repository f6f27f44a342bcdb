#include <kiz_platform_windows/decor/geometry.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kiz_platform_windows::decor;
using kiz_core::core::PaintStyle;
using kiz_core::style::Sides;

PaintStyle decor_with(float uniform, std::optional<float> tl = {}, std::optional<float> tr = {},
                      std::optional<float> br = {}, std::optional<float> bl = {}) {
  PaintStyle p;
  p.border_radius = uniform;
  p.radius_top_left = tl;
  p.radius_top_right = tr;
  p.radius_bottom_right = br;
  p.radius_bottom_left = bl;
  return p;
}

void expect_radii(const Radii& got, const Radii& want) {
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << "corner " << i;
}

TEST(DecorGeometry, effective_radii_take_the_corner_or_the_uniform_radius_and_scale_overlaps) {
  struct Case {
    const char* name;
    PaintStyle decor;
    float w, h;
    Radii want;
  };
  const Case cases[] = {
      {"uniform 10 on a 15 x 100 box scales by 0.75", decor_with(10), 15, 100, {7.5f, 7.5f, 7.5f, 7.5f}},
      {"fits unchanged", decor_with(10), 100, 100, {10, 10, 10, 10}},
      {"own corner wins", decor_with(4, 8, std::nullopt, 0), 100, 100, {8, 4, 0, 4}},
      {"height limits", decor_with(0, 30, 30, 30, 30), 200, 40, {20, 20, 20, 20}},
      {"zero box keeps zero radii", decor_with(0), 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_radii(effective_corner_radii(c.decor, c.w, c.h), c.want);
  }
}

TEST(DecorGeometry, adjust_radii_shrinks_positive_radii_and_zeroes_the_rest) {
  expect_radii(adjust_radii({10, 2, 0, NAN}, 1, 4), {7, 0, 0, 0});
  expect_radii(adjust_radii({-3, 5, 5, 5}, 2, 0), {0, 7, 7, 7});
}

TEST(DecorGeometry, rounded_rect_with_equal_radii_is_a_plain_rounded_rectangle) {
  const auto shape = rounded_rect_shape({0, 0, 40, 20}, {5, 5, 5, 5});
  ASSERT_TRUE(shape.uniform.has_value());
  EXPECT_FLOAT_EQ(*shape.uniform, 5.0f);
}

TEST(DecorGeometry, rounded_rect_with_mixed_radii_is_a_path_with_a_square_corner) {
  const auto shape = rounded_rect_shape({0, 0, 40, 20}, {5, 5, 5, 0});
  ASSERT_FALSE(shape.uniform.has_value());
  const auto& s = shape.outline.segments;
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.front().op, Outline::Op::Begin);
  EXPECT_EQ(s.front().p[0], (Point{5, 0}));
  EXPECT_EQ(s.back().op, Outline::Op::End);
  int cubics = 0;
  bool passes_bottom_left = false;
  for (const auto& seg : s) {
    if (seg.op == Outline::Op::Cubic) ++cubics;
    if (seg.op == Outline::Op::Line && seg.p[0] == (Point{0, 20})) passes_bottom_left = true;
  }
  EXPECT_EQ(cubics, 3);
  EXPECT_TRUE(passes_bottom_left);
}

TEST(DecorGeometry, rounded_rect_radii_are_clamped_to_half_the_smaller_side_and_to_zero) {
  const auto shape = rounded_rect_shape({0, 0, 40, 20}, {50, -2, 10, 3});
  expect_radii(shape.radii, {10, 0, 10, 3});
  const auto nan_height = rounded_rect_shape({0, 0, 40, NAN}, {30, 30, 30, 30});
  expect_radii(nan_height.radii, {20, 20, 20, 20});
}

TEST(DecorGeometry, quarter_arcs_are_tangent_at_both_ends) {
  const auto shape = rounded_rect_shape({0, 0, 40, 20}, {0, 8, 0, 0});
  const Outline::Segment* arc = nullptr;
  for (const auto& seg : shape.outline.segments) {
    if (seg.op == Outline::Op::Cubic) arc = &seg;
  }
  ASSERT_NE(arc, nullptr);
  // From (32, 0) to (40, 8): first control on the top edge, second on the right edge.
  EXPECT_FLOAT_EQ(arc->p[0].y, 0.0f);
  EXPECT_NEAR(arc->p[0].x, 32 + 8 * 0.5522847f, 1e-4);
  EXPECT_FLOAT_EQ(arc->p[1].x, 40.0f);
  EXPECT_EQ(arc->p[2], (Point{40, 8}));
}

TEST(DecorGeometry, ring_outline_holds_one_figure_per_rectangle_with_alternate_fill) {
  const EllipticalRoundRect rects[] = {
      {{0, 0, 20, 20}, {}},
      {{2, 2, 16, 16}, {Point{4, 0}, Point{4, 4}, Point{4, 4}, Point{4, 4}}},
  };
  const Outline o = rounded_rects_outline(rects);
  EXPECT_TRUE(o.alternate);
  int figures = 0, cubics = 0;
  for (const auto& seg : o.segments) {
    figures += seg.op == Outline::Op::Begin;
    cubics += seg.op == Outline::Op::Cubic;
  }
  EXPECT_EQ(figures, 2);
  EXPECT_EQ(cubics, 3);  // the top-left corner has a zero vertical radius: square
}

TEST(DecorGeometry, border_side_quads_meet_at_the_join_points) {
  struct Case {
    const char* name;
    Sides<float> widths;
    Point tl, tr, br, bl;
  };
  const Case cases[] = {
      {"example of the widths 5, 10, 15, 20", {5, 10, 15, 20}, {50, 12.5f}, {50, 25},
       {83.333336f, 25}, {33.333332f, 25}},
      {"all zero: 45 degree diagonals", {0, 0, 0, 0}, {25, 25}, {75, 25}, {75, 25}, {25, 25}},
      {"all equal: 45 degree diagonals", {3, 3, 3, 3}, {25, 25}, {75, 25}, {75, 25}, {25, 25}},
      {"top only: the top region runs to the middle", {4, 0, 0, 0}, {0, 25}, {100, 25},
       {75, 25}, {25, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto q = border_side_quads(100, 50, c.widths);
    auto near = [](Point a, Point b) {
      EXPECT_NEAR(a.x, b.x, 1e-3);
      EXPECT_NEAR(a.y, b.y, 1e-3);
    };
    near(q[0][2], c.tr);
    near(q[0][3], c.tl);
    near(q[1][2], c.br);
    near(q[2][2], c.bl);
    EXPECT_EQ(q[0][0], (Point{0, 0}));
    EXPECT_EQ(q[3][0], (Point{0, 50}));
  }
}

TEST(DecorGeometry, border_predicates) {
  const BorderRecord hidden{{0, 2, 0, 0}, {0xFF0000FF, 0xFF000000, 0xFF0000FF, 0xFF0000FF}};
  EXPECT_FALSE(has_visible_border(hidden));
  const BorderRecord visible{{0, 2, 0, 0}, {0, 0x00000001, 0, 0}};
  EXPECT_TRUE(has_visible_border(visible));

  const BorderRecord same{{2, 2, 2, 2}, {7, 7, 7, 7}};
  ASSERT_TRUE(uniform_border(same).has_value());
  EXPECT_EQ(uniform_border(same)->color, 7u);
  EXPECT_FALSE(uniform_border({{2, 2, 2, 2}, {7, 7, 7, 8}}).has_value());
  EXPECT_FALSE(uniform_border({{NAN, NAN, NAN, NAN}, {7, 7, 7, 7}}).has_value());
  EXPECT_FALSE(uniform_border({{2, 2, NAN, 2}, {7, 7, 7, 7}}).has_value());
}

TEST(DecorGeometry, transformed_bounds_ignore_nan_and_cover_rotations) {
  const Matrix3x2 rotate90{0, 1, -1, 0, 10, 0};
  EXPECT_EQ(transformed_bounds(rotate90, {0, 0, 4, 2}), (Bounds{8, 0, 10, 4}));
  const Matrix3x2 nan_dx{1, 0, 0, 1, NAN, 0};
  const Bounds b = transformed_bounds(nan_dx, {0, 0, 4, 2});
  EXPECT_EQ(b.top, 0.0f);
  EXPECT_EQ(b.bottom, 2.0f);
  EXPECT_EQ(b.left, std::numeric_limits<float>::max());
}

TEST(DecorGeometry, mat4_product_applies_the_left_matrix_first) {
  Matrix4 scale;
  scale.m[0][0] = 2;
  scale.m[1][1] = 2;
  const Matrix4 move = Matrix4::translation(10, 0, 0);
  const Matrix4 m = mat4_mul(scale, move);  // scale, then move
  EXPECT_FLOAT_EQ(m.m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(mat4_mul(move, scale).m[3][0], 20.0f);
}

TEST(DecorGeometry, projecting_a_rectangle) {
  const Matrix4 move = Matrix4::translation(5, 6, 0);
  const auto plain = mat4_transform_rect(move, {1, 2, 10, 20});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, (RectF{6, 8, 10, 20}));

  Matrix4 perspective;  // w = 1 - x / 50: the corners at x = 60 lie behind the eye
  perspective.m[0][3] = -1.0f / 50.0f;
  EXPECT_FALSE(mat4_transform_rect(perspective, {0, 0, 60, 10}).has_value());
  const auto near = mat4_transform_rect(perspective, {0, 0, 25, 10});
  ASSERT_TRUE(near.has_value());
  EXPECT_FLOAT_EQ(near->width, 50.0f);   // x = 25 / 0.5
  EXPECT_FLOAT_EQ(near->height, 20.0f);  // y = 10 / 0.5
}

TEST(DecorGeometry, affine_test_is_exact) {
  Matrix4 m;
  EXPECT_TRUE(is_affine(m));
  m.m[3][3] = 1.0000001f;
  EXPECT_FALSE(is_affine(m));
}

TEST(DecorGeometry, gradient_stop_sampling_takes_the_side_of_a_hard_stop_by_flag) {
  const ColorStop stops[] = {{0, 0xFF0000FF}, {0.5f, 0x00FF00FF}, {0.5f, 0x0000FFFF}, {1, 0xFFFFFFFF}};
  EXPECT_EQ(sample_gradient_stops(stops, 0.5f, false), 0x00FF00FFu);
  EXPECT_EQ(sample_gradient_stops(stops, 0.5f, true), 0x0000FFFFu);
  EXPECT_EQ(sample_gradient_stops(stops, -1, true), 0xFF0000FFu);
  EXPECT_EQ(sample_gradient_stops(stops, 2, false), 0xFFFFFFFFu);
  EXPECT_EQ(sample_gradient_stops(stops, 0.25f, false), 0x808000FFu);  // 127.5 rounds up
  const ColorStop one[] = {{0.3f, 0x11223344}};
  EXPECT_EQ(sample_gradient_stops(one, 0.9f, false), 0x11223344u);
}

}  // namespace
