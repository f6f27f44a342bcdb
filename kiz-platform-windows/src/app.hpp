// The application run loop: the body of the user-interface thread "kiz-ui".
// It prepares the process for windows, hands a second launch over to a
// running instance, opens the main window and mounts the app on it, runs the
// message loop until the app quits, tears the window down, relaunches the
// program when a restart was asked for, and reports the outcome to the
// launcher, which ends the process.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <kiz_core/base/oneshot.hpp>
#include <kiz_core/element/window_options.hpp>
#include <kiz_platform_windows/app_json.hpp>
#include <kiz_platform_windows/app_window.hpp>
#include <kiz_platform_windows/launcher.hpp>

namespace kiz_platform_windows::app {

using app_json::AppConfig;

// MainWindow: the main window record: the AppWindow, its window handle and
// the configuration it was opened with. Held by the run loop until the
// message loop has ended.
struct MainWindow {
  std::shared_ptr<app_window::AppWindow> window;
  window::Hwnd handle = nullptr;
  AppConfig config;
};

// --- The user-interface thread's flags ---

// on_ui_thread: whether the calling thread runs `app::run` and is between its
// first step and the end of its message loop.
[[nodiscard]] bool on_ui_thread() noexcept;

// request_restart: asks for a relaunch once the message loop has ended. Only
// on the user-interface thread while `app::run` is active: true there, false
// (and nothing changed) anywhere else.
bool request_restart() noexcept;

// restart_requested: whether a restart was asked for on this thread.
[[nodiscard]] bool restart_requested() noexcept;

namespace detail {
// Test and run-loop support: set or clear the calling thread's flags.
void set_on_ui_thread(bool value) noexcept;
void set_restart_requested(bool value) noexcept;
}  // namespace detail

// loop_failed: what the run loop reports for the message loop's exit code:
// failure for any code but 0.
[[nodiscard]] constexpr bool loop_failed(int exit_code) noexcept { return exit_code != 0; }

// composition_requested: whether the main window attributes ask for a
// composited window: `transparent`, or a backdrop other than none.
[[nodiscard]] bool composition_requested(
    const kiz_core::element::WindowAttributes& attributes) noexcept;

// --- Toast activator identity ---

// notification_app_id: "kiz.notifications:" followed by the app id.
[[nodiscard]] std::string notification_app_id(std::string_view app_id);

// Guid: a GUID in its four fields.
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
  friend bool operator==(const Guid&, const Guid&) = default;
};

// fnv1a_128: the 128-bit FNV-1a hash of `bytes`, as its high and low halves.
[[nodiscard]] std::array<uint64_t, 2> fnv1a_128(std::string_view bytes) noexcept;

// toast_activator_clsid: the class id of the toast activator: the FNV-1a
// 128-bit hash of the notification app id, written big-endian, made a
// version-4 GUID.
[[nodiscard]] Guid toast_activator_clsid(std::string_view app_id) noexcept;

// The longest app id (in UTF-16 code units) whose notifications can show.
inline constexpr std::size_t kMaxNotificationAppId = 129;

// utf16_length: the length of UTF-8 text in UTF-16 code units.
[[nodiscard]] std::size_t utf16_length(std::string_view utf8) noexcept;

// --- Process-wide registry hook ---

// set_registry_hook: the function that the main window's opening calls with
// the configuration's shared registries; none clears it.
using RegistryHook = std::function<void(const AppConfig&)>;
void set_registry_hook(RegistryHook hook);

// call_registry_hook: calls the hook, when set, outside the lock.
void call_registry_hook(const AppConfig& config);

// --- Win32 side (app_win.cpp) ---

// run: the user-interface thread's body. Sends the outcome on `result`
// (true for failure) and then parks the thread for good.
[[noreturn]] void run(launcher::AppLaunch launch, AppConfig config,
                      kiz_core::base::OneshotSender<bool> result);

// run_until_quit: the steps of `run` before the report; gives what `run`
// sends: false after a normal quit with code 0 or a handed-over launch, true
// when the main window cannot be opened or the loop ends with another code.
[[nodiscard]] bool run_until_quit(launcher::AppLaunch launch, AppConfig config);

// show_fatal_error: logs `message` as an error and shows it in a modal
// message box captioned "kiz"; returns when the user closes it.
void show_fatal_error(std::string_view message);

// open_main_window: makes the AppWindow and the top-level main window from
// `config`, as a composited window when `config.transparent` or
// `composition` is set.
[[nodiscard]] std::expected<std::shared_ptr<MainWindow>, std::string> open_main_window(
    const AppConfig& config, bool composition);

// refresh_system_environment: reads the accent colours and the system
// environment into the main window and applies its dark flag.
void refresh_system_environment(MainWindow& main);

// apply_appearance: the dark flag onto the main window (DWM dark mode) and
// its redraw.
void apply_appearance(MainWindow& main);

// mount: mounts the app on the main window (the surface starts the engine).
void mount(MainWindow& main, const launcher::AppLaunch& launch);

// AccentColours: the system accent palette's entries 4 and 1 as 0xRRGGBBFF.
struct AccentColours {
  bool present = false;
  uint32_t first = 0;
  uint32_t second = 0;
};

// parse_accent_palette: the colours of an `AccentPalette` registry value
// (entries of four bytes R, G, B, A); present only with at least 24 bytes.
[[nodiscard]] AccentColours parse_accent_palette(const uint8_t* bytes, std::size_t size) noexcept;

// accent_colours: the thread's accent colours as last read.
[[nodiscard]] AccentColours accent_colours() noexcept;

// read_accent: reads the accent palette into the thread's accent colours.
void read_accent();

}  // namespace kiz_platform_windows::app
