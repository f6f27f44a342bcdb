// The window procedure and the dispatcher window under a real message queue:
// close requests and their reasons, the close time-out, the private
// messages, the system-command gate, size limits, input routed to the input
// layer, and closures posted to the user-interface thread.
#include <kiz_platform_windows/app.hpp>
#include <kiz_platform_windows/app_window.hpp>
#include <kiz_platform_windows/ui_thread.hpp>
#include <kiz_platform_windows/window.hpp>

#include <windows.h>
#include <windowsx.h>
#include <unknwn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <kiz_testing/log_capture.hpp>

#include <map>

#include "fake_ports.hpp"

namespace {

namespace kpw = kiz_platform_windows;
namespace window = kpw::window;
using kiz_testing::FakeEngine;
using kiz_testing::FakePorts;
using window::CloseReason;
using Clock = std::chrono::steady_clock;

// pump_until: runs the thread's messages until `done` holds or `timeout_ms`
// passes. A WM_QUIT met on the way is kept in `quit_code`.
bool pump_until(const std::function<bool()>& done, int timeout_ms,
                std::optional<WPARAM>* quit_code = nullptr) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        if (quit_code != nullptr) *quit_code = message.wParam;
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

void drain() {
  pump_until([] { return true; }, 0);
}

// MainWindowTest: a main window opened from the default configuration, with
// recording ports and, when a test asks, a recording engine link.
class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    std::expected<std::shared_ptr<kpw::app::MainWindow>, std::string> opened =
        kpw::app::open_main_window(kpw::app::AppConfig{}, false);
    if (!opened) GTEST_SKIP() << "no window can be created here: " << opened.error();
    main_ = *opened;
    drain();
    ports_.clear();
  }
  void TearDown() override {
    if (main_ && IsWindow(hwnd())) DestroyWindow(hwnd());
    drain();
  }

  HWND hwnd() const { return main_->handle; }
  window::WindowUserData& data() const {
    window::WindowUserData* record = window::user_data(hwnd());
    EXPECT_NE(record, nullptr);
    return *record;
  }
  std::shared_ptr<FakeEngine> attach_engine() {
    auto engine = std::make_shared<FakeEngine>();
    main_->window->engine = engine;
    return engine;
  }
  float scale() const {
    UINT dpi = GetDpiForWindow(hwnd());
    return static_cast<float>(dpi == 0 ? 96 : dpi) / 96.0f;
  }

  kpw::ui_thread::State state_;
  FakePorts ports_;
  std::shared_ptr<kpw::app::MainWindow> main_;
};

