#include <fmt/format.h>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/script/registry.hpp>

namespace kiz_core::element::script {

std::string no_type_text(TypeCollector&) { return std::string(); }

void collects_nothing(std::vector<const ScriptClass*>&) {}

std::size_t ClassKeyHash::operator()(const ClassKey& key) const noexcept {
  // std::hash of string_view is a fixed-seed hash: equal keys hash alike in
  // every run.
  const std::size_t module = key.module ? std::hash<std::string_view>{}(*key.module) : 0x9e37u;
  return module * 31 + std::hash<std::string_view>{}(key.name);
}

ScriptModule& ScriptModule::add_value_names(std::span<const std::string_view> first,
                                            std::span<const std::string_view> second) {
  auto& lists = value_names.make_mut();
  lists.first.insert(lists.first.end(), first.begin(), first.end());
  lists.second.insert(lists.second.end(), second.begin(), second.end());
  return *this;
}

ScriptModule& ScriptModule::add_export_names(std::span<const std::string_view> names) {
  NameList& list = export_names.make_mut();
  list.insert(list.end(), names.begin(), names.end());
  return *this;
}

std::string string_from_optional_str(std::optional<std::string_view> key) {
  if (!key) return std::string();
  return fmt::format(" in `{}`", *key);
}

namespace {

std::vector<RuntimeParam> convert_params(std::span<const ScriptParam> params,
                                         TypeCollector& types) {
  std::vector<RuntimeParam> out;
  out.reserve(params.size());
  for (const ScriptParam& p : params)
    out.push_back(RuntimeParam{p.type_text(types), p.name, p.optional});
  return out;
}

std::vector<RuntimeOverload> convert_overloads(std::span<const ScriptOverload> overloads,
                                               TypeCollector& types) {
  std::vector<RuntimeOverload> out;
  out.reserve(overloads.size());
  for (const ScriptOverload& o : overloads) {
    RuntimeOverload converted{convert_params(o.params, types), std::nullopt};
    if (o.return_type_text != nullptr) converted.return_type_text = o.return_type_text(types);
    out.push_back(std::move(converted));
  }
  return out;
}

ReturnStyle style_of(CallMode mode) {
  switch (mode) {
    case CallMode::Sync:
      return ReturnStyle::Value;
    case CallMode::Request:
      return ReturnStyle::Nothing;
    default:
      return ReturnStyle::Promise;
  }
}

}  // namespace

RuntimeMember to_runtime(const ScriptMember& member, TypeCollector& types) {
  RuntimeMember out;
  out.params = convert_params(member.params, types);
  out.overloads = convert_overloads(member.overloads, types);
  if (member.return_type_text != nullptr) out.return_type_text = member.return_type_text(types);
  out.call_mode = member.call_mode;
  out.binding = member.binding;
  out.return_style = style_of(member.call_mode);
  out.name = member.name;
  out.doc = member.doc;
  out.kind = member.kind;
  return out;
}

RuntimeClassMember to_runtime_class(const ScriptMember& member, TypeCollector& types) {
  RuntimeClassMember out;
  out.params = convert_params(member.params, types);
  out.overloads = convert_overloads(member.overloads, types);
  if (member.return_type_text != nullptr) out.return_type_text = member.return_type_text(types);
  out.asynchronous = member.call_mode != CallMode::Sync;
  out.name = member.name;
  out.doc = member.doc;
  out.kind = member.kind;
  return out;
}

std::vector<RuntimeMember> collect_runtime(std::span<const ScriptMember> members,
                                           TypeCollector& types) {
  std::vector<RuntimeMember> out;
  out.reserve(members.size());
  for (const ScriptMember& m : members) out.push_back(to_runtime(m, types));
  return out;
}

std::string Registry::class_name_clash(std::string_view name, std::string_view registered,
                                       std::string_view added,
                                       std::optional<std::string_view> key) {
  if (registered == added) {
    return fmt::format("class `{}` is registered twice{}", added, string_from_optional_str(key));
  }
  return fmt::format("classes `{}` and `{}` are both named `{}`{}: rename one", registered, added,
                     name, string_from_optional_str(key));
}

std::string Registry::module_name_clash(std::string_view name, std::string_view registered,
                                        std::string_view added,
                                        std::optional<std::string_view> key) {
  if (registered == added) {
    return fmt::format("module `{}` is registered twice{}", added, string_from_optional_str(key));
  }
  return fmt::format("modules `{}` and `{}` are both named `{}`{}: rename one", registered, added,
                     name, string_from_optional_str(key));
}

ScriptModule& Registry::register_class(ScriptModule& module, const ScriptClass& cls) {
  const std::string_view type_path = cls.type_name();
  const std::optional<std::string_view> key = module.key();
  const ClassKey class_key{key, cls.name};
  // 2. Already filed: the same type is a no-op, another one a clash.
  if (auto it = module.classes->find(class_key); it != module.classes->end()) {
    if (it->second.runtime->script_class->type_id() == cls.type_id()) return module;
    base::panic(class_name_clash(cls.name, it->second.type_path, type_path, key));
  }
  // 3. Named like a namespace or a component of the module.
  bool named_like_other = module.namespaces->contains(cls.name);
  for (const auto& [path, component] : module.components.get()) {
    if (component.short_name == cls.name) named_like_other = true;
  }
  if (named_like_other) {
    base::panic(fmt::format("class `{}` is named `{}` like a module or a component{}: rename one",
                            type_path, cls.name, string_from_optional_str(key)));
  }
  // 4-6. Convert and file; the entry is in place before the members'
  // classes are registered, so a class that hands out itself finds itself.
  auto runtime = std::make_shared<RuntimeClass>();
  runtime->members.reserve(cls.members.size());
  for (const ScriptMember& m : cls.members) {
    runtime->members.push_back(to_runtime_class(m, runtime->types));
  }
  runtime->name = cls.name;
  runtime->doc = cls.doc;
  runtime->script_class = &cls;
  module.classes.make_mut().emplace(class_key, ClassEntry{std::move(runtime), type_path});
  // 7. The classes the members hand out, depth first.
  std::vector<const ScriptClass*> handed_out;
  for (const ScriptMember& m : cls.members) m.collect_classes(handed_out);
  for (const ScriptClass* other : handed_out) register_class(module, *other);
  return module;
}

ScriptModule& Registry::register_namespace(ScriptModule& module,
                                           const NamespaceDescriptor& descriptor) {
  const std::optional<std::string_view> key = module.key();
  // 1. A class of the same name, under any module key.
  for (const auto& [class_key, entry] : module.classes.get()) {
    if (class_key.name == descriptor.name) {
      base::panic(fmt::format("module `{}` is named `{}` like a class{}: rename one",
                              descriptor.type_path, descriptor.name,
                              string_from_optional_str(key)));
    }
  }
  // 2-3. The namespace map, unique to this record, must not hold the name.
  ScriptModule::NamespaceMap& namespaces = module.namespaces.make_mut();
  if (auto it = namespaces.find(descriptor.name); it != namespaces.end()) {
    base::panic(
        module_name_clash(descriptor.name, it->second.type_path, descriptor.type_path, key));
  }
  // 4-5. The runtime namespace.
  auto runtime = std::make_shared<RuntimeNamespace>();
  runtime->members = collect_runtime(descriptor.members, runtime->types);
  runtime->constants.assign(descriptor.constants.begin(), descriptor.constants.end());
  runtime->name = descriptor.name;
  runtime->flag_a = descriptor.flag_a;
  runtime->flag_b = descriptor.flag_b;
  namespaces.emplace(descriptor.name, NamespaceEntry{std::move(runtime), descriptor.type_path});
  // 6. The classes its members hand out.
  std::vector<const ScriptClass*> handed_out;
  for (const ScriptMember& m : descriptor.members) m.collect_classes(handed_out);
  for (const ScriptClass* cls : handed_out) register_class(module, *cls);
  return module;
}

ScriptModule& Registry::register_component(ScriptModule& module, ComponentRegistration component,
                                           std::source_location location) {
  const std::optional<std::string_view> key = module.key();
  const std::string suffix = string_from_optional_str(key);
  ScriptModule::ComponentMap& components = module.components.make_mut();
  if (auto it = components.find(component.type_path); it != components.end()) {
    base::panic(duplicate_component_message(component.type_path, it->second.type_id,
                                            component.type_id, key),
                location);
  }
  for (const auto& [class_key, entry] : module.classes.get()) {
    if (class_key.name == component.short_name) {
      base::panic(fmt::format("component `{}` is exported as `{}` like a class{}: rename one",
                              component.type_path, component.short_name, suffix),
                  location);
    }
  }
  for (const auto& [path, other] : components) {
    if (other.short_name == component.short_name) {
      base::panic(fmt::format("components `{}` and `{}` are both exported as `{}`{}: rename one",
                              other.type_path, component.type_path, component.short_name, suffix),
                  location);
    }
  }
  const std::string_view path = component.type_path;
  components.emplace(path, std::move(component));
  return module;
}

}  // namespace kiz_core::element::script
