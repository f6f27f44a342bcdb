#include <kiz_base/scrollbar/scrollbar.hpp>

#include <kiz_core/base/log.hpp>

#include <kiz_base/lib/once_element.hpp>

namespace kiz_base::scrollbar {

using kiz_core::base::AnyRc;

ScrollbarProps ScrollbarProps::new_() {
  return ScrollbarProps{
      PropSlot<ScrollTarget>::with_default(scroll_target::None{}),
      PropSlot<Orientation>::with_default(Orientation::Vertical),
      PropSlot<ScrollbarMode>::with_default(ScrollbarMode::Scrolling),
      PropSlot<ScrollbarMotion>::with_default(ScrollbarMotion{}),
      PropSlot<float>::with_default(48.0f),
      PropSlot<std::optional<SharedStr>>::with_default(std::nullopt),
      PropSlot<kiz_core::element::ElementStyle>::with_default({}),
      PropSlot<std::optional<SharedStr>>::with_default(std::nullopt),
  };
}

std::expected<bool, std::string> ScrollbarProps::set_prop(std::string_view name,
                                                          std::optional<AnyRc> value) {
  using lib::assign_boxed;
  if (name == "scroll") {
    return assign_boxed(scroll, name, std::move(value), [] { return ScrollTarget(); });
  }
  if (name == "axis") {
    return assign_boxed(axis, name, std::move(value), [] { return Orientation::Vertical; });
  }
  if (name == "mode") {
    return assign_boxed(mode, name, std::move(value), [] { return ScrollbarMode::Scrolling; });
  }
  if (name == "motion") {
    return assign_boxed(motion, name, std::move(value), [] { return ScrollbarMotion{}; });
  }
  if (name == "minThumbLength") {
    return assign_boxed(min_thumb_length, name, std::move(value), [] { return 48.0f; });
  }
  if (name == "thumbClass") {
    return assign_boxed(thumb_class, name, std::move(value),
                        [] { return std::optional<SharedStr>(); });
  }
  if (name == "thumbStyle") {
    return assign_boxed(thumb_style, name, std::move(value),
                        [] { return kiz_core::element::ElementStyle(); });
  }
  if (name == "accessibilityLabel") {
    return assign_boxed(accessibility_label, name, std::move(value),
                        [] { return std::optional<SharedStr>(); });
  }
  { std::optional<AnyRc> released = std::move(value); }
  return std::unexpected(lib::unknown_prop(name));
}

void ScrollbarProps::take_from(const ScrollbarProps& other) {
  scroll.take_from(other.scroll);
  axis.take_from(other.axis);
  mode.take_from(other.mode);
  motion.take_from(other.motion);
  min_thumb_length.take_from(other.min_thumb_length);
  thumb_class.take_from(other.thumb_class);
  thumb_style.take_from(other.thumb_style);
  accessibility_label.take_from(other.accessibility_label);
}

std::expected<void, std::string> Scrollbar::set_prop(Props& props, std::string_view name,
                                                     std::optional<AnyRc> value) {
  return lib::set_record_prop(props, name, std::move(value));
}

void Scrollbar::make_props(Props& props) {
  props.scroll = PropSlot<ScrollTarget>::from_input(props.scroll);
  props.axis = PropSlot<Orientation>::from_input(props.axis);
  props.mode = PropSlot<ScrollbarMode>::from_input(props.mode);
  props.motion = PropSlot<ScrollbarMotion>::from_input(props.motion);
  props.min_thumb_length = PropSlot<float>::from_input(props.min_thumb_length);
  props.thumb_class = PropSlot<std::optional<SharedStr>>::from_input(props.thumb_class);
  props.thumb_style = PropSlot<kiz_core::element::ElementStyle>::from_input(props.thumb_style);
  props.accessibility_label =
      PropSlot<std::optional<SharedStr>>::from_input(props.accessibility_label);
}

kiz_core::element::Element Scrollbar::element(Props props) {
  return lib::component_element<Scrollbar>(std::move(props));
}

kiz_core::element::Element Scrollbar::view(const Props&, uint32_t) {
  // FIXME: the scroll bar's drawing joins with the scrollbar widget.
  KIZ_WARN(lib::kUnbuiltTarget, "{}: this widget is not built in this build; it renders nothing",
           kTypePath);
  return kiz_core::element::Element();
}

std::unique_ptr<lib::HostedComponent> Scrollbar::new_hosted() {
  return lib::HostedInstance<Scrollbar>::new_hosted();
}

}  // namespace kiz_base::scrollbar
