// Dovra Reader's program entry: the component sets, the app identifier and
// the built-in window options, handed to the launcher.
#include <vector>

#include <dovra_reader/lib.hpp>
#include <kiz_base/lib/base_module.hpp>
#include <kiz_core/element/window_json.hpp>
#include <kiz_platform_windows/app.hpp>
#include <kiz_platform_windows/input_port.hpp>
#include <kiz_platform_windows/launcher.hpp>
#include <kiz_platform_windows/surface_port.hpp>
#include <kiz_platform_windows/system/shell_port.hpp>

namespace {

constexpr std::string_view kAppId = "com.pemsal.nostrel";

namespace launcher = kiz_platform_windows::launcher;
namespace surface = kiz_platform_windows::surface;

int run_reader() {
  // 1 and 2. The component sets, the base set first.
  std::vector<launcher::registry::ScriptModule> sets;
  sets.push_back(kiz_base::lib::base_module::build());
  sets.push_back(dovra_reader::App::register_());
  launcher::registry::install(std::move(sets));
  // 3. The reader's setup hook does nothing.
  kiz_platform_windows::app::set_registry_hook([](const kiz_platform_windows::app::AppConfig&) {});

  // 4. The application value.
  launcher::LaunchDescription app;
  app.app_id = std::string(kAppId);
  app = kiz_core::element::window_json::apply_embedded(std::move(app),
                                                       kiz_core::element::window_json::kEmbeddedWindow);
  app.root_builder = std::make_shared<const launcher::RootBuilder>(
      launcher::RootBuilder{[] { return dovra_reader::App::root(); }});
  surface::install_surface_port();
  // Pointer and wheel input of the window go to the input dispatcher.
  kiz_platform_windows::input::install_input_port();
  // URL schemes, single instance and the user's settings.
  kiz_platform_windows::system::install_shell_port();
  // 5.
  return launcher::run(std::move(app));
}

}  // namespace

int wmain(int, wchar_t**) { return run_reader(); }
