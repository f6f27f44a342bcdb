// The application run loop on a user-interface thread of its own, and the
// main window's opening: the built-in window options, hidden start, quit
// codes, a handed-over launch, the application user model id and the toast
// activator.
#include <kiz_platform_windows/app.hpp>
#include <kiz_platform_windows/ui_thread.hpp>
#include <kiz_platform_windows/wide.hpp>
#include <kiz_platform_windows/window.hpp>

#include <windows.h>
#include <ole2.h>
#include <shobjidl.h>

#include <gtest/gtest.h>
#include <kiz_testing/log_capture.hpp>

#include <thread>

#include "fake_ports.hpp"

namespace {

namespace kpw = kiz_platform_windows;
namespace app = kpw::app;
namespace window = kpw::window;
using kiz_testing::FakePorts;

// The Dovra Reader launch: the built-in window options applied as the
// program's entry does.
kpw::launcher::AppLaunch dovra_launch(std::string_view window_text =
                                          kiz_core::element::window_json::kEmbeddedWindow) {
  kpw::launcher::LaunchDescription description;
  description.app_id = "com.pemsal.nostrel";
  description = kiz_core::element::window_json::apply_embedded(std::move(description),
                                                               window_text);
  return kpw::launcher::CompiledApp{std::move(description)};
}

// run_on_ui_thread: runs the loop on a thread of its own, as the launcher
// does, and gives what it would report.
bool run_on_ui_thread(kpw::launcher::AppLaunch launch, app::AppConfig config = {}) {
  bool failed = false;
  std::thread ui([&] { failed = app::run_until_quit(std::move(launch), std::move(config)); });
  ui.join();
  return failed;
}

bool windows_can_be_made() {
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  if (probe == nullptr) return false;
  DestroyWindow(probe);
  return true;
}

struct Opened {
  std::wstring title;
  RECT client{};
  MINMAXINFO limits{};
  window::Insets insets;
  UINT dpi = 96;
  bool visible = false;
  bool loop_running = false;
  DPI_AWARENESS awareness = DPI_AWARENESS_INVALID;
};

TEST(RunLoop, MainWindowOpensWithTheBuiltInOptions_NeedsDisplay) {
  if (!windows_can_be_made()) GTEST_SKIP() << "no window can be created here";
  FakePorts ports;
  Opened seen;
  ports.on_mount = [&](app::MainWindow& main) {
    // Runs once the loop takes its messages: after the placement and the show.
    window::post_closure(main.window->message_window, [&seen, hwnd = main.handle] {
      wchar_t title[64] = {};
      GetWindowTextW(hwnd, title, 64);
      seen.title = title;
      GetClientRect(hwnd, &seen.client);
      SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&seen.limits));
      seen.insets = window::frame_insets(hwnd);
      seen.dpi = GetDpiForWindow(hwnd);
      seen.visible = IsWindowVisible(hwnd) != FALSE;
      seen.awareness = GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext());
      seen.loop_running = true;
      PostMessageW(hwnd, WM_CLOSE, 0, 0);  // no engine: the window closes at once
    });
  };
  EXPECT_FALSE(run_on_ui_thread(dovra_launch()));
  const FakePorts::Seen calls = ports.seen();
  EXPECT_EQ(calls.register_links, 1);
  EXPECT_EQ(calls.mounts, 1);
  ASSERT_TRUE(seen.loop_running);
  EXPECT_EQ(seen.title, L"Dovra Reader");
  const float k = static_cast<float>(seen.dpi == 0 ? 96 : seen.dpi) / 96.0f;
  EXPECT_EQ(seen.client.right, window::round_to_i32(1180 * k));
  EXPECT_EQ(seen.client.bottom, window::round_to_i32(760 * k));
  EXPECT_EQ(seen.limits.ptMinTrackSize.x,
            window::round_to_i32(720 * k) + seen.insets.left + seen.insets.right);
  EXPECT_EQ(seen.limits.ptMinTrackSize.y,
            window::round_to_i32(480 * k) + seen.insets.top + seen.insets.bottom);
  EXPECT_TRUE(seen.visible);
  EXPECT_EQ(seen.awareness, DPI_AWARENESS_PER_MONITOR_AWARE);
}

TEST(RunLoop, WithoutWindowOptionsTheConfigSizeAndNameApply_NeedsDisplay) {
  if (!windows_can_be_made()) GTEST_SKIP() << "no window can be created here";
  FakePorts ports;
  Opened seen;
  ports.on_mount = [&](app::MainWindow& main) {
    wchar_t title[64] = {};
    GetWindowTextW(main.handle, title, 64);
    seen.title = title;
    GetClientRect(main.handle, &seen.client);
    seen.dpi = GetDpiForWindow(main.handle);
    PostQuitMessage(0);
  };
  kpw::launcher::LaunchDescription bare;  // no manifest window
  app::AppConfig config;
  config.name = "Example";
  config.default_size = {640, 400};
  EXPECT_FALSE(run_on_ui_thread(kpw::launcher::CompiledApp{bare}, config));
  EXPECT_EQ(seen.title, L"Example");
  const float k = static_cast<float>(seen.dpi == 0 ? 96 : seen.dpi) / 96.0f;
  EXPECT_EQ(seen.client.right, window::round_to_i32(640 * k));
  EXPECT_EQ(seen.client.bottom, window::round_to_i32(400 * k));
}

