// The component element of a widget: the element layer's once-wrapper
// (element/once) around the widget's props record, so that native code can
// place a widget in a view without going through the registry.
//
// Props given by name from a host value are decoded with the widget's own
// props schema and set through its record's `set_prop`, as a hosted
// instance would set them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/once.hpp>

#include <kiz_base/lib/hosted.hpp>
#include <kiz_base/lib/schema.hpp>

namespace kiz_base::lib {

inline constexpr std::string_view kNotComponentProps =
    "a component element holds its component's props";

// OnceHooks<W>: the hooks of `OnceComponent` for widget `W`, which supplies
// besides the hosted operations:
//   static std::vector<PropSpec> prop_names(TypeCollector&);
//   static void make_props(Props&);   the make step of its slots
// and whose record has `set_prop(name, value) -> expected<bool, string>`.
template <class W>
struct OnceHooks {
  using Props = typename W::Props;
  static constexpr std::string_view kTypeName = W::kTypePath;

  static void apply_props(Props& stored, Props given) { W::take_props(stored, given); }

  static kiz_core::element::HostResult<bool> bind_prop_by_name(
      Props& props, std::string_view name, std::optional<HostValue> value) {
    const PropSpec* spec = find(name);
    if (spec == nullptr || spec->decode == nullptr) return kiz_core::element::unknown_prop(name);
    std::optional<AnyRc> decoded;
    if (value) {
      std::expected<AnyRc, std::string> boxed = spec->decode(*value);
      if (!boxed) return std::unexpected(std::move(boxed.error()));
      decoded.emplace(std::move(*boxed));
    }
    return props.set_prop(spec->name, std::move(decoded));
  }

  static void make_props(Props& props) { W::make_props(props); }

  static Element build_view(Props& props, uint32_t node_id) { return W::view(props, node_id); }

 private:
  // find: the schema entry of `name`; the schema is built once.
  static const PropSpec* find(std::string_view name) {
    static const std::vector<PropSpec> schema = [] {
      TypeCollector types;
      return W::prop_names(types);
    }();
    for (const PropSpec& spec : schema) {
      if (spec.name == name) return &spec;
    }
    return nullptr;
  }
};

// component_element: the component element of widget `W` over `props`.
template <class W>
Element component_element(typename W::Props props) {
  return Element::new_(kiz_core::element::make_once_component<OnceHooks<W>>(std::move(props)));
}

// props_in<W>: the props record inside a component element of `W`. Any
// other element is a broken invariant and stops the program.
template <class W>
const typename W::Props& props_in(const Element& element) {
  using Wrapper = kiz_core::element::OnceComponent<OnceHooks<W>>;
  const Wrapper* wrapper = nullptr;
  if (const auto* component = std::get_if<kiz_core::element::kind::Component>(&element.kind)) {
    if (const auto* boxed = std::get_if<kiz_core::element::BoxedComponent>(&component->content)) {
      wrapper = dynamic_cast<const Wrapper*>(boxed->get());
    }
  }
  if (wrapper == nullptr) kiz_core::base::panic(std::string(kNotComponentProps));
  return wrapper->props();
}

}  // namespace kiz_base::lib
