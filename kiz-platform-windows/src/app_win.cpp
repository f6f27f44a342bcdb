#include <kiz_platform_windows/app.hpp>

#include <windows.h>
#include <dwmapi.h>
#include <ole2.h>
#include <shellscalingapi.h>
#include <shobjidl.h>

#include <atomic>
#include <variant>

#include <fmt/format.h>

#include <kiz_core/base/log.hpp>
#include <kiz_platform_windows/com.hpp>
#include <kiz_platform_windows/ports.hpp>
#include <kiz_platform_windows/restart.hpp>
#include <kiz_platform_windows/ui_thread.hpp>
#include <kiz_platform_windows/wide.hpp>
#include <kiz_platform_windows/window.hpp>
#include <kiz_platform_windows/window_state.hpp>

namespace kiz_platform_windows::app {
namespace {

using kiz_core::element::WindowMode;
using kiz_core::element::window_json::ManifestWindow;

constexpr std::string_view kLogTarget = "kiz_platform_windows::app";
constexpr std::string_view kNotificationsTarget = "kiz_platform_windows::notifications";

// DWMWA_USE_IMMERSIVE_DARK_MODE (Windows 10 20H1 and later).
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

thread_local AccentColours t_accent;

const ManifestWindow* manifest_window(const launcher::AppLaunch& launch) {
  return std::visit(
      [](const launcher::CompiledApp& compiled) -> const ManifestWindow* {
        return compiled.app.manifest_window ? &*compiled.app.manifest_window : nullptr;
      },
      launch);
}

std::string app_id_of(const launcher::AppLaunch& launch) {
  return std::visit(
      [](const launcher::CompiledApp& compiled) { return compiled.app.app_id.value_or(""); },
      launch);
}

GUID to_guid(const Guid& guid) {
  GUID out;
  out.Data1 = guid.data1;
  out.Data2 = guid.data2;
  out.Data3 = guid.data3;
  for (int i = 0; i < 8; ++i) out.Data4[i] = guid.data4[i];
  return out;
}

// ToastActivatorFactory: the class object that Windows asks for the toast
// activator when the user presses a notification.
class ToastActivatorFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return static_cast<HRESULT>(ports::shell().create_toast_activator(&iid, object));
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  std::atomic<ULONG> references_{1};
};

std::expected<void, std::string> set_app_user_model_id(std::string_view id) {
  std::expected<void, com::ComError> set =
      com::check(SetCurrentProcessExplicitAppUserModelID(wide::widen(id).c_str()),
                 "SetCurrentProcessExplicitAppUserModelID");
  if (!set) return std::unexpected(std::move(set.error().message));
  return {};
}

// start_notifications: makes the process known to the notification system
// and registers the toast activator, once per thread.
void start_notifications(const AppConfig& config) {
  ui_thread::State& state = ui_thread::current();
  if (state.notifications) return;
  (void)set_app_user_model_id(config.id);  // a failure is ignored
  if (utf16_length(config.id) > kMaxNotificationAppId) {
    KIZ_WARN(kNotificationsTarget, "notifications: the app id is over {} characters: none will show",
             kMaxNotificationAppId);
    return;
  }
  state.notifications = ui_thread::NotificationIdentity{config.id, config.name, config.icon};
  // The class object stays registered until the process ends.
  ToastActivatorFactory* factory = new ToastActivatorFactory();
  DWORD cookie = 0;
  const HRESULT hr = CoRegisterClassObject(to_guid(toast_activator_clsid(config.id)), factory,
                                           CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  factory->Release();
  if (FAILED(hr)) {
    KIZ_WARN(kNotificationsTarget, "notifications: presses will not be heard: {}",
             com::hresult_text(hr));
  }
}

// apply_main_attributes: the window attributes of the options on the main
// window's chrome record, and its title.
void apply_main_attributes(HWND hwnd, const kiz_core::element::WindowAttributes& attributes) {
  if (window::WindowUserData* data = window::user_data(hwnd)) data->chrome.merge(attributes);
  if (attributes.title) SetWindowTextW(hwnd, wide::widen(*attributes.title).c_str());
}

void apply_mode(HWND hwnd, WindowMode mode) {
  switch (mode) {
    case WindowMode::Normal:
      if (IsZoomed(hwnd)) ShowWindow(hwnd, SW_RESTORE);
      break;
    case WindowMode::Maximized:
      if (!IsZoomed(hwnd)) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
      break;
    case WindowMode::FullScreen: {
      static std::atomic<bool> warned{false};
      if (!warned.exchange(true)) {
        KIZ_WARN(kLogTarget, "full screen: not in this build yet; the window keeps its mode");
      }
      break;
    }
  }
}

bool usable(const std::optional<kiz_core::element::Size>& size) {
  return size && size->width >= 1.0f && size->height >= 1.0f;
}

kiz_core::element::Size client_logical_size(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  UINT dpi = GetDpiForWindow(hwnd);
  if (dpi == 0) dpi = USER_DEFAULT_SCREEN_DPI;
  const float scale = static_cast<float>(dpi) / 96.0f;
  return {static_cast<float>(client.right - client.left) / scale,
          static_cast<float>(client.bottom - client.top) / scale};
}

// place_main_window: step 13 of the run loop: attributes, place and mode.
void place_main_window(MainWindow& main, const ManifestWindow* options,
                       const std::optional<window_state::WindowPlacement>& saved) {
  const HWND hwnd = main.handle;
  if (options) apply_main_attributes(hwnd, options->attributes);

  using kiz_core::element::WindowPosition;
  namespace position = kiz_core::element::window_position;
  const std::optional<WindowPosition> default_position =
      options ? options->default_position : std::nullopt;
  const bool positioned =
      default_position ? (std::holds_alternative<position::At>(*default_position) ||
                          std::holds_alternative<position::Center>(*default_position))
                       : options && options->display.has_value();
  if (saved) {
    window_state::apply_placement(hwnd, *saved);
  } else if (positioned) {
    const kiz_core::element::Size size =
        usable(options->default_size) ? *options->default_size : client_logical_size(hwnd);
    window_state::place_default(hwnd, size, default_position, options->display);
  } else if (options && usable(options->default_size)) {
    window_state::set_content_size(hwnd, options->default_size->width,
                                   options->default_size->height);
  }

  const WindowMode mode = saved     ? saved->mode
                          : options ? options->default_mode.value_or(WindowMode::Normal)
                                    : WindowMode::Normal;
  if (IsWindowVisible(hwnd)) {
    apply_mode(hwnd, mode);
  } else if (mode != WindowMode::Normal) {
    main.window->pending_mode = mode;
  } else {
    main.window->pending_mode.reset();
  }
}

// reveal: the first show of the main window: drawn while cloaked, shown,
// then uncloaked with its environment sent and its pending mode applied.
void reveal(MainWindow& main) {
  const HWND hwnd = main.handle;
  BOOL cloak = TRUE;
  DwmSetWindowAttribute(hwnd, DWMWA_CLOAK, &cloak, sizeof cloak);
  ports::surface().render_now(*main.window);
  window::show_window(hwnd);
  cloak = FALSE;
  DwmSetWindowAttribute(hwnd, DWMWA_CLOAK, &cloak, sizeof cloak);
  ports::surface().update_environment(*main.window);
  if (const std::optional<WindowMode> mode = std::exchange(main.window->pending_mode, {})) {
    apply_mode(hwnd, *mode);
  }
}

// set_per_monitor_dpi_awareness: per-monitor awareness, version 2 where the
// system has it, else version 1. Failures are ignored: a process whose
// awareness was already set (by its manifest, say) is refused.
void set_per_monitor_dpi_awareness() {
  if (SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
  if (SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) return;
  SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE);
}

}  // namespace

AccentColours accent_colours() noexcept { return t_accent; }

void read_accent() {
  uint8_t palette[64];
  DWORD size = sizeof palette;
  const LSTATUS status = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Accent",
      L"AccentPalette", RRF_RT_REG_BINARY, nullptr, palette, &size);
  t_accent = status == ERROR_SUCCESS ? parse_accent_palette(palette, size) : AccentColours{};
}