LPARAM screen_point(LONG x, LONG y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

TEST_F(MainWindowTest, CloseReasonsReachTheApp_NeedsDisplay) {
  const std::shared_ptr<FakeEngine> engine = attach_engine();
  data().chrome.close_on_press = false;  // the app decides: the window stays
  RECT rect;
  ASSERT_TRUE(GetWindowRect(hwnd(), &rect));
  RECT client;
  GetClientRect(hwnd(), &client);
  POINT centre{client.right / 2, client.bottom / 2};
  ClientToScreen(hwnd(), &centre);

  struct Case {
    const char* name;
    std::function<void()> close;
    CloseReason reason;
  };
  const std::vector<Case> cases = {
      {"posted WM_CLOSE", [&] { PostMessageW(hwnd(), WM_CLOSE, 0, 0); }, CloseReason::External},
      {"SC_CLOSE from the keyboard",
       [&] { SendMessageW(hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); }, CloseReason::SystemMenu},
      {"SC_CLOSE inside the window",
       [&] { SendMessageW(hwnd(), WM_SYSCOMMAND, SC_CLOSE, screen_point(centre.x, centre.y)); },
       CloseReason::SystemMenu},
      {"SC_CLOSE from the taskbar",
       [&] {
         SendMessageW(hwnd(), WM_SYSCOMMAND, SC_CLOSE,
                      screen_point(rect.right + 5, rect.bottom + 5));
       },
       CloseReason::Taskbar},
      {"Alt+F4",
       [&] {
         SendMessageW(hwnd(), WM_SYSKEYDOWN, VK_F4, LPARAM{1} | LPARAM{KF_ALTDOWN} << 16);
       },
       CloseReason::AltF4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine->events.clear();
    c.close();
    pump_until([&] { return !engine->events.empty(); }, 2000);
    ASSERT_EQ(engine->events.size(), 1u);
    EXPECT_EQ(engine->events[0].code, kpw::app_window::kWindowEventCloseRequested);
    EXPECT_EQ(engine->events[0].reason, c.reason);
    EXPECT_EQ(engine->nodes.back(), 1u);
    SendMessageW(hwnd(), WM_SYSKEYUP, VK_F4, 0);  // a release clears Alt+F4
  }
  EXPECT_TRUE(IsWindow(hwnd()));
  EXPECT_TRUE(engine->callbacks.empty());  // nothing pending without close_on_press

  // The close button itself, where the system draws one.
  std::optional<POINT> button;
  for (LONG y = rect.top; y < rect.top + 48 && !button; ++y) {
    for (LONG x = rect.right - 1; x > rect.right - 160 && !button; --x) {
      if (SendMessageW(hwnd(), WM_NCHITTEST, 0, screen_point(x, y)) == HTCLOSE) button = POINT{x, y};
    }
  }
  if (!button) {
    std::printf("note: no HTCLOSE point in the caption here; the close button case is not run\n");
    return;
  }
  engine->events.clear();
  SendMessageW(hwnd(), WM_SYSCOMMAND, SC_CLOSE, screen_point(button->x, button->y));
  ASSERT_EQ(engine->events.size(), 1u);
  EXPECT_EQ(engine->events[0].reason, CloseReason::CloseButton);
}

TEST_F(MainWindowTest, EngineCloseDestroysTheWindowOnce_NeedsDisplay) {
  const std::shared_ptr<FakeEngine> engine = attach_engine();
  PostMessageW(hwnd(), WM_CLOSE, 0, 0);
  PostMessageW(hwnd(), WM_CLOSE, 0, 0);
  pump_until([&] { return engine->events.size() == 2; }, 2000);
  ASSERT_EQ(engine->events.size(), 2u);   // the app hears each request
  ASSERT_EQ(engine->callbacks.size(), 1u);  // but one close is pending
  EXPECT_TRUE(data().close_pending);
  EXPECT_TRUE(IsWindow(hwnd()));

  // The engine thread takes the event and posts 0x8008.
  std::thread engine_thread([&] { engine->callbacks[0](); });
  engine_thread.join();
  std::optional<WPARAM> quit;
  EXPECT_TRUE(pump_until([&] { return !IsWindow(hwnd()); }, 200, &quit));
  pump_until([&] { return quit.has_value(); }, 500, &quit);
  ASSERT_TRUE(quit.has_value());  // the last top-level main window is gone
  EXPECT_EQ(*quit, 0u);
  EXPECT_EQ(window::top_level_count(), 0u);
}

TEST_F(MainWindowTest, CloseTimeoutDestroysTheWindowWithoutTheEngine_NeedsDisplay) {
  const std::shared_ptr<FakeEngine> engine = attach_engine();
  const auto start = Clock::now();
  SendMessageW(hwnd(), WM_CLOSE, 0, 0);
  ASSERT_EQ(engine->callbacks.size(), 1u);
  EXPECT_TRUE(pump_until([&] { return !IsWindow(hwnd()); }, 3000));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_GE(waited.count(), 200);  // the "KIZC" timer: 250 ms
  // A late 0x8008 reaches a destroyed window and changes nothing.
  engine->callbacks[0]();
  drain();
}

TEST_F(MainWindowTest, WithoutAnEngineCloseOnPressDecides_NeedsDisplay) {
  data().chrome.close_on_press = false;
  SendMessageW(hwnd(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(hwnd()));
  data().chrome.close_on_press = true;
  std::optional<WPARAM> quit;
  SendMessageW(hwnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd()));
  pump_until([&] { return quit.has_value(); }, 500, &quit);
  EXPECT_EQ(quit, std::optional<WPARAM>(0));
}

TEST_F(MainWindowTest, PrivateMessagesCloseTheWindow_NeedsDisplay) {
  SendMessageW(hwnd(), window::kMsgEngineClosed, 0, 0);  // no close pending: nothing
  EXPECT_TRUE(IsWindow(hwnd()));
  SendMessageW(hwnd(), WM_TIMER, window::kCloseTimerId, 0);
  EXPECT_TRUE(IsWindow(hwnd()));
  EXPECT_EQ(SendMessageW(hwnd(), window::kMsgClose, 0, 0), 0);
  EXPECT_FALSE(IsWindow(hwnd()));
}

TEST_F(MainWindowTest, SystemCommandsFollowTheChrome_NeedsDisplay) {
  const std::shared_ptr<FakeEngine> engine = attach_engine();
  data().chrome.resizable = false;
  SendMessageW(hwnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_FALSE(IsZoomed(hwnd()));  // maximizable alone is not enough
  data().chrome.closable = false;
  SendMessageW(hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(engine->events.empty());
  EXPECT_EQ(data().close_source, window::kNoCloseSource);

  data().chrome.resizable = true;
  SendMessageW(hwnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(hwnd()));
  SendMessageW(hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(hwnd()));
}

TEST_F(MainWindowTest, SizeLimitsFollowTheMinimumSize_NeedsDisplay) {
  MINMAXINFO info{};
  info.ptMaxTrackSize = POINT{12345, 6789};
  SendMessageW(hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, static_cast<LONG>(200 * scale()));
  EXPECT_EQ(info.ptMinTrackSize.y, static_cast<LONG>(150 * scale()));
  EXPECT_EQ(info.ptMaxTrackSize.x, 12345);  // no max size: the system's

  data().chrome.min_size = kiz_core::element::Size{720, 480};
  const window::Insets insets = window::frame_insets(hwnd());
  SendMessageW(hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, window::round_to_i32(720 * scale()) + insets.left + insets.right);
  EXPECT_EQ(info.ptMinTrackSize.y, window::round_to_i32(480 * scale()) + insets.top + insets.bottom);
  EXPECT_GT(insets.top, 0);  // a framed window: the caption is outside the client area
}

TEST_F(MainWindowTest, PointerInputReachesTheInputLayer_NeedsDisplay) {
  const float k = main_->window->scale;
  SendMessageW(hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(30, 40));
  SendMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
  SendMessageW(hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(31, 41));
  FakePorts::Seen seen = ports_.seen();
  ASSERT_GE(seen.pointers.size(), 3u);
  const window::PointerEvent& move = seen.pointers[0];
  EXPECT_EQ(move.phase, window::PointerPhase::Move);
  EXPECT_FLOAT_EQ(move.x, 30 / k);
  EXPECT_FLOAT_EQ(move.y, 40 / k);
  EXPECT_EQ(move.pointer_id, 1u);
  EXPECT_EQ(move.click_count, 1u);
  const window::PointerEvent& down = seen.pointers[1];
  EXPECT_EQ(down.phase, window::PointerPhase::Down);
  EXPECT_EQ(down.button, 0);
  EXPECT_EQ(down.buttons, 1);
  EXPECT_GE(down.click_count, 1u);
  const window::PointerEvent& up = seen.pointers[2];
  EXPECT_EQ(up.phase, window::PointerPhase::Up);
  EXPECT_EQ(up.buttons, 0);
  EXPECT_EQ(up.click_count, 1u);
  EXPECT_GE(up.time, down.time);
  EXPECT_EQ(data().pressed_buttons, 0);

  // A press held while the capture goes elsewhere is cancelled.
  ports_.clear();
  SendMessageW(hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(data().pressed_buttons, 0b10);
  SendMessageW(hwnd(), WM_CAPTURECHANGED, 0, 0);
  SendMessageW(hwnd(), WM_MOUSELEAVE, 0, 0);
  seen = ports_.seen();
  ASSERT_GE(seen.pointers.size(), 3u);
  EXPECT_EQ(seen.pointers[0].button, 1);
  for (const window::PointerEvent* ending : {&seen.pointers[1], &seen.pointers[2]}) {
    EXPECT_EQ(ending->x, -1.0f);
    EXPECT_EQ(ending->y, -1.0f);
    EXPECT_EQ(ending->click_count, 0u);
    EXPECT_EQ(ending->buttons, 0);
  }
  EXPECT_EQ(seen.pointers[1].phase, window::PointerPhase::Cancel);
  EXPECT_EQ(seen.pointers[2].phase, window::PointerPhase::Leave);
  EXPECT_EQ(data().pressed_buttons, 0);
  ReleaseCapture();
}

TEST_F(MainWindowTest, WheelScrollsByLinesOfSixteenPixels_NeedsDisplay) {
  POINT at{10, 20};
  ClientToScreen(hwnd(), &at);
  SendMessageW(hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), screen_point(at.x, at.y));
  SendMessageW(hwnd(), WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), screen_point(at.x, at.y));
  SendMessageW(hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-30)),
               screen_point(at.x, at.y));
  const FakePorts::Seen seen = ports_.seen();
  ASSERT_EQ(seen.wheels.size(), 3u);
  const float lines = window::wheel_scroll_lines();
  const float k = main_->window->scale;
  EXPECT_FLOAT_EQ(seen.wheels[0].x, 10 / k);
  EXPECT_FLOAT_EQ(seen.wheels[0].y, 20 / k);
  EXPECT_FLOAT_EQ(seen.wheels[0].dy, -lines * 16);
  EXPECT_FLOAT_EQ(seen.wheels[0].dx, 0);
  EXPECT_FALSE(seen.wheels[0].precise);
  EXPECT_FLOAT_EQ(seen.wheels[1].dx, lines * 16);
  EXPECT_FLOAT_EQ(seen.wheels[1].dy, 0);
  EXPECT_FLOAT_EQ(seen.wheels[2].dy, lines * 4);
  EXPECT_TRUE(seen.wheels[2].precise);
}

TEST_F(MainWindowTest, KeysAndTextReachTheirLayers_NeedsDisplay) {
  SendMessageW(hwnd(), WM_SETFOCUS, 0, 0);
  SendMessageW(hwnd(), WM_KEYDOWN, 'A', LPARAM{1} | LPARAM{1} << 30);
  SendMessageW(hwnd(), WM_KEYUP, 'A', LPARAM{1} | LPARAM{3} << 30);
  SendMessageW(hwnd(), WM_CHAR, 0xD83D, 1);
  SendMessageW(hwnd(), WM_CHAR, 0xDE00, 1);
  SendMessageW(hwnd(), WM_CHAR, L'x', 1);
  FakePorts::Seen seen = ports_.seen();
  ASSERT_EQ(seen.keys.size(), 2u);
  EXPECT_EQ(seen.keys[0].virtual_key(), 'A');
  EXPECT_TRUE(seen.keys[0].down());
  EXPECT_TRUE(seen.keys[0].repeat());
  EXPECT_FALSE(seen.keys[1].down());
  EXPECT_FALSE(seen.keys[1].repeat());
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"\xF0\x9F\x98\x80", "x"}));
  ASSERT_FALSE(seen.focus.empty());
  EXPECT_TRUE(seen.focus.back());

  // A system key that the app used swallows the system character after it.
  ports_.keys_used = true;
  EXPECT_EQ(SendMessageW(hwnd(), WM_SYSKEYDOWN, 'K', LPARAM{1} | LPARAM{KF_ALTDOWN} << 16), 0);
  EXPECT_TRUE(data().swallow_next_sys_char);
  EXPECT_EQ(SendMessageW(hwnd(), WM_SYSCHAR, 'k', LPARAM{KF_ALTDOWN} << 16), 0);
  EXPECT_FALSE(data().swallow_next_sys_char);
}

