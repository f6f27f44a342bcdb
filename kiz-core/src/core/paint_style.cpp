#include <kiz_core/core/paint_style.hpp>

namespace kiz_core::core {

PaintStyle PaintStyle::from_computed(const style::ComputedStyle& style,
                                     const transform::NodeGeometry& node) {
  PaintStyle p;
  static_cast<transform::ViewStyle&>(p) = *transform::ViewStyle::from_node(style, node);
  p.border_style = style.border_style;
  p.pointer_events = style.pointer_events.value_or(0);
  p.text_color = style.color;
  p.object_fit = style.object_fit;
  p.user_select = style.user_select;
  p.z_index = style.z_index;
  return p;
}

}  // namespace kiz_core::core
