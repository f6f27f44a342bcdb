#include <kiz_platform_windows/decor/gradient.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include <kiz_platform_windows/decor/cache.hpp>

namespace kiz_platform_windows::decor::gradient {

namespace css = kiz_core::css;

namespace {

constexpr float kDegrees = 57.29578f;
constexpr std::size_t kMaxTiledStops = 512;

float channel(std::uint32_t c, int shift) noexcept { return static_cast<float>((c >> shift) & 0xFF) / 255.0f; }

std::uint32_t to_byte(float v) noexcept {
  return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0l, 255l));
}

// ends: the positions of the first and the last stop.
std::pair<float, float> ends(std::span<const Stop> stops) noexcept {
  return {stops.front().position, stops.back().position};
}

}  // namespace

void resolve_stops(std::span<const css::GradientStop> stops, float line_length, std::vector<Stop>& out) {
  out.clear();
  const std::size_t n = stops.size();
  if (n == 0) return;
  const auto length = [&](float px) {
    if (line_length > 0.0f) return px / line_length;
    return px > 0.0f ? 1.0f : 0.0f;
  };
  // Placed positions, with the first and the last placed by default.
  std::vector<std::optional<float>> placed(n);
  for (std::size_t i = 0; i < n; ++i) {
    const css::GradientStop& s = stops[i];
    switch (s.position_kind) {
      case css::StopPositionKind::Fraction: placed[i] = s.position; break;
      case css::StopPositionKind::Px: placed[i] = length(s.position); break;
      case css::StopPositionKind::Rem: placed[i] = length(s.position * 16.0f); break;
      case css::StopPositionKind::Auto: break;
    }
  }
  if (!placed.front()) placed.front() = 0.0f;
  if (!placed.back()) placed.back() = 1.0f;
  // No placed position below the largest one before it, nor below 0.
  float running = 0.0f;
  for (auto& p : placed) {
    if (!p) continue;
    if (!(*p >= running)) *p = running;
    running = *p;
  }
  // Unplaced runs spread evenly between their placed neighbours.
  for (std::size_t i = 0; i < n;) {
    if (placed[i]) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (!placed[j]) ++j;
    const float from = *placed[i - 1], to = *placed[j];
    const std::size_t steps = j - i + 1;
    for (std::size_t k = i; k < j; ++k) {
      placed[k] = from + (to - from) * static_cast<float>(k - i + 1) / static_cast<float>(steps);
    }
    i = j;
  }
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back({stops[i].color, *placed[i]});
}

std::uint32_t mix_colors_premultiplied(std::uint32_t a, std::uint32_t b, float t) noexcept {
  const float aa = channel(a, 0), ba = channel(b, 0);
  const float alpha = aa + (ba - aa) * t;
  if (!(alpha > 0.0f)) return 0;
  std::uint32_t out = to_byte(alpha * 255.0f);
  for (int shift : {24, 16, 8}) {
    const float x = channel(a, shift) * aa, y = channel(b, shift) * ba;
    out |= to_byte((x + (y - x) * t) / alpha * 255.0f) << shift;
  }
  return out;
}

void normalize_stops(std::span<const Stop> stops, float lo, float hi, std::vector<Stop>& out) {
  out.clear();
  if (stops.empty()) {
    out = {{0, 0.0f}, {0, 1.0f}};
    return;
  }
  // 1.
  const float scale = std::fmax(hi - lo, 1.1920929e-7f);
  const auto mapped = [&](const Stop& s) { return (s.position - lo) / scale; };
  // 2.
  std::uint32_t prev_color = 0;
  float q = 0.0f;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const float p = mapped(stops[i]);
    const std::uint32_t color = stops[i].color;
    if (i == 0) {
      if (p >= 0.0f) out.push_back({color, p});
    } else if (p > 1.0f) {
      if (q < 1.0f) {
        if (q < 0.0f) out.push_back({mix_colors_premultiplied(prev_color, color, -q / (p - q)), 0.0f});
        out.push_back({mix_colors_premultiplied(prev_color, color, (1.0f - q) / (p - q)), 1.0f});
      }
      break;
    } else if (p >= 0.0f) {
      if (q < 0.0f && p > 0.0f) {
        out.push_back({mix_colors_premultiplied(prev_color, color, -q / (p - q)), 0.0f});
      }
      out.push_back({color, p});
    }
    prev_color = color;
    q = p;
  }
  // 3. and 4.
  if (out.empty()) {
    const std::uint32_t c = mapped(stops.front()) > 1.0f ? stops.front().color : stops.back().color;
    out = {{c, 0.0f}, {c, 1.0f}};
  } else if (out.size() == 1) {
    const std::uint32_t c = out.front().color;
    out = {{c, 0.0f}, {c, 1.0f}};
  }
  // 5.
  for (Stop& s : out) s.position = std::clamp(s.position, 0.0f, 1.0f);
}

