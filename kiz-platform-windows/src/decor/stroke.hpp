// Dashed and dotted strokes of borders and outlines: the pattern of each
// border style byte, and the dashes of a pattern laid out along a rounded
// rectangle, for devices that draw stroke styles without their dashes.
//
// Portable; stroke_d2d.hpp holds the Direct2D side.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <kiz_platform_windows/decor/geometry.hpp>

namespace kiz_platform_windows::decor {

// StrokeKind: the stroke of a non-solid border or outline style byte: 2 is
// dotted, every other value dashed.
enum class StrokeKind : std::uint8_t { Dashed, Dotted };
constexpr StrokeKind stroke_kind(std::uint8_t style) noexcept {
  return style == 2 ? StrokeKind::Dotted : StrokeKind::Dashed;
}

// DashPattern: dash and gap lengths in stroke widths, and whether the caps
// are round. A zero-length dash with round caps is a dot one stroke wide.
struct DashPattern {
  float dash = 0.0f;
  float gap = 0.0f;
  bool round_caps = false;
  friend constexpr bool operator==(const DashPattern&, const DashPattern&) = default;
};
constexpr DashPattern dash_pattern(StrokeKind kind) noexcept {
  return kind == StrokeKind::Dotted ? DashPattern{0.0f, 2.0f, true} : DashPattern{3.0f, 3.0f, false};
}

// rounded_rect_polyline: the closed outline of `rect` with circular corner
// radii (each clamped to [0, half the shorter side]), clockwise from the end
// of the top-left corner; corners become chords of at most `max_chord`. The
// closing segment back to the first point is implied.
std::vector<Point> rounded_rect_polyline(const RectF& rect, const Radii& radii,
                                         float max_chord = 1.0f);

// StrokeDashes: the dashes of a pattern along a path, as open polylines, or
// the centres of its dots.
struct StrokeDashes {
  std::vector<std::vector<Point>> dashes;
  std::vector<Point> dots;
};

// lay_out_dashes: the pattern at stroke width `width` along the closed
// polyline, starting at its first point with a dash (dash offset 0), as a
// Direct2D stroke style would place it. Nothing for a width that is not
// positive and finite, or an empty path.
StrokeDashes lay_out_dashes(std::span<const Point> closed, float width, const DashPattern& pattern);

}  // namespace kiz_platform_windows::decor
