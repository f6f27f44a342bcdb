#include <kiz_engine/engine/start_record.hpp>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <system_error>

#include <fmt/format.h>

#include <kiz_core/access/roots.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/element/system/context.hpp>
#include <kiz_core/element/script/registry.hpp>

namespace kiz_engine {

namespace access = kiz_core::access;

std::shared_ptr<const access::AccessGrants> capabilities_for_start(const EngineStart& start) {
  if (const auto* script = std::get_if<ScriptApp>(&start.app)) {
    return access::AccessGrants::from_start(script->grants, script->second_grants);
  }
  return access::AccessGrants::defaults();
}

std::string app_folder_name(const std::optional<std::string>& app_id) {
  if (!app_id) return "default";
  const std::string& id = *app_id;
  const bool usable = !id.empty() && id != "." && id != ".." &&
                      id.find_first_of(std::string_view("\0/\\", 3)) == std::string::npos;
  return usable ? id : std::string("default");
}

std::optional<std::filesystem::path> app_data_path(const EngineStart& start) {
  if (!start.data_directory) return std::nullopt;
  const std::optional<std::string>* app_id = nullptr;
  if (const auto* compiled = std::get_if<CompiledApp>(&start.app)) {
    app_id = &compiled->app_id;
  } else {
    app_id = &std::get<ScriptApp>(start.app).app_id;
  }
  return *start.data_directory / app_folder_name(*app_id);
}

std::optional<std::filesystem::path> normalise_dir(const std::optional<std::string>& candidate) {
  if (!candidate) return std::nullopt;
  std::string text = *candidate;
  // A verbatim prefix is dropped when the rest stays a path of its own.
  if (text.starts_with("\\\\?\\") && text.size() > 4) text.erase(0, 4);
  const std::filesystem::path path(text);
  if (!path.is_absolute()) return std::nullopt;
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  if (!std::filesystem::is_directory(canonical, error) || error) return std::nullopt;
  return canonical;
}

std::optional<std::string> read_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

DirectorySet resolve_directories(const EngineStart& start, EnvironmentReader env) {
  DirectorySet set;
  if (std::holds_alternative<CompiledApp>(start.app)) return set;
  set.data_folder = app_data_path(start);
  set.dev_app_dir = normalise_dir(env("KIZ_DEV_APP_DIR"));
  set.home_dir = normalise_dir(env("HOME"));
  if (!set.home_dir) set.home_dir = normalise_dir(env("USERPROFILE"));
  // The engine runs on a desktop platform, which has the native file system.
  std::tie(set.roots, set.second_roots) =
      expand_roots(*capabilities_for_start(start), set, kiz_core::element::system::is_desktop_platform(
                                                             kiz_core::element::system::kPlatformWindows));
  return set;
}

namespace {

// The anchor that a root text expands against: the folder of its
// placeholder, or the app directory for a relative root; none for an
// absolute root.
std::optional<std::optional<std::string>> anchor_of(const access::HostFolders& folders,
                                                    std::string_view root) {
  if (root.starts_with(access::kHomePlaceholder)) return folders.home_dir;
  if (root.starts_with(access::kDataPlaceholder)) return folders.data_dir;
  if (root.starts_with(access::kPluginPlaceholder)) return folders.plugin_dir;
  if (access::is_absolute(root, access::kNativeStyle)) return std::nullopt;
  return folders.plugin_dir;
}

// under: `path` is `anchor` or lies below it (both canonical).
bool under(std::string_view path, std::string_view anchor) {
  const auto a = access::components(anchor, access::kNativeStyle);
  const auto p = access::components(path, access::kNativeStyle);
  return a.size() <= p.size() && std::equal(a.begin(), a.end(), p.begin());
}

std::optional<std::string> expand_one(const access::HostFolders& folders, std::string_view root) {
  std::expected<std::string, std::string> expanded =
      access::expand_root_placeholders(folders, root);
  if (!expanded) return std::nullopt;
  std::expected<std::string, std::string> resolved = access::resolve_native_path(*expanded);
  if (!resolved) return std::nullopt;
  if (std::optional<std::optional<std::string>> anchor = anchor_of(folders, root)) {
    if (!*anchor) return std::nullopt;
    std::expected<std::string, std::string> resolved_anchor =
        access::resolve_native_path(**anchor);
    if (!resolved_anchor || !under(*resolved, *resolved_anchor)) return std::nullopt;
  }
  return std::move(*resolved);
}

ExpandedRoots expand_set(const access::Capabilities& grants, const access::HostFolders& folders) {
  ExpandedRoots out;
  for (const std::string& root : grants.fs_read) {
    if (std::optional<std::string> path = expand_one(folders, root)) out.read.push_back(*path);
  }
  for (const std::string& root : grants.fs_write) {
    if (std::optional<std::string> path = expand_one(folders, root)) out.write.push_back(*path);
  }
  return out;
}

std::optional<std::string> folder_text(const std::optional<std::filesystem::path>& folder) {
  if (!folder) return std::nullopt;
  return folder->string();
}

}  // namespace

std::pair<ExpandedRoots, std::optional<ExpandedRoots>> expand_roots(
    const access::AccessGrants& grants, const DirectorySet& set, bool desktop) {
  if (!desktop) return {};
  const access::HostFolders folders{folder_text(set.home_dir), folder_text(set.dev_app_dir),
                                    folder_text(set.data_folder)};
  std::pair<ExpandedRoots, std::optional<ExpandedRoots>> out;
  out.first = expand_set(grants.granted, folders);
  if (grants.limit) out.second = expand_set(*grants.limit, folders);
  return out;
}

namespace {

void flatten_into(const ScriptModule& registry, std::vector<const ScriptModule*>& out) {
  out.push_back(&registry);
  for (const ScriptModule& sub : registry.submodules.get()) flatten_into(sub, out);
}

}  // namespace

std::vector<const ScriptModule*> flatten_registry(const ScriptModule& registry) {
  std::vector<const ScriptModule*> out;
  flatten_into(registry, out);
  return out;
}

ScriptModule merge_registries(std::span<const ScriptModule> registries) {
  ScriptModule merged = ScriptModule::new_();
  for (const ScriptModule& registry : registries) {
    for (const ScriptModule* module : flatten_registry(registry)) {
      if (merged.theme_hook == nullptr) merged.theme_hook = module->theme_hook;
      if (merged.scrollbar_factory == nullptr) merged.scrollbar_factory = module->scrollbar_factory;
      if (!module->start_hooks->empty()) {
        auto& hooks = merged.start_hooks.make_mut();
        hooks.insert(hooks.end(), module->start_hooks->begin(), module->start_hooks->end());
      }
      for (const auto& [name, component] : module->components.get()) {
        auto& table = merged.components.make_mut();
        if (auto found = table.find(name); found != table.end()) {
          kiz_core::base::panic(kiz_core::element::script::Registry::duplicate_component_message(
              name, found->second.type_id, component.type_id, std::nullopt));
        }
        table.emplace(name, component);
      }
    }
  }
  return merged;
}

}  // namespace kiz_engine