void tile_repeating_stops(std::span<const Stop> stops, std::vector<Stop>& out) {
  out.clear();
  if (stops.empty()) return;
  const auto [first, last] = ends(stops);
  const float period = last - first;
  if (!(period > 0.000001f)) {
    out.assign(stops.begin(), stops.end());
    return;
  }
  if (stops.size() > kMaxTiledStops) return;
  for (float k = std::floor(-first / period) - 1.0f; first + period * k <= 1.0f; k += 1.0f) {
    if (out.size() + stops.size() > kMaxTiledStops) break;
    for (const Stop& s : stops) out.push_back({s.color, s.position + period * k});
  }
}

std::optional<float> corner_angle(const Gradient& g, float width, float height) noexcept {
  switch (g.kind) {
    case css::GradientKind::LinearAngle: return g.a;
    case css::GradientKind::LinearCorner: {
      constexpr float kTiny = 1.1920929e-7f;  // 2^-23
      const float m = std::atan(std::fmax(height, kTiny) / std::fmax(width, kTiny)) * kDegrees;
      const bool right = g.size_or_corner_x == 1, bottom = g.shape_or_corner_y == 1;
      const float degrees = right ? (bottom ? 90.0f + m : 90.0f - m) : (bottom ? 270.0f - m : 270.0f + m);
      return degrees * std::numbers::pi_v<float> / 180.0f;
    }
    default: return std::nullopt;
  }
}

LinearLine linear_setup(const Gradient& g, float w, float h, std::vector<Stop>& out) {
  // 1. and 2.
  const float a = corner_angle(g, w, h).value_or(std::numbers::pi_v<float>);
  const float sin_a = std::sin(a), cos_a = std::cos(a);
  const float length = std::fabs(w * sin_a) + std::fabs(h * cos_a);
  std::vector<Stop> resolved;
  resolve_stops(g.stops, length, resolved);
  LinearLine line;
  if (resolved.empty()) {
    normalize_stops(resolved, 0.0f, 1.0f, out);
    return line;
  }
  const auto [first, last] = ends(resolved);
  line.repeating = g.repeating && last - first > 0.0001f;
  // 3.
  const float lo = line.repeating ? first : std::fmin(first, 0.0f);
  const float hi = line.repeating ? last : std::fmax(last, 1.0f);
  normalize_stops(resolved, lo, hi, out);
  // 6.
  const float cx = w / 2, cy = h / 2, dx = length / 2 * sin_a, dy = -length / 2 * cos_a;
  const float p0x = cx - dx, p0y = cy - dy, p1x = cx + dx, p1y = cy + dy;
  line.x0 = p0x + lo * (p1x - p0x);
  line.y0 = p0y + lo * (p1y - p0y);
  line.x1 = p0x + hi * (p1x - p0x);
  line.y1 = p0y + hi * (p1y - p0y);
  return line;
}

RadialShape radial_setup(const Gradient& g, float w, float h, std::vector<Stop>& out) {
  // 1.
  RadialShape shape;
  shape.cx = g.a * w;
  shape.cy = g.b * h;
  const float near_x = std::fabs(std::fmin(shape.cx, w - shape.cx));
  const float far_x = std::fabs(std::fmax(shape.cx, w - shape.cx));
  const float near_y = std::fabs(std::fmin(shape.cy, h - shape.cy));
  const float far_y = std::fabs(std::fmax(shape.cy, h - shape.cy));
  // 2.
  constexpr float kSqrt2 = 1.4142135f;
  const bool circle = g.shape_or_corner_y == 1;
  switch (g.size_or_corner_x) {
    case 0:
      shape.rx = circle ? std::fmin(near_x, near_y) : near_x;
      shape.ry = circle ? shape.rx : near_y;
      break;
    case 1:
      shape.rx = circle ? std::hypot(near_x, near_y) : near_x * kSqrt2;
      shape.ry = circle ? shape.rx : near_y * kSqrt2;
      break;
    case 2:
      shape.rx = circle ? std::fmax(far_x, far_y) : far_x;
      shape.ry = circle ? shape.rx : far_y;
      break;
    default:
      shape.rx = circle ? std::hypot(far_x, far_y) : far_x * kSqrt2;
      shape.ry = circle ? shape.rx : far_y * kSqrt2;
      break;
  }
  // 3.
  std::vector<Stop> resolved;
  resolve_stops(g.stops, shape.rx, resolved);
  float scale = 1.0f;
  if (resolved.empty()) {
    normalize_stops(resolved, 0.0f, 1.0f, out);
  } else {
    const auto [first, last] = ends(resolved);
    const float span = last - first;
    shape.repeating = g.repeating && span > 0.0001f;
    if (shape.repeating) {
      for (Stop& s : resolved) s.position /= span;
      std::vector<Stop> tiled;
      tile_repeating_stops(resolved, tiled);
      normalize_stops(tiled, 0.0f, 1.0f, out);
      scale = span;
    } else {
      scale = std::fmax(last, 1.0f);
      normalize_stops(resolved, 0.0f, scale, out);
    }
  }
  // 4.
  shape.rx = std::fmax(shape.rx * scale, 0.01f);
  shape.ry = std::fmax(shape.ry * scale, 0.01f);
  return shape;
}

