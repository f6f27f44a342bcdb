#include <kiz_core/element/window_options.hpp>

namespace kiz_core::element {

bool WindowProgress::eq(const std::optional<WindowProgress>& a,
                        const std::optional<WindowProgress>& b) {
  return a == b;
}

namespace {

template <class T>
void apply_field(std::optional<T>& field, const std::optional<T>& patch) {
  if (patch) field = patch;
}

template <class T>
void apply_field(Nullable<T>& field, const Nullable<T>& patch) {
  if (!patch.is_absent()) field = patch;
}

}  // namespace

void WindowAttributes::apply(const WindowAttributes& patch) {
  apply_field(title, patch.title);
  apply_field(title_bar, patch.title_bar);
  apply_field(frame, patch.frame);
  apply_field(min_size, patch.min_size);
  apply_field(max_size, patch.max_size);
  apply_field(size_to_content, patch.size_to_content);
  apply_field(resizable, patch.resizable);
  apply_field(movable, patch.movable);
  apply_field(minimizable, patch.minimizable);
  apply_field(maximizable, patch.maximizable);
  apply_field(closable, patch.closable);
  apply_field(focusable, patch.focusable);
  apply_field(activate, patch.activate);
  apply_field(close_on_press, patch.close_on_press);
  apply_field(close_on_escape, patch.close_on_escape);
  apply_field(close_on_blur, patch.close_on_blur);
  apply_field(level, patch.level);
  apply_field(taskbar, patch.taskbar);
  apply_field(workspaces, patch.workspaces);
  apply_field(pointer_events, patch.pointer_events);
  apply_field(transparent, patch.transparent);
  apply_field(backdrop, patch.backdrop);
  apply_field(shadow, patch.shadow);
  apply_field(progress, patch.progress);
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
