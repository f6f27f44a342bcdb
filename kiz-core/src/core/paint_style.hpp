// PaintStyle: the resolved paint record of one node. The engine builds it
// from the node's computed style, the SetStyle mount operation carries it to
// the user-interface thread, and the platform view keeps a copy that drawing,
// hit testing and the cursor read.
//
// It is the view-style snapshot (radii, colours, borders, outline, shadows,
// background layers, filters, transform, opacity, cursor, overflow and
// visibility) plus the few values that snapshot leaves out. Plain data: the
// paint layers are shared and immutable, so a copy is cheap.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <kiz_core/style/computed.hpp>
#include <kiz_core/transform/view_style.hpp>

namespace kiz_core::core {

// PointerEvents: the `pointerEvents` keywords.
enum class PointerEvents : std::uint8_t { Auto = 0, None = 1, BoxNone = 2, BoxOnly = 3 };

// BorderStyle: the border and outline style bytes; 0 solid, any other value
// is stroked.
inline constexpr std::uint8_t kBorderSolid = 0;
inline constexpr std::uint8_t kBorderDashed = 1;
inline constexpr std::uint8_t kBorderDotted = 2;

// PaintStyle: the inherited members (transform::ViewStyle) are
//   radius_top_left .. radius_bottom_left, border_radius  corner radii (an
//                                 absent corner takes `border_radius`)
//   border_widths, border_colors  effective widths (0 on hidden or masked
//                                 sides), order top, right, bottom, left
//   background_color              packed 0xRRGGBBAA
//   outline_width/color/offset/style
//   paint_layers                  box shadows, background gradients,
//                                 filters, backdrop filters, masks (null:
//                                 all empty)
//   components, transform_origin  the transform, composed at draw time by
//                                 transform::compose_matrix
//   opacity, cursor, overflow_hidden, backface_hidden, visibility_hidden,
//   mix_blend_mode, tint_color, object_position, transition, animation
// and these members add the rest.
struct PaintStyle : transform::ViewStyle {
  std::uint8_t border_style = kBorderSolid;
  // Non-zero: the view takes no pointer input itself (a `PointerEvents`).
  std::uint8_t pointer_events = 0;
  // The resolved text colour (`color`), absent when the node has none.
  std::optional<style::Rgba8> text_color;
  // `objectFit` of image and embed views; absent: the view's default.
  std::optional<std::uint8_t> object_fit;
  // `userSelect`; absent: the view kind's default.
  std::optional<bool> user_select;
  std::int32_t z_index = 0;

  // from_computed: the record of a node with `style` and `node` geometry
  // (percentage translations resolved, masked border sides zeroed, the
  // background dropped when the node draws none).
  static PaintStyle from_computed(const style::ComputedStyle& style,
                                  const transform::NodeGeometry& node);

  // boxed_copy: an owned copy; shared members gain one reference.
  static std::unique_ptr<PaintStyle> boxed_copy(const PaintStyle& record) {
    return std::make_unique<PaintStyle>(record);
  }

  // Convenience reads of the paint layers (empty when there are none).
  bool has_paint_layers() const noexcept { return paint_layers != nullptr; }
};

using SharedPaintStyle = std::shared_ptr<const PaintStyle>;

}  // namespace kiz_core::core
