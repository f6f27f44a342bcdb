// Opened windows under a real message queue: a desktop open request makes a
// second top-level window that shows its node's view and reports back to
// the node; attribute changes, closing, owners and removal.
#include <kiz_platform_windows/opened_window.hpp>

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/paint_style.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/core/tree_engine.hpp>
#include <kiz_core/element/desktop/desktop_window.hpp>
#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>
#include <kiz_platform_windows/gfx.hpp>
#include <kiz_platform_windows/hit_test.hpp>
#include <kiz_platform_windows/window_state.hpp>
#include <kiz_platform_windows/mount.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_testing/log_capture.hpp>

#include "support/screen_win.hpp"

namespace {

namespace kpw = kiz_platform_windows;
namespace ow = kpw::opened_window;
namespace core = kiz_core::core;
namespace op = kiz_core::core::mount_op;
namespace payload = kiz_core::element::payload;
using kpw::view::View;
using kpw::view::ViewRef;

// Reported: the `Window` events sent, as (window id, code, reason, state).
struct Reported {
  uint32_t window = 0;
  uint8_t code = 0;
  uint8_t reason = 0;
  bool has_state = false;
  bool visible = false;
};

void drain() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

std::wstring title_of(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

core::DesktopRequest open_request(std::string title, std::optional<kiz_core::element::Size> size,
                                  std::optional<uint32_t> parent = std::nullopt,
                                  bool modal = false) {
  kiz_core::element::WindowOptions options;
  options.id = "second";
  options.attributes.title = std::move(title);
  options.default_size = size;
  options.modal = modal;
  return core::desktop::OpenWindow{
      core::Box<core::OpenWindow>(core::OpenWindow{options, parent, std::nullopt})};
}

core::DesktopRequest command(core::WindowCommand c) { return core::desktop::Request{std::move(c)}; }

class OpenedWindowTest : public testing::Test {
 protected:
  void TearDown() override {
    ow::destroy_all();
    drain();
  }

  // host: a recording host whose root view is a fresh view of node `id`.
  ow::Host host(uint32_t id) {
    ow::Host h;
    h.report = [this](uint32_t window, kiz_core::element::NodeEventPayload event) {
      const auto* w = std::get_if<payload::Window>(&event);
      ASSERT_NE(w, nullptr);
      reports.push_back(Reported{window, w->code, w->reason, w->state != nullptr,
                                 w->state != nullptr && w->state->visible});
    };
    h.root = View::make(id, kpw::view::kind::kPresentedContainer);
    return h;
  }

  // closed: the ids of the code-3 reports in order, with their causes.
  std::vector<std::pair<uint32_t, uint8_t>> closed() const {
    std::vector<std::pair<uint32_t, uint8_t>> out;
    for (const Reported& r : reports) {
      if (r.code == 3) out.emplace_back(r.window, r.reason);
    }
    return out;
  }

  std::vector<Reported> reports;
};

TEST_F(OpenedWindowTest, AnOpenRequestMakesASecondTopLevelWindowThatReportsBack_NeedsDisplay) {
  ow::handle_request(host(7), 7, open_request("Second window", kiz_core::element::Size{300, 200}));
  drain();
  const HWND window = reinterpret_cast<HWND>(ow::hwnd_of(7));
  if (window == nullptr) GTEST_SKIP() << "no window can be created here";
  EXPECT_TRUE(ow::exists(7));
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(GetAncestor(window, GA_ROOT), window);  // top level
  EXPECT_EQ(title_of(window), L"Second window");
  EXPECT_TRUE(IsWindowVisible(window));
  RECT client{};
  GetClientRect(window, &client);
  UINT dpi = GetDpiForWindow(window);
  const float scale = static_cast<float>(dpi == 0 ? 96 : dpi) / 96.0f;
  EXPECT_NEAR(client.right / scale, 300.0f, 1.0f);
  EXPECT_NEAR(client.bottom / scale, 200.0f, 1.0f);
  // The first report is the window's state, visible: the engine learns the
  // window is there.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().window, 7u);
  EXPECT_EQ(reports.front().code, 0);
  EXPECT_TRUE(reports.front().has_state);
  EXPECT_TRUE(reports.front().visible);

  // Opening the same id again does nothing.
  ow::handle_request(host(7), 7, open_request("Again", std::nullopt));
  EXPECT_EQ(reinterpret_cast<HWND>(ow::hwnd_of(7)), window);
  EXPECT_EQ(title_of(window), L"Second window");

  // A new title.
  kiz_core::element::WindowAttributes renamed;
  renamed.title = "Renamed";
  ow::handle_request(host(7), 7,
                     core::desktop::SetAttributes{core::Box<kiz_core::element::WindowAttributes>(renamed)});
  EXPECT_EQ(title_of(window), L"Renamed");

  // The close button asks, then closes: code 2, then code 3; the window is
  // hidden but still there.
  reports.clear();
  SendMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].code, 2);
  EXPECT_EQ(reports[1].code, 3);
  EXPECT_EQ(reports[1].reason, 0);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_FALSE(IsWindowVisible(window));