TEST_F(MainWindowTest, ForeignWindowsHaveNoRecord_NeedsDisplay) {
  EXPECT_NE(window::user_data(hwnd()), nullptr);
  EXPECT_EQ(window::user_data(window::dispatcher_window()), nullptr);
  HWND foreign = CreateWindowExW(0, L"STATIC", L"x", WS_CHILD, 0, 0, 10, 10, hwnd(), nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(window::user_data(foreign), nullptr);
  EXPECT_EQ(window::user_data(nullptr), nullptr);
  DestroyWindow(foreign);
}

TEST(Dispatcher, ClosuresRunOnTheUiThreadInOrder_NeedsDisplay) {
  window::create_message_window();
  const HWND dispatcher = window::dispatcher_window();
  if (dispatcher == nullptr) GTEST_SKIP() << "no dispatcher window can be created here";
  window::create_message_window();
  EXPECT_EQ(window::dispatcher_window(), dispatcher);  // made once per thread
  EXPECT_EQ(GetParent(dispatcher), nullptr);
  EXPECT_EQ(SendMessageW(dispatcher, WM_GETTEXTLENGTH, 0, 0), 0);  // a plain window's answer

  const DWORD ui_thread = GetCurrentThreadId();
  std::vector<int> order;
  std::vector<DWORD> threads;
  std::thread poster([&] {
    for (int i = 1; i <= 3; ++i) {
      EXPECT_TRUE(window::post_closure(dispatcher, [&, i] {
        order.push_back(i);
        threads.push_back(GetCurrentThreadId());
      }));
    }
  });
  poster.join();
  EXPECT_TRUE(order.empty());  // nothing runs until the thread takes its messages
  EXPECT_TRUE(pump_until([&] { return order.size() == 3; }, 2000));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  for (DWORD thread : threads) EXPECT_EQ(thread, ui_thread);

  // A post that fails drops the closure without running it.
  auto token = std::make_shared<int>(0);
  EXPECT_FALSE(window::post_closure(nullptr, [token] { ++*token; }));
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(*token, 0);
}

TEST(AppWindow, IdsAreDistinctAndRegisteredOnTheThread) {
  kpw::ui_thread::State state;
  auto first = kpw::app_window::AppWindow::create({});
  auto second = kpw::app_window::AppWindow::create({});
  EXPECT_EQ(second->id(), first->id() + 1);
  EXPECT_EQ(kpw::app_window::lookup(first->id()), first);
  EXPECT_EQ(first->message_window, window::dispatcher_window());
  EXPECT_EQ(first->environment.locale, "en-US");
  EXPECT_EQ(first->environment.time_zone, "UTC");
  const uint32_t id = first->id();
  first.reset();
  EXPECT_EQ(kpw::app_window::lookup(id), nullptr);
  EXPECT_EQ(state.windows.count(id), 0u);
  EXPECT_GE(second->clock_seconds(), 0.0);
}

TEST(Ports, MissingLayersWarnOnceAndDropTheirWork) {
  kpw::ui_thread::State state;
  auto app = kpw::app_window::AppWindow::create({});
  kiz_testing::LogCapture capture;
  for (int i = 0; i < 2; ++i) {
    kpw::ports::input().dispatch_pointer(*app, window::PointerEvent{});
    EXPECT_FALSE(kpw::ports::input().dispatch_key(*app, window::KeyInput{}));
    kpw::ports::text_input().insert_text(*app, "x");
    EXPECT_FALSE(kpw::ports::shell().register_links(kpw::app_json::AppConfig{}));
    EXPECT_FALSE(kpw::ports::surface().has_renderer(*app));
    void* object = &state;
    EXPECT_LT(kpw::ports::shell().create_toast_activator(&IID_IUnknown, &object), 0);
    EXPECT_EQ(object, nullptr);
  }
  // Each layer warns at most once for the process (earlier tests may have
  // used up its warning).
  std::map<std::string, int> warnings;
  for (const kiz_testing::CapturedRecord& record : capture.records()) {
    EXPECT_EQ(record.level, kiz_core::base::Level::Warn);
    EXPECT_EQ(record.target, "kiz_platform_windows::ports");
    ++warnings[record.message.substr(0, record.message.find(':'))];
  }
  for (const auto& [area, count] : warnings) EXPECT_EQ(count, 1) << area;
}

TEST(AppWindow, NoThreadStateIsABrokenInvariant) {
  EXPECT_THROW(kpw::app_window::AppWindow::create({}), kiz_core::base::Panic);
}

}  // namespace
