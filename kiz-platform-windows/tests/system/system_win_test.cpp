// Operating-system integration under a real Windows (or Wine) session: the
// per-user registry entries of URL schemes and file types, the
// single-instance mutex and the hand-over of a second launch (this test
// program started again as the second launch), the system requests' Win32
// calls, and the settings read for the environment.
#include <kiz_platform_windows/system/environment.hpp>
#include <kiz_platform_windows/system/linking.hpp>
#include <kiz_platform_windows/system/request.hpp>
#include <kiz_platform_windows/system/shell_port.hpp>

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include <kiz_engine/engine/engine_message.hpp>
#include <kiz_platform_windows/app.hpp>
#include <kiz_platform_windows/app_window.hpp>
#include <kiz_platform_windows/ports.hpp>
#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/ui_thread.hpp>
#include <kiz_platform_windows/wide.hpp>

namespace {

namespace kpw = kiz_platform_windows;
namespace linking = kpw::linking;
namespace system_ = kpw::system;
namespace payload = kiz_core::element::payload;
using Clock = std::chrono::steady_clock;

constexpr wchar_t kHelperVariable[] = L"KIZ_LINKING_HELPER";

bool pump_until(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

std::optional<std::wstring> read_string(const std::wstring& key, const wchar_t* value) {
  wchar_t buffer[1024] = {};
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(buffer);
}

std::wstring exe_path() {
  wchar_t buffer[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
  return buffer;
}

std::string unique(std::string_view stem) {
  return std::string(stem) + std::to_string(GetCurrentProcessId());
}

// ClassesCleanup: deletes the test's keys under HKCU\Software\Classes.
struct ClassesCleanup {
  std::vector<std::wstring> keys;
  ~ClassesCleanup() {
    for (const std::wstring& key : keys) RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  }
};

TEST(SystemLinkingWin, registers_schemes_and_file_types_for_the_current_user) {
  kpw::app_json::AppConfig config;
  config.id = unique("com.kiz.test.reg");
  config.name = "Kiz Test";
  const std::string scheme = unique("kiztest-reg");
  const std::string extension = unique("kizdoc");
  config.schemes = {scheme};
  config.file_types = {{"Kiz Test Document", {extension}}};
  const std::wstring wscheme = kpw::wide::widen(scheme);
  const std::wstring progid = kpw::wide::widen(linking::prog_id(config.id, 1));
  ClassesCleanup cleanup{{L"Software\\Classes\\" + wscheme, L"Software\\Classes\\" + progid,
                          L"Software\\Classes\\." + kpw::wide::widen(extension)}};

  EXPECT_FALSE(linking::register_links(config));
  const std::wstring command = L"\"" + exe_path() + L"\" \"%1\"";
  const std::wstring scheme_key = L"Software\\Classes\\" + wscheme;
  EXPECT_EQ(read_string(scheme_key, nullptr), L"URL:Kiz Test");
  EXPECT_EQ(read_string(scheme_key, L"URL Protocol"), L"");
  EXPECT_EQ(read_string(scheme_key + L"\\DefaultIcon", nullptr), exe_path() + L",0");
  EXPECT_EQ(read_string(scheme_key + L"\\shell\\open\\command", nullptr), command);
  const std::wstring progid_key = L"Software\\Classes\\" + progid;
  EXPECT_EQ(read_string(progid_key, nullptr), L"Kiz Test Document");
  EXPECT_EQ(read_string(progid_key + L"\\shell\\open\\command", nullptr), command);
  EXPECT_EQ(read_string(L"Software\\Classes\\." + kpw::wide::widen(extension) + L"\\OpenWithProgids",
                        progid.c_str()),
            L"");
  HKEY machine = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + wscheme).c_str(), 0, KEY_READ,
                          &machine),
            ERROR_SUCCESS)
      << "nothing is written for the machine";

  // A scheme whose command points elsewhere is written again in full.
  RegSetKeyValueW(HKEY_CURRENT_USER, scheme_key.c_str(), nullptr, REG_SZ, L"elsewhere", 20);
  const std::wstring stale = L"\"C:\\old\\app.exe\" \"%1\"";
  RegSetKeyValueW(HKEY_CURRENT_USER, (scheme_key + L"\\shell\\open\\command").c_str(), nullptr,
                  REG_SZ, stale.c_str(), static_cast<DWORD>((stale.size() + 1) * 2));
  EXPECT_FALSE(linking::register_links(config));
  EXPECT_EQ(read_string(scheme_key, nullptr), L"URL:Kiz Test");
  EXPECT_EQ(read_string(scheme_key + L"\\shell\\open\\command", nullptr), command);
}

