// The component half of the registry: how a hosted component type describes
// itself (props, events and methods schemas), the factory that makes its
// instances, the operations of an instance, and the registration, submodule
// and lookup operations over `ScriptModule`.
//
// A component type is described once, by `Registry::register_type`, which
// calls the type's three schema functions with one collector. The
// description is moved into a shared block when the type is registered; the
// component tree finds it again by its exact type path (`Registry::lookup`).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/type_id.hpp>
#include <kiz_core/core/components/tokens.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/script/registry.hpp>
#include <kiz_core/element/scrollbar_settings.hpp>
#include <kiz_core/reactive.hpp>

namespace kiz_core::element::script {

// PropKind: what a prop carries.
enum class PropKind : uint8_t { Value = 0, Render = 1, Element = 2, Children = 3 };

// PropDecoder: one host value (not released) to the prop's typed value in a
// shared box, or the decode error text.
using PropDecoder = std::expected<base::AnyRc, std::string> (*)(const HostValue& value);

struct PropSpec {
  std::string type_text;
  std::string_view name;
  std::string_view doc;
  PropDecoder decode = nullptr;  // present for Value and Render props
  uint8_t optional = 1;
  PropKind kind = PropKind::Value;
};

struct EventSpec {
  std::string type_text;  // "void" without payload, else empty
  std::string_view name;
  std::string_view param;  // "value" without payload, "event" with one
  std::string_view doc;
};

// MethodCall: a decoded method call; its one operation takes the
// component's shared handle and gives the result value, if any.
using MethodCall =
    std::move_only_function<HostResult<std::optional<HostValueId>>(const base::AnyRc& handle)>;
// MethodBinding: reads the call's arguments from the host by position and
// decodes them; errors name the method and the parameter.
using MethodBinding = std::expected<MethodCall, std::string> (*)(ScriptHost& host);

// ComponentMethod: one entry of a component's static method table.
struct ComponentMethod {
  std::string_view name;
  std::string_view doc;
  std::span<const ScriptParam> params;
  ClassCollector collect_classes = &collects_nothing;  // not called by `collect`
  MethodBinding bind = nullptr;
  TypeTextHook return_type = nullptr;  // null: the method returns nothing
};

// RuntimeMethod: the collected form the registry keeps.
struct RuntimeMethod {
  std::vector<RuntimeParam> params;
  std::optional<std::string> return_type;
  std::string_view name;
  std::string_view doc;
  MethodBinding bind = nullptr;

  // collect: one record per table entry, in order.
  static std::vector<RuntimeMethod> collect(std::span<const ComponentMethod> table,
                                            TypeCollector& types);
};

using PropsSchemaFn = std::vector<PropSpec> (*)(TypeCollector& types);
using EventsSchemaFn = std::vector<EventSpec> (*)(TypeCollector& types);
using MethodsSchemaFn = std::vector<RuntimeMethod> (*)(TypeCollector& types);

// empty_schema: the schema function of a type without props, events or
// methods: an empty list of the kind asked for.
template <class T>
std::vector<T> empty_schema(TypeCollector&) {
  return {};
}

// ComponentType: the description of one component type.
struct ComponentType {
  std::string short_name;
  std::vector<PropSpec> props;
  std::vector<EventSpec> events;
  std::vector<RuntimeMethod> methods;
  std::string_view type_path;
  std::string_view doc;
  TypeCollector classes;
  uint8_t flag_a = 0;
  uint8_t flag_b = 0;

  // find_slot_prop: the name of the first Element prop called `name`.
  std::optional<std::string_view> find_slot_prop(std::string_view name) const;
};

// HostedComponent: the operations of one component instance made by a
// factory, in table order.
class HostedComponent {
 public:
  virtual ~HostedComponent() = default;

  // 1. Gives prop `name` a decoded value, or its default for none. Fails with
  // "unknown prop `{}`" or "`{}`: a value of another type".
  virtual std::expected<void, std::string> set_prop(std::string_view name,
                                                    std::optional<base::AnyRc> value) = 0;
  // 2. Takes over a typed props record of the widget's own props type (any
  // other type is ignored); after the view exists it only warns.
  virtual void once_set_props(const base::AnyBox& props) = 0;
  // 3. Whether the host fills the element slot `name`.
  virtual void set_slot(std::string_view name, bool present) = 0;
  // 4. Whether the host gives children.
  virtual void set_has_children(bool present) = 0;
  // 5. Disposes the view scope, then the props scope; a second call does
  // nothing.
  virtual void dispose() = 0;
  // 6. The view, made once; later calls warn and give an empty element.
  virtual Element once_view() = 0;
  // 7. The type path.
  virtual std::string_view component_type_name() const = 0;
  // 8. Calls `f` with the handle registered under the component id; none
  // (and `f` unrun) when nothing is registered.
  virtual std::optional<base::AnyBox> with_handle(
      std::move_only_function<base::AnyBox(const base::AnyRc& handle)> f) = 0;
  // 9 to 12. Owners.
  virtual std::optional<kiz_core::reactive::Owner> view_owner() const = 0;
  virtual kiz_core::reactive::Owner content_owner() const = 0;
  virtual void adopt_owner(kiz_core::reactive::Owner owner) = 0;
  virtual void attach(uint32_t component_id, kiz_core::reactive::Owner owner) = 0;
};

// HostedFactory: makes a new instance with every prop at its default.
using HostedFactory = std::unique_ptr<HostedComponent> (*)();

// ThemeOutcome: what a theme hook gives on success: the theme and the
// parser's messages.
struct ThemeOutcome {
  core::components::Tokens tokens;
  std::vector<std::string> messages;
};

// NoThemeHook: the answer of `Registry::run_theme_hook` for a module
// without a theme hook.
struct NoThemeHook {};

// ScrollbarFactory: makes the scroll bar element of a node from the
// module's scroll bar theme, or nothing.
struct ScrollbarFactory {
  std::function<std::optional<Element>(const std::shared_ptr<const ScrollbarSettings>& theme,
                                       uint32_t node, bool horizontal)>
      make;
  std::shared_ptr<const ScrollbarSettings> theme;
};

// LookupHit: a found component type and a new instance of it.
struct LookupHit {
  std::shared_ptr<const ComponentType> type;
  std::unique_ptr<HostedComponent> instance;
};

}  // namespace kiz_core::element::script