  // Shown again, then closed by the tree's command.
  reports.clear();
  ow::handle_request(host(7), 7, core::desktop::Request{core::window_command::Show{}});
  EXPECT_TRUE(IsWindowVisible(window));
  ow::handle_request(host(7), 7, core::desktop::Request{core::window_command::Close{}});
  EXPECT_FALSE(IsWindowVisible(window));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().code, 3);

  // Its node unmounted: the window is destroyed.
  ow::remove(7);
  EXPECT_FALSE(ow::exists(7));
  EXPECT_FALSE(IsWindow(window));
  // Requests for it are dropped.
  ow::handle_request(host(7), 7, core::desktop::Request{core::window_command::Show{}});
  EXPECT_FALSE(ow::exists(7));
}

TEST_F(OpenedWindowTest, AWindowThatDoesNotCloseOnPressOnlyAsks_NeedsDisplay) {
  core::DesktopRequest request = open_request("Asks", std::nullopt);
  std::get<core::desktop::OpenWindow>(request).window->options.attributes.close_on_press = false;
  ow::handle_request(host(9), 9, request);
  drain();
  const HWND window = reinterpret_cast<HWND>(ow::hwnd_of(9));
  if (window == nullptr) GTEST_SKIP() << "no window can be created here";
  RECT client{};
  GetClientRect(window, &client);
  UINT dpi = GetDpiForWindow(window);
  const float scale = static_cast<float>(dpi == 0 ? 96 : dpi) / 96.0f;
  // No usable default size: 480 × 360.
  EXPECT_NEAR(client.right / scale, ow::kDefaultWidth, 1.0f);
  EXPECT_NEAR(client.bottom / scale, ow::kDefaultHeight, 1.0f);
  reports.clear();
  SendMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 2);
  EXPECT_TRUE(IsWindowVisible(window));
}


TEST_F(OpenedWindowTest, AnOpenRequestWithoutAViewOpensNothing) {
  kiz_testing::LogCapture log;
  ow::Host h = host(5);
  h.root = nullptr;
  ow::handle_request(std::move(h), 5, open_request("No view", std::nullopt));
  EXPECT_FALSE(ow::exists(5));
  bool warned = false;
  for (const kiz_testing::CapturedRecord& r : log.records()) {
    warned |= r.level == kiz_core::base::Level::Warn && r.message == "window: no view 5" &&
              r.target == ow::kTarget;
  }
  EXPECT_TRUE(warned);
  EXPECT_TRUE(reports.empty());
}

TEST_F(OpenedWindowTest, ClosingAnOwnerClosesWhatItOwnsFirst_NeedsDisplay) {
  ow::handle_request(host(7), 7, open_request("Owner", std::nullopt));
  ow::handle_request(host(8), 8, open_request("Owned", std::nullopt, 7));
  ow::handle_request(host(9), 9, open_request("Owned by owned", std::nullopt, 8));
  drain();
  if (ow::hwnd_of(9) == 0) GTEST_SKIP() << "no window can be created here";
  EXPECT_EQ(GetWindow(reinterpret_cast<HWND>(ow::hwnd_of(8)), GW_OWNER),
            reinterpret_cast<HWND>(ow::hwnd_of(7)));
  reports.clear();
  ow::handle_request(host(7), 7, command(core::window_command::Close{}));
  // The cascade runs down before the owner's own report, and once.
  EXPECT_EQ(closed(), (std::vector<std::pair<uint32_t, uint8_t>>{
                          {9, ow::kClosedWithOwner}, {8, ow::kClosedWithOwner}, {7, ow::kClosedOnRequest}}));
  for (uint32_t id : {7u, 8u, 9u}) EXPECT_FALSE(IsWindowVisible(reinterpret_cast<HWND>(ow::hwnd_of(id))));
  EXPECT_EQ(GetWindow(reinterpret_cast<HWND>(ow::hwnd_of(8)), GW_OWNER), nullptr);

  // Removing an open owner closes what it owns; a closed one only unlinks.
  ow::handle_request(host(8), 8, command(core::window_command::Show{}));
  ow::handle_request(host(10), 10, open_request("Owned again", std::nullopt, 8));
  drain();
  reports.clear();
  ow::remove(8);
  EXPECT_EQ(closed(), (std::vector<std::pair<uint32_t, uint8_t>>{{10, ow::kClosedWithOwner}}));
  EXPECT_FALSE(ow::exists(8));
  EXPECT_TRUE(ow::exists(10));
  ow::remove(7);
  EXPECT_TRUE(closed().size() == 1);  // 9 was closed and unlinked already
}