void show_fatal_error(std::string_view message) {
  KIZ_ERROR(kLogTarget, "{}", message);
  MessageBoxW(nullptr, wide::widen(message).c_str(), L"kiz", MB_OK | MB_ICONERROR);
}

void apply_appearance(MainWindow& main) {
  const BOOL dark = main.window->dark ? TRUE : FALSE;
  DwmSetWindowAttribute(main.handle, kDwmUseImmersiveDarkMode, &dark, sizeof dark);
  InvalidateRect(main.handle, nullptr, FALSE);
}

void refresh_system_environment(MainWindow& main) {
  read_accent();
  if (std::optional<app_window::Environment> environment = ports::shell().read_environment()) {
    main.window->environment = std::move(*environment);
    ports::surface().update_environment(*main.window);
  }
  main.window->update_dark();
  apply_appearance(main);
}

void mount(MainWindow& main, const launcher::AppLaunch& launch) {
  ports::surface().mount(main, launch);
}

std::expected<std::shared_ptr<MainWindow>, std::string> open_main_window(const AppConfig& config,
                                                                         bool composition) {
  std::shared_ptr<app_window::AppWindow> app =
      app_window::AppWindow::create(app_window::Environment{});
  app->appearance = config.appearance;
  if (config.register_toast_activator) start_notifications(config);
  call_registry_hook(config);

  std::expected<window::Hwnd, std::string> created =
      window::create_main_window(*app, config.name, config.default_size[0],
                                 config.default_size[1], config.transparent || composition);
  if (!created) return std::unexpected(std::move(created.error()));
  const HWND hwnd = *created;
  app->handle = hwnd;
  window::set_icon(hwnd, config.icon);
  if (window::WindowUserData* data = window::user_data(hwnd)) {
    data->chrome.transparent = config.transparent;
    data->chrome.taskbar = !config.skip_taskbar;
  }

  auto main = std::make_shared<MainWindow>(MainWindow{std::move(app), hwnd, config});
  refresh_system_environment(*main);
  return main;
}

