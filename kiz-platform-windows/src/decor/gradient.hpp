// Gradients of the decor: the stop arithmetic that turns a style gradient
// (`css::Gradient`) into what Direct2D paints. Positions are resolved to
// fractions of the gradient line, mapped onto Direct2D's 0..1 with
// interpolated boundary stops, and tiled for repeating gradients; colours mix
// in premultiplied sRGB. Conic gradients, which Direct2D has no brush for,
// are rasterised here.
//
// The arithmetic is portable; gradient_win.cpp makes the brushes and bitmaps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <kiz_core/css/gradient.hpp>

namespace kiz_platform_windows::decor::gradient {

using kiz_core::css::Gradient;

// Stop: a colour (0xRRGGBBAA, straight alpha) at a fraction of the line.
struct Stop {
  std::uint32_t color = 0;
  float position = 0.0f;
  friend bool operator==(const Stop&, const Stop&) = default;
};

// resolve_stops: every stop placed on the line of length `line_length`
// pixels (1 rem = 16 px; on a line of length 0 a positive length is 1, any
// other 0). Unplaced stops: the first at 0, the last at 1, the others spread
// evenly between their placed neighbours; then no position is below its
// predecessor or below 0 (CSS Images 3, "color stop fixup").
void resolve_stops(std::span<const kiz_core::css::GradientStop> stops, float line_length,
                   std::vector<Stop>& out);

// mix_colors_premultiplied: the colour at `t` between `a` and `b`, mixed in
// premultiplied form; transparent black when the alpha is not positive.
std::uint32_t mix_colors_premultiplied(std::uint32_t a, std::uint32_t b, float t) noexcept;

// normalize_stops: maps lo..hi onto 0..1 and clips, adding interpolated
// stops at 0 and 1; at least two stops come out.
void normalize_stops(std::span<const Stop> stops, float lo, float hi, std::vector<Stop>& out);

// tile_repeating_stops: one period laid end to end across 0..1, at most 512
// stops (none when one period holds more).
void tile_repeating_stops(std::span<const Stop> stops, std::vector<Stop>& out);

// corner_angle: the direction (radians, 0 up, clockwise) of a linear
// gradient; none for radial and conic ones.
std::optional<float> corner_angle(const Gradient& g, float width, float height) noexcept;

// LinearLine: the start and end points of the Direct2D brush, the range the
// stops were mapped from, and whether it repeats.
struct LinearLine {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool repeating = false;
};
// linear_setup: the brush line of a linear gradient over a width x height
// box, and its normalised stops in `out`.
LinearLine linear_setup(const Gradient& g, float width, float height, std::vector<Stop>& out);

// RadialShape: the centre and radii of the Direct2D brush.
struct RadialShape {
  float cx = 0, cy = 0, rx = 0, ry = 0;
  bool repeating = false;
};
RadialShape radial_setup(const Gradient& g, float width, float height, std::vector<Stop>& out);

// ConicSize: the resolution scale and pixel size of a conic bitmap (at most
// 768 pixels a side).
struct ConicSize {
  float scale = 1.0f;
  std::uint32_t width = 1, height = 1;
};
ConicSize conic_size(float width, float height, float pixel_scale) noexcept;

// conic_key: the cache key's hash over everything that shapes the bitmap.
std::uint64_t conic_key(const Gradient& g, float width, float height, const ConicSize& size) noexcept;

// conic_pixels: the premultiplied BGRA pixels of a conic gradient over a
// width x height box at `size`.
std::vector<std::uint8_t> conic_pixels(const Gradient& g, float width, float height, const ConicSize& size);

// stop_collection_key: the cache key of a normalised stop list and extend
// mode (0 clamp, 1 wrap).
std::uint64_t stop_collection_key(std::span<const Stop> stops, std::uint32_t extend) noexcept;

}  // namespace kiz_platform_windows::decor::gradient
