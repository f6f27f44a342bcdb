// Decor geometry: the pure geometry the decor pass, the view render and the
// layer stack share. Effective corner radii, rounded rectangles and rings of
// them as portable path outlines, the four regions that split a box among its
// border sides, border predicates, rectangle bounds under 3x2 and 4x4
// matrices, and the colour of a gradient at a position.
//
// Nothing here touches Direct2D; geometry_d2d.hpp turns the outlines into
// Direct2D geometries. Corner order is top-left, top-right, bottom-right,
// bottom-left; side order top, right, bottom, left.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <kiz_core/core/paint_style.hpp>
#include <kiz_core/transform/transform.hpp>

namespace kiz_platform_windows::decor {

using kiz_core::transform::Matrix4;

// Radii: one radius per corner.
using Radii = std::array<float, 4>;

struct Point {
  float x = 0.0f;
  float y = 0.0f;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

// RectF: (x, y, width, height).
struct RectF {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend constexpr bool operator==(const RectF&, const RectF&) = default;
};

// Bounds: (left, top, right, bottom).
struct Bounds {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  bool empty() const noexcept { return !(left < right) || !(top < bottom); }
  friend constexpr bool operator==(const Bounds&, const Bounds&) = default;
};

// The rectangle that stands for "unbounded" in layer bounds and clips.
inline constexpr Bounds kInfiniteBounds{-1e7f, -1e7f, 1e7f, 1e7f};

// Matrix3x2: the 2-D part of a transform, as Direct2D takes it.
struct Matrix3x2 {
  float m11 = 1.0f, m12 = 0.0f, m21 = 0.0f, m22 = 1.0f, dx = 0.0f, dy = 0.0f;
  Point apply(Point p) const noexcept { return {p.x * m11 + p.y * m21 + dx, p.x * m12 + p.y * m22 + dy}; }
  friend constexpr bool operator==(const Matrix3x2&, const Matrix3x2&) = default;
};

// two_d: (m11, m12, m21, m22, m41, m42) of a 4x4 matrix.
Matrix3x2 two_d(const Matrix4& m) noexcept;

// is_affine: m14 = 0, m24 = 0 and m44 = 1, compared exactly.
bool is_affine(const Matrix4& m) noexcept;

// EllipticalRoundRect: a rectangle and a horizontal and vertical radius per
// corner.
struct EllipticalRoundRect {
  RectF rect;
  std::array<Point, 4> radii;  // (horizontal, vertical) per corner
};

// Outline: a filled path made of closed figures of lines and cubic Béziers.
// Arcs are written as cubic Béziers (Direct2D's AddArc is not honoured by
// every implementation).
struct Outline {
  enum class Op : std::uint8_t { Begin, Line, Cubic, End };
  struct Segment {
    Op op;
    std::array<Point, 3> p;  // Begin/Line: p[0]; Cubic: two controls and the end
  };
  std::vector<Segment> segments;
  bool alternate = false;  // fill rule: alternate (even-odd) rather than winding

  void begin(Point p) { segments.push_back({Op::Begin, {p, {}, {}}}); }
  void line(Point p) { segments.push_back({Op::Line, {p, {}, {}}}); }
  // arc: a quarter ellipse from the current point to `to`, turning
  // clockwise, with radii (rx, ry) and its centre at `centre`.
  void quarter_arc(Point from, Point to, Point centre);
  void end() { segments.push_back({Op::End, {}}); }
};

// Effective corner radii: each corner's own radius or the uniform one, scaled
// together so that no two curves overlap (CSS Backgrounds 3, 5.5).
Radii effective_corner_radii(const kiz_core::core::PaintStyle& decor, float width, float height) noexcept;
Radii scale_overlapping_radii(Radii radii, float width, float height) noexcept;

// adjust_radii: each r > 0 becomes max(r + a - b, 0); others 0.
Radii adjust_radii(const Radii& radii, float a, float b) noexcept;

// all_zero / uniform_radius: the radius shape the fills choose from. Two
// radii are equal only when they compare equal (a NaN makes them mixed).
bool all_zero(const Radii& radii) noexcept;
std::optional<float> uniform_radius(const Radii& radii) noexcept;
bool any_positive(const Radii& radii) noexcept;  // some r > 0 (NaN is not)

// RoundedRectShape: what `rounded_rect_geometry` makes of a rectangle and
// radii: a plain rounded rectangle (one radius) or a path.
struct RoundedRectShape {
  std::optional<float> uniform;  // present: one radius on both axes
  RectF rect;
  Radii radii;  // clamped to [0, min(width, height) / 2]
  Outline outline;  // the path, when `uniform` is absent
};
RoundedRectShape rounded_rect_shape(const RectF& rect, const Radii& radii);

// rounded_rects_outline: one path of every rectangle, alternate fill, so that
// a rectangle inside another makes a hole.
Outline rounded_rects_outline(std::span<const EllipticalRoundRect> rects);

// Quad: four points of a closed quadrilateral.
using Quad = std::array<Point, 4>;

// border_side_quads: the regions of the top, right, bottom and left border of
// a width x height box, split along lines from each outer corner inwards.
std::array<Quad, 4> border_side_quads(float width, float height,
                                      const kiz_core::style::Sides<float>& widths) noexcept;

// BorderRecord: the four widths and colours a border is drawn with.
struct BorderRecord {
  kiz_core::style::Sides<float> widths;
  kiz_core::style::Sides<std::uint32_t> colors;
};
bool has_visible_border(const BorderRecord& border) noexcept;
struct UniformBorder {
  float width;
  std::uint32_t color;
};
std::optional<UniformBorder> uniform_border(const BorderRecord& border) noexcept;

// transformed_bounds: bounding box of a rectangle's corners under a 3x2
// matrix; NaN coordinates are ignored.
Bounds transformed_bounds(const Matrix3x2& m, const Bounds& rect) noexcept;

// mat4_mul: a x b (row vectors: a applies first).
Matrix4 mat4_mul(const Matrix4& a, const Matrix4& b) noexcept;

// mat4_transform_rect: the bounding box of a projected rectangle; none when a
// corner lies on or behind the eye plane (w <= 1e-6).
std::optional<RectF> mat4_transform_rect(const Matrix4& m, const RectF& rect) noexcept;

// ColorStop: a gradient stop with a resolved position.
struct ColorStop {
  float position = 0.0f;
  std::uint32_t color = 0;
};
// sample_gradient_stops: the colour at `position` of a non-empty stop list in
// increasing order; `take_stop_at_position` decides which side of a hard
// stop a position exactly on it gets.
std::uint32_t sample_gradient_stops(std::span<const ColorStop> stops, float position,
                                    bool take_stop_at_position) noexcept;

}  // namespace kiz_platform_windows::decor
