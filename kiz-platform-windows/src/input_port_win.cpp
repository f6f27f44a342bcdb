#include <kiz_platform_windows/input_port.hpp>

#include <kiz_platform_windows/hit_test.hpp>
#include <kiz_platform_windows/input.hpp>
#include <kiz_platform_windows/ports.hpp>
#include <kiz_platform_windows/surface_port.hpp>
#include <kiz_platform_windows/system/request.hpp>

namespace kiz_platform_windows::input {

namespace {

using app_window::AppWindow;

class InputPort final : public ports::Input {
 public:
  bool dispatch_key(AppWindow&, window::KeyInput) override {
    // FIXME: the keyboard dispatch (key consumers, shortcuts) is not built
    // yet; keys go to the default window procedure.
    return false;
  }

  void dispatch_pointer(AppWindow& window, const window::PointerEvent& event) override {
    if (std::shared_ptr<surface::Surface> s = surface::surface_of(window)) {
      input::dispatch_pointer(*s, event);
    }
  }

  void dispatch_wheel(AppWindow& window, const window::WheelEvent& event) override {
    if (std::shared_ptr<surface::Surface> s = surface::surface_of(window)) {
      input::handle_wheel(*s, event);
    }
  }

  bool press_focuses_native_view(AppWindow& window, float x, float y) override {
    std::shared_ptr<surface::Surface> s = surface::surface_of(window);
    return s && native_handler_takes_focus(*s, x, y);
  }
};

}  // namespace

void install_input_port() {
  // One port for the process; it lives until the process ends.
  static InputPort* port = nullptr;
  if (port == nullptr) port = new InputPort();
  ports::install(port);
  // The app's back requests run the back action on the dispatcher.
  (void)system::set_back_action(
      [](const std::shared_ptr<surface::Surface>& s) { deferred_back(s->id()); });
}

}  // namespace kiz_platform_windows::input