bool run_until_quit(launcher::AppLaunch launch, AppConfig config) {
  ui_thread::State thread_state;
  detail::set_on_ui_thread(true);
  set_per_monitor_dpi_awareness();
  OleInitialize(nullptr);  // a failure is ignored

  if (ports::shell().register_links(config)) return false;  // handed to the running instance

  const ManifestWindow* options = manifest_window(launch);
  std::optional<window_state::WindowPlacement> saved;
  if (options && options->restore_bounds) {
    saved = window_state::read_main_placement(config, app_id_of(launch));
  }

  AppConfig window_config = config;
  if (options && options->attributes.transparent.value_or(false)) window_config.transparent = true;
  const bool composition =
      window_config.transparent || (options && composition_requested(options->attributes));
  std::expected<std::shared_ptr<MainWindow>, std::string> opened =
      open_main_window(window_config, composition);
  if (!opened) {
    show_fatal_error(fmt::format("Cannot open a window: {}", opened.error()));
    return true;
  }
  std::shared_ptr<MainWindow> main = std::move(*opened);

  ports::shell().deliver_pending_launches(*main->window);
  mount(*main, launch);
  apply_appearance(*main);
  ports::shell().mark_window(*main);

  const bool top_level = main->handle != nullptr &&
                         (GetWindowLongPtrW(main->handle, GWL_STYLE) & WS_CHILD) == 0;
  if (top_level) place_main_window(*main, options, saved);
  if (options && options->default_visible == false) {
    KIZ_INFO(kLogTarget, "the main window starts hidden (kiz.json window.defaultVisible: false)");
  } else {
    reveal(*main);
  }

  const int exit_code = window::message_loop::run();

  ports::surface().teardown(*main->window);
  main.reset();
  OleUninitialize();
  detail::set_on_ui_thread(false);

  if (restart_requested()) {
    detail::set_restart_requested(false);
    if (std::expected<void, std::string> relaunched = restart::relaunch(); !relaunched) {
      KIZ_ERROR(kLogTarget, "cannot restart the app: {}", relaunched.error());
    }
  }
  return loop_failed(exit_code);
}

void run(launcher::AppLaunch launch, AppConfig config,
         kiz_core::base::OneshotSender<bool> result) {
  const bool failed = run_until_quit(std::move(launch), std::move(config));
  result.send(failed);
  for (;;) Sleep(INFINITE);  // the launcher thread ends the process
}

}  // namespace kiz_platform_windows::app
