#include <kiz_platform_windows/launcher.hpp>

#include <mutex>
#include <shared_mutex>
#include <system_error>

namespace kiz_platform_windows::launcher {

std::filesystem::path resolve_app_dir(const std::optional<std::filesystem::path>& app_dir_variable,
                                      const std::optional<std::filesystem::path>& executable) {
  if (app_dir_variable) return *app_dir_variable;
  // A path with a file name has a parent, possibly empty (a bare file name).
  if (executable && executable->has_filename()) return executable->parent_path() / "kiz";
  return {};
}

app_json::AppConfig load_config(const std::filesystem::path& app_dir) {
  app_json::AppConfig config;
  const std::filesystem::path icon = app_dir / "icon.ico";
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(icon, error);
  if (!error && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    config.icon = icon;
  }
  config.assets = app_dir / "assets";
  config.limits = app_json::RuntimeLimits::unlimited();
  if (const std::optional<std::string> text = app_json::read_file(app_dir / "app.json")) {
    if (const std::optional<nlohmann::json> value = app_json::parse(*text)) {
      app_json::apply(config, *value);
    }
  }
  return config;
}

namespace registry {

namespace {
std::shared_mutex g_sets_lock;
std::vector<ScriptModule>* g_sets = nullptr;  // lives until the process ends
}  // namespace

void install(std::vector<ScriptModule> sets) {
  auto fresh = std::make_unique<std::vector<ScriptModule>>(std::move(sets));
  std::unique_ptr<std::vector<ScriptModule>> old;
  {
    std::unique_lock lock(g_sets_lock);
    old.reset(std::exchange(g_sets, fresh.release()));
  }
}

std::vector<ScriptModule> installed() {
  std::shared_lock lock(g_sets_lock);
  if (g_sets == nullptr) return {};
  return *g_sets;
}

}  // namespace registry

int wait_for_result(kiz_core::base::OneshotReceiver<bool>& result) {
  return exit_code_for(result.recv());
}

}  // namespace kiz_platform_windows::launcher