TEST(SystemLinkingWin, an_app_without_schemes_types_or_single_instance_takes_no_mutex) {
  kpw::app_json::AppConfig config;
  config.id = unique("com.kiz.test.plain");
  EXPECT_FALSE(linking::register_links(config));
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kpw::wide::widen(linking::mutex_name(config.id)).c_str());
  EXPECT_EQ(mutex, nullptr);
  if (mutex != nullptr) CloseHandle(mutex);
}

// The second launch: run by the test below as a separate process.
TEST(LinkingHelper, DISABLED_second_launch) {
  wchar_t value[512] = {};
  if (GetEnvironmentVariableW(kHelperVariable, value, 512) == 0) {
    GTEST_SKIP() << "runs only as the second launch of SystemLinkingWin";
  }
  // "<single|links>|<app id>|<scheme>"
  const std::string spec = kpw::wide::narrow(value);
  const std::size_t a = spec.find('|');
  const std::size_t b = spec.find('|', a + 1);
  kpw::app_json::AppConfig config;
  config.single_instance = spec.substr(0, a) == "single";
  config.id = spec.substr(a + 1, b - a - 1);
  config.schemes = {spec.substr(b + 1)};
  EXPECT_TRUE(linking::register_links(config)) << "the launch is handed to the running instance";
}

struct Received {
  std::vector<std::string> urls;
  std::vector<nlohmann::json> launches;
};

Received received(const kpw::input::MessageCapture& capture) {
  Received out;
  for (const auto& m : capture.messages) {
    const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&m);
    if (e == nullptr) continue;
    EXPECT_EQ(e->node, 1u);
    if (e->kind == system_::kEventUrlScheme) {
      const auto& fields = std::get<payload::Fields>(e->payload).fields;
      out.urls.push_back(std::get<payload::field::Text>(fields.at(0).value).value);
    } else if (e->kind == system_::kEventSecondInstance) {
      out.launches.push_back(std::get<payload::NativeEvent>(e->payload).value);
    }
  }
  return out;
}

