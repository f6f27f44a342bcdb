// The operations of the platform's other layers that the application shell
// and the window procedure call: the surface and engine start, the input
// dispatcher, text input, and the operating-system integration (URL schemes,
// file types, single instance, launch hand-over, the system environment).
//
// Each layer implements its interface and installs it once at start-up. Until
// a layer is installed, its default answers "not available": it logs one
// warning the first time it is used and then does nothing (input is dropped,
// no engine starts, nothing is registered), so the shell runs without it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <kiz_platform_windows/app_json.hpp>
#include <kiz_platform_windows/app_window.hpp>
#include <kiz_platform_windows/launcher.hpp>
#include <kiz_platform_windows/window.hpp>

namespace kiz_platform_windows::app {
struct MainWindow;
}

namespace kiz_platform_windows::ports {

using app_window::AppWindow;
using window::Hwnd;

// Surface: the window's surface: engine start, rendering, teardown.
class Surface {
 public:
  virtual ~Surface() = default;
  // mount: builds the engine's start values from the launch and the config,
  // creates the main window's surface (which starts the engine thread) and
  // mounts the root component on it.
  virtual void mount(app::MainWindow& main, const launcher::AppLaunch& launch) = 0;
  // has_renderer: whether the window's surface can draw yet.
  virtual bool has_renderer(AppWindow& window) = 0;
  // render_now: renders and presents a frame at once.
  virtual void render_now(AppWindow& window) = 0;
  // resize_to_client: resizes the surface to the client area at the DPI.
  virtual void resize_to_client(AppWindow& window, Hwnd handle) = 0;
  // teardown: drops the engine link, unmounts the views, releases surfaces.
  virtual void teardown(AppWindow& window) = 0;
  // on_engine_output (0x8001) and on_frame_tick (0x8002).
  virtual void on_engine_output(AppWindow& window) = 0;
  virtual void on_frame_tick(AppWindow& window) = 0;
  // answer_get_object: the UI Automation answer to WM_GETOBJECT, if any.
  virtual std::optional<intptr_t> answer_get_object(AppWindow& window, Hwnd handle,
                                                    uintptr_t wparam, intptr_t lparam) = 0;
  // cursor_at: the cursor of the view under a logical point.
  virtual window::CursorKind cursor_at(AppWindow& window, float x, float y) = 0;
  // update_environment: the window's environment changed.
  virtual void update_environment(AppWindow& window) = 0;
};

// Input: the input dispatcher.
class Input {
 public:
  virtual ~Input() = default;
  // dispatch_key: delivers a key press or release; true when it was used.
  virtual bool dispatch_key(AppWindow& window, window::KeyInput key) = 0;
  virtual void dispatch_pointer(AppWindow& window, const window::PointerEvent& event) = 0;
  virtual void dispatch_wheel(AppWindow& window, const window::WheelEvent& event) = 0;
  // press_focuses_native_view: the logical point lies on a native child view
  // that takes the keyboard focus itself.
  virtual bool press_focuses_native_view(AppWindow& window, float x, float y) = 0;
};

// TextInput: typed text and IME composition.
class TextInput {
 public:
  virtual ~TextInput() = default;
  virtual void insert_text(AppWindow& window, std::string_view text) = 0;
  // on_ime_message: the result when it handled the IME message.
  virtual std::optional<intptr_t> on_ime_message(AppWindow& window, Hwnd handle,
                                                 uint32_t message, uintptr_t wparam,
                                                 intptr_t lparam) = 0;
  virtual void set_focus(AppWindow& window, bool gained) = 0;
  virtual void teardown(AppWindow& window) = 0;
};

// Shell: the operating-system integration.
class Shell {
 public:
  virtual ~Shell() = default;
  // register_links: registers URL schemes and file types and, in
  // single-instance mode, takes the instance mutex; true when this launch was
  // handed to a running instance and the process should end.
  virtual bool register_links(const app_json::AppConfig& config) = 0;
  // deliver_pending_launches: hands the launch arguments that arrived before
  // the window existed to it.
  virtual void deliver_pending_launches(AppWindow& window) = 0;
  // mark_window: makes the main window the target of later launches.
  virtual void mark_window(app::MainWindow& main) = 0;
  // read_environment: the system's locale, time zone and the rest.
  virtual std::optional<app_window::Environment> read_environment() = 0;
  // create_toast_activator: the activator object for a toast activation
  // (`iid` points to the interface's GUID); an HRESULT.
  virtual int32_t create_toast_activator(const void* iid, void** object) = 0;
};

// The installed layers, or the defaults that are not available.
[[nodiscard]] Surface& surface() noexcept;
[[nodiscard]] Input& input() noexcept;
[[nodiscard]] TextInput& text_input() noexcept;
[[nodiscard]] Shell& shell() noexcept;

// install: makes `layer` the one in use (null restores the default) and
// returns the previous one. The layer must outlive its use.
Surface* install(Surface* layer) noexcept;
Input* install(Input* layer) noexcept;
TextInput* install(TextInput* layer) noexcept;
Shell* install(Shell* layer) noexcept;

}  // namespace kiz_platform_windows::ports
