#include <kiz_core/element/script/component.hpp>

#include <fmt/format.h>

#include <kiz_core/base/panic.hpp>

namespace kiz_core::element::script {

std::vector<RuntimeMethod> RuntimeMethod::collect(std::span<const ComponentMethod> table,
                                                  TypeCollector& types) {
  std::vector<RuntimeMethod> out;
  out.reserve(table.size());
  for (const ComponentMethod& entry : table) {
    RuntimeMethod method;
    method.params.reserve(entry.params.size());
    for (const ScriptParam& p : entry.params) {
      method.params.push_back(RuntimeParam{p.type_text(types), p.name, p.optional});
    }
    if (entry.return_type != nullptr) method.return_type = entry.return_type(types);
    method.name = entry.name;
    method.doc = entry.doc;
    method.bind = entry.bind;
    out.push_back(std::move(method));
  }
  return out;
}

std::optional<std::string_view> ComponentType::find_slot_prop(std::string_view name) const {
  for (const PropSpec& prop : props) {
    if (prop.kind == PropKind::Element && prop.name == name) return prop.name;
  }
  return std::nullopt;
}

std::string Registry::short_name_of(std::string_view type_path) {
  std::string_view rest = type_path.substr(0, type_path.find('<'));
  const std::size_t last = rest.rfind("::");
  if (last != std::string_view::npos) rest.remove_prefix(last + 2);
  return std::string(rest);
}

ComponentType Registry::register_type(std::string_view type_path, std::string_view doc,
                                               PropsSchemaFn props, EventsSchemaFn events,
                                               MethodsSchemaFn methods, uint8_t flag_a,
                                               uint8_t flag_b) {
  ComponentType type;
  type.props = props(type.classes);
  type.events = events(type.classes);
  type.methods = methods(type.classes);
  type.short_name = short_name_of(type_path);
  type.type_path = type_path;
  type.doc = doc;
  type.flag_a = flag_a;
  type.flag_b = flag_b;
  return type;
}

std::string Registry::duplicate_component_message(
    std::string_view type_path, base::TypeId stored, base::TypeId added,
    std::optional<std::string_view> specifier) {
  const std::string suffix = string_from_optional_str(specifier);
  if (stored == added) return fmt::format("component `{}` is registered twice{}", type_path, suffix);
  return fmt::format(
      "two different types named `{}` are registered{} (are two versions of one package "
      "linked?)",
      type_path, suffix);
}

ScriptModule& Registry::register_component(ScriptModule& module, ComponentType type,
                                           HostedFactory factory, base::TypeId type_id,
                                           std::span<const ScriptClass* const> classes,
                                           std::source_location location) {
  ComponentRegistration registration{type.short_name, type.type_path, type_id, {}, {}, {}, nullptr};
  registration.props.reserve(type.props.size());
  for (const PropSpec& prop : type.props) registration.props.push_back(prop.name);
  registration.events.reserve(type.events.size());
  for (const EventSpec& event : type.events) registration.events.push_back(event.name);
  registration.factory = factory;
  registration.type = std::make_shared<const ComponentType>(std::move(type));
  register_component(module, std::move(registration), location);
  for (const ScriptClass* cls : classes) Registry::register_class(module, *cls);
  return module;
}

namespace {

std::string optional_specifier(const std::optional<std::string_view>& specifier) {
  if (!specifier) return "None";
  return fmt::format("Some(\"{}\")", *specifier);
}

}  // namespace

ScriptModule& Registry::add_submodule(ScriptModule& module, ScriptModule submodule,
                                               std::source_location location) {
  const std::optional<std::string_view>& parent = module.specifier;
  const std::optional<std::string_view>& child = submodule.specifier;
  const bool under = parent && child && child->size() >= parent->size() + 2 &&
                     child->starts_with(*parent) && (*child)[parent->size()] == '/';
  if (!under) {
    base::panic(fmt::format("a submodule is a UI set under a path of its set's specifier: {} "
                            "under {}",
                            optional_specifier(child), optional_specifier(parent)),
                location);
  }
  module.submodules.make_mut().push_back(std::move(submodule));
  return module;
}

ScriptModule& Registry::add_class(ScriptModule& module,
                                           std::span<const ScriptClass* const> classes) {
  for (const ScriptClass* cls : classes) Registry::register_class(module, *cls);
  return module;
}

std::optional<LookupHit> Registry::lookup(const ScriptModule::ComponentMap& components,
                                                   std::string_view type_path) {
  if (components.empty()) return std::nullopt;
  auto it = components.find(type_path);
  if (it == components.end() || it->second.type == nullptr) return std::nullopt;
  // Copies before the factory runs: it may register or read modules.
  std::shared_ptr<const ComponentType> type = it->second.type;
  const HostedFactory factory = it->second.factory;
  LookupHit hit{std::move(type), nullptr};
  if (factory != nullptr) hit.instance = factory();
  return hit;
}

ThemeHookResult Registry::run_theme_hook(const ScriptModule& module,
                                                  std::optional<std::string_view> text) {
  if (module.theme_hook == nullptr) return NoThemeHook{};
  std::expected<ThemeOutcome, core::components::ThemeError> result = module.theme_hook(text);
  if (!result) return std::move(result.error());
  return std::move(*result);
}

namespace {

void flatten_into(const ScriptModule& module, std::vector<const ScriptModule*>& out) {
  out.push_back(&module);
  for (const ScriptModule& sub : module.submodules.get()) flatten_into(sub, out);
}

}  // namespace

std::vector<const ScriptModule*> Registry::flatten(const ScriptModule& module) {
  std::vector<const ScriptModule*> out;
  flatten_into(module, out);
  return out;
}

}  // namespace kiz_core::element::script
