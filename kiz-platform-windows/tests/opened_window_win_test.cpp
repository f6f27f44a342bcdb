// Opened windows under a real message queue: a desktop open request makes a
// second top-level window, which reports back to its node; attribute
// changes, closing and removal.
#include <kiz_platform_windows/opened_window.hpp>

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

namespace kpw = kiz_platform_windows;
namespace ow = kpw::opened_window;
namespace core = kiz_core::core;
namespace payload = kiz_core::element::payload;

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

core::DesktopRequest open_request(std::string title, std::optional<kiz_core::element::Size> size) {
  kiz_core::element::WindowOptions options;
  options.id = "second";
  options.attributes.title = std::move(title);
  options.default_size = size;
  return core::desktop::OpenWindow{core::Box<core::OpenWindow>(core::OpenWindow{options, std::nullopt, std::nullopt})};
}

class OpenedWindowTest : public testing::Test {
 protected:
  void TearDown() override {
    ow::destroy_all();
    drain();
  }

  ow::Report recorder() {
    return [this](uint32_t window, kiz_core::element::NodeEventPayload event) {
      const auto* w = std::get_if<payload::Window>(&event);
      ASSERT_NE(w, nullptr);
      reports.push_back(Reported{window, w->code, w->reason, w->state != nullptr,
                                 w->state != nullptr && w->state->visible});
    };
  }

  std::vector<Reported> reports;
};

TEST_F(OpenedWindowTest, AnOpenRequestMakesASecondTopLevelWindowThatReportsBack_NeedsDisplay) {
  ow::handle_request(recorder(), 7, open_request("Second window", kiz_core::element::Size{300, 200}));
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
  ow::handle_request(recorder(), 7, open_request("Again", std::nullopt));
  EXPECT_EQ(reinterpret_cast<HWND>(ow::hwnd_of(7)), window);
  EXPECT_EQ(title_of(window), L"Second window");

  // A new title.
  kiz_core::element::WindowAttributes renamed;
  renamed.title = "Renamed";
  ow::handle_request(recorder(), 7,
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
  ow::handle_request(recorder(), 7, core::desktop::Request{core::window_command::Show{}});
  EXPECT_TRUE(IsWindowVisible(window));
  ow::handle_request(recorder(), 7, core::desktop::Request{core::window_command::Close{}});
  EXPECT_FALSE(IsWindowVisible(window));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().code, 3);

  // Its node unmounted: the window is destroyed.
  ow::remove(7);
  EXPECT_FALSE(ow::exists(7));
  EXPECT_FALSE(IsWindow(window));
  // Requests for it are dropped.
  ow::handle_request(recorder(), 7, core::desktop::Request{core::window_command::Show{}});
  EXPECT_FALSE(ow::exists(7));
}

TEST_F(OpenedWindowTest, AWindowThatDoesNotCloseOnPressOnlyAsks_NeedsDisplay) {
  core::DesktopRequest request = open_request("Asks", std::nullopt);
  std::get<core::desktop::OpenWindow>(request).window->options.attributes.close_on_press = false;
  ow::handle_request(recorder(), 9, request);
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

}  // namespace
