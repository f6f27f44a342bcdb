#include <kiz_platform_windows/system/shell_port.hpp>

#include <windows.h>

#include <kiz_platform_windows/app.hpp>
#include <kiz_platform_windows/ports.hpp>
#include <kiz_platform_windows/surface_port.hpp>
#include <kiz_platform_windows/system/environment.hpp>
#include <kiz_platform_windows/system/linking.hpp>
#include <kiz_platform_windows/system/request.hpp>
#include <kiz_platform_windows/wide.hpp>

namespace kiz_platform_windows::system {
namespace {

class SystemShell final : public ports::Shell {
 public:
  bool register_links(const app_json::AppConfig& config) override {
    set_appearance(config.appearance);
    return linking::register_links(config);
  }

  // The run loop hands the launch links over before the surface exists;
  // they go to the engine when the window is marked, right after the start.
  void deliver_pending_launches(ports::AppWindow&) override {}

  void mark_window(app::MainWindow& main) override {
    std::shared_ptr<surface::Surface> s = surface::surface_of(*main.window);
    std::vector<std::string> links = linking::take_pending_links();
    if (s) {
      for (std::string& link : links) send_url_scheme(*s, std::move(link));
    }
    linking::mark_window(main.handle, main.window, s);
  }

  std::optional<app_window::Environment> read_environment() override {
    const SystemEnvironment read = system::read_environment();
    const std::string time_zone = system_time_zone();
    remember(read, time_zone);
    app_window::Environment out;
    out.locale = std::string(read.locale.text());
    out.time_zone = time_zone;
    out.text_scale = read.text_scale;
    out.dark = read.dark;
    return out;
  }

  int32_t create_toast_activator(const void*, void** object) override {
    if (object != nullptr) *object = nullptr;
    return static_cast<int32_t>(CLASS_E_CLASSNOTAVAILABLE);
  }
};

}  // namespace

std::string system_time_zone() {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  if (GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return "UTC";
  std::wstring_view name(zone.TimeZoneKeyName);
  name = name.substr(0, name.find(L'\0'));
  std::string text = wide::narrow(name);
  // A name of printable ASCII only; anything else reads as UTC.
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return "UTC";
  }
  if (text.empty() || text.size() > 63) return "UTC";
  return text;
}

void install_shell_port() {
  static SystemShell* port = nullptr;
  if (port == nullptr) port = new SystemShell();
  ports::install(port);
}

}  // namespace kiz_platform_windows::system
