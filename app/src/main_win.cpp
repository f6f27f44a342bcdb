// Dovra Reader's program entry: the app identifier and the built-in window
// options, handed to the launcher.
#include <kiz_core/element/window_json.hpp>
#include <kiz_platform_windows/launcher.hpp>

namespace {

constexpr std::string_view kAppId = "com.pemsal.nostrel";

int run_reader() {
  namespace launcher = kiz_platform_windows::launcher;
  launcher::LaunchDescription app;
  app.app_id = std::string(kAppId);
  app = kiz_core::element::window_json::apply_embedded(std::move(app),
                                                       kiz_core::element::window_json::kEmbeddedWindow);
  return launcher::run(std::move(app));
}

}  // namespace

int wmain(int, wchar_t**) { return run_reader(); }