TEST(SystemLinkingWin, a_second_launch_is_handed_to_the_running_window) {
  kpw::ui_thread::State thread_state;
  std::shared_ptr<kpw::app_window::AppWindow> app =
      kpw::app_window::AppWindow::create(kpw::app_window::Environment{});
  HWND hwnd = CreateWindowExW(0, L"STATIC", L"kiz linking test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) GTEST_SKIP() << "no window can be created here";
  std::shared_ptr<kpw::surface::Surface> surface = kpw::surface::Surface::make();

  kpw::app_json::AppConfig config;
  config.id = unique("com.kiz.test.hand over/");
  const std::string scheme = unique("kiztest-ho");
  config.schemes = {scheme};
  ClassesCleanup cleanup{{L"Software\\Classes\\" + kpw::wide::widen(scheme)}};
  ASSERT_FALSE(linking::register_links(config)) << "the first instance keeps its window";
  linking::mark_window(hwnd, app, surface);

  struct Case {
    std::string mode;
    std::vector<std::string> args;
    std::vector<std::string> urls;
    bool second_instance;
  };
  const std::string one = scheme + ":open?id=1";
  const std::string two = scheme + ":open?id=2";
  const Case cases[] = {
      {"single", {one, "not-a-link"}, {one}, true},
      {"single", {}, {}, true},  // no arguments: still a SecondInstance, no UrlScheme
      {"links", {one, two}, {one, two}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + " with " + std::to_string(c.args.size()) + " arguments");
    ShowWindow(hwnd, SW_HIDE);
    kpw::input::MessageCapture capture;
    const std::string spec = c.mode + "|" + config.id + "|" + scheme;
    SetEnvironmentVariableW(kHelperVariable, kpw::wide::widen(spec).c_str());
    std::wstring command_line = L"\"" + exe_path() +
                                L"\" --gtest_filter=LinkingHelper.DISABLED_second_launch "
                                L"--gtest_also_run_disabled_tests";
    for (const std::string& arg : c.args) command_line += L" " + kpw::wide::widen(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    SetEnvironmentVariableW(kHelperVariable, nullptr);
    const bool ended = pump_until(
        [&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }, 30000);
    DWORD exit_code = 1;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_TRUE(ended);
    EXPECT_EQ(exit_code, 0u) << "the second launch ended after its hand-over";

    const Received got = received(capture);
    EXPECT_EQ(got.urls, c.urls);
    ASSERT_EQ(got.launches.size(), c.second_instance ? 1u : 0u);
    if (c.second_instance) {
      const nlohmann::json& launch = got.launches[0];
      ASSERT_TRUE(launch.contains("args") && launch["args"].is_array());
      const auto& args = launch["args"];
      EXPECT_EQ(args.size(), 2 + c.args.size());
      EXPECT_EQ(args.back(), c.args.empty() ? std::string("--gtest_also_run_disabled_tests")
                                            : c.args.back());
      EXPECT_FALSE(launch.value("cwd", std::string()).empty());
    }
    EXPECT_TRUE(IsWindowVisible(hwnd)) << "the running window is brought forward";
  }
  DestroyWindow(hwnd);
}

TEST(SystemLinkingWin, a_malformed_hand_over_is_not_acknowledged) {
  kpw::ui_thread::State thread_state;
  std::shared_ptr<kpw::app_window::AppWindow> app =
      kpw::app_window::AppWindow::create(kpw::app_window::Environment{});
  HWND hwnd = CreateWindowExW(0, L"STATIC", L"kiz linking test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) GTEST_SKIP() << "no window can be created here";
  auto surface = kpw::surface::Surface::make();
  kpw::app_json::AppConfig config;
  config.id = unique("com.kiz.test.malformed");
  config.single_instance = true;
  ASSERT_FALSE(linking::register_links(config));
  linking::mark_window(hwnd, app, surface);
  kpw::input::MessageCapture capture;
  auto send = [&](uint32_t code, std::string_view data) {
    COPYDATASTRUCT copy{code, static_cast<DWORD>(data.size()), const_cast<char*>(data.data())};
    return SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
  };
  EXPECT_NE(send(linking::kCodeLaunch, R"({"args":["x"],"cwd":""} trailing)"), 1);
  EXPECT_NE(send(linking::kCodeLaunch, R"({"args":[1]})"), 1);
  EXPECT_NE(send(0x12345678, R"({"args":[]})"), 1);
  EXPECT_TRUE(capture.messages.empty());
  EXPECT_EQ(send(linking::kCodeLaunch, R"({"args":[],"cwd":""})"), 1);
  EXPECT_EQ(capture.messages.size(), 1u);
  DestroyWindow(hwnd);
}

// CloseRecorder: a top-level window class that records WM_CLOSE.
HWND g_closed = nullptr;
LRESULT CALLBACK record_close(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    g_closed = hwnd;
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST(SystemRequestWin, exit_app_on_a_child_window_closes_its_top_level_window) {
  WNDCLASSW klass{};
  klass.lpfnWndProc = record_close;
  klass.hInstance = GetModuleHandleW(nullptr);
  klass.lpszClassName = L"KizTestCloseRecorder";
  RegisterClassW(&klass);
  HWND top = CreateWindowExW(0, klass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                             nullptr, nullptr, klass.hInstance, nullptr);
  if (top == nullptr) GTEST_SKIP() << "no window can be created here";
  HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, top, nullptr,
                               klass.hInstance, nullptr);
  ASSERT_NE(child, nullptr);
  auto surface = kpw::surface::Surface::make();
  surface->set_window(reinterpret_cast<uintptr_t>(child));
  g_closed = nullptr;
  system_::handle_request(surface, kiz_core::core::request::ExitApp{});
  EXPECT_TRUE(pump_until([] { return g_closed != nullptr; }, 2000));
  EXPECT_EQ(g_closed, top);
  DestroyWindow(top);
}

TEST(SystemRequestWin, back_runs_as_a_task_posted_to_the_dispatcher) {
  static std::vector<uint64_t> backs;
  backs.clear();
  const system_::BackAction previous = system_::set_back_action(
      [](const std::shared_ptr<kpw::surface::Surface>& s) { backs.push_back(s->id()); });
  auto surface = kpw::surface::Surface::make();
  system_::handle_request(surface, kiz_core::core::request::Back{});
  EXPECT_TRUE(backs.empty());
  EXPECT_TRUE(pump_until([] { return !backs.empty(); }, 2000));
  EXPECT_EQ(backs, std::vector<uint64_t>{surface->id()});
  system_::set_back_action(previous);
  EXPECT_FALSE(system_::post_task(0, [] {}));
}

// RegistryValue: sets a DWORD under HKCU for the test and restores it.
class RegistryValue {
 public:
  RegistryValue(std::wstring key, std::wstring name, DWORD value)
      : key_(std::move(key)), name_(std::move(name)) {
    DWORD old = 0;
    DWORD size = sizeof old;
    if (RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str(), RRF_RT_REG_DWORD, nullptr, &old,
                     &size) == ERROR_SUCCESS) {
      old_ = old;
    }
    set(value);
  }
  void set(DWORD value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str(), REG_DWORD, &value, sizeof value);
  }
  ~RegistryValue() {
    if (old_) {
      set(*old_);
    } else {
      HKEY key = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, name_.c_str());
        RegCloseKey(key);
      }
    }
  }

 private:
  std::wstring key_, name_;
  std::optional<DWORD> old_;
};