TEST(RunLoop, QuitCodeDecidesTheReport_NeedsDisplay) {
  if (!windows_can_be_made()) GTEST_SKIP() << "no window can be created here";
  for (const auto& [code, failed] : {std::pair{0, false}, {3, true}, {-1, true}}) {
    SCOPED_TRACE(code);
    FakePorts ports;
    ports.on_mount = [code = code](app::MainWindow&) { PostQuitMessage(code); };
    EXPECT_EQ(run_on_ui_thread(dovra_launch()), failed);
    EXPECT_GE(ports.seen().teardowns, 1);  // the surface is shut down after the loop
  }
}

TEST(RunLoop, HiddenStartIsLogged_NeedsDisplay) {
  if (!windows_can_be_made()) GTEST_SKIP() << "no window can be created here";
  FakePorts ports;
  bool visible = true;
  ports.on_mount = [&](app::MainWindow& main) {
    window::post_closure(main.window->message_window, [&visible, hwnd = main.handle] {
      visible = IsWindowVisible(hwnd) != FALSE;
      PostQuitMessage(0);
    });
  };
  kiz_testing::LogCapture capture;
  EXPECT_FALSE(run_on_ui_thread(dovra_launch(
      R"({"title":"Dovra Reader","defaultVisible":false,"defaultSize":{"width":800,"height":600}})")));
  EXPECT_FALSE(visible);
  bool logged = false;
  for (const kiz_testing::CapturedRecord& record : capture.records()) {
    if (record.message == "the main window starts hidden (kiz.json window.defaultVisible: false)") {
      logged = record.level == kiz_core::base::Level::Info &&
               record.target == "kiz_platform_windows::app";
    }
  }
  EXPECT_TRUE(logged);
}

TEST(RunLoop, DefaultModeIsAppliedAtTheFirstShow_NeedsDisplay) {
  if (!windows_can_be_made()) GTEST_SKIP() << "no window can be created here";
  FakePorts ports;
  bool zoomed = false;
  bool pending_before_show = false;
  ports.on_mount = [&](app::MainWindow& main) {
    window::post_closure(main.window->message_window,
                         [&zoomed, hwnd = main.handle, window = main.window] {
                           zoomed = IsZoomed(hwnd) != FALSE;
                           if (window->pending_mode) zoomed = false;  // must be used up
                           PostQuitMessage(0);
                         });
    pending_before_show = !IsWindowVisible(main.handle);
  };
  EXPECT_FALSE(run_on_ui_thread(dovra_launch(
      R"({"title":"Dovra Reader","defaultMode":"maximized","defaultSize":{"width":800,"height":600}})")));
  EXPECT_TRUE(pending_before_show);
  EXPECT_TRUE(zoomed);
}

TEST(RunLoop, HandedOverLaunchOpensNoWindow_NeedsDisplay) {
  FakePorts ports;
  ports.hand_over = true;
  EXPECT_FALSE(run_on_ui_thread(dovra_launch()));
  EXPECT_EQ(ports.seen().register_links, 1);
  EXPECT_EQ(ports.seen().mounts, 0);
}

TEST(RunLoop, RestartIsAskedForOnlyWhileTheLoopRuns_NeedsDisplay) {
  if (!windows_can_be_made()) GTEST_SKIP() << "no window can be created here";
  FakePorts ports;
  bool inside = false;
  bool elsewhere = true;
  ports.on_mount = [&](app::MainWindow&) {
    std::thread other([&] { elsewhere = app::request_restart(); });
    other.join();
    inside = app::on_ui_thread();
    PostQuitMessage(0);
  };
  EXPECT_FALSE(run_on_ui_thread(dovra_launch()));
  EXPECT_TRUE(inside);
  EXPECT_FALSE(elsewhere);
  EXPECT_FALSE(app::on_ui_thread());
}

// OleThread: COM for a test's thread.
struct OleThread {
  OleThread() { OleInitialize(nullptr); }
  ~OleThread() { OleUninitialize(); }
};

std::optional<std::wstring> explicit_app_id() {
  PWSTR id = nullptr;
  if (FAILED(GetCurrentProcessExplicitAppUserModelID(&id)) || id == nullptr) return std::nullopt;
  std::wstring out(id);
  CoTaskMemFree(id);
  return out;
}

