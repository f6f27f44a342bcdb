#include <kiz_platform_windows/decor/decor_rules.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <kiz_core/base/numeric.hpp>
#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::decor {

namespace {

using kiz_core::base::saturating_cast;
using kiz_core::css::FilterKind;

// The larger of two values where a NaN loses (std::fmax).
float nan_losing_max(float a, float b) noexcept { return std::fmax(a, b); }

float shadow_reach(float blur, float dx, float dy) noexcept {
  // std::fmax takes the other operand when one of |dx|, |dy| is NaN.
  return 1.5f * std::fmax(blur, 0.0f) + std::fmax(std::abs(dx), std::abs(dy));
}

}  // namespace

const PaintStyle& default_decor() noexcept {
  static const PaintStyle decor;
  return decor;
}

const PaintStyle& decor_of(const view::ViewState& state) noexcept {
  if (state.paint && state.paint->style) return *state.paint->style;
  return default_decor();
}

bool filter_is_effective(const FilterLayer& f) noexcept {
  const float a = f.amount;
  // A colour-matrix filter differs from the identity exactly when its amount
  // is not the amount that leaves colours unchanged (by more than 1e-6).
  auto differs = [](float v, float identity) { return !(std::abs(v - identity) < 1e-6f); };
  switch (f.kind) {
    case FilterKind::Blur: return a > 0.0f;
    case FilterKind::DropShadow: return alpha_byte(f.color) != 0;
    case FilterKind::Brightness:
    case FilterKind::Contrast:
    case FilterKind::Saturate:
    case FilterKind::Opacity: return differs(std::clamp(a, -1e30f, 1e30f), 1.0f);
    case FilterKind::Grayscale:
    case FilterKind::Invert:
    case FilterKind::Sepia: return differs(a, 0.0f);
    case FilterKind::HueRotate: return differs(std::sin(a), 0.0f) || differs(std::cos(a), 1.0f);
  }
  return false;
}

float filter_extent(std::span<const FilterLayer> filters) noexcept {
  float e = 0.0f;
  for (const FilterLayer& f : filters) {
    if (f.kind == FilterKind::Blur) e += 3.0f * std::fmax(f.amount, 0.0f);
    if (f.kind == FilterKind::DropShadow) e += shadow_reach(f.blur, f.amount, f.offset_y);
  }
  return e;
}

bool has_effects(const PaintStyle& decor) noexcept {
  if (decor.mix_blend_mode != 0) return true;
  if (!decor.paint_layers) return false;
  for (const FilterLayer& f : decor.paint_layers->filters) {
    if (filter_is_effective(f)) return true;
  }
  return false;
}

float ink_overflow(const PaintStyle& d) noexcept {
  float e = 0.0f;
  if (d.outline_width > 0.0f && alpha_byte(d.outline_color) != 0) {
    e = nan_losing_max(d.outline_width + d.outline_offset, 0.0f);
  }
  if (d.paint_layers) {
    for (const auto& s : d.paint_layers->box_shadows) {
      if (s.inset || alpha_byte(s.color) == 0) continue;
      e = nan_losing_max(e, shadow_reach(s.blur, s.offset_x, s.offset_y) + s.spread);
    }
    e += filter_extent(d.paint_layers->filters);
  }
  return std::ceil(e);
}

BorderRecord border_record(const PaintStyle& d, std::optional<std::uint32_t> border_override) noexcept {
  BorderRecord b{d.border_widths, d.border_colors};
  if (border_override) b.colors = {*border_override, *border_override, *border_override, *border_override};
  return b;
}

float view_alpha(const view::ViewState& state) noexcept { return state.effective_opacity(); }

