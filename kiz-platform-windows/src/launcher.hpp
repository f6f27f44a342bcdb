// The launcher: the first step of the program that knows about an app
// directory. The program's entry builds a `LaunchDescription` (root component,
// application id, built-in window options) and hands it to `launcher::run`,
// which finds the app directory, installs the process logger, reads
// `app.json` into an `AppConfig` and runs the user-interface thread "kiz-ui".
// The process ends with that thread's result; `run` returns only when the
// thread cannot be started.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <kiz_core/base/oneshot.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/script/registry.hpp>
#include <kiz_core/element/window_json.hpp>
#include <kiz_platform_windows/app_json.hpp>

namespace kiz_platform_windows::launcher {

// RootBuilder: the callable that makes the app's root element, on the
// engine thread at its start. The launcher only carries it to the mount.
struct RootBuilder {
  std::function<kiz_core::element::Element()> make;
};

// LaunchDescription: the app value that the program's entry builds.
struct LaunchDescription {
  // The manifest's `window` object, set by `window_json::apply_embedded`.
  std::optional<kiz_core::element::window_json::ManifestWindow> manifest_window;
  std::optional<std::string> app_id;
  std::shared_ptr<const RootBuilder> root_builder;
};

// AppLaunch: what the user-interface thread runs. This build runs compiled
// apps only, so `Compiled` is the one kind.
struct CompiledApp {
  LaunchDescription app;
};
using AppLaunch = std::variant<CompiledApp>;

// The environment variable that names the app directory. Its presence, even
// empty, marks a development run.
inline constexpr std::string_view kAppDirVariable = "KIZ_APP_DIR";

// resolve_app_dir: the value of KIZ_APP_DIR when present, else the folder
// "kiz" beside the executable, else the empty path (the working directory).
[[nodiscard]] std::filesystem::path resolve_app_dir(
    const std::optional<std::filesystem::path>& app_dir_variable,
    const std::optional<std::filesystem::path>& executable);

// load_config: the configuration of the app in `app_dir`: `icon.ico` when it
// is a file, the `assets` folder, the launcher's run-time limits and the keys
// of `app.json`. A missing or broken `app.json` keeps the defaults.
[[nodiscard]] app_json::AppConfig load_config(const std::filesystem::path& app_dir);

// exit_code_for: the process exit code for what the user-interface thread
// reported: 0 for false (success), 1 for true (failure) and for no report
// (the thread ended before sending).
[[nodiscard]] constexpr int exit_code_for(std::optional<bool> failed) noexcept {
  return failed.has_value() && !*failed ? 0 : 1;
}

// wait_for_result: blocks until the user-interface thread reports, and gives
// the exit code for its report.
[[nodiscard]] int wait_for_result(kiz_core::base::OneshotReceiver<bool>& result);

// run: the launcher's steps, then `start_ui_thread`. Returns 1, and only when
// the user-interface thread could not be started.
int run(LaunchDescription app);

// start_ui_thread: waits for a replaced instance (KIZ_RESTART_AFTER), starts
// "kiz-ui" running `app::run`, and ends the process with its result. Returns
// 1 after showing "Cannot start the UI thread: {}" when the thread cannot be
// started.
int start_ui_thread(AppLaunch launch, app_json::AppConfig config);

// --- The component sets ---

namespace registry {
using kiz_core::element::script::ScriptModule;
// install: replaces the process-wide list of component sets (under the write
// lock); every engine start merges a copy of it after the built-ins.
void install(std::vector<ScriptModule> sets);
// installed: a copy of the list taken under the read lock; empty when none
// was installed.
[[nodiscard]] std::vector<ScriptModule> installed();
}  // namespace registry

namespace detail {

// kUiThreadStack: the stack reserved for "kiz-ui".
inline constexpr std::size_t kUiThreadStack = std::size_t{8} << 20;

// spawn_thread: starts a detached thread named `name` with a stack of
// `stack_bytes` running `body`, or gives the system's error text.
[[nodiscard]] std::expected<void, std::string> spawn_thread(std::string_view name,
                                                            std::size_t stack_bytes,
                                                            std::move_only_function<void()> body);

// take_replaced_instance: the process id in KIZ_RESTART_AFTER, removed from
// the environment once read; nothing (and the variable left) when absent or
// malformed.
[[nodiscard]] std::optional<uint32_t> take_replaced_instance();

// wait_for_exit: waits up to `timeout_ms` for the process to end. False when
// it cannot be opened (already gone or a stale id) or is still running.
bool wait_for_exit(uint32_t process_id, uint32_t timeout_ms);

inline constexpr uint32_t kReplacedInstanceWaitMs = 10'000;

}  // namespace detail
}  // namespace kiz_platform_windows::launcher
