#include <kiz_platform_windows/decor/stroke.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiz_platform_windows::decor {

namespace {

// A path longer than this many pattern periods is drawn only that far; no
// border comes near it, and it bounds the work on absurd sizes.
constexpr float kMaxPeriods = 100000.0f;

float clean(float v, float limit) noexcept {
  if (!(v > 0.0f)) return 0.0f;  // NaN and negatives
  return std::min(v, limit);
}

void add_arc(std::vector<Point>& out, Point centre, float r, float from_deg, float max_chord) {
  if (r <= 0.0f) {
    out.push_back(centre);
    return;
  }
  const float quarter = r * std::numbers::pi_v<float> / 2.0f;
  const int steps = std::clamp(static_cast<int>(std::ceil(quarter / max_chord)), 1, 64);
  const float a0 = from_deg * std::numbers::pi_v<float> / 180.0f;
  for (int i = 0; i <= steps; ++i) {
    const float a = a0 + std::numbers::pi_v<float> / 2.0f * static_cast<float>(i) / static_cast<float>(steps);
    out.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
}

float distance(Point a, Point b) noexcept { return std::hypot(b.x - a.x, b.y - a.y); }

Point lerp(Point a, Point b, float t) noexcept { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Walker: positions along a closed polyline by arc length, visited in
// increasing order.
class Walker {
 public:
  explicit Walker(std::span<const Point> pts) : pts_(pts) {}

  std::size_t count() const noexcept { return pts_.size(); }
  Point at(std::size_t i) const noexcept { return pts_[i % pts_.size()]; }
  float length(std::size_t seg) const noexcept { return distance(at(seg), at(seg + 1)); }

  // advance: moves to the segment that holds `s` (never backwards).
  void advance(float s) noexcept {
    while (seg_ + 1 < count() && seg_start_ + length(seg_) < s) {
      seg_start_ += length(seg_);
      ++seg_;
    }
  }
  Point point(float s) noexcept {
    advance(s);
    const float l = length(seg_);
    const float t = l > 0.0f ? std::clamp((s - seg_start_) / l, 0.0f, 1.0f) : 0.0f;
    return lerp(at(seg_), at(seg_ + 1), t);
  }
  // piece: the polyline from s to e (s <= e), its inner corners included.
  std::vector<Point> piece(float s, float e) {
    std::vector<Point> out{point(s)};
    while (seg_ + 1 < count() && seg_start_ + length(seg_) < e) {
      seg_start_ += length(seg_);
      ++seg_;
      out.push_back(at(seg_));
    }
    out.push_back(point(e));
    return out;
  }

 private:
  std::span<const Point> pts_;
  std::size_t seg_ = 0;
  float seg_start_ = 0.0f;
};

}  // namespace

std::vector<Point> rounded_rect_polyline(const RectF& rect, const Radii& radii, float max_chord) {
  const float x = rect.x, y = rect.y, w = std::max(rect.width, 0.0f), h = std::max(rect.height, 0.0f);
  const float limit = std::min(w, h) / 2.0f;
  Radii r{};
  for (std::size_t i = 0; i < 4; ++i) r[i] = clean(radii[i], limit);
  if (!(max_chord > 0.0f)) max_chord = 1.0f;
  std::vector<Point> out;
  out.push_back({x + r[0], y});
  add_arc(out, {x + w - r[1], y + r[1]}, r[1], -90.0f, max_chord);
  add_arc(out, {x + w - r[2], y + h - r[2]}, r[2], 0.0f, max_chord);
  add_arc(out, {x + r[3], y + h - r[3]}, r[3], 90.0f, max_chord);
  add_arc(out, {x + r[0], y + r[0]}, r[0], 180.0f, max_chord);
  // The last arc ends where the outline began.
  if (out.size() > 1 && distance(out.back(), out.front()) < 1e-4f) out.pop_back();
  return out;
}

StrokeDashes lay_out_dashes(std::span<const Point> closed, float width, const DashPattern& pattern) {
  StrokeDashes out;
  if (!(width > 0.0f) || !std::isfinite(width) || closed.size() < 2) return out;
  Walker walk(closed);
  float total = 0.0f;
  for (std::size_t i = 0; i < closed.size(); ++i) total += walk.length(i);
  const float period = (pattern.dash + pattern.gap) * width;
  if (!(total > 0.0f) || !std::isfinite(total) || !(period > 0.0f)) return out;
  const float end = std::min(total, period * kMaxPeriods);
  const float dash = pattern.dash * width;
  // A position within this of the end is the start again.
  const float closing = std::min(1e-3f * width, period / 2.0f);
  for (float s = 0.0f; s < end - closing; s += period) {
    if (dash > 0.0f) {
      out.dashes.push_back(walk.piece(s, std::min(s + dash, end)));
    } else if (pattern.round_caps) {
      out.dots.push_back(walk.point(s));
    }
  }
  return out;
}

}  // namespace kiz_platform_windows::decor
