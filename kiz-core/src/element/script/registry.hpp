// Script modules and the registry that files namespaces, classes and
// components in them.
//
// A `ScriptModule` is one module ("fs/promises", "kiz", ...) or a UI set of
// the widget library ("kiz/base"). Its maps and lists are shared and copied
// on write, so a module is cheap to copy. Registration turns the static
// descriptors into shared runtime records and enforces one rule: within a
// module one script name denotes one thing. Registering a class again under
// its own type identity does nothing; any clash stops the program with a
// message that names both sides.
#pragma once

#include <cstdint>
#include <functional>
#include <kiz_core/base/type_id.hpp>
#include <kiz_core/element/script/descriptors.hpp>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace kiz_core::element::script {

// Cow: a shared value copied before it is changed while another holder
// shares it.
template <class T>
class Cow {
 public:
  Cow() : value_(std::make_shared<T>()) {}
  const T& get() const noexcept { return *value_; }
  const T* operator->() const noexcept { return value_.get(); }
  // make_mut: the value, made unique to this holder first.
  T& make_mut() {
    if (value_.use_count() > 1) value_ = std::make_shared<T>(*value_);
    return *value_;
  }
  bool shares_with(const Cow& other) const noexcept { return value_ == other.value_; }

 private:
  std::shared_ptr<T> value_;
};

// --- Runtime records ---

struct RuntimeParam {
  std::string type_text;
  std::string_view name;
  bool optional = false;
};

struct RuntimeOverload {
  std::vector<RuntimeParam> params;
  std::optional<std::string> return_type_text;
};

// ReturnStyle: what a call of the member yields.
enum class ReturnStyle : uint8_t { Value = 0, Nothing = 1, Promise = 2 };

struct RuntimeMember {
  CallMode call_mode = CallMode::Sync;
  Binding binding;
  std::vector<RuntimeParam> params;
  std::vector<RuntimeOverload> overloads;
  std::optional<std::string> return_type_text;
  std::string_view name;
  std::string_view doc;
  MemberKind kind = MemberKind::Function;
  ReturnStyle return_style = ReturnStyle::Value;
};

// RuntimeClassMember: a class member; the bindings stay in the static class.
struct RuntimeClassMember {
  std::vector<RuntimeParam> params;
  std::vector<RuntimeOverload> overloads;
  std::optional<std::string> return_type_text;
  std::string_view name;
  std::string_view doc;
  bool asynchronous = false;
  MemberKind kind = MemberKind::Function;
};

struct RuntimeClass {
  std::vector<RuntimeClassMember> members;
  std::string_view name;
  std::string_view doc;
  const ScriptClass* script_class = nullptr;
  TypeCollector types;
};

// ScriptConstant: a constant property of a namespace (tag 1: a text).
struct ScriptConstant {
  uint64_t tag = 1;
  std::string_view value;
  std::string_view name;
  std::string_view doc;
};

struct RuntimeNamespace {
  std::vector<RuntimeMember> members;
  std::vector<ScriptConstant> constants;
  std::string_view name;
  std::string_view doc;
  TypeCollector types;
  bool flag_a = false;
  bool flag_b = false;
};

struct ClassEntry {
  std::shared_ptr<const RuntimeClass> runtime;
  std::string_view type_path;
};

struct NamespaceEntry {
  std::shared_ptr<const RuntimeNamespace> runtime;
  std::string_view type_path;
};

// The component records (element/script/component).
struct ComponentType;
class HostedComponent;
struct ScrollbarFactory;
struct ThemeOutcome;
struct NoThemeHook;
struct LookupHit;
struct PropSpec;
struct EventSpec;
struct RuntimeMethod;
}  // namespace kiz_core::element::script
namespace kiz_core::core::components {
struct ThemeError;
}  // namespace kiz_core::core::components
namespace kiz_core::element::script {

// ThemeHook: builds the theme from an optional theme text.
using ThemeHook = std::expected<ThemeOutcome, core::components::ThemeError> (*)(
    std::optional<std::string_view> text);

// ThemeHookResult: the three answers of `Registry::run_theme_hook`.
using ThemeHookResult =
    std::variant<NoThemeHook, ThemeOutcome, core::components::ThemeError>;

// ComponentRegistration: a hosted component filed in a module. The
// component machinery (props schema and factory) adds its parts here.
struct ComponentRegistration {
  std::string short_name;  // the name scripts see; compared with class names
  std::string_view type_path;
  base::TypeId type_id;
  std::vector<std::string_view> props;
  std::vector<std::string_view> events;
  // The shared description and the factory (element/script/component).
  std::shared_ptr<const ComponentType> type;
  std::unique_ptr<HostedComponent> (*factory)() = nullptr;
};

// ClassKey: (module key, class name).
struct ClassKey {
  std::optional<std::string_view> module;
  std::string_view name;
  friend bool operator==(const ClassKey&, const ClassKey&) = default;
};

struct ClassKeyHash {
  std::size_t operator()(const ClassKey& key) const noexcept;
};

// NamespaceDescriptor: the static record a namespace registrar files.
struct NamespaceDescriptor {
  std::string_view name;
  std::string_view type_path;
  std::span<const ScriptMember> members;
  std::span<const ScriptConstant> constants;
  bool flag_a = false;
  bool flag_b = false;
};

// FontDeclaration: a font file a module brings, named by its path inside the
// app's files; loaded at engine start when `load` is set.
struct FontDeclaration {
  std::string path;
  bool load = true;
};

class ScriptModule {
 public:
  using ComponentMap = std::unordered_map<std::string_view, ComponentRegistration>;
  using NamespaceMap = std::unordered_map<std::string_view, NamespaceEntry>;
  using ClassMap = std::unordered_map<ClassKey, ClassEntry, ClassKeyHash>;
  using NameList = std::vector<std::string_view>;

