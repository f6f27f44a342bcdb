#include <kiz_base/scrollbar/view_scrollbar.hpp>

#include <kiz_core/base/log.hpp>
#include <kiz_core/element/prop.hpp>
#include <kiz_core/style/property.hpp>
#include <kiz_core/style/value.hpp>

#include <kiz_base/lib/once_element.hpp>
#include <kiz_base/lib/prop_decoders.hpp>
#include <kiz_base/lib/property_readers.hpp>
#include <kiz_base/scrollbar/scrollbar.hpp>

namespace kiz_base::scrollbar {

namespace {

using kiz_core::element::prop::PropSlot;
using kiz_core::element::script::ScrollbarFactory;

// kPointerEventsBoxNone: the container is no pointer target itself, so only
// the bar inside it takes the pointer ("box-none").
constexpr uint8_t kPointerEventsBoxNone = 2;

ScrollbarAxisTheme axis_from_part(const kiz_core::element::ScrollbarPart& part) {
  return ScrollbarAxisTheme{part, {}, {}};
}

// read_axis_styles: `style` and `thumbStyle` of the part under `key`, which
// the element layer's settings reader does not keep.
std::expected<void, std::string> read_axis_styles(const HostValue& theme, std::string_view key,
                                                  ScrollbarAxisTheme& part) {
  kiz_core::element::HostResult<HostValue> object = theme.get_property(key);
  if (!object) return std::unexpected(std::move(object.error()));
  auto style = object->optional_property("style", &lib::to_element_style);
  if (!style) return std::unexpected(kiz_core::element::prefix_property(key, style.error()));
  if (*style) part.style = std::move(**style);
  auto thumb = object->optional_property("thumbStyle", &lib::to_element_style);
  if (!thumb) return std::unexpected(kiz_core::element::prefix_property(key, thumb.error()));
  if (*thumb) part.thumb_style = std::move(**thumb);
  return {};
}

// axis_text: a nullable text of an axis part; null, like not given, leaves
// the part without it.
Decoded<std::optional<SharedStr>> axis_text(const HostValue& value, std::string_view name) {
  auto read = lib::optional_string_property(value, name);
  if (!read) return std::unexpected(std::move(read.error()));
  return read->value();
}

// assign_plain: gives `field` the boxed value (`make_default()` for none).
template <class T, class MakeDefault>
std::expected<bool, std::string> assign_plain(T& field, std::string_view name,
                                              std::optional<AnyRc> value,
                                              MakeDefault&& make_default) {
  if (value && !value->is<T>()) return std::unexpected(lib::prop_type_error(name));
  T next = value ? std::move(*value).template unwrap_or_clone<T>() : make_default();
  const bool changed = !(next == field);
  field = std::move(next);
  return changed;
}

}  // namespace

ScrollbarTheme ScrollbarTheme::from_settings(const ScrollbarSettings& settings) {
  ScrollbarTheme out;
  out.mode = settings.mode;
  out.motion = settings.motion;
  out.min_thumb_length = settings.min_thumb_length;
  if (settings.vertical) out.vertical = axis_from_part(*settings.vertical);
  if (settings.horizontal) out.horizontal = axis_from_part(*settings.horizontal);
  return out;
}

Decoded<ScrollbarTheme> to_scrollbar_theme(const HostValue& value) {
  Decoded<ScrollbarSettings> settings = kiz_core::element::read_scrollbar_settings(value);
  if (!settings) return std::unexpected(std::move(settings.error()));
  ScrollbarTheme theme = ScrollbarTheme::from_settings(*settings);
  if (theme.vertical) {
    if (auto read = read_axis_styles(value, "vertical", *theme.vertical); !read) {
      return std::unexpected(std::move(read.error()));
    }
  }
  if (theme.horizontal) {
    if (auto read = read_axis_styles(value, "horizontal", *theme.horizontal); !read) {
      return std::unexpected(std::move(read.error()));
    }
  }
  return theme;
}

Decoded<ScrollbarAxisTheme> to_scrollbar_axis_options(const HostValue& value) {
  if (auto e = lib::object_error(value)) return std::unexpected(std::move(*e));
  ScrollbarAxisTheme out;
  KIZ_READ_TO(out.class_, axis_text(value, "class"));
  KIZ_READ_IF_GIVEN(out.style, lib::optional_style_object_property(value, "style"));
  KIZ_READ_TO(out.thumb_class, axis_text(value, "thumbClass"));
  KIZ_READ_IF_GIVEN(out.thumb_style, lib::optional_style_object_property(value, "thumbStyle"));
  KIZ_READ_TO(out.accessibility_label,
              axis_text(value, "accessibilityLabel"));
  return out;
}

Decoded<kiz_core::element::Nullable<ScrollbarAxisTheme>> optional_scrollbar_axis_property(
    const HostValue& object, std::string_view name) {
  return lib::nullable_property<&to_scrollbar_axis_options>(object, name);
}

// --- Props ---

std::expected<bool, std::string> ViewScrollbarProps::set_prop(std::string_view name,
                                                              std::optional<AnyRc> value) {
  if (name == "theme") return assign_theme(std::move(value), name);
  if (name == "horizontal") return assign_horizontal(std::move(value), name);
  if (name == "target") return assign_target(std::move(value), name);
  { std::optional<AnyRc> released = std::move(value); }
  return std::unexpected(lib::unknown_prop(name));
}

std::expected<bool, std::string> ViewScrollbarProps::assign_theme(std::optional<AnyRc> value,
                                                                  std::string_view name) {
  return assign_plain(theme, name, std::move(value), [] { return ScrollbarTheme(); });
}

std::expected<bool, std::string> ViewScrollbarProps::assign_target(std::optional<AnyRc> value,
                                                                   std::string_view name) {
  return assign_plain(target, name, std::move(value), [] { return ScrollTarget(); });
}

std::expected<bool, std::string> ViewScrollbarProps::assign_horizontal(
    std::optional<AnyRc> value, std::string_view name) {
  return assign_plain(horizontal, name, std::move(value), [] { return false; });
}

// --- The widget ---

std::vector<lib::PropSpec> ViewScrollbar::prop_names(lib::TypeCollector&) {
  std::vector<lib::PropSpec> out;
  out.reserve(3);
  out.push_back(lib::value_prop("target", lib::decode_target));
  out.push_back(lib::value_prop("horizontal", lib::decode_bool));
  out.push_back(lib::value_prop("theme", &lib::decode_plain<&to_scrollbar_theme>));
  return out;
}

std::expected<void, std::string> ViewScrollbar::set_prop(Props& props, std::string_view name,
                                                         std::optional<AnyRc> value) {
  return lib::set_record_prop(props, name, std::move(value));
}

Element ViewScrollbar::view(const Props& props, uint32_t) {
  // 1. The part of the chosen axis, or an empty one.
  const std::optional<ScrollbarAxisTheme>& chosen =
      props.horizontal ? props.theme.horizontal : props.theme.vertical;
  const ScrollbarAxisTheme part = chosen.value_or(ScrollbarAxisTheme{});
  // 2. The bar's props, one signal each, in schema order.
  ScrollbarProps bar{
      PropSlot<ScrollTarget>::with_default(props.target),
      PropSlot<lib::Orientation>::with_default(props.horizontal ? lib::Orientation::Horizontal
                                                                : lib::Orientation::Vertical),
      PropSlot<ScrollbarMode>::with_default(props.theme.mode),
      PropSlot<ScrollbarMotion>::with_default(props.theme.motion),
      PropSlot<float>::with_default(props.theme.min_thumb_length),
      PropSlot<std::optional<SharedStr>>::with_default(part.thumb_class),
      PropSlot<ElementStyle>::with_default(part.thumb_style),
      PropSlot<std::optional<SharedStr>>::with_default(part.accessibility_label),
  };
  // 3. and 4. The bar's element in the container of the part.
  Element container;
  container.attrs.class_text = part.class_;
  container.style = part.style;
  container = std::move(container).set_style(
      kiz_core::style::StyleProperty::PointerEvents,
      kiz_core::style::StyleValue(kiz_core::style::value::PointerEvents{kPointerEventsBoxNone}));
  return std::move(container).push_child(Scrollbar::element(std::move(bar)));
}

Element ViewScrollbar::element(Props props) {
  return lib::component_element<ViewScrollbar>(std::move(props));
}

std::optional<Element> ViewScrollbar::for_node(const ThemeSource& source, uint32_t node,
                                               bool horizontal) {
  // 1. A theme: decoded from the host value, else read from the shared one.
  std::optional<ScrollbarTheme> theme;
  if (source.host != nullptr) {
    Decoded<ScrollbarTheme> decoded = to_scrollbar_theme(*source.host);
    if (!decoded) {
      KIZ_LOG_MODULE(kiz_core::base::Level::Warn, "js", "kiz_base::scrollbar", "`scrollbar`: {}",
                     decoded.error());
      return std::nullopt;
    }
    theme.emplace(std::move(*decoded));
  } else if (source.shared != nullptr) {
    theme.emplace(ScrollbarTheme::from_settings(*source.shared));
  } else if (source.theme != nullptr) {
    theme.emplace(*source.theme);
  } else {
    return std::nullopt;
  }
  // 2. No part for the axis: no bar.
  if (!(horizontal ? theme->horizontal : theme->vertical)) return std::nullopt;
  // 3. The element, its props set by name.
  ViewScrollbarProps props;
  (void)props.assign_target(
      AnyRc(std::in_place_type<ScrollTarget>, scroll_target::Node{node}), "target");
  (void)props.assign_horizontal(AnyRc(std::in_place_type<bool>, horizontal), "horizontal");
  (void)props.assign_theme(AnyRc(std::in_place_type<ScrollbarTheme>, std::move(*theme)), "theme");
  return element(std::move(props));
}

std::shared_ptr<const ScrollbarFactory> ViewScrollbar::scrollbar_factory() {
  auto factory = std::make_shared<ScrollbarFactory>();
  factory->make = [](const std::shared_ptr<const ScrollbarSettings>& theme, uint32_t node,
                     bool horizontal) {
    return for_node(ThemeSource{nullptr, theme}, node, horizontal);
  };
  return factory;
}

std::unique_ptr<lib::HostedComponent> ViewScrollbar::new_hosted() {
  return lib::HostedInstance<ViewScrollbar>::new_hosted();
}

}  // namespace kiz_base::scrollbar
