// Gradient layers as Direct2D paints: a linear or radial gradient brush, or
// for a conic gradient a bitmap of the box kept in the decor cache.
//
// Windows only.
#pragma once

#include <kiz_platform_windows/com.hpp>

#include <d2d1_1.h>

#include <optional>
#include <variant>

#include <kiz_platform_windows/decor/gradient.hpp>
#include <kiz_platform_windows/decor/pictures.hpp>

namespace kiz_platform_windows::decor::gradient {

// GradientPaint: a brush that fills the view's shape, or a bitmap drawn at
// its rectangle; none when the gradient cannot be made.
struct BrushPaint {
  ComPtr<ID2D1Brush> brush;
};
using GradientPaint = std::variant<std::monostate, BrushPaint, Picture>;

// decor_gradient_paint: the paint of gradient `g` over a width x height box.
GradientPaint decor_gradient_paint(float width, float height, const Gradient& g, DrawContext& context);

// stop_collection_count: the entries of the thread's stop collection cache.
std::size_t stop_collection_count() noexcept;

}  // namespace kiz_platform_windows::decor::gradient