TEST_F(OpenedWindowTest, AModalWindowDisablesItsOwnerWhileItIsOpen_NeedsDisplay) {
  ow::handle_request(host(7), 7, open_request("Owner", std::nullopt));
  ow::handle_request(host(8), 8, open_request("Modal", std::nullopt, 7, true));
  drain();
  const HWND owner = reinterpret_cast<HWND>(ow::hwnd_of(7));
  if (owner == nullptr || ow::hwnd_of(8) == 0) GTEST_SKIP() << "no window can be created here";
  EXPECT_FALSE(IsWindowEnabled(owner));
  ow::handle_request(host(8), 8, command(core::window_command::Hide{}));
  EXPECT_TRUE(IsWindowEnabled(owner));
  ow::handle_request(host(8), 8, command(core::window_command::Show{}));
  EXPECT_FALSE(IsWindowEnabled(owner));
  ow::handle_request(host(8), 8, command(core::window_command::Close{}));
  EXPECT_TRUE(IsWindowEnabled(owner));
  ow::handle_request(host(8), 8, command(core::window_command::Focus{}));
  EXPECT_FALSE(IsWindowEnabled(owner));
  ow::remove(8);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // A plain owned window leaves its owner alone.
  ow::handle_request(host(9), 9, open_request("Not modal", std::nullopt, 7));
  drain();
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(OpenedWindowTest, EscapeClosesOnlyWindowsOfKindsThatCloseOnIt_NeedsDisplay) {
  core::DesktopRequest dialog = open_request("Dialog", std::nullopt);
  std::get<core::desktop::OpenWindow>(dialog).window->options.kind = kiz_core::element::WindowKind::Dialog;
  ow::handle_request(host(7), 7, dialog);
  ow::handle_request(host(8), 8, open_request("Normal", std::nullopt));
  drain();
  const HWND dialog_window = reinterpret_cast<HWND>(ow::hwnd_of(7));
  const HWND normal_window = reinterpret_cast<HWND>(ow::hwnd_of(8));
  if (dialog_window == nullptr || normal_window == nullptr) GTEST_SKIP() << "no window can be created here";
  reports.clear();
  constexpr LPARAM kRepeat = LPARAM{1} << 30;
  SendMessageW(dialog_window, WM_KEYDOWN, VK_ESCAPE, kRepeat | 1);  // held down: nothing
  SendMessageW(normal_window, WM_KEYDOWN, VK_ESCAPE, 1);            // a Normal window stays
  SendMessageW(dialog_window, WM_KEYDOWN, 'A', 1);
  EXPECT_TRUE(closed().empty());
  SendMessageW(dialog_window, WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_EQ(closed(), (std::vector<std::pair<uint32_t, uint8_t>>{{7, ow::kClosedOnEscape}}));
  EXPECT_FALSE(IsWindowVisible(dialog_window));
  EXPECT_TRUE(IsWindowVisible(normal_window));
}

TEST_F(OpenedWindowTest, APopupClosesWhenTheFocusLeavesItAndWhatItOwns_NeedsDisplay) {
  core::DesktopRequest popup = open_request("Popup", std::nullopt);
  std::get<core::desktop::OpenWindow>(popup).window->options.kind = kiz_core::element::WindowKind::Popup;
  ow::handle_request(host(9), 9, open_request("Elsewhere", std::nullopt));
  drain();
  ow::handle_request(host(7), 7, popup);
  drain();
  ow::handle_request(host(8), 8, open_request("Owned by the popup", std::nullopt, 7));
  drain();
  const HWND popup_window = reinterpret_cast<HWND>(ow::hwnd_of(7));
  const HWND owned = reinterpret_cast<HWND>(ow::hwnd_of(8));
  const HWND elsewhere = reinterpret_cast<HWND>(ow::hwnd_of(9));
  if (popup_window == nullptr || owned == nullptr || elsewhere == nullptr) {
    GTEST_SKIP() << "no window can be created here";
  }
  SetForegroundWindow(owned);
  drain();
  if (GetForegroundWindow() != owned) GTEST_SKIP() << "the foreground window cannot be set here";
  // The focus went to a window the popup owns: it stays.
  EXPECT_TRUE(closed().empty());
  EXPECT_TRUE(IsWindowVisible(popup_window));
  SendMessageW(popup_window, ow::kMsgBlurCheck, 0, 0);
  EXPECT_TRUE(closed().empty());
  SetForegroundWindow(elsewhere);
  drain();
  ASSERT_EQ(GetForegroundWindow(), elsewhere);
  SendMessageW(popup_window, ow::kMsgBlurCheck, 0, 0);
  // The popup goes with what it owns.
  EXPECT_EQ(closed(), (std::vector<std::pair<uint32_t, uint8_t>>{
                          {8, ow::kClosedWithOwner}, {7, ow::kClosedOnBlur}}));
}

TEST_F(OpenedWindowTest, ARestoredPlacementPutsTheWindowWhereItWas_NeedsDisplay) {
  core::DesktopRequest request = open_request("Restored", kiz_core::element::Size{300, 200});
  core::WindowPlacement placement;
  placement.bounds = core::Bounds{{120, 90}, {360, 250}};
  std::get<core::desktop::OpenWindow>(request).window->placement = placement;
  ow::handle_request(host(7), 7, request);
  // An unusable placement falls back to the default size.
  core::DesktopRequest broken = open_request("Broken", kiz_core::element::Size{300, 200});
  placement.bounds.size.width = std::numeric_limits<float>::quiet_NaN();
  std::get<core::desktop::OpenWindow>(broken).window->placement = placement;
  ow::handle_request(host(8), 8, broken);
  drain();
  const HWND restored = reinterpret_cast<HWND>(ow::hwnd_of(7));
  const HWND fallback = reinterpret_cast<HWND>(ow::hwnd_of(8));
  if (restored == nullptr || fallback == nullptr) GTEST_SKIP() << "no window can be created here";
  const float scale = static_cast<float>(GetDpiForWindow(restored) == 0 ? 96 : GetDpiForWindow(restored)) / 96.0f;
  WINDOWPLACEMENT at{};
  at.length = sizeof at;
  ASSERT_TRUE(GetWindowPlacement(restored, &at));
  EXPECT_NEAR(at.rcNormalPosition.left / scale, 120.0f, 1.0f);
  EXPECT_NEAR(at.rcNormalPosition.top / scale, 90.0f, 1.0f);
  EXPECT_NEAR((at.rcNormalPosition.right - at.rcNormalPosition.left) / scale, 360.0f, 1.0f);
  EXPECT_NEAR((at.rcNormalPosition.bottom - at.rcNormalPosition.top) / scale, 250.0f, 1.0f);
  EXPECT_TRUE(IsWindowVisible(restored));
  RECT client{};
  GetClientRect(fallback, &client);
  EXPECT_NEAR(client.right / scale, 300.0f, 1.0f);
  EXPECT_NEAR(client.bottom / scale, 200.0f, 1.0f);
}

TEST_F(OpenedWindowTest, TheChromesSizeLimitsAndCommandGatesApply_NeedsDisplay) {
  core::DesktopRequest request = open_request("Limited", kiz_core::element::Size{300, 200});
  kiz_core::element::WindowAttributes& attributes =
      std::get<core::desktop::OpenWindow>(request).window->options.attributes;
  attributes.min_size = kiz_core::element::Size{250, 150};
  attributes.resizable = false;
  ow::handle_request(host(7), 7, request);
  ow::handle_request(host(8), 8, open_request("Unlimited", std::nullopt));
  drain();
  const HWND limited = reinterpret_cast<HWND>(ow::hwnd_of(7));
  const HWND unlimited = reinterpret_cast<HWND>(ow::hwnd_of(8));
  if (limited == nullptr || unlimited == nullptr) GTEST_SKIP() << "no window can be created here";
  const float scale = static_cast<float>(GetDpiForWindow(limited) == 0 ? 96 : GetDpiForWindow(limited)) / 96.0f;
  MINMAXINFO info{};
  info.ptMinTrackSize = POINT{1, 1};
  SendMessageW(limited, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The client minimum plus the frame.
  EXPECT_GE(info.ptMinTrackSize.x, static_cast<LONG>(250 * scale));
  EXPECT_GE(info.ptMinTrackSize.y, static_cast<LONG>(150 * scale));
  MINMAXINFO untouched{};
  untouched.ptMinTrackSize = POINT{1, 1};
  SendMessageW(unlimited, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&untouched));
  EXPECT_EQ(untouched.ptMinTrackSize.x, 1);
  // A window that cannot be resized refuses the maximize command.
  SendMessageW(limited, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_FALSE(IsZoomed(limited));
}

TEST_F(OpenedWindowTest, ParentOneIsTheMainWindowWhichAlsoLendsItsTitle_NeedsDisplay) {
  const HWND main_window = CreateWindowExW(0, L"STATIC", L"Main title", WS_OVERLAPPEDWINDOW, 0, 0,
                                           200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (main_window == nullptr) GTEST_SKIP() << "no window can be created here";
  core::DesktopRequest request = open_request("", std::nullopt, 1);
  std::get<core::desktop::OpenWindow>(request).window->options.attributes.title.reset();
  ow::Host h = host(7);
  h.main_window = reinterpret_cast<uintptr_t>(main_window);
  ow::handle_request(std::move(h), 7, request);
  drain();
  const HWND window = reinterpret_cast<HWND>(ow::hwnd_of(7));
  if (window == nullptr) {
    DestroyWindow(main_window);
    GTEST_SKIP() << "no window can be created here";
  }
  EXPECT_EQ(title_of(window), L"Main title");
  EXPECT_EQ(GetWindow(window, GW_OWNER), main_window);
  ow::destroy_all();
  DestroyWindow(main_window);
}

// A window node mounted like the engine mounts it: its view under the main
// root, a red box inside it; the open request moves the view into a window
// of its own, which draws it.
TEST_F(OpenedWindowTest, AWindowNodesViewIsDrawnInItsOwnWindowAndLeavesTheMainTree_NeedsDevice) {
  if (auto d = kpw::gfx::devices(); !d) GTEST_SKIP() << "no graphics device: " << d.error().message;
  std::shared_ptr<kpw::surface::Surface> surface = kpw::surface::Surface::make();
  auto apply = [&](std::vector<core::PlatformMessage> batch) {
    for (const core::PlatformMessage& m : batch) {
      auto ms = surface->mount_state.write();
      kpw::mount::apply(*ms, *surface, m);
    }
  };
  auto fill = [](uint32_t rgba) {
    auto style = std::make_shared<core::PaintStyle>();
    style->background_color = rgba;
    return style;
  };
  apply({op::CreateView{7, kpw::view::kind::kPresentedContainer},
         op::CreateView{8, kpw::view::kind::kContainer},
         op::InsertChild{std::nullopt, 1, 7},
         op::InsertChild{std::nullopt, 7, 8},
         op::SetFrame{{0, 900, 300, 200}, 7},
         op::SetFrame{{10, 10, 100, 50}, 8},
         op::SetStyle{fill(0xFF0000FF), 8},
         op::NodeRequest{core::request::Desktop{core::Box<core::DesktopRequest>(
             open_request("Content", kiz_core::element::Size{300, 200}))}, 7}});
  drain();
  const HWND window = reinterpret_cast<HWND>(ow::hwnd_of(7));
  if (window == nullptr) GTEST_SKIP() << "no window can be created here";
  const ViewRef root = surface->mount_table->get(7);
  ASSERT_EQ(ow::root_of(7), root);
  EXPECT_TRUE(View::children(*surface->root_view).empty());
  EXPECT_EQ(View::parent(*root), nullptr);
  EXPECT_TRUE(View::is_attached(*root));
  // The root takes the window's size, not the frame the engine gives it.
  apply({op::InsertChild{std::nullopt, 1, 7}, op::SetFrame{{0, 900, 300, 20}, 7}});
  EXPECT_TRUE(View::children(*surface->root_view).empty());
  RECT client{};
  GetClientRect(window, &client);
  const float scale = static_cast<float>(GetDpiForWindow(window) == 0 ? 96 : GetDpiForWindow(window)) / 96.0f;
  EXPECT_FLOAT_EQ(root->state()->frame.y, 0.0f);
  EXPECT_NEAR(root->state()->frame.width, client.right / scale, 0.01f);
  EXPECT_NEAR(root->state()->frame.height, client.bottom / scale, 0.01f);

  auto pixel_at = [&](int x, int y) -> uint32_t {
    const std::vector<uint32_t> px = kiz_testing::read_client_pixels(window, client.right, client.bottom);
    if (px.empty()) return 0xFFFFFFFFu;
    return px[static_cast<size_t>(y) * client.right + x] & 0x00FFFFFFu;
  };
  auto settle = [&](uint32_t want, int x, int y) {
    for (int i = 0; i < 50 && pixel_at(x, y) != want; ++i) {
      drain();
      ow::render(7);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pixel_at(x, y);
  };
  const int inside_x = static_cast<int>(40 * scale), inside_y = static_cast<int>(30 * scale);
  EXPECT_EQ(settle(0xFF0000u, inside_x, inside_y), 0xFF0000u);
  EXPECT_EQ(pixel_at(static_cast<int>(200 * scale), static_cast<int>(150 * scale)), 0xFFFFFFu);

  // A change inside the window's tree repaints the window.
  apply({op::SetStyle{fill(0x0000FFFF), 8}});
  for (int i = 0; i < 50 && pixel_at(inside_x, inside_y) != 0x0000FFu; ++i) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(pixel_at(inside_x, inside_y), 0x0000FFu);

  // The node's view goes with its window.
  apply({op::DestroyView{7}});
  EXPECT_FALSE(ow::exists(7));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(View::is_attached(*root));
  kpw::surface::Surface::reset(surface);
}

// EngineWindow: an app run by the engine thread whose root holds a box and
// one desktop window with `content`, shown; `window` stays null when no
// window opened in time.
struct EngineWindow {
  std::shared_ptr<kpw::surface::Surface> surface;
  uint32_t id = 0;
  HWND window = nullptr;

  EngineWindow(kiz_core::element::WindowOptions base,
               std::function<std::vector<kiz_core::element::Element>()> content) {
    namespace el = kiz_core::element;
    kiz_engine::CompiledApp app;
    app.app.root = [base, content] {
      return el::Element::from_closures(
          el::make_shared_fn<uint8_t()>([] { return uint8_t{1}; }),
          el::make_shared_fn<el::Element()>([base, content] {
            el::desktop::DesktopWindowDescription description;
            description.base = std::make_shared<const el::WindowOptions>(base);
            description.closed = el::reactive::Signal<bool>::new_(false);
            description.children = el::make_shared_fn<std::vector<el::Element>()>(content);
            el::Element holder;
            holder.children = el::desktop::desktop_window::build(std::move(description));
            return holder;
          }));
    };
    kiz_engine::EngineStart start;
    start.app = std::move(app);
    start.window_size = {640, 480};
    start.make_tree = [](const kiz_engine::EngineStart&) -> std::unique_ptr<core::EngineTree> {
      return std::make_unique<core::TreeEngine>(core::TreeEngineServices{.width = 640.0f, .height = 480.0f});
    };
    surface = kpw::surface::Surface::make();
    kpw::surface::Surface::start_engine(surface, std::move(start));
    wait_until([&] {
      for (uint32_t at = 2; at < 64 && id == 0; ++at) {
        if (ow::exists(at)) id = at;
      }
      if (id != 0) window = reinterpret_cast<HWND>(ow::hwnd_of(id));
      return window != nullptr && IsWindowVisible(window);
    });
    if (window != nullptr && !IsWindowVisible(window)) window = nullptr;
  }
  ~EngineWindow() {
    kpw::surface::Surface::reset(surface);
    drain();
  }

  // wait_until: pumps the surface and the messages until `done` or 10 s.
  template <class F>
  bool wait_until(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      kpw::surface::Surface::pump(surface);
      drain();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void pump_for(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      kpw::surface::Surface::pump(surface);
      drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  float scale() const {
    const UINT dpi = GetDpiForWindow(window);
    return static_cast<float>(dpi == 0 ? 96 : dpi) / 96.0f;
  }
  // client: the client size in DIPs.
  std::pair<float, float> client() const {
    RECT r{};
    GetClientRect(window, &r);
    return {static_cast<float>(r.right) / scale(), static_cast<float>(r.bottom) / scale()};
  }
  // pixel: the colour at (x, y) DIPs of the client area (0xFFFFFFFF when
  // it cannot be read or lies outside).
  uint32_t pixel(float x, float y) const {
    RECT r{};
    GetClientRect(window, &r);
    const int px = static_cast<int>(x * scale()), py = static_cast<int>(y * scale());
    if (px < 0 || py < 0 || px >= r.right || py >= r.bottom) return 0xFFFFFFFFu;
    const std::vector<uint32_t> all = kiz_testing::read_client_pixels(window, r.right, r.bottom);
    if (all.empty()) return 0xFFFFFFFFu;
    return all[static_cast<size_t>(py) * r.right + px] & 0x00FFFFFFu;
  }
  // settles_to: whether the pixel at (x, y) becomes `want` within 10 s.
  bool settles_to(float x, float y, uint32_t want) {
    return wait_until([&] { return pixel(x, y) == want; });
  }
  // click: a left press and release at (x, y) DIPs, as the system sends them.
  void click(float x, float y) {
    const LPARAM at = MAKELPARAM(static_cast<int>(x * scale()), static_cast<int>(y * scale()));
    SendMessageW(window, WM_MOUSEMOVE, 0, at);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(window, WM_LBUTTONUP, 0, at);
  }
};

kiz_core::element::Element styled_box(std::vector<std::pair<uint8_t, kiz_core::style::StyleInput>> styles) {
  kiz_core::element::Element e;
  for (auto& [property, input] : styles) {
    kiz_core::style::StyleParseResult value = kiz_core::style::parse_property_value(property, input);
    EXPECT_TRUE(value.has_value()) << int{property};
    if (value) e = std::move(e).set_style(property, std::move(*value));
  }
  return e;
}

using P = kiz_core::style::StyleProperty;
using In = kiz_core::style::StyleInput;

// The whole road: an app whose root holds a desktop window with a red box
// inside, run by the engine thread; the surface mounts the engine's output
// and the window opens and shows the box.
TEST_F(OpenedWindowTest, AnAppsDesktopWindowOpensAndShowsItsContent_NeedsDevice) {
  if (auto d = kpw::gfx::devices(); !d) GTEST_SKIP() << "no graphics device: " << d.error().message;
  kiz_core::element::WindowOptions base;
  base.id = "content";
  base.default_size = kiz_core::element::Size{300, 200};
  base.attributes.title = "Engine window";
  EngineWindow app(base, [] {
    std::vector<kiz_core::element::Element> out;
    out.push_back(styled_box(
        {{P::Width, In::number(100)}, {P::Height, In::number(50)}, {P::BackgroundColor, In::text("#FF0000")}}));
    return out;
  });
  ASSERT_NE(app.id, 0u) << "no window was opened";
  ASSERT_NE(app.window, nullptr) << "the window was not shown";
  EXPECT_EQ(title_of(app.window), L"Engine window");
  EXPECT_EQ(View::parent(*ow::root_of(app.id)), nullptr);
  EXPECT_TRUE(app.settles_to(20, 20, 0xFF0000u));
  EXPECT_EQ(app.pixel(200, 150), 0xFFFFFFu);
}

// A window's content is laid out for its own client area: a bar on top and
// a body that fills the rest, again after the window is resized.
TEST_F(OpenedWindowTest, AWindowsContentIsLaidOutForItsClientAreaAndFollowsItsSize_NeedsDevice) {
  if (auto d = kpw::gfx::devices(); !d) GTEST_SKIP() << "no graphics device: " << d.error().message;
  kiz_core::element::WindowOptions base;
  base.id = "laid-out";
  base.default_size = kiz_core::element::Size{300, 200};
  base.attributes.title = "Laid out";
  EngineWindow app(base, [] {
    std::vector<kiz_core::element::Element> out;
    out.push_back(styled_box({{P::Height, In::number(40)}, {P::BackgroundColor, In::text("#0000FF")}}));
    out.push_back(styled_box({{P::FlexGrow, In::number(1)}, {P::BackgroundColor, In::text("#FF0000")}}));
    return out;
  });
  if (app.window == nullptr) GTEST_SKIP() << "no window was opened";
  auto [width, height] = app.client();
  EXPECT_TRUE(app.settles_to(width - 4, height - 4, 0xFF0000u));
  EXPECT_EQ(app.pixel(width - 4, 20), 0x0000FFu);
  EXPECT_EQ(app.pixel(4, 44), 0xFF0000u);

  // Larger: the body reaches the new corner; the bar stays 40 high.
  kpw::window_state::set_content_size(app.window, 420, 320);
  std::tie(width, height) = app.client();
  ASSERT_GT(width, 400.0f);
  EXPECT_TRUE(app.settles_to(width - 4, height - 4, 0xFF0000u));
  EXPECT_EQ(app.pixel(width - 4, 36), 0x0000FFu);
  EXPECT_EQ(app.pixel(width - 4, 44), 0xFF0000u);
}

// A window that follows its content takes the content's size.
TEST_F(OpenedWindowTest, AWindowThatFollowsItsContentTakesItsSize_NeedsDevice) {
  if (auto d = kpw::gfx::devices(); !d) GTEST_SKIP() << "no graphics device: " << d.error().message;
  kiz_core::element::WindowOptions base;
  base.id = "fitted";
  base.default_size = kiz_core::element::Size{300, 200};
  base.attributes.size_to_content = kiz_core::element::SizeToContent::Both;
  EngineWindow app(base, [] {
    std::vector<kiz_core::element::Element> out;
    out.push_back(styled_box({{P::Width, In::number(220)}, {P::Height, In::number(130)},
                              {P::BackgroundColor, In::text("#00FF00")}}));
    return out;
  });
  if (app.window == nullptr) GTEST_SKIP() << "no window was opened";
  EXPECT_TRUE(app.wait_until([&] {
    const auto [w, h] = app.client();
    return std::abs(w - 220) < 1.0f && std::abs(h - 130) < 1.0f;
  })) << app.client().first << " x " << app.client().second;
  EXPECT_TRUE(app.settles_to(216, 126, 0x00FF00u));
}

// A press inside an opened window reaches the handler of the node under it,
// hit-tested in that window, and hover follows the mouse there.
TEST_F(OpenedWindowTest, APressInsideAnOpenedWindowReachesItsNodesHandler_NeedsDevice) {
  if (auto d = kpw::gfx::devices(); !d) GTEST_SKIP() << "no graphics device: " << d.error().message;
  auto presses = std::make_shared<std::atomic<int>>(0);
  auto enters = std::make_shared<std::atomic<int>>(0);
  kiz_core::element::WindowOptions base;
  base.id = "pressable";
  base.default_size = kiz_core::element::Size{300, 200};
  EngineWindow app(base, [presses, enters] {
    std::vector<kiz_core::element::Element> out;
    // A spacer, then the button 100 down: in the main window's flow it
    // would sit elsewhere.
    out.push_back(styled_box({{P::Height, In::number(100)}}));
    out.push_back(styled_box({{P::Width, In::number(120)}, {P::Height, In::number(40)},
                              {P::BackgroundColor, In::text("#FF0000")}})
                      .on_press([presses](const kiz_core::element::payload::PressEvent&) { ++*presses; })
                      .on_mouse_enter([enters](const kiz_core::element::payload::PointerEvent&) { ++*enters; }));
    return out;
  });
  if (app.window == nullptr) GTEST_SKIP() << "no window was opened";
  ASSERT_TRUE(app.settles_to(60, 120, 0xFF0000u));
  // Beside the button: nothing.
  app.click(200, 50);
  app.pump_for(300);
  EXPECT_EQ(presses->load(), 0);
  app.click(60, 120);
  EXPECT_TRUE(app.wait_until([&] { return presses->load() == 1; }));
  EXPECT_EQ(presses->load(), 1);
  EXPECT_GE(enters->load(), 1);
  // Outside a message the surface's own root is the hit root again.
  EXPECT_EQ(kpw::input::hit_root(*app.surface), app.surface->root_view);
}

TEST(OpenedWindowInput, EnteringASecondWindowBeforeLeavingTheFirstStopsTheProgram) {
  const ViewRef previous = ow::enter(7);
  try {
    (void)ow::enter(8);
    ADD_FAILURE() << "no panic";
  } catch (const kiz_core::base::Panic& panic) {
    EXPECT_EQ(panic.message(), "opened window: entered twice");
  }
  ow::leave(previous);
  // Once left, a window can be entered again.
  ow::leave(ow::enter(7));
}

}  // namespace
