#include <kiz_platform_windows/ports.hpp>

#include <atomic>

#include <kiz_core/base/log.hpp>

namespace kiz_platform_windows::ports {
namespace {

constexpr std::string_view kLogTarget = "kiz_platform_windows::ports";

// warn_once: one warning per missing layer for the process's life.
void warn_once(std::atomic<bool>& warned, std::string_view message) {
  if (!warned.exchange(true, std::memory_order_relaxed)) KIZ_WARN(kLogTarget, "{}", message);
}

class UnavailableSurface final : public Surface {
 public:
  void mount(app::MainWindow&, const launcher::AppLaunch&) override { warn(); }
  bool has_renderer(AppWindow&) override { return false; }
  void render_now(AppWindow&) override {}
  void resize_to_client(AppWindow&, Hwnd) override {}
  void teardown(AppWindow&) override {}
  void on_engine_output(AppWindow&) override {}
  void on_frame_tick(AppWindow&) override {}
  std::optional<intptr_t> answer_get_object(AppWindow&, Hwnd, uintptr_t, intptr_t) override {
    return std::nullopt;
  }
  window::CursorKind cursor_at(AppWindow&, float, float) override { return {}; }
  void update_environment(AppWindow&) override {}

 private:
  void warn() {
    warn_once(warned_,
              "surface: the engine and its drawing surfaces are not in this build yet; the "
              "window stays empty");
  }
  std::atomic<bool> warned_{false};
};

class UnavailableInput final : public Input {
 public:
  bool dispatch_key(AppWindow&, window::KeyInput) override {
    warn();
    return false;
  }
  void dispatch_pointer(AppWindow&, const window::PointerEvent&) override { warn(); }
  void dispatch_wheel(AppWindow&, const window::WheelEvent&) override { warn(); }
  bool press_focuses_native_view(AppWindow&, float, float) override { return false; }

 private:
  void warn() {
    warn_once(warned_,
              "input: the input dispatcher is not in this build yet; pointer and key input is "
              "dropped");
  }
  std::atomic<bool> warned_{false};
};

class UnavailableTextInput final : public TextInput {
 public:
  void insert_text(AppWindow&, std::string_view) override {
    warn_once(warned_, "text input: not in this build yet; typed text is dropped");
  }
  std::optional<intptr_t> on_ime_message(AppWindow&, Hwnd, uint32_t, uintptr_t,
                                         intptr_t) override {
    return std::nullopt;
  }
  void set_focus(AppWindow&, bool) override {}
  void teardown(AppWindow&) override {}

 private:
  std::atomic<bool> warned_{false};
};

class UnavailableShell final : public Shell {
 public:
  bool register_links(const app_json::AppConfig&) override {
    warn_once(links_warned_,
              "links: URL schemes, file types and single instance are not in this build yet; "
              "nothing is registered");
    return false;
  }
  void deliver_pending_launches(AppWindow&) override {}
  void mark_window(app::MainWindow&) override {}
  std::optional<app_window::Environment> read_environment() override {
    warn_once(environment_warned_,
              "system: the system environment is not read in this build yet; the defaults "
              "apply");
    return std::nullopt;
  }
  int32_t create_toast_activator(const void*, void** object) override {
    warn_once(activator_warned_,
              "notifications: the toast activator is not in this build yet; presses are not "
              "heard");
    if (object != nullptr) *object = nullptr;
    return static_cast<int32_t>(0x80040111);  // CLASS_E_CLASSNOTAVAILABLE
  }

 private:
  std::atomic<bool> links_warned_{false};
  std::atomic<bool> environment_warned_{false};
  std::atomic<bool> activator_warned_{false};
};

UnavailableSurface g_unavailable_surface;
UnavailableInput g_unavailable_input;
UnavailableTextInput g_unavailable_text_input;
UnavailableShell g_unavailable_shell;

std::atomic<Surface*> g_surface{nullptr};
std::atomic<Input*> g_input{nullptr};
std::atomic<TextInput*> g_text_input{nullptr};
std::atomic<Shell*> g_shell{nullptr};

template <class Layer, class Default>
Layer& current(const std::atomic<Layer*>& slot, Default& fallback) noexcept {
  Layer* layer = slot.load(std::memory_order_acquire);
  return layer != nullptr ? *layer : fallback;
}

}  // namespace

Surface& surface() noexcept { return current(g_surface, g_unavailable_surface); }
Input& input() noexcept { return current(g_input, g_unavailable_input); }
TextInput& text_input() noexcept { return current(g_text_input, g_unavailable_text_input); }
Shell& shell() noexcept { return current(g_shell, g_unavailable_shell); }

Surface* install(Surface* layer) noexcept { return g_surface.exchange(layer); }
Input* install(Input* layer) noexcept { return g_input.exchange(layer); }
TextInput* install(TextInput* layer) noexcept { return g_text_input.exchange(layer); }
Shell* install(Shell* layer) noexcept { return g_shell.exchange(layer); }

}  // namespace kiz_platform_windows::ports
