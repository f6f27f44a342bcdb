#include <kiz_platform_windows/launcher.hpp>

#include <windows.h>

#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/diagnostic_logger.hpp>
#include <kiz_platform_windows/app.hpp>
#include <kiz_platform_windows/com.hpp>
#include <kiz_platform_windows/process_env.hpp>
#include <kiz_platform_windows/restart.hpp>
#include <kiz_platform_windows/wide.hpp>

namespace kiz_platform_windows::launcher {
namespace {

constexpr std::string_view kLogTarget = "kiz_platform_windows::launcher";

struct ThreadStart {
  std::string name;
  std::move_only_function<void()> body;
};

void set_thread_name(std::string_view name) {
  // SetThreadDescription exists from Windows 10 1607 on.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description != nullptr) {
    set_description(GetCurrentThread(), wide::widen(name).c_str());
  }
}

DWORD WINAPI thread_main(void* parameter) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
  set_thread_name(start->name);
  std::move_only_function<void()> body = std::move(start->body);
  const std::string name = std::move(start->name);
  start.reset();
  try {
    body();
  } catch (...) {
    KIZ_ERROR(kLogTarget, "{}: the thread stopped: {}", name,
              kiz_core::base::describe_current_exception());
  }
  return 0;
}

}  // namespace

int run(LaunchDescription app) {
  const std::optional<std::wstring> app_dir_variable = process_env::variable(L"KIZ_APP_DIR");
  kiz_core::core::install_diagnostic_logger(app_dir_variable.has_value());

  std::optional<std::filesystem::path> executable;
  if (std::expected<std::filesystem::path, std::string> path = process_env::executable_path()) {
    executable = std::move(*path);
  }
  std::optional<std::filesystem::path> variable;
  if (app_dir_variable) variable = std::filesystem::path(*app_dir_variable);
  app_json::AppConfig config = load_config(resolve_app_dir(variable, executable));
  return start_ui_thread(CompiledApp{std::move(app)}, std::move(config));
}

int start_ui_thread(AppLaunch launch, app_json::AppConfig config) {
  if (const std::optional<uint32_t> replaced = detail::take_replaced_instance()) {
    detail::wait_for_exit(*replaced, detail::kReplacedInstanceWaitMs);
  }
  config.register_toast_activator = true;
  auto [sender, receiver] = kiz_core::base::oneshot<bool>();
  std::expected<void, std::string> started = detail::spawn_thread(
      "kiz-ui", detail::kUiThreadStack,
      [launch = std::move(launch), config = std::move(config),
       sender = std::move(sender)]() mutable {
        app::run(std::move(launch), std::move(config), std::move(sender));
      });
  if (!started) {
    app::show_fatal_error(fmt::format("Cannot start the UI thread: {}", started.error()));
    return 1;
  }
  const int exit_code = wait_for_result(receiver);
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(exit_code));
}

namespace detail {

std::expected<void, std::string> spawn_thread(std::string_view name, std::size_t stack_bytes,
                                              std::move_only_function<void()> body) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{std::string(name), std::move(body)});
  HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main, start.get(),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    return std::unexpected(com::hresult_text(HRESULT_FROM_WIN32(GetLastError())));
  }
  start.release();  // the thread owns it now
  CloseHandle(thread);
  return {};
}

std::optional<uint32_t> take_replaced_instance() {
  const std::optional<uint32_t> pid = restart::pending_pid();
  if (pid) process_env::remove_variable(L"KIZ_RESTART_AFTER");
  return pid;
}

bool wait_for_exit(uint32_t process_id, uint32_t timeout_ms) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
  if (process == nullptr) return false;
  const bool ended = WaitForSingleObject(process, timeout_ms) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

}  // namespace detail
}  // namespace kiz_platform_windows::launcher
