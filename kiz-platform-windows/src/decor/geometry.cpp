#include <kiz_platform_windows/decor/geometry.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kiz_platform_windows::decor {

namespace {

// The cubic Bézier handle length of a quarter circle: 4/3 * (sqrt(2) - 1).
constexpr float kQuarterArcHandle = 0.5522847f;

constexpr float kFloatMax = std::numeric_limits<float>::max();

// Lowers `f` to `side / sum` when the sum is positive and the ratio smaller;
// a NaN ratio is skipped.
void lower_factor(float& f, float side, float sum) noexcept {
  if (!(sum > 0.0f)) return;
  const float ratio = side / sum;
  if (!std::isnan(ratio) && ratio < f) f = ratio;
}

}  // namespace

Matrix3x2 two_d(const Matrix4& m) noexcept {
  return {m.m[0][0], m.m[0][1], m.m[1][0], m.m[1][1], m.m[3][0], m.m[3][1]};
}

bool is_affine(const Matrix4& m) noexcept {
  return m.m[0][3] == 0.0f && m.m[1][3] == 0.0f && m.m[3][3] == 1.0f;
}

void Outline::quarter_arc(Point from, Point to, Point centre) {
  const Point a{from.x - centre.x, from.y - centre.y};
  const Point b{to.x - centre.x, to.y - centre.y};
  segments.push_back({Op::Cubic,
                      {Point{from.x + kQuarterArcHandle * b.x, from.y + kQuarterArcHandle * b.y},
                       Point{to.x + kQuarterArcHandle * a.x, to.y + kQuarterArcHandle * a.y}, to}});
}

Radii scale_overlapping_radii(Radii r, float width, float height) noexcept {
  float f = 1.0f;
  lower_factor(f, width, r[0] + r[1]);
  lower_factor(f, height, r[1] + r[2]);
  lower_factor(f, width, r[2] + r[3]);
  lower_factor(f, height, r[3] + r[0]);
  if (f < 1.0f) {
    for (float& v : r) v *= f;
  }
  return r;
}

Radii effective_corner_radii(const kiz_core::core::PaintStyle& decor, float width,
                             float height) noexcept {
  const float u = decor.border_radius;
  const Radii r{decor.radius_top_left.value_or(u), decor.radius_top_right.value_or(u),
                decor.radius_bottom_right.value_or(u), decor.radius_bottom_left.value_or(u)};
  return scale_overlapping_radii(r, width, height);
}

Radii adjust_radii(const Radii& radii, float a, float b) noexcept {
  Radii out{};
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = radii[i] > 0.0f ? std::max(radii[i] + a - b, 0.0f) : 0.0f;
  }
  return out;
}

bool all_zero(const Radii& r) noexcept {
  return r[0] == 0.0f && r[1] == 0.0f && r[2] == 0.0f && r[3] == 0.0f;
}

std::optional<float> uniform_radius(const Radii& r) noexcept {
  if (r[0] == r[1] && r[1] == r[2] && r[2] == r[3]) return r[0];
  return std::nullopt;
}

bool any_positive(const Radii& r) noexcept {
  return r[0] > 0.0f || r[1] > 0.0f || r[2] > 0.0f || r[3] > 0.0f;
}

RoundedRectShape rounded_rect_shape(const RectF& rect, const Radii& radii) {
  RoundedRectShape shape;
  shape.rect = rect;
  const float smaller = std::isnan(rect.height) ? rect.width : std::min(rect.width, rect.height);
  const float limit = std::max(0.0f, smaller * 0.5f);
  for (std::size_t i = 0; i < 4; ++i) {
    float r = radii[i];
    if (r < 0.0f) r = 0.0f;
    if (r > limit) r = limit;
    shape.radii[i] = r;
  }
  if (auto u = uniform_radius(shape.radii)) {
    shape.uniform = *u;
    return shape;
  }
  const auto [tl, tr, br, bl] = shape.radii;
  const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
  Outline& o = shape.outline;
  o.begin({x + tl, y});
  o.line({x + w - tr, y});
  if (tr > 0.0f) o.quarter_arc({x + w - tr, y}, {x + w, y + tr}, {x + w - tr, y + tr});
  o.line({x + w, y + h - br});
  if (br > 0.0f) o.quarter_arc({x + w, y + h - br}, {x + w - br, y + h}, {x + w - br, y + h - br});
  o.line({x + bl, y + h});
  if (bl > 0.0f) o.quarter_arc({x + bl, y + h}, {x, y + h - bl}, {x + bl, y + h - bl});
  o.line({x, y + tl});
  if (tl > 0.0f) o.quarter_arc({x, y + tl}, {x + tl, y}, {x + tl, y + tl});
  o.end();
  return shape;
}

Outline rounded_rects_outline(std::span<const EllipticalRoundRect> rects) {
  Outline o;
  o.alternate = true;
  for (const EllipticalRoundRect& e : rects) {
    auto r = e.radii;
    const float x = e.rect.x, y = e.rect.y, w = e.rect.width, h = e.rect.height;
    float f = 1.0f;
    lower_factor(f, w, r[0].x + r[1].x);
    lower_factor(f, h, r[1].y + r[2].y);
    lower_factor(f, w, r[2].x + r[3].x);
    lower_factor(f, h, r[3].y + r[0].y);
    for (Point& p : r) {
      if (f < 1.0f) p = {p.x * f, p.y * f};
      if (!(p.x > 0.0f) || !(p.y > 0.0f)) p = {0.0f, 0.0f};
    }
    const auto& [tl, tr, br, bl] = r;
    o.begin({x + tl.x, y});
    o.line({x + w - tr.x, y});
    if (tr.x > 0.0f) o.quarter_arc({x + w - tr.x, y}, {x + w, y + tr.y}, {x + w - tr.x, y + tr.y});
    o.line({x + w, y + h - br.y});
    if (br.x > 0.0f) {
      o.quarter_arc({x + w, y + h - br.y}, {x + w - br.x, y + h}, {x + w - br.x, y + h - br.y});
    }
    o.line({x + bl.x, y + h});
    if (bl.x > 0.0f) o.quarter_arc({x + bl.x, y + h}, {x, y + h - bl.y}, {x + bl.x, y + h - bl.y});
    o.line({x, y + tl.y});
    if (tl.x > 0.0f) o.quarter_arc({x, y + tl.y}, {x + tl.x, y}, {x + tl.x, y + tl.y});
    o.end();
  }
  return o;
}

