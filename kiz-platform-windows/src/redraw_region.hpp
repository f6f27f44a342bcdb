// The redraw region of a frame: damaged rectangles in device-independent
// pixels turned into a few physical-pixel rectangles to redraw and present.
//
// Portable: the host tests run it; the frame pass converts the result to
// `RECT` (same layout).
#pragma once

#include <cstdint>
#include <vector>

#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::render {

// PixelRect: left, top, right, bottom in physical pixels; right and bottom
// exclusive. Empty when right <= left or bottom <= top.
struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const noexcept { return right <= left || bottom <= top; }
  // area: in 64 bits, 0 for an empty rectangle.
  int64_t area() const noexcept;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// to_pixels: scaled, rounded outward (floor of left and top, ceiling of right
// and bottom, saturated, NaN as 0) and clamped to [0, width] x [0, height].
PixelRect to_pixels(const view::Bounds& dips, float scale, uint32_t width, uint32_t height) noexcept;

// pixel_rects: every rectangle through `to_pixels`, empty ones dropped, the
// rest simplified.
std::vector<PixelRect> pixel_rects(float scale, uint32_t width, uint32_t height,
                                   std::vector<view::Bounds> dips);

// simplify_rects: drops rectangles inside larger ones, collapses more than
// 256 into their bounding box, then merges pairs that overlap or touch, that
// waste less than a pixel when joined, or while more than 24 remain. The
// result's rectangles neither overlap nor touch.
std::vector<PixelRect> simplify_rects(std::vector<PixelRect> rects);

// strictly_intersect: the rectangles share area (touching does not count).
bool strictly_intersect(const PixelRect& a, const PixelRect& b) noexcept;

}  // namespace kiz_platform_windows::render