  // new_: a record with empty maps and lists and no name or specifier.
  static ScriptModule new_() { return ScriptModule(); }

  Cow<ComponentMap> components;
  Cow<NamespaceMap> namespaces;
  Cow<ClassMap> classes;
  Cow<std::pair<NameList, NameList>> value_names;
  Cow<NameList> export_names;
  Cow<std::vector<ScriptModule>> submodules;
  std::optional<std::string_view> name;
  std::optional<std::string_view> specifier;
  std::shared_ptr<const std::function<void()>> hook;
  // Run in order when the merged registry is installed.
  Cow<std::vector<std::shared_ptr<const std::function<void()>>>> start_hooks;
  ThemeHook theme_hook = nullptr;
  std::shared_ptr<const ScrollbarFactory> scrollbar_factory;
  // font_groups: the fonts the module declares, in groups.
  Cow<std::vector<std::vector<FontDeclaration>>> font_groups;

  // key: the specifier when set, else the name.
  std::optional<std::string_view> key() const { return specifier ? specifier : name; }

  // add_value_names / add_export_names: append, in order.
  ScriptModule& add_value_names(std::span<const std::string_view> first,
                                std::span<const std::string_view> second);
  ScriptModule& add_export_names(std::span<const std::string_view> names);

 private:
  ScriptModule() = default;
};

// The registry's operations; every clash stops the program.
struct Registry {
  // register_class: files the class, then (depth first) the classes its
  // members hand out.
  static ScriptModule& register_class(ScriptModule& module, const ScriptClass& cls);
  // register_namespace: the registrar of one namespace.
  static ScriptModule& register_namespace(ScriptModule& module,
                                          const NamespaceDescriptor& descriptor);
  // register_component: files a component registration; every clash stops
  // the program with its message and `location`.
  static ScriptModule& register_component(
      ScriptModule& module, ComponentRegistration component,
      std::source_location location = std::source_location::current());

  // --- Component types (defined in element/script/component) ---

  // register_type: calls the props, events and methods schema functions
  // with one collector, in that order, and derives the short name. Touches
  // no module, so a component's describe function uses it too.
  static ComponentType register_type(std::string_view type_path, std::string_view doc,
                                     std::vector<PropSpec> (*props)(TypeCollector& types),
                                     std::vector<EventSpec> (*events)(TypeCollector& types),
                                     std::vector<RuntimeMethod> (*methods)(TypeCollector& types),
                                     uint8_t flag_a, uint8_t flag_b);
  // register_component: files the described type with its factory under its
  // path, then registers `classes`; every clash stops the program.
  static ScriptModule& register_component(
      ScriptModule& module, ComponentType type, std::unique_ptr<HostedComponent> (*factory)(),
      base::TypeId type_id, std::span<const ScriptClass* const> classes,
      std::source_location location = std::source_location::current());
  // add_submodule: moves `submodule` under `module`; its specifier must be
  // the module's, "/" and at least one more character.
  static ScriptModule& add_submodule(
      ScriptModule& module, ScriptModule submodule,
      std::source_location location = std::source_location::current());
  // add_class: registers each class in order.
  static ScriptModule& add_class(ScriptModule& module, std::span<const ScriptClass* const> classes);
  // duplicate_component_message: the text for a type path filed twice.
  static std::string duplicate_component_message(std::string_view type_path, base::TypeId stored,
                                                 base::TypeId added,
                                                 std::optional<std::string_view> specifier);
  // lookup: the type filed under exactly `type_path` and a new instance.
  static std::optional<LookupHit> lookup(const ScriptModule::ComponentMap& components,
                                         std::string_view type_path);
  // short_name_of: the last "::" piece before any "<".
  static std::string short_name_of(std::string_view type_path);
  // run_theme_hook: the module's hook called with `text`.
  static ThemeHookResult run_theme_hook(const ScriptModule& module,
                                        std::optional<std::string_view> text);
  // flatten: the module, then depth first its submodules and theirs.
  static std::vector<const ScriptModule*> flatten(const ScriptModule& module);

  static std::string class_name_clash(std::string_view name, std::string_view registered,
                                      std::string_view added, std::optional<std::string_view> key);
  static std::string module_name_clash(std::string_view name, std::string_view registered,
                                       std::string_view added, std::optional<std::string_view> key);
};

// string_from_optional_str: " in `{key}`", or "" without a key.
std::string string_from_optional_str(std::optional<std::string_view> key);

// collect_runtime: the runtime members of a namespace table, in order.
std::vector<RuntimeMember> collect_runtime(std::span<const ScriptMember> members,
                                           TypeCollector& types);
RuntimeMember to_runtime(const ScriptMember& member, TypeCollector& types);
RuntimeClassMember to_runtime_class(const ScriptMember& member, TypeCollector& types);

}  // namespace kiz_core::element::script
