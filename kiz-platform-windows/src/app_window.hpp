// AppWindow: the platform's reference-counted window object. The main window
// of an app belongs to one; the per-window state in the window's user data
// holds a weak link to it. It lives on the user-interface thread and carries
// what the window layer shares with the surface, the input layer and the
// engine: the window's environment, appearance, scale, engine link, key
// hooks and clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <kiz_core/element/window_options.hpp>
#include <kiz_platform_windows/app_json.hpp>
#include <kiz_platform_windows/window.hpp>

namespace kiz_platform_windows::app_window {

// Environment: the values that the engine passes to components as their
// ambient environment. The system's values replace the defaults when the
// window's environment is refreshed.
struct Environment {
  std::string locale = "en-US";
  std::string time_zone = "UTC";
  float scale = 1.0f;
  float text_scale = 1.0f;
  float length = 250.0f;
  bool dark = false;  // the system prefers a dark appearance
  friend bool operator==(const Environment&, const Environment&) = default;
};

// The node event kind `Window` and its event codes.
inline constexpr uint8_t kEventKindWindow = 76;
inline constexpr uint8_t kWindowEventStateChanged = 0;
inline constexpr uint8_t kWindowEventCloseRequested = 2;

// WindowEvent: the payload of a `Window` node event, as far as the window
// layer sends them.
struct WindowEvent {
  uint8_t code = kWindowEventCloseRequested;
  window::CloseReason reason = window::CloseReason::External;
  friend bool operator==(const WindowEvent&, const WindowEvent&) = default;
};

// EngineLink: the user-interface side's sending end to the engine thread.
// Both sends fail once the engine thread has ended; the message is dropped.
class EngineLink {
 public:
  virtual ~EngineLink() = default;
  // send_window_event: a `Window` node event for `node`.
  virtual bool send_window_event(uint32_t node, const WindowEvent& event) = 0;
  // send_callback: `callback` runs on the engine thread when it takes the
  // message.
  virtual bool send_callback(std::move_only_function<void()> callback) = 0;
};

// KeyEvent: what a key hook sees of a key press.
struct KeyEvent {
  bool shift = false, ctrl = false, alt = false, win = false;
  uint16_t virtual_key = 0;
  bool down = true;
  bool repeat = false;
};
using KeyHook = std::function<bool(const KeyEvent&)>;

class AppWindow : public std::enable_shared_from_this<AppWindow> {
 public:
  // create: a new AppWindow with the next process-wide id (the first is 1),
  // entered in the user-interface thread's window registry.
  static std::shared_ptr<AppWindow> create(Environment environment);

  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;
  ~AppWindow();

  uint32_t id() const noexcept { return id_; }

  // clock: the time since the window was made; input records are stamped
  // with it.
  std::chrono::nanoseconds clock() const noexcept;
  double clock_seconds() const noexcept;

  // request_close: the close request of the main window (WM_CLOSE). Without
  // an engine link the window is destroyed when `close_on_press` is set.
  // Otherwise the app hears a `Window` close request; with `close_on_press`
  // the window is destroyed when the engine has seen it (0x8008) or after
  // the 250 ms close time-out, whichever comes first.
  void request_close(window::CloseReason reason);

  // paint_placeholder: while no renderer exists, fills the client area with
  // the appearance's background.
  void paint_placeholder(window::Hwnd window);

  // update_dark: the dark flag from the appearance and, when it follows the
  // system, the environment.
  void update_dark() noexcept;

  window::Hwnd handle = nullptr;          // the main window
  window::Hwnd message_window = nullptr;  // the thread's dispatcher window
  Environment environment;
  app_json::Appearance appearance = app_json::Appearance::System;
  bool dark = false;
  float scale = 1.0f;  // DPI / 96 of the main window
  std::shared_ptr<EngineLink> engine;  // absent before the engine starts
  std::optional<kiz_core::element::WindowMode> pending_mode;  // applied at the first show
  std::vector<KeyHook> key_hooks;

 private:
  AppWindow(uint32_t id, Environment environment);

  uint32_t id_;
  std::chrono::steady_clock::time_point created_;
};

// lookup: the AppWindow registered under `id` on this thread, while alive.
[[nodiscard]] std::shared_ptr<AppWindow> lookup(uint32_t id);

}  // namespace kiz_platform_windows::app_window