bool warned(const kiz_testing::LogCapture& capture, std::string_view start) {
  for (const kiz_testing::CapturedRecord& record : capture.records()) {
    if (record.level == kiz_core::base::Level::Warn && record.message.starts_with(start) &&
        record.target == "kiz_platform_windows::notifications") {
      return true;
    }
  }
  return false;
}

TEST(MainWindowOpening, ToastActivatorIsRegisteredOncePerThread_NeedsDisplay) {
  if (!windows_can_be_made()) GTEST_SKIP() << "no window can be created here";
  OleThread ole;
  FakePorts ports;
  kpw::ui_thread::State state;
  app::AppConfig config;
  config.id = "com.pemsal.nostrel.test";
  config.name = "Dovra Test";
  config.register_toast_activator = true;

  kiz_testing::LogCapture capture;
  auto first = app::open_main_window(config, false);
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(state.notifications.has_value());
  EXPECT_EQ(state.notifications->id, config.id);
  EXPECT_EQ(state.notifications->name, config.name);
  if (const std::optional<std::wstring> id = explicit_app_id()) {
    EXPECT_EQ(*id, L"com.pemsal.nostrel.test");  // the app id, not the notification app id
  } else {
    std::printf("note: the explicit application user model id cannot be read back here\n");
  }
  EXPECT_FALSE(warned(capture, "notifications: presses will not be heard"));

  // The class object answers for the activator's class id.
  const app::Guid guid = app::toast_activator_clsid(config.id);
  GUID clsid{guid.data1, guid.data2, guid.data3, {}};
  std::copy(guid.data4.begin(), guid.data4.end(), clsid.Data4);
  IClassFactory* factory = nullptr;
  const HRESULT got = CoGetClassObject(clsid, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                       reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(got) && factory != nullptr) {
    void* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object),
              static_cast<HRESULT>(ports.activator_result));
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(ports.seen().activators, 1);
    factory->Release();
  } else {
    std::printf("note: CoGetClassObject for the registered activator gave 0x%08lx here\n",
                static_cast<unsigned long>(got));
  }

  // A second main window on the thread registers nothing again.
  config.name = "Second";
  auto second = app::open_main_window(config, false);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(state.notifications->name, "Dovra Test");
  EXPECT_FALSE(warned(capture, "notifications:"));
  EXPECT_NE((*second)->window->id(), (*first)->window->id());
  DestroyWindow((*first)->handle);
  DestroyWindow((*second)->handle);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

TEST(MainWindowOpening, AppIdOverOneHundredTwentyNineUnitsShowsNoNotifications_NeedsDisplay) {
  if (!windows_can_be_made()) GTEST_SKIP() << "no window can be created here";
  OleThread ole;
  FakePorts ports;
  struct Case {
    std::string id;
    bool registered;
  };
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  for (const Case& c : {Case{std::string(129, 'a'), true}, Case{std::string(130, 'a'), false},
                        Case{std::string(127, 'a') + emoji, true},
                        Case{std::string(128, 'a') + emoji, false}}) {
    SCOPED_TRACE(c.id.size());
    kpw::ui_thread::State state;  // a fresh thread state: no identity yet
    app::AppConfig config;
    config.id = c.id;
    config.register_toast_activator = true;
    kiz_testing::LogCapture capture;
    auto opened = app::open_main_window(config, false);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ(state.notifications.has_value(), c.registered);
    EXPECT_EQ(warned(capture, "notifications: the app id is over 129 characters: none will show"),
              !c.registered);
    DestroyWindow((*opened)->handle);
  }
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

TEST(MainWindowOpening, WithoutTheActivatorFlagNothingIsRegistered_NeedsDisplay) {
  if (!windows_can_be_made()) GTEST_SKIP() << "no window can be created here";
  FakePorts ports;
  kpw::ui_thread::State state;
  const std::optional<std::wstring> before = explicit_app_id();
  app::AppConfig config;
  config.id = "com.example.no.activator";
  auto opened = app::open_main_window(config, false);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_FALSE(state.notifications.has_value());
  EXPECT_EQ(explicit_app_id(), before);
  DestroyWindow((*opened)->handle);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

TEST(MainWindowOpening, DarkAppearanceFollowsTheConfig_NeedsDisplay) {
  if (!windows_can_be_made()) GTEST_SKIP() << "no window can be created here";
  FakePorts ports;
  kpw::ui_thread::State state;
  for (const auto& [appearance, dark] :
       {std::pair{kpw::app_json::Appearance::Dark, true},
        {kpw::app_json::Appearance::Light, false}, {kpw::app_json::Appearance::System, false}}) {
    app::AppConfig config;
    config.appearance = appearance;
    auto opened = app::open_main_window(config, false);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ((*opened)->window->appearance, appearance);
    EXPECT_EQ((*opened)->window->dark, dark);
    DestroyWindow((*opened)->handle);
  }
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

}  // namespace