ConicSize conic_size(float width, float height, float pixel_scale) noexcept {
  ConicSize size;
  size.scale = std::fmax(std::fmin(std::fmin(pixel_scale, 768.0f / width), 768.0f / height), 0.01f);
  const auto pixels = [&](float units) {
    const float px = std::ceil(units * size.scale);
    return px >= 1.0f ? static_cast<std::uint32_t>(std::fmin(px, 768.0f)) : 1u;
  };
  size.width = pixels(width);
  size.height = pixels(height);
  return size;
}

std::uint64_t conic_key(const Gradient& g, float width, float height, const ConicSize& size) noexcept {
  KeyHasher h;
  h.number(g.a).number(g.b).number(g.c).word(g.repeating ? 1 : 0);
  for (const css::GradientStop& s : g.stops) {
    h.word(s.color).word(static_cast<std::uint32_t>(s.position_kind)).number(s.position);
  }
  h.number(width).number(height).word(size.width).word(size.height);
  return h.finish();
}

std::vector<std::uint8_t> conic_pixels(const Gradient& g, float width, float height, const ConicSize& size) {
  // 3.
  std::vector<Stop> resolved, tiled, stops;
  resolve_stops(g.stops, 0.0f, resolved);
  if (!resolved.empty()) {
    const auto [first, last] = ends(resolved);
    if (g.repeating && last - first > 0.0001f) {
      tile_repeating_stops(resolved, tiled);
      normalize_stops(tiled, 0.0f, 1.0f, stops);
    } else {
      normalize_stops(resolved, 0.0f, 1.0f, stops);
    }
  }
  struct Premultiplied {
    float r, g, b, a, position;
  };
  std::vector<Premultiplied> pm;
  pm.reserve(stops.size());
  for (const Stop& s : stops) {
    const float a = channel(s.color, 0);
    pm.push_back({channel(s.color, 24) * a, channel(s.color, 16) * a, channel(s.color, 8) * a, a, s.position});
  }
  // 4.
  std::vector<std::uint8_t> out(std::size_t{size.width} * size.height * 4, 0);
  if (pm.empty()) return out;
  const float pcx = g.b * width * size.scale, pcy = g.c * height * size.scale;
  const float a0 = g.a * kDegrees;
  for (std::uint32_t y = 0; y < size.height; ++y) {
    for (std::uint32_t x = 0; x < size.width; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) - pcx;
      const float up = pcy - (static_cast<float>(y) + 0.5f);
      float t = std::fmod((std::atan2(dx, up) * kDegrees - a0) / 360.0f, 1.0f);
      if (t < 0.0f) t += 1.0f;
      Premultiplied c = pm.back();
      if (t <= pm.front().position) {
        c = pm.front();
      } else {
        for (std::size_t i = 1; i < pm.size(); ++i) {
          if (pm[i].position < t) continue;
          const Premultiplied& p = pm[i - 1];
          const Premultiplied& n = pm[i];
          const float f = n.position - p.position > 0.000001f ? (t - p.position) / (n.position - p.position) : 1.0f;
          c = {p.r + f * (n.r - p.r), p.g + f * (n.g - p.g), p.b + f * (n.b - p.b), p.a + f * (n.a - p.a), 0};
          break;
        }
      }
      std::uint8_t* px = &out[(std::size_t{y} * size.width + x) * 4];
      px[0] = static_cast<std::uint8_t>(to_byte(c.b * 255.0f));
      px[1] = static_cast<std::uint8_t>(to_byte(c.g * 255.0f));
      px[2] = static_cast<std::uint8_t>(to_byte(c.r * 255.0f));
      px[3] = static_cast<std::uint8_t>(to_byte(c.a * 255.0f));
    }
  }
  return out;
}

std::uint64_t stop_collection_key(std::span<const Stop> stops, std::uint32_t extend) noexcept {
  KeyHasher h;
  h.word(extend);
  for (const Stop& s : stops) h.word(s.color).word(std::bit_cast<std::uint32_t>(s.position));
  return h.finish();
}

}  // namespace kiz_platform_windows::decor::gradient
