// Drawing of image views: the placeholder and the main picture of an image
// view, faded in, fitted in the view's box, tinted or blurred on request,
// from Direct2D bitmaps made once per picture and device.
//
// The declarations are portable; the definitions are Windows-only
// (draw_win.cpp).
#pragma once

#include <cstdint>

#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::render {
struct DrawContext;
}

namespace kiz_platform_windows::image {

// draw_image_view: draws what an image view shows into its box, in the
// view's coordinates (the current frame of an animated picture, whose clock
// hears that it was drawn); nothing for a view without image state.
void draw_image_view(render::DrawContext& context, view::View& view);

// device_bitmap_count: the entries of this thread's device-bitmap table
// (tests).
size_t device_bitmap_count() noexcept;

// forget_device_bitmaps: removes the table entry of a picture.
void forget_device_bitmaps(uint64_t image_id);

// forget_all_device_bitmaps: drops every bitmap and effect of this thread,
// for a lost device: they hold the old device until they go, and a new
// device may not upload pictures while the old one lives (seen under Wine).
// Bitmaps of another device are also made again on their next draw.
void forget_all_device_bitmaps();

}  // namespace kiz_platform_windows::image
