// Direct2D stroke styles of dashed and dotted borders and outlines, and the
// stroke of a rounded rectangle with them.
//
// Windows only.
#pragma once

#include <kiz_platform_windows/com.hpp>

#include <d2d1_1.h>

#include <cstdint>

#include <kiz_platform_windows/decor/draw_context.hpp>
#include <kiz_platform_windows/decor/geometry.hpp>

namespace kiz_platform_windows::decor {

// border_stroke_style: the thread's dashed or dotted stroke style for a
// border style byte (2 dotted, any other value dashed), made with `factory`
// on first use and again when the device generation moves on. None when it
// cannot be made (logged at debug level).
ComPtr<ID2D1StrokeStyle> border_stroke_style(std::uint64_t generation, ID2D1Factory* factory,
                                             std::uint8_t style);

// dash_styles_honoured: whether strokes drawn on the device of
// `device_context` leave the gaps of a dashed stroke style (probed once per
// device and generation). Some implementations honour only the width.
bool dash_styles_honoured(std::uint64_t generation, ID2D1DeviceContext* device_context);

// stroke_rounded_rect: strokes `rect` with `radii` at `width` in the colour
// 0xRRGGBBAA with the stroke style of `style`. Where dash styles are not
// honoured, the dashes are laid out here and drawn as plain strokes (dots as
// filled circles). Nothing without a stroke style.
void stroke_rounded_rect(DrawContext& context, const RectF& rect, const Radii& radii, float width,
                         std::uint32_t colour, std::uint8_t style);

}  // namespace kiz_platform_windows::decor