std::array<Quad, 4> border_side_quads(float width, float height,
                                      const kiz_core::style::Sides<float>& b) noexcept {
  const float hw = width / 2.0f, hh = height / 2.0f;
  // join: the corner moved inwards along (dx, dy) until it reaches the
  // middle of the box in x or in y.
  auto join = [&](Point corner, float dx, float dy, float sx, float sy) {
    if (dx == 0.0f && dy == 0.0f) dx = 1.0f, dy = 1.0f;
    dx *= sx, dy *= sy;
    const float tx = dx == 0.0f ? INFINITY : hw / std::abs(dx);
    const float ty = dy == 0.0f ? INFINITY : hh / std::abs(dy);
    const float t = std::min(tx, ty);
    return Point{corner.x + t * dx, corner.y + t * dy};
  };
  const Point tl = join({0, 0}, b.left, b.top, 1, 1);
  const Point tr = join({width, 0}, b.right, b.top, -1, 1);
  const Point br = join({width, height}, b.right, b.bottom, -1, -1);
  const Point bl = join({0, height}, b.left, b.bottom, 1, -1);
  return {Quad{Point{0, 0}, Point{width, 0}, tr, tl},
          Quad{Point{width, 0}, Point{width, height}, br, tr},
          Quad{Point{width, height}, Point{0, height}, bl, br},
          Quad{Point{0, height}, Point{0, 0}, tl, bl}};
}

bool has_visible_border(const BorderRecord& b) noexcept {
  const std::array<float, 4> w{b.widths.top, b.widths.right, b.widths.bottom, b.widths.left};
  const std::array<std::uint32_t, 4> c{b.colors.top, b.colors.right, b.colors.bottom, b.colors.left};
  for (std::size_t i = 0; i < 4; ++i) {
    if (w[i] > 0.0f && (c[i] & 0xFF) != 0) return true;
  }
  return false;
}

std::optional<UniformBorder> uniform_border(const BorderRecord& b) noexcept {
  const auto& w = b.widths;
  const auto& c = b.colors;
  if (!(w.top == w.right && w.right == w.bottom && w.bottom == w.left)) return std::nullopt;
  if (!(c.top == c.right && c.right == c.bottom && c.bottom == c.left)) return std::nullopt;
  return UniformBorder{w.top, c.top};
}

Bounds transformed_bounds(const Matrix3x2& m, const Bounds& r) noexcept {
  Bounds out{kFloatMax, kFloatMax, -kFloatMax, -kFloatMax};
  for (const Point p : {Point{r.left, r.top}, Point{r.right, r.top}, Point{r.left, r.bottom},
                        Point{r.right, r.bottom}}) {
    const Point q = m.apply(p);
    // std::fmin/fmax ignore a NaN operand.
    out.left = std::fmin(out.left, q.x);
    out.top = std::fmin(out.top, q.y);
    out.right = std::fmax(out.right, q.x);
    out.bottom = std::fmax(out.bottom, q.y);
  }
  return out;
}

Matrix4 mat4_mul(const Matrix4& a, const Matrix4& b) noexcept { return a * b; }

std::optional<RectF> mat4_transform_rect(const Matrix4& m, const RectF& r) noexcept {
  float min_x = kFloatMax, min_y = kFloatMax, max_x = -kFloatMax, max_y = -kFloatMax;
  for (const Point p : {Point{r.x, r.y}, Point{r.x + r.width, r.y}, Point{r.x, r.y + r.height},
                        Point{r.x + r.width, r.y + r.height}}) {
    const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + m.m[3][3];
    if (!(w > 1e-6f)) return std::nullopt;
    const float x = (p.x * m.m[0][0] + p.y * m.m[1][0] + m.m[3][0]) / w;
    const float y = (p.x * m.m[0][1] + p.y * m.m[1][1] + m.m[3][1]) / w;
    min_x = std::fmin(min_x, x);
    min_y = std::fmin(min_y, y);
    max_x = std::fmax(max_x, x);
    max_y = std::fmax(max_y, y);
  }
  return RectF{min_x, min_y, max_x - min_x, max_y - min_y};
}

std::uint32_t sample_gradient_stops(std::span<const ColorStop> stops, float p, bool take) noexcept {
  auto reached = [&](float q) { return p > q || (p == q && take); };
  if (!reached(stops.front().position)) return stops.front().color;
  std::size_t next = 1;
  while (next < stops.size() && reached(stops[next].position)) ++next;
  if (next >= stops.size()) return stops.back().color;
  const ColorStop& a = stops[next - 1];
  const ColorStop& b = stops[next];
  const float t = b.position > a.position ? (p - a.position) / (b.position - a.position) : 1.0f;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = static_cast<float>((a.color >> shift) & 0xFF);
    const float cb = static_cast<float>((b.color >> shift) & 0xFF);
    const float v = std::round(ca + t * (cb - ca));  // half away from zero
    out |= static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f)) << shift;
  }
  return out;
}

}  // namespace kiz_platform_windows::decor