TEST(SystemEnvironmentWin, reads_text_scale_and_appearance_and_follows_changes) {
  RegistryValue scale(L"Software\\Microsoft\\Accessibility", L"TextScaleFactor", 150);
  RegistryValue theme(L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                      L"AppsUseLightTheme", 0);
  system_::set_appearance(kpw::app_json::Appearance::System);
  system_::SystemEnvironment read = system_::read_environment();
  EXPECT_EQ(read.text_scale, 1.5f);
  EXPECT_TRUE(read.dark);

  scale.set(226);
  theme.set(1);
  read = system_::read_environment();
  EXPECT_EQ(read.text_scale, 1.0f);
  EXPECT_FALSE(read.dark);
  system_::set_appearance(kpw::app_json::Appearance::Dark);
  EXPECT_TRUE(system_::read_environment().dark) << "the app's own choice wins";
  system_::set_appearance(kpw::app_json::Appearance::System);
}

TEST(SystemEnvironmentWin, a_main_window_follows_settings_changes) {
  kpw::ports::Shell* previous = kpw::ports::install(static_cast<kpw::ports::Shell*>(nullptr));
  system_::install_shell_port();
  RegistryValue scale(L"Software\\Microsoft\\Accessibility", L"TextScaleFactor", 125);
  {
    kpw::ui_thread::State thread_state;
    auto opened = kpw::app::open_main_window(kpw::app::AppConfig{}, false);
    if (!opened) {
      kpw::ports::install(previous);
      GTEST_SKIP() << "no window can be created here: " << opened.error();
    }
    std::shared_ptr<kpw::app::MainWindow> main = *opened;
    EXPECT_EQ(main->window->environment.text_scale, 1.25f);
    EXPECT_NE(main->window->environment.time_zone, "");
    scale.set(200);
    SendMessageW(main->handle, WM_SETTINGCHANGE, 0, 0);
    EXPECT_EQ(main->window->environment.text_scale, 2.0f);
    const auto record = system_::ambient_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->text_scale, 2.0f);
    DestroyWindow(main->handle);
    pump_until([] { return true; }, 0);
  }
  kpw::ports::install(previous);
}

TEST(SystemEnvironmentWin, the_locale_and_its_conventions_come_from_the_user_settings) {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  ASSERT_GT(GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH), 1);
  const system_::SystemEnvironment read = system_::read_environment();
  const auto expected = kpw::locale::normalize_tag(kpw::wide::narrow(name));
  EXPECT_EQ(read.locale, expected.value_or(kpw::locale::default_tag()));
  EXPECT_GE(read.regional.language_count, 1);
  EXPECT_GE(read.regional.first_weekday, 1);
  EXPECT_LE(read.regional.first_weekday, 7);

  // With KIZ_EXPECT_LOCALE=de-DE (the test run under a German user locale),
  // the whole record is checked.
  wchar_t want[32] = {};
  if (GetEnvironmentVariableW(L"KIZ_EXPECT_LOCALE", want, 32) == 0) {
    GTEST_SKIP() << "set KIZ_EXPECT_LOCALE=de-DE and run under a German locale to check its values";
  }
  ASSERT_EQ(std::wstring(want), L"de-DE");
  EXPECT_EQ(read.locale.text(), "de-DE");
  EXPECT_EQ(read.regional.hour_cycle, kpw::locale::kH23);
  EXPECT_EQ(read.regional.first_weekday, 1);
  EXPECT_EQ(read.regional.measurement_system, kpw::locale::kMetric);
  EXPECT_EQ(read.regional.temperature_unit, kpw::locale::kCelsius);
}

TEST(SystemEnvironmentWin, remembered_settings_reach_the_surface_metrics) {
  RegistryValue scale(L"Software\\Microsoft\\Accessibility", L"TextScaleFactor", 175);
  system_::SystemEnvironment read = system_::read_environment();
  system_::remember(read, system_::system_time_zone());
  kiz_core::core::SurfaceMetrics metrics;
  system_::fill_metrics(metrics);
  ASSERT_TRUE(metrics.details);
  const auto* record = metrics.details->try_get<kiz_core::element::ambient::Environment>();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->text_scale, 1.75f);
  EXPECT_EQ(record->language, read.locale);
  EXPECT_EQ(record->locale.hour_cycle, read.regional.hour_cycle);
  EXPECT_GT(record->locale.time_zone_length, 0);
}

}  // namespace
