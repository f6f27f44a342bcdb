// The geometry of image views: where a picture goes in its box (object-fit
// and object-position), the pixel density a file name states, and the size
// a picture is decoded at for the box it is shown in. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <kiz_platform_windows/image/decode.hpp>

namespace kiz_core::style::value {
struct ObjectPosition;
}

namespace kiz_platform_windows::image {

// ObjectFit: the CSS `object-fit` keywords, in the engine's numbering.
namespace object_fit {
inline constexpr uint8_t kCover = 0;
inline constexpr uint8_t kContain = 1;
inline constexpr uint8_t kFill = 2;
inline constexpr uint8_t kNone = 3;
inline constexpr uint8_t kScaleDown = 4;
}  // namespace object_fit

// PositionAxis: one axis of `object-position`. Unit 0 points, odd units em
// of 16 points, 2 a fraction of the free space; `from_end` measures the
// offset from the right or bottom edge.
struct PositionAxis {
  uint32_t unit = 2;
  float amount = 0.5f;
  bool from_end = false;
  friend bool operator==(const PositionAxis&, const PositionAxis&) = default;
};

// ObjectPosition: both axes; centred by default.
struct ObjectPosition {
  PositionAxis x;
  PositionAxis y;
  friend bool operator==(const ObjectPosition&, const ObjectPosition&) = default;
};

// object_position_of: the view style's `object-position`.
ObjectPosition object_position_of(const kiz_core::style::value::ObjectPosition& style) noexcept;

struct FitRect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const FitRect&, const FitRect&) = default;
};

// fit_image_rect: the destination of a picture of natural size (nw, nh) in
// a box of (bw, bh), in the box's coordinates; it may overflow the box
// (CSS Images 3, 5.5 and 5.6). Fill, or an empty natural size, is the box.
FitRect fit_image_rect(uint8_t fit, float nw, float nh, float bw, float bh,
                       const ObjectPosition& position) noexcept;

// uri_scale_factor: the density a file name states with "@{n}x" before its
// extension ("icon@2x.png" gives 2); 1 otherwise.
float uri_scale_factor(std::string_view uri) noexcept;

// ViewBox: where a picture is shown: the box in points, the surface scale
// and the fit.
struct ViewBox {
  float width = 0;
  float height = 0;
  float scale = 1;
  uint8_t fit = object_fit::kNone;
};

// layout_size: the size a picture lays out at: an explicit size with both
// sides above 0, else a vector size as it is, else the pixels divided by
// the file name's density.
std::pair<float, float> layout_size(const std::optional<std::pair<float, float>>& explicit_size,
                                    const NaturalSize& natural, float uri_scale) noexcept;

// decode_target_size: the longest side in pixels to decode for the box: the
// fitted picture's longest side times the scale, rounded up to the series
// round(sqrt(2)^k), k >= 1, at most 8192, and for pixels at most the
// natural longest side; an empty box gets the natural side.
uint32_t decode_target_size(const ViewBox& box,
                            const std::optional<std::pair<float, float>>& explicit_size,
                            float uri_scale, const NaturalSize& natural) noexcept;

// high_quality_sampling: a bitmap shrunk by more than half on screen is
// sampled with the high-quality cubic filter, others linearly.
constexpr bool high_quality_sampling(uint32_t bitmap_width, float destination_width,
                                     float scale) noexcept {
  return static_cast<float>(bitmap_width) > 2.0f * destination_width * scale;
}

}  // namespace kiz_platform_windows::image
