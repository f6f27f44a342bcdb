// What engine construction derives from the start record: the capability
// pair, the app's data folder, the directory set, and the merged registry of
// components.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/element/script/registry.hpp>
#include <kiz_engine/engine/engine_main.hpp>

namespace kiz_engine {

using kiz_core::element::script::ScriptModule;

// capabilities_for_start: a compiled app runs with the default grants; a
// script app with its grants (the defaults when it has none) and its
// second grants.
std::shared_ptr<const kiz_core::access::AccessGrants> capabilities_for_start(
    const EngineStart& start);

// app_folder_name: the app id when it is a usable single path component
// (not empty, no NUL, "/" or "\", neither "." nor ".."), else "default".
std::string app_folder_name(const std::optional<std::string>& app_id);

// app_data_path: data directory / folder name, when a data directory is
// known.
std::optional<std::filesystem::path> app_data_path(const EngineStart& start);

// normalise_dir: the candidate when it is absolute, can be made canonical
// and names an existing directory; otherwise nothing (the error is dropped).
std::optional<std::filesystem::path> normalise_dir(const std::optional<std::string>& candidate);

// ExpandedRoots: the filesystem roots of one set of grants, each an
// absolute canonical path.
struct ExpandedRoots {
  std::vector<std::string> read;
  std::vector<std::string> write;
  friend bool operator==(const ExpandedRoots&, const ExpandedRoots&) = default;
};

// DirectorySet: the app's folders and the expanded roots of its grants (the
// second only when the grants have a second set). A compiled app has none.
struct DirectorySet {
  std::optional<std::filesystem::path> data_folder;
  std::optional<std::filesystem::path> dev_app_dir;
  std::optional<std::filesystem::path> home_dir;
  ExpandedRoots roots;
  std::optional<ExpandedRoots> second_roots;
};

// expand_roots: every filesystem root of the grants with `${homeDir}`,
// `${dataDir}` and `${pluginDir}` expanded against the folders of `set`,
// then resolved. A root that cannot be expanded or resolved is left out,
// and so is one that resolves outside the folder its placeholder (or, for
// a relative root, the app directory) names: ".." in a root is refused
// before expansion, and a link that leads out of the folder drops the
// root. Nothing is expanded unless `desktop`.
std::pair<ExpandedRoots, std::optional<ExpandedRoots>> expand_roots(
    const kiz_core::access::AccessGrants& grants, const DirectorySet& set, bool desktop);

// EnvironmentReader: reads one environment variable.
using EnvironmentReader = std::optional<std::string> (*)(std::string_view name);
std::optional<std::string> read_environment(std::string_view name);

// resolve_directories: the directory set of the start record; a script app
// consults `KIZ_DEV_APP_DIR`, `HOME` and `USERPROFILE` through `env`, and
// its grants' roots are expanded against the folders found.
DirectorySet resolve_directories(const EngineStart& start,
                                 EnvironmentReader env = &read_environment);

// flatten_registry: the registry and its submodules, in pre-order.
std::vector<const ScriptModule*> flatten_registry(const ScriptModule& registry);

// merge_registries: one registry from `registries` in order, each
// flattened: the first theme hook met, the start hooks appended, every
// component filed once. A name filed twice stops the program.
ScriptModule merge_registries(std::span<const ScriptModule> registries);

}  // namespace kiz_engine
