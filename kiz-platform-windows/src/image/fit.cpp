#include <kiz_platform_windows/image/fit.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

#include <kiz_core/style/value.hpp>

namespace kiz_platform_windows::image {

namespace {

// NaN operands are ignored, as fmin and fmax do.
float axis_offset(const PositionAxis& axis, float free_space) noexcept {
  float offset = axis.amount;
  if (axis.unit == 2) {
    offset = axis.amount * free_space;
  } else if (axis.unit % 2 == 1) {
    offset = axis.amount * 16.0f;
  }
  return axis.from_end ? free_space - offset : offset;
}

PositionAxis axis_of(const kiz_core::style::PositionAxis& axis) noexcept {
  return PositionAxis{static_cast<uint32_t>(axis.offset.tag), axis.offset.value, axis.far_edge};
}

}  // namespace

ObjectPosition object_position_of(const kiz_core::style::value::ObjectPosition& style) noexcept {
  return ObjectPosition{axis_of(style.x), axis_of(style.y)};
}

FitRect fit_image_rect(uint8_t fit, float nw, float nh, float bw, float bh,
                       const ObjectPosition& position) noexcept {
  // 1.
  if (fit == object_fit::kFill || !(nw > 0.0f) || !(nh > 0.0f)) return {0, 0, bw, bh};
  // 2.
  const float sx = bw / nw, sy = bh / nh;
  float s = 1.0f;
  switch (fit) {
    case object_fit::kCover: s = std::fmax(sx, sy); break;
    case object_fit::kContain: s = std::fmin(sx, sy); break;
    case object_fit::kScaleDown: s = std::fmin(std::fmin(sx, sy), 1.0f); break;
    default: break;  // none
  }
  // 3.
  const float dw = nw * s, dh = nh * s;
  // 4.-5.
  return {axis_offset(position.x, bw - dw), axis_offset(position.y, bh - dh), dw, dh};
}

float uri_scale_factor(std::string_view uri) noexcept {
  // 1.
  if (const size_t slash = uri.find_last_of("/\\"); slash != std::string_view::npos) {
    uri.remove_prefix(slash + 1);
  }
  // 2.
  if (const size_t dot = uri.rfind('.'); dot != std::string_view::npos) uri = uri.substr(0, dot);
  // 3.
  const size_t at = uri.rfind('@');
  if (at == std::string_view::npos || at + 1 >= uri.size() || uri.back() != 'x') return 1.0f;
  const std::string_view number = uri.substr(at + 1, uri.size() - at - 2);
  if (number.empty()) return 1.0f;
  float value = 0.0f;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc{} || end != number.data() + number.size()) return 1.0f;
  // 4.
  return value > 0.0f && std::isfinite(value) ? value : 1.0f;
}

std::pair<float, float> layout_size(const std::optional<std::pair<float, float>>& explicit_size,
                                    const NaturalSize& natural, float uri_scale) noexcept {
  if (explicit_size && explicit_size->first > 0.0f && explicit_size->second > 0.0f) {
    return *explicit_size;
  }
  if (const auto* v = std::get_if<natural_size::Vector>(&natural)) return {v->width, v->height};
  const auto& p = std::get<natural_size::Pixels>(natural);
  const float s = uri_scale > 0.0f ? uri_scale : 1.0f;
  return {static_cast<float>(p.width) / s, static_cast<float>(p.height) / s};
}

uint32_t decode_target_size(const ViewBox& box,
                            const std::optional<std::pair<float, float>>& explicit_size,
                            float uri_scale, const NaturalSize& natural) noexcept {
  const auto* pixels = std::get_if<natural_size::Pixels>(&natural);
  const uint32_t cap =
      pixels != nullptr ? std::min(std::max(pixels->width, pixels->height), kMaxBitmapSide) : kMaxBitmapSide;
  if (!(box.width > 0.0f) && !(box.height > 0.0f)) return cap;
  const auto [lw, lh] = layout_size(explicit_size, natural, uri_scale);
  const FitRect r = fit_image_rect(box.fit, lw, lh, box.width, box.height, ObjectPosition{});
  const float need = std::fmax(r.width, r.height) * std::fmax(box.scale, 0.0f);
  if (!(need > 0.0f)) return cap;
  double step = 1.0;
  for (int k = 1; k < 64; ++k) {
    step *= std::sqrt(2.0);
    const double side = std::round(step);
    if (side >= need || side >= cap) return static_cast<uint32_t>(std::min<double>(side, cap));
  }
  return cap;
}

}  // namespace kiz_platform_windows::image
