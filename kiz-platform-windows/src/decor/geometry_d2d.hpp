// Direct2D geometries of the decor outlines (geometry.hpp), made with the
// thread's Direct2D factory. Factory resources: they survive a device loss.
// A geometry that cannot be made is none; the error is dropped.
//
// Windows only.
#pragma once

#include <kiz_platform_windows/com.hpp>

#include <d2d1_1.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include <kiz_platform_windows/com.hpp>
#include <kiz_platform_windows/decor/geometry.hpp>

namespace kiz_platform_windows::decor {

using com::ComPtr;

ComPtr<ID2D1Geometry> outline_geometry(ID2D1Factory1* factory, const Outline& outline);
// rounded_rect_geometry: a Direct2D rounded rectangle when the radii are
// equal, else a path.
ComPtr<ID2D1Geometry> rounded_rect_geometry(ID2D1Factory1* factory, const RectF& rect,
                                            const Radii& radii);
ComPtr<ID2D1Geometry> rounded_rects_geometry(ID2D1Factory1* factory,
                                             std::span<const EllipticalRoundRect> rects);
ComPtr<ID2D1Geometry> quad_geometry(ID2D1Factory1* factory, const Quad& quad);

// RoundedShape: the rectangle (inset, inset, width, height) with radii whose
// geometry is made on first use and kept (also a failed attempt).
class RoundedShape {
 public:
  RoundedShape(const Radii& radii, float inset, float width, float height) noexcept
      : radii_(radii), inset_(inset), width_(width), height_(height) {}

  const Radii& radii() const noexcept { return radii_; }
  RectF rect() const noexcept { return {inset_, inset_, width_, height_}; }
  // geometry: none when no radius is positive.
  ComPtr<ID2D1Geometry> geometry(ID2D1Factory1* factory);

 private:
  Radii radii_;
  bool made_ = false;
  bool borrowed_ = false;
  ComPtr<ID2D1Geometry> geometry_;
  float inset_, width_, height_;
};

// fill_shape: FillRectangle, FillRoundedRectangle or FillGeometry, as the
// radii allow.
void fill_shape(ID2D1DeviceContext* dc, ID2D1Factory1* factory, RoundedShape& shape,
                ID2D1Brush* brush);

// probe_pixels: draws `draw` in black on a fresh device context of
// `parent`'s device, over a transparent width x height target, and hands
// `read` the mapped premultiplied BGRA pixels and their pitch. A probe that
// cannot be made gives no verdict: true.
bool probe_pixels(ID2D1DeviceContext* parent, std::uint32_t width, std::uint32_t height,
                  const std::function<void(ID2D1DeviceContext*, ID2D1Brush*)>& draw,
                  const std::function<bool(const std::uint8_t* bits, std::uint32_t pitch)>& read);

}  // namespace kiz_platform_windows::decor
