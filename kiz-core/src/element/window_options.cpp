#include <kiz_core/element/window_options.hpp>

namespace kiz_core::element {

bool WindowProgress::eq(const std::optional<WindowProgress>& a,
                        const std::optional<WindowProgress>& b) {
  return a == b;
}

Decoded<Point> HostValue::to_point() const {
  if (kind() != HostValueKind::Object) return std::unexpected(type_error("an object with x and y"));
  Decoded<float> x = required_f32_property("x");
  if (!x) return std::unexpected(std::move(x.error()));
  Decoded<float> y = required_f32_property("y");
  if (!y) return std::unexpected(std::move(y.error()));
  return Point{*x, *y};
}

Decoded<Size> HostValue::to_size() const {
  if (kind() != HostValueKind::Object) {
    return std::unexpected(type_error("an object with width and height"));
  }
  Decoded<float> width = required_f32_property("width");
  if (!width) return std::unexpected(std::move(width.error()));
  Decoded<float> height = required_f32_property("height");
  if (!height) return std::unexpected(std::move(height.error()));
  return Size{*width, *height};
}

}  // namespace kiz_core::element
