// The start record of a compiled app on Windows: the component tree with the
// DirectWrite text measurer, the engine's network stack over the WinHTTP
// client, and the app's files from the assets folder of its app directory.
#include <kiz_platform_windows/surface_port.hpp>

#include <filesystem>
#include <optional>

#include <kiz_core/core/tree_engine.hpp>
#include <kiz_engine/engine/fetches.hpp>
#include <kiz_engine/engine/folder_assets.hpp>
#include <kiz_engine/engine/start_record.hpp>
#include <kiz_engine/net.hpp>
#include <kiz_platform_windows/launcher.hpp>
#include <kiz_platform_windows/process_env.hpp>
#include <kiz_platform_windows/system/linking.hpp>
#include <kiz_platform_windows/text/context.hpp>

namespace kiz_platform_windows::surface {

namespace {

using kiz_core::core::TreeEngine;
using kiz_core::core::TreeEngineServices;

// make_tree: runs on the engine thread, so the text context is that
// thread's. The tree queues its fetches for the engine, which runs them
// through the start record's network stack and asset loader.
std::unique_ptr<kiz_core::core::EngineTree> make_tree(const kiz_engine::EngineStart& start,
                                                     std::vector<std::string> claimed_schemes) {
  TreeEngineServices services;
  services.claimed_schemes = std::move(claimed_schemes);
  services.text_measurer = text::make_text_measurer(
      start.font_family ? *start.font_family : std::string("Segoe UI"));
  services.grants = kiz_engine::capabilities_for_start(start);
  // What this platform carries out of the component requests: the file
  // dialogs and the Shell's file requests. It has no embedding host, screen
  // colour picker, notifications, sound, speech or web views yet.
  services.platform.file_dialogs = 1;
  services.width = static_cast<float>(start.window_size[0]);
  services.height = static_cast<float>(start.window_size[1]);
  return std::make_unique<TreeEngine>(std::move(services));
}

// assets_folder: the assets folder of the app directory, found as the
// launcher finds it (KIZ_APP_DIR, else kiz/ beside the executable).
std::filesystem::path assets_folder() {
  std::optional<std::filesystem::path> executable;
  if (auto path = process_env::executable_path()) executable = std::move(*path);
  std::optional<std::filesystem::path> variable;
  if (auto value = process_env::variable(L"KIZ_APP_DIR")) variable = std::filesystem::path(*value);
  return launcher::resolve_app_dir(variable, executable) / "assets";
}

}  // namespace

kiz_engine::EngineStart make_engine_start(const launcher::AppLaunch& launch) {
  kiz_engine::EngineStart start;
  const launcher::LaunchDescription& app = std::get<launcher::CompiledApp>(launch).app;
  kiz_engine::CompiledApp compiled;
  compiled.app_id = app.app_id;
  if (app.root_builder && app.root_builder->make) {
    compiled.app.root = [builder = app.root_builder] { return builder->make(); };
  }
  start.app = std::move(compiled);
  start.registries = launcher::registry::installed();
  start.network = kiz_engine::http_network_stack(kiz_engine::net::http_backend());
  start.asset_loader = std::make_shared<kiz_engine::FolderAssets>(assets_folder());
  // The schemes the app registered at start, read here on the
  // user-interface thread for the tree on the engine thread.
  start.make_tree = [schemes = linking::claimed_schemes()](const kiz_engine::EngineStart& start) {
    return make_tree(start, schemes);
  };
  return start;
}

}  // namespace kiz_platform_windows::surface
