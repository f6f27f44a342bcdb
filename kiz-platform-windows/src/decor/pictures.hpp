// Decor pictures: the thread's decor cache of Direct2D bitmaps, the frame
// counter its eviction reads, the blurred shadow bitmap and the outer and
// inset box-shadow pictures made from it.
//
// The blur runs as Direct2D's Gaussian blur effect where the device has it;
// where the effect cannot be made (it is missing under Wine) the shape is
// read back, blurred on the CPU and uploaded again, which gives the same
// picture within rounding.
//
// Windows only.
#pragma once

#include <kiz_platform_windows/com.hpp>

#include <d2d1_1.h>

#include <array>
#include <cstdint>
#include <optional>

#include <kiz_platform_windows/decor/cache.hpp>
#include <kiz_platform_windows/decor/geometry.hpp>

namespace kiz_platform_windows::render {
struct DrawContext;
}

namespace kiz_platform_windows::decor {

using com::ComPtr;
using render::DrawContext;

using DecorCache = BasicDecorCache<ComPtr<ID2D1Bitmap>>;
using Picture = CachedPicture<ComPtr<ID2D1Bitmap>>;

// thread_decor_cache: the user-interface thread's cache.
DecorCache& thread_decor_cache();

// frame_counter / next_frame: the thread's frame number; the frame render
// moves it on once per drawn frame.
std::uint64_t frame_counter() noexcept;
void next_frame() noexcept;

// make_shadow_bitmap: `shape` filled with `colour` (0xRRGGBBAA) and blurred
// with standard deviation `sigma` (units of `rect`), into a bitmap covering
// `rect` at `scale` device pixels per unit. A `cutout` is then drawn with
// `mode` (destination-out removes it, destination-in keeps only it), never
// blurred. None when a bitmap cannot be made (logged at debug level).
std::optional<Picture> make_shadow_bitmap(DrawContext& context, const RectF& rect, float scale,
                                          ID2D1Geometry* shape, std::uint32_t colour, float sigma,
                                          ID2D1Geometry* cutout, D2D1_COMPOSITE_MODE mode);

// OuterShadowRequest: a shadow outside the box, cut out where the box is.
struct OuterShadowRequest {
  Radii box_radii{};
  float spread = 0.0f;
  RectF shadow;  // offset and grown by the spread
  std::uint32_t colour = 0;
  bool cut_out = true;
  float box_width = 0.0f, box_height = 0.0f;
  RectF picture;  // `shadow` padded for the blur, snapped to the device grid
  float scale = 1.0f;
  float sigma = 0.0f;
};
std::optional<Picture> outer_shadow_picture(DrawContext& context, std::uint64_t key,
                                            const OuterShadowRequest& request);

// InsetShadowRequest: a shadow inside the padding box.
struct InsetShadowRequest {
  float offset_x = 0.0f, offset_y = 0.0f, spread = 0.0f;
  std::uint32_t colour = 0;
  RectF box;                         // the padding box
  std::array<Point, 4> box_radii{};  // (horizontal, vertical) per corner
  float sigma = 0.0f;
  RectF picture;
  float scale = 1.0f;
};
std::optional<Picture> inset_shadow_picture(DrawContext& context, std::uint64_t key,
                                            const InsetShadowRequest& request);

// cached_picture / keep_picture: the thread cache at the current device
// generation and frame, for the other clients (conic gradients).
std::optional<Picture> cached_picture(std::uint64_t key);
void keep_picture(std::uint64_t key, const ComPtr<ID2D1Bitmap>& bitmap, const RectF& rect);

}  // namespace kiz_platform_windows::decor
