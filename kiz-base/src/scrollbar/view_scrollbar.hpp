// The view scroll bar: a `Scrollbar` attached to another node, themed by a
// scroll bar theme, and the module's scroll bar factory that makes one for
// a scrollable node.
//
// Unlike `Scrollbar`, its props record holds plain values and it sets them
// by name itself; its element is a component element (lib/once_element)
// whose view is the themed `Scrollbar` element inside a container.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/script/component.hpp>
#include <kiz_core/element/scrollbar_settings.hpp>
#include <kiz_core/element/style.hpp>

#include <kiz_base/lib/hosted.hpp>
#include <kiz_base/lib/schema.hpp>
#include <kiz_base/scrollbar/scroll_target.hpp>

namespace kiz_base::scrollbar {

using kiz_core::base::AnyRc;
using kiz_core::base::SharedStr;
using kiz_core::element::Decoded;
using kiz_core::element::Element;
using kiz_core::element::ElementStyle;
using kiz_core::element::HostValue;
using kiz_core::element::ScrollbarMode;
using kiz_core::element::ScrollbarMotion;
using kiz_core::element::ScrollbarSettings;

inline constexpr std::string_view kViewScrollbarPath = "kiz_base::scrollbar::ViewScrollbar";

// ScrollbarAxisTheme: the look of the bar of one axis: the element layer's
// part (the container's and the thumb's class, the bar's accessibility
// label) with the container's and the thumb's style.
struct ScrollbarAxisTheme : kiz_core::element::ScrollbarPart {
  ElementStyle style;
  ElementStyle thumb_style;

  friend bool operator==(const ScrollbarAxisTheme&, const ScrollbarAxisTheme&) = default;
};

// to_scrollbar_axis_options: an object of `class`, `thumbClass` and
// `accessibilityLabel` (texts, null clearing them) and `style` and
// `thumbStyle`; other values are "an object".
Decoded<ScrollbarAxisTheme> to_scrollbar_axis_options(const HostValue& value);
// optional_scrollbar_axis_property: property `name` as axis options; a
// null is the explicit null.
Decoded<kiz_core::element::Nullable<ScrollbarAxisTheme>> optional_scrollbar_axis_property(
    const HostValue& object, std::string_view name);

// ScrollbarTheme: when the bars show, how they move, the minimum thumb
// length, and the parts of the two axes; an axis without a part gets no bar
// from the factory. The default is the default theme.
struct ScrollbarTheme {
  ScrollbarMode mode = ScrollbarMode::Scrolling;
  ScrollbarMotion motion;
  float min_thumb_length = 48.0f;
  std::optional<ScrollbarAxisTheme> vertical;
  std::optional<ScrollbarAxisTheme> horizontal;

  friend bool operator==(const ScrollbarTheme&, const ScrollbarTheme&) = default;

  // from_settings: the theme of the element layer's scroll bar settings,
  // which carry no styles (both styles of each part are empty).
  static ScrollbarTheme from_settings(const ScrollbarSettings& settings);
};

// to_scrollbar_theme: an object of optional `mode`, `motion`,
// `minThumbLength`, `vertical` and `horizontal` (null: no part); a part is
// an object of optional `class`, `style`, `thumbClass`, `thumbStyle` and
// `accessibilityLabel`. Errors name the keys ("`vertical`: `class`: ...").
Decoded<ScrollbarTheme> to_scrollbar_theme(const HostValue& value);

// ViewScrollbarProps: plain values, not signals.
struct ViewScrollbarProps {
  ScrollbarTheme theme;
  ScrollTarget target;  // what the bar follows
  bool horizontal = false;

  // set_prop: "theme", "horizontal" or "target" from a decoded value, or
  // its default for none. Answers whether it changed; "unknown prop `{}`"
  // and "`{}`: a value of another type" change nothing.
  std::expected<bool, std::string> set_prop(std::string_view name, std::optional<AnyRc> value);

  // The assigners of the three props.
  std::expected<bool, std::string> assign_theme(std::optional<AnyRc> value,
                                                std::string_view name);
  std::expected<bool, std::string> assign_target(std::optional<AnyRc> value,
                                                 std::string_view name);
  std::expected<bool, std::string> assign_horizontal(std::optional<AnyRc> value,
                                                     std::string_view name);
};

// ThemeSource: where the factory takes its theme from: a host value to
// decode, else a shared theme (settings, or a whole theme with its styles),
// else nowhere (no bar).
struct ThemeSource {
  const HostValue* host = nullptr;
  std::shared_ptr<const ScrollbarSettings> shared;
  std::shared_ptr<const ScrollbarTheme> theme;
};

struct ViewScrollbar {
  using Props = ViewScrollbarProps;
  static constexpr std::string_view kTypePath = kViewScrollbarPath;

  // prop_names: target, horizontal, theme.
  static std::vector<lib::PropSpec> prop_names(lib::TypeCollector& types);

  static Props new_props() { return Props{}; }
  static std::expected<void, std::string> set_prop(Props& props, std::string_view name,
                                                   std::optional<AnyRc> value);
  static void take_props(Props& props, const Props& other) { props = other; }
  static void make_props(Props&) {}

  // view: the `Scrollbar` element for the chosen axis, in a container with
  // the axis part's class and style that lets the pointer through to it.
  static Element view(const Props& props, uint32_t component_id = 0);

  // element: the component element over `props`.
  static Element element(Props props);

  // for_node: the scroll bar factory. Nothing when no theme can be had, the
  // host value does not decode (logged), or the theme has no part for the
  // axis; otherwise a view scroll bar element for `node`.
  static std::optional<Element> for_node(const ThemeSource& source, uint32_t node,
                                         bool horizontal);

  // scrollbar_factory: `for_node` as the module's scroll bar factory.
  static std::shared_ptr<const kiz_core::element::script::ScrollbarFactory> scrollbar_factory();

  // new_hosted: the factory of a hosted instance.
  static std::unique_ptr<lib::HostedComponent> new_hosted();
};

}  // namespace kiz_base::scrollbar