bool backface_faces_viewer(const Matrix4& w) noexcept {
  const auto& m = w.m;
  // det by cofactor expansion; the (3, 3) element of the inverse is the
  // minor without the third row and column divided by det.
  auto minor3 = [&](int skip_row, int skip_col) {
    float a[3][3];
    for (int r = 0, i = 0; r < 4; ++r) {
      if (r == skip_row) continue;
      for (int c = 0, j = 0; c < 4; ++c) {
        if (c == skip_col) continue;
        a[i][j++] = m[r][c];
      }
      ++i;
    }
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  float det = 0.0f;
  for (int c = 0; c < 4; ++c) {
    const float sign = (c % 2 == 0) ? 1.0f : -1.0f;
    det += sign * m[0][c] * minor3(0, c);
  }
  if (!(std::abs(det) > 1e-12f)) return false;
  return minor3(2, 2) / det < 0.0f;
}

BackgroundShape background_shape(float width, float height, const Radii& radii,
                                  const BorderRecord& border, std::uint8_t border_style) noexcept {
  float i = 0.0f;
  const auto& c = border.colors;
  const bool opaque = alpha_byte(c.top) == 0xFF && alpha_byte(c.right) == 0xFF &&
                      alpha_byte(c.bottom) == 0xFF && alpha_byte(c.left) == 0xFF;
  if (any_positive(radii) && opaque && border_style == kiz_core::core::kBorderSolid) {
    const auto& w = border.widths;
    const float smallest = std::fmin(std::fmin(w.top, w.right), std::fmin(w.bottom, w.left));
    i = std::fmax(0.0f, smallest) * 0.5f;
  }
  return {RectF{i, i, std::fmax(width - 2 * i, 0.0f), std::fmax(height - 2 * i, 0.0f)},
          adjust_radii(radii, 0.0f, i)};
}

EllipticalRoundRect padding_box(float width, float height, const Radii& r,
                                const kiz_core::style::Sides<float>& w) noexcept {
  EllipticalRoundRect p;
  p.rect = {w.left, w.top, std::fmax(width - w.left - w.right, 0.0f),
            std::fmax(height - w.top - w.bottom, 0.0f)};
  auto inner = [](float radius, float side) { return std::fmax(radius - side, 0.0f); };
  p.radii = {Point{inner(r[0], w.left), inner(r[0], w.top)},
             Point{inner(r[1], w.right), inner(r[1], w.top)},
             Point{inner(r[2], w.right), inner(r[2], w.bottom)},
             Point{inner(r[3], w.left), inner(r[3], w.bottom)}};
  return p;
}

std::optional<OutlineShape> outline_ring(float width, float height, const Radii& radii, float o,
                                         float offset) noexcept {
  const float d = o + offset;
  if (!(width + 2 * d > 0.0f) || !(height + 2 * d > 0.0f)) return std::nullopt;
  auto circular = [](const Radii& r) {
    return std::array<Point, 4>{Point{r[0], r[0]}, Point{r[1], r[1]}, Point{r[2], r[2]}, Point{r[3], r[3]}};
  };
  OutlineShape s;
  s.outer = {RectF{-d, -d, width + 2 * d, height + 2 * d}, circular(adjust_radii(radii, d, 0.0f))};
  if (width + 2 * offset > 0.0f && height + 2 * offset > 0.0f) {
    s.inner = EllipticalRoundRect{RectF{-offset, -offset, width + 2 * offset, height + 2 * offset},
                                  circular(adjust_radii(radii, offset, 0.0f))};
  }
  return s;
}

std::optional<PixelRect> backdrop_pixel_rect(float x, float y, float width, float height, float scale,
                                             std::uint32_t tw, std::uint32_t th) noexcept {
  auto to_pixel = [](float v, std::uint32_t limit) {
    return std::min(saturating_cast<std::uint32_t>(std::fmax(v, 0.0f)), limit);
  };
  const PixelRect r{to_pixel(std::floor(x * scale), tw), to_pixel(std::floor(y * scale), th),
                    to_pixel(std::ceil((x + width) * scale), tw),
                    to_pixel(std::ceil((y + height) * scale), th)};
  if (r.left >= r.right || r.top >= r.bottom) return std::nullopt;
  return r;
}

Bounds intersect(const Bounds& running, const Bounds& box) noexcept {
  Bounds out = running;
  if (!std::isnan(box.left)) out.left = std::max(out.left, box.left);
  if (!std::isnan(box.top)) out.top = std::max(out.top, box.top);
  if (!std::isnan(box.right)) out.right = std::min(out.right, box.right);
  if (!std::isnan(box.bottom)) out.bottom = std::min(out.bottom, box.bottom);
  return out;
}

std::optional<Thumb> scroll_thumb_rect(const view::ScrollState& s, float width, float height) noexcept {
  if (!(width > 0.0f) || !(height > 0.0f)) return std::nullopt;
  const auto& in = s.props.insets;  // top, right, bottom, left
  const float viewport = s.horizontal ? width : height;
  const float content = s.horizontal ? s.content_size.x + in[3] + in[1] : s.content_size.y + in[0] + in[2];
  const float offset = s.horizontal ? s.offset.x : s.offset.y;
  if (!(viewport > 8.0f) || !(content > viewport + 0.5f)) return std::nullopt;
  const float track = viewport - 4.0f;
  const float max = content - viewport;
  const float overscroll = offset < 0.0f ? -offset : std::max(offset - max, 0.0f);
  const float length = std::min(track, std::max(viewport * track / content - overscroll, 32.0f));
  const float free = track - length;
  const float position = std::clamp(offset / max, 0.0f, 1.0f) * free + 2.0f;
  Thumb t;
  t.free = free;
  if (s.horizontal) {
    const float x = s.mirrored ? width - position - length : position;
    t.rect = {x, height - 5.0f, length, 3.0f};
  } else {
    t.rect = {width - 5.0f, position, 3.0f, length};
  }
  return t;
}

ThumbColors thumb_colors(bool dark, float v) noexcept {
  // Alpha bytes clamped to 0..255 and truncated; a NaN visibility gives 0.
  auto alpha = [v](float a) {
    const float x = a * v;
    return std::isnan(x) ? 0u : static_cast<std::uint32_t>(std::clamp(x, 0.0f, 255.0f));
  };
  if (dark) return {alpha(70.0f), 0xFFFFFF00u | alpha(140.0f)};
  return {0xFFFFFF00u | alpha(110.0f), alpha(115.0f)};
}

std::optional<RefreshPetals> refresh_petals(float c, float origin, bool refreshing, bool enabled,
                                            float width, bool dark) noexcept {
  // A NaN offset passes the "pulled down" test.
  if (c >= 0.0f) return std::nullopt;
  if (!refreshing && !enabled) return std::nullopt;
  RefreshPetals p;
  p.progress = refreshing ? 1.0f : std::min(-c * 0.015625f, 1.0f);
  p.count = std::min(saturating_cast<std::uint32_t>(std::ceil(8.0f * p.progress)), 8u);
  if (p.count == 0) return std::nullopt;
  p.centre = {width / 2.0f, origin - c - 28.0f};
  p.grey = dark ? 255 : 64;
  return p;
}

float petal_alpha(const RefreshPetals& p, std::uint32_t i, float spinner_angle) noexcept {
  if (p.progress < 1.0f) return 0.8f;
  const std::uint32_t k = saturating_cast<std::uint32_t>(spinner_angle / kPetalStep);
  const std::uint32_t s = (k % 8 + 8 - i % 8) % 8;
  const float a = std::clamp((1.0f - 0.85f * static_cast<float>(s) / 8.0f) * 255.0f, 0.0f, 255.0f);
  return std::trunc(a) / 255.0f;
}

}  // namespace kiz_platform_windows::decor
