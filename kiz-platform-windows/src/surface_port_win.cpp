#include <kiz_platform_windows/surface_port.hpp>

#include <windows.h>

#include <unordered_map>

#include <kiz_platform_windows/app.hpp>
#include <kiz_platform_windows/app_window.hpp>
#include <kiz_platform_windows/opened_window.hpp>
#include <kiz_platform_windows/ports.hpp>
#include <kiz_platform_windows/surface_os.hpp>
#include <kiz_platform_windows/system/environment.hpp>

namespace kiz_platform_windows::surface {

namespace {

using app_window::AppWindow;

// The surface of each app window of this thread, by the window's id.
struct PortState {
  std::unordered_map<uint32_t, std::shared_ptr<Surface>> surfaces;
};
thread_local PortState* t_port = nullptr;

PortState& port_state() {
  if (t_port == nullptr) t_port = new PortState();
  return *t_port;
}

// fit_to_client: the surface's pixel size, scale and root frame from the
// window's client area.
void fit_to_client(Surface& surface, HWND hwnd, float scale) {
  RECT client{};
  if (hwnd == nullptr || !GetClientRect(hwnd, &client)) return;
  surface.scale = scale > 0.0f ? scale : 1.0f;
  surface.pixel_width = static_cast<uint32_t>(std::max<LONG>(client.right - client.left, 0));
  surface.pixel_height = static_cast<uint32_t>(std::max<LONG>(client.bottom - client.top, 0));
  surface.logical_width = static_cast<float>(surface.pixel_width) / surface.scale;
  surface.logical_height = static_cast<float>(surface.pixel_height) / surface.scale;
  surface.root_view->state_mut()->frame =
      view::Frame{0.0f, 0.0f, surface.logical_width, surface.logical_height};
  surface.environment.scale = surface.scale;
}

class SurfacePort final : public ports::Surface {
 public:
  explicit SurfacePort(EngineStartBuilder builder) : builder_(std::move(builder)) {}

  void mount(app::MainWindow& main, const launcher::AppLaunch& launch) override {
    auto surface = surface::Surface::make();
    surface->set_window(reinterpret_cast<uintptr_t>(main.handle));
    fit_to_client(*surface, main.handle, main.window->scale);
    port_state().surfaces[main.window->id()] = surface;
    kiz_engine::EngineStart start = builder_ ? builder_(launch) : kiz_engine::EngineStart{};
    // The tree starts at the client area's size.
    start.window_size = {static_cast<uint32_t>(surface->logical_width),
                         static_cast<uint32_t>(surface->logical_height)};
    start.initial_size = {surface->logical_width, surface->logical_height};
    system::fill_metrics(surface->environment);  // the user's settings
    surface->direction = system::layout_direction(surface->environment);
    surface::Surface::start_engine(surface, std::move(start));
    surface::Surface::invalidate(*surface);
  }

  bool has_renderer(AppWindow& window) override { return surface_of(window) != nullptr; }

  void render_now(AppWindow& window) override {
    if (auto s = surface_of(window)) surface::Surface::on_frame_ready(s);
  }

  void resize_to_client(AppWindow& window, window::Hwnd handle) override {
    auto s = surface_of(window);
    if (!s) return;
    fit_to_client(*s, handle, window.scale);
    if (auto link = s->engine_link()) link->send_resize(s->logical_width, s->logical_height);
    surface::Surface::invalidate(*s);
  }

  void teardown(AppWindow& window) override {
    if (t_port == nullptr) return;
    auto it = t_port->surfaces.find(window.id());
    if (it == t_port->surfaces.end()) return;
    std::shared_ptr<surface::Surface> s = std::move(it->second);
    t_port->surfaces.erase(it);
    // The app's further windows go with its main window.
    opened_window::destroy_all();
    surface::Surface::reset(s);
    s->set_window(0);
  }

  void on_engine_output(AppWindow& window) override {
    if (auto s = surface_of(window)) surface::Surface::pump(s);
  }

  void on_frame_tick(AppWindow& window) override {
    if (auto s = surface_of(window)) surface::Surface::on_tick(s);
  }

  std::optional<intptr_t> answer_get_object(AppWindow&, window::Hwnd, uintptr_t,
                                            intptr_t) override {
    return std::nullopt;
  }

  window::CursorKind cursor_at(AppWindow&, float, float) override { return window::CursorKind{}; }

  void update_environment(AppWindow& window) override {
    // The user's settings as last read go to the engine.
    std::shared_ptr<surface::Surface> s = surface_of(window);
    if (!s) return;
    system::fill_metrics(s->environment);
    s->direction = system::layout_direction(s->environment);
    if (auto link = s->engine_link()) link->send_surface_metrics(s->environment);
  }

 private:
  EngineStartBuilder builder_;
};

}  // namespace

std::shared_ptr<Surface> surface_of(const app_window::AppWindow& window) {
  if (t_port == nullptr) return nullptr;
  auto it = t_port->surfaces.find(window.id());
  return it == t_port->surfaces.end() ? nullptr : it->second;
}

void install_surface_port(EngineStartBuilder builder) {
  // One port for the process; it lives until the process ends.
  static SurfacePort* port = nullptr;
  if (port == nullptr) port = new SurfacePort(std::move(builder));
  ports::install(port);
}

}  // namespace kiz_platform_windows::surface
