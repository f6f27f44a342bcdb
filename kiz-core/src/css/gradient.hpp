// CSS gradient functions: linear-gradient(), radial-gradient() and
// conic-gradient(), each optionally "repeating-", read into a `Gradient` that
// the drawing layer paints.
//
// Stop lists are made for straight sRGB interpolation between neighbouring
// stops: when a gradient asks for another interpolation space (or defaults to
// OKLab because a stop colour is not a legacy colour),
// `resolve_gradient_stops` inserts stops computed in that space, dense enough
// that sRGB interpolation between them stays within one 8-bit step.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <kiz_core/css/color.hpp>

namespace kiz_core::css {

// StopPositionKind: how a stop's position is measured.
enum class StopPositionKind : std::int32_t {
  Auto = -1,     // no position
  Px = 0,
  Rem = 1,       // 16 px each
  Fraction = 2,  // of the gradient line (percent / 100)
};

struct GradientStop {
  StopPositionKind position_kind = StopPositionKind::Auto;
  float position = 0.0f;  // meaningless for Auto
  Rgba8 color = 0;

  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

enum class GradientKind : std::uint8_t { LinearAngle = 0, LinearCorner = 1, Radial = 2, Conic = 3 };

// Gradient: one parsed gradient.
//  - `size_or_corner_x`: Radial: 0 closest-side, 1 closest-corner, 2
//    farthest-side, 3 farthest-corner (default). LinearCorner: 1 when the
//    corner is on the right. Other kinds: 3.
//  - `shape_or_corner_y`: Radial: 1 circle, 0 ellipse (default). LinearCorner:
//    1 when the corner is at the bottom. Conic: 0.
//  - `a`: LinearAngle: the angle in radians (0 up, clockwise; default pi).
//    Radial: centre x (fraction, default 0.5). Conic: start angle in radians.
//  - `b`: Radial: centre y. Conic: centre x. Otherwise 0.5.
//  - `c`: Conic: centre y. Otherwise 0.5.
struct Gradient {
  std::vector<GradientStop> stops;  // at least two
  GradientKind kind = GradientKind::LinearAngle;
  std::uint8_t size_or_corner_x = 3;
  std::uint8_t shape_or_corner_y = 0;
  float a = 0.0f;
  float b = 0.5f;
  float c = 0.5f;
  bool repeating = false;

  friend bool operator==(const Gradient&, const Gradient&) = default;
};

std::optional<Gradient> parse_gradient(std::string_view text);

// parse_gradient_list: every piece (from `split_top_level_commas`) must be a
// gradient.
std::optional<std::vector<Gradient>> parse_gradient_list(std::span<const std::string_view> pieces);

// resolve_gradient_stops: the stop list with the intermediate stops that
// interpolation in `space` (with the hue method, if any) calls for.
std::vector<GradientStop> resolve_gradient_stops(std::span<const GradientStop> stops,
                                                 ColorSpace space,
                                                 std::optional<HueInterpolation> hue);

// subdivide_gradient_segment: appends to `out` the intermediate stops of the
// segment from `from` at `p` to `to` at `q` (at most 31, in increasing
// position); `kind` is the position kind they get (Fraction or Px).
void subdivide_gradient_segment(Rgba8 from, Rgba8 to, float p, float q, StopPositionKind kind,
                                ColorSpace space, std::optional<HueInterpolation> hue,
                                std::vector<GradientStop>& out);

// is_legacy_color: false for colours written with oklch(), oklab(), lab(),
// lch(), color() or color-mix() (any case); true otherwise.
bool is_legacy_color(std::string_view text) noexcept;

// parse_gradient_position: the words after "at": keywords and up to two
// numbers or percentages, as fractions of the box. No words gives (0.5, 0.5).
std::optional<std::pair<float, float>> parse_gradient_position(
    std::span<const std::string_view> words);

}  // namespace kiz_core::css
