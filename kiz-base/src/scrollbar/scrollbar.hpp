// The hosted `Scrollbar` component: its props record and its prop setter.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/prop.hpp>
#include <kiz_core/element/script/registry.hpp>
#include <kiz_core/element/scrollbar_settings.hpp>
#include <kiz_core/element/style.hpp>

#include <kiz_base/lib/decode.hpp>
#include <kiz_base/lib/unbuilt.hpp>
#include <kiz_base/lib/hosted.hpp>
#include <kiz_base/lib/widget_schemas.hpp>
#include <kiz_base/scrollbar/scroll_target.hpp>

namespace kiz_base::scrollbar {

using kiz_core::base::SharedStr;
using kiz_core::element::ScrollbarMode;
using kiz_core::element::ScrollbarMotion;
using kiz_core::element::prop::PropSlot;
using lib::Orientation;
using lib::StyleObject;

// ScrollbarProps: one signal-backed slot per prop, in schema order.
struct ScrollbarProps {
  PropSlot<ScrollTarget> scroll;
  PropSlot<Orientation> axis;
  PropSlot<ScrollbarMode> mode;
  PropSlot<ScrollbarMotion> motion;
  PropSlot<float> min_thumb_length;
  PropSlot<std::optional<SharedStr>> thumb_class;
  PropSlot<kiz_core::element::ElementStyle> thumb_style;
  PropSlot<std::optional<SharedStr>> accessibility_label;

  // new_: every prop at its default, made under the current owner.
  static ScrollbarProps new_();
  // set_prop: prop `name` from a decoded value, or its default for none.
  // Answers whether it changed.
  std::expected<bool, std::string> set_prop(std::string_view name,
                                            std::optional<kiz_core::base::AnyRc> value);
  // take_from: every prop of `other` over this record's.
  void take_from(const ScrollbarProps& other);
};

struct Scrollbar {
  using Props = ScrollbarProps;
  static constexpr std::string_view kTypePath = "kiz_base::scrollbar::Scrollbar";

  // prop_names: the eight props, in schema order.
  static std::vector<lib::PropSpec> prop_names(lib::TypeCollector& types) {
    return lib::scrollbar_prop_names(types);
  }
  static Props new_props() { return ScrollbarProps::new_(); }
  static std::expected<void, std::string> set_prop(Props& props, std::string_view name,
                                                   std::optional<kiz_core::base::AnyRc> value);
  static void take_props(Props& props, const Props& other) { props.take_from(other); }
  // make_props: the make step of every slot (`PropSlot::from_input`).
  static void make_props(Props& props);
  static kiz_core::element::Element view(const Props& props, uint32_t component_id);

  // element: the component element over `props`.
  static kiz_core::element::Element element(Props props);

  // new_hosted: the factory.
  static std::unique_ptr<lib::HostedComponent> new_hosted();

  // register_namespace: adds the script namespace `Scrollbar` (its one
  // member `setTheme`) to `module`; a name clash stops the program.
  static kiz_core::element::script::ScriptModule& register_namespace(
      kiz_core::element::script::ScriptModule& module);
};

}  // namespace kiz_base::scrollbar
