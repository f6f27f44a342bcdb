// The decisions of the decor pass and the view render that need no device:
// how far a view's painting reaches outside its box, whether it needs an
// effect pass, the opacity and backface tests, the background inset under an
// opaque rounded border, the outline's rectangles, the backdrop's pixel
// rectangle, and the scroll indicators' geometry and colours.
//
// All are pure functions, tested on the host; the *_win.cpp drawing code
// calls them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <kiz_core/core/paint_style.hpp>
#include <kiz_platform_windows/decor/geometry.hpp>

namespace kiz_platform_windows::view {
struct ViewState;
struct ScrollState;
}  // namespace kiz_platform_windows::view

namespace kiz_platform_windows::decor {

using kiz_core::core::PaintStyle;
using kiz_core::style::FilterLayer;

// default_decor: the decor of a view that has no paint record yet.
const PaintStyle& default_decor() noexcept;
// decor_of: the view's paint record, or the default one.
const PaintStyle& decor_of(const view::ViewState& state) noexcept;

// alpha_byte: the alpha of a packed 0xRRGGBBAA colour.
constexpr std::uint32_t alpha_byte(std::uint32_t rgba) noexcept { return rgba & 0xFF; }

// filter_is_effective: a blur with radius > 0, a drop shadow with a visible
// colour, or a colour-matrix filter whose amount is not its identity.
bool filter_is_effective(const FilterLayer& filter) noexcept;
// filter_extent: how far the filters spread a picture (3 sigma of blurs,
// drop shadow blur and offset).
float filter_extent(std::span<const FilterLayer> filters) noexcept;
// has_effects: the view needs the effect pass (blend mode or an effective
// element filter).
bool has_effects(const PaintStyle& decor) noexcept;
// ink_overflow: how far the view paints outside its box (outline, outer
// shadows, filters), rounded up.
float ink_overflow(const PaintStyle& decor) noexcept;

// border_record: the widths and colours of the decor, with the border-colour
// override applied to all four sides when present.
BorderRecord border_record(const PaintStyle& decor, std::optional<std::uint32_t> border_override) noexcept;

// view_alpha: (opacity override or decor opacity) x presence.
float view_alpha(const view::ViewState& state) noexcept;

// backface_hidden: the back of a view with world transform `w` faces the
// viewer (the (3, 3) element of w's inverse is negative).
bool backface_faces_viewer(const Matrix4& w) noexcept;

// BackgroundShape: the rectangle and radii the background fills.
struct BackgroundShape {
  RectF rect;
  Radii radii;
};
// background_shape: the box, inset by half the smallest border width when
// the radii are rounded and an opaque solid border covers the curve.
BackgroundShape background_shape(float width, float height, const Radii& radii,
                                 const BorderRecord& border, std::uint8_t border_style) noexcept;

// padding_box: the box inside the border widths, with elliptical inner radii.
EllipticalRoundRect padding_box(float width, float height, const Radii& radii,
                                const kiz_core::style::Sides<float>& widths) noexcept;

// OutlineShape: the solid outline ring (outer and, when not empty, inner
// rectangle) or the rectangle a stroked outline is drawn along.
struct OutlineShape {
  EllipticalRoundRect outer;
  std::optional<EllipticalRoundRect> inner;
};
// outline_ring: none when the outline has no area.
std::optional<OutlineShape> outline_ring(float width, float height, const Radii& radii,
                                         float outline_width, float outline_offset) noexcept;

// PixelRect: left, top, right, bottom in device pixels.
struct PixelRect {
  std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
  friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};
// backdrop_pixel_rect: the target pixels under a rectangle (device
// independent pixels), clamped to the target; none when empty.
std::optional<PixelRect> backdrop_pixel_rect(float x, float y, float width, float height, float scale,
                                             std::uint32_t target_width,
                                             std::uint32_t target_height) noexcept;

// intersect: left/top take the larger value, right/bottom the smaller; a NaN
// in `box` leaves the running value.
Bounds intersect(const Bounds& running, const Bounds& box) noexcept;

// --- Scroll indicators -----------------------------------------------------

struct Thumb {
  RectF rect;
  float free = 0.0f;  // track length minus thumb length
};
// scroll_thumb_rect: the overlay thumb of a scroll view of the given size:
// 3 units thick, 2 from the edge, on a track inset by 2 at each end, at
// least 32 long, shortened while overscrolled.
std::optional<Thumb> scroll_thumb_rect(const view::ScrollState& scroll, float width,
                                       float height) noexcept;

// ThumbColors: the halo and thumb colours (0xRRGGBBAA) at bar visibility v.
struct ThumbColors {
  std::uint32_t halo;
  std::uint32_t thumb;
};
ThumbColors thumb_colors(bool dark, float visibility) noexcept;

// RefreshPetals: what the pull-to-refresh indicator draws.
struct RefreshPetals {
  std::uint32_t count = 0;  // petals drawn, 1 to 8
  Point centre;
  float progress = 0.0f;  // 1 fully pulled or refreshing
  std::uint8_t grey = 64;  // channel level of the petals
};
// refresh_petals: none when the indicator is not drawn. `pulled` is the
// vertical offset (negative while pulled down), `origin` the vertical
// origin.
std::optional<RefreshPetals> refresh_petals(float pulled, float origin, bool refreshing,
                                            bool enabled, float width, bool dark) noexcept;
// petal_alpha: the alpha (0 to 1, before the paint opacity) of petal i.
float petal_alpha(const RefreshPetals& petals, std::uint32_t i, float spinner_angle) noexcept;

inline constexpr Bounds kPetalRect{-1.25f, -10.0f, 1.25f, -4.5f};
inline constexpr float kPetalRadius = 1.25f;
inline constexpr float kPetalStep = 0.7853982f;

}  // namespace kiz_platform_windows::decor
