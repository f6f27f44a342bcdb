// The frame render pass under a real window: a small mounted tree is drawn,
// presented and read back from the screen; devices, swap chains and the
// frame-latency waiter around it.
#include <kiz_platform_windows/gfx.hpp>
#include <kiz_platform_windows/render_state.hpp>
#include <kiz_platform_windows/surface.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <kiz_core/core/paint_style.hpp>
#include <kiz_testing/log_capture.hpp>

#include "support/screen_win.hpp"

namespace {

namespace gfx = kiz_platform_windows::gfx;
namespace op = kiz_core::core::mount_op;
using kiz_platform_windows::com::hresult_text;
using kiz_platform_windows::surface::Surface;
using namespace kiz_platform_windows::view;

constexpr LONG kWidth = 200;
constexpr LONG kHeight = 120;

void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A top-level window whose paints are left to the test.
class TestWindow {
 public:
  ~TestWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
    if (atom_) UnregisterClassW(MAKEINTATOM(atom_), GetModuleHandleW(nullptr));
  }
  std::string open() {
    HDC screen = GetDC(nullptr);
    if (!screen) return "no screen device context";
    const int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    if (bits < 24) return "the screen has " + std::to_string(bits) + " bits per pixel";
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_ERASEBKGND) return 1;
      if (m == WM_PAINT) {
        ValidateRect(h, nullptr);
        return 0;
      }
      return DefWindowProcW(h, m, w, l);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"kiz-render-test";
    atom_ = RegisterClassExW(&wc);
    if (!atom_) return "RegisterClassExW failed";
    RECT frame{0, 0, kWidth, kHeight};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    hwnd_ = CreateWindowExW(0, MAKEINTATOM(atom_), L"kiz render test", WS_OVERLAPPEDWINDOW, 60, 60,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) return "CreateWindowExW failed";
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    pump();
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (client.right != kWidth || client.bottom != kHeight) return "unexpected client size";
    return {};
  }
  HWND hwnd() const { return hwnd_; }

 private:
  ATOM atom_ = 0;
  HWND hwnd_ = nullptr;
};

// The client area as the screen shows it, BGRA top-down.
std::vector<uint32_t> read_screen(HWND hwnd) { return kiz_testing::read_client_pixels(hwnd, kWidth, kHeight); }

uint32_t rgb_at(const std::vector<uint32_t>& px, int x, int y) {
  return px[static_cast<size_t>(y) * kWidth + x] & 0x00FFFFFF;  // 0x00RRGGBB
}

std::shared_ptr<kiz_core::core::PaintStyle> fill(uint32_t rgba) {
  auto s = std::make_shared<kiz_core::core::PaintStyle>();
  s->background_color = rgba;
  return s;
}

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = gfx::devices();
    if (!d) GTEST_SKIP() << "no graphics device: " << d.error().message;
    devices_ = *d;
  }
  std::shared_ptr<const gfx::GfxDevices> devices_;
};

TEST_F(Render, DevicesAreSharedUntilLost_NeedsDevice) {
  auto again = gfx::devices();
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->d3d_device.Get(), devices_->d3d_device.Get());
  const uint64_t generation = gfx::device_generation();
  kiz_testing::LogCapture log;
  gfx::device_lost();
  gfx::device_lost();
  EXPECT_EQ(gfx::device_generation(), generation + 2);
  int warnings = 0;
  for (const auto& r : log.records()) {
    if (r.message == "the graphics device was lost; recreating it") ++warnings;
  }
  EXPECT_EQ(warnings, 2);
  auto fresh = gfx::devices();
  ASSERT_TRUE(fresh);
  EXPECT_NE((*fresh)->d3d_device.Get(), devices_->d3d_device.Get());
  EXPECT_NE(devices_->d2d_context.Get(), nullptr) << "an old handle keeps its interfaces";
  EXPECT_NE(gfx::dwrite_factory(), nullptr);
}

TEST_F(Render, SwapChainSizesRectsAndPresents_NeedsDisplay) {
  TestWindow window;
  if (std::string why = window.open(); !why.empty()) GTEST_SKIP() << "no display: " << why;
  auto devices = gfx::devices();
  ASSERT_TRUE(devices);
  auto made = gfx::SwapChain::create(**devices, window.hwnd(), 0, kHeight);
  ASSERT_TRUE(made) << made.error().message;
  gfx::SwapChain& chain = **made;
  EXPECT_EQ(chain.width(), 1u) << "a zero size is made one pixel";
  EXPECT_FALSE(chain.back_buffer_valid());
  ASSERT_TRUE(chain.resize(**devices, kWidth, kHeight));
  auto target = chain.target_bitmap(**devices, 1.0f);
  ASSERT_TRUE(target) << target.error().message;
  // Resizing to the current size keeps the target bitmap.
  ASSERT_TRUE(chain.resize(**devices, kWidth, kHeight));
  auto same = chain.target_bitmap(**devices, 1.0f);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->Get(), target->Get());
  target->Reset();
  same->Reset();
  // Until a present, every frame is drawn in full.
  const std::vector<RECT> a{{0, 0, 10, 10}}, b{{20, 20, 30, 30}};
  EXPECT_FALSE(chain.redraw_rects(a));
  ASSERT_TRUE(chain.present(std::vector<RECT>{}));  // an empty list: a full present
  EXPECT_TRUE(chain.back_buffer_valid());
  EXPECT_EQ(chain.redraw_rects(a)->size(), 1u) << "the empty list was kept";
  ASSERT_TRUE(chain.present(a));
  auto both = chain.redraw_rects(b);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ((*both)[0].left, 20);
  EXPECT_EQ((*both)[1].left, 0);
  ASSERT_TRUE(chain.present(std::nullopt));
  EXPECT_FALSE(chain.redraw_rects(a)) << "a full present leaves no rectangles";
  // Two polls while the frame is queued arm one wait at most.
  const bool first = chain.waiter().poll_ready();
  const bool second = chain.waiter().poll_ready();
  if (!first) {
    EXPECT_FALSE(second);
    EXPECT_TRUE(chain.waiter().wait_pending());
  }
}

TEST_F(Render, MountedTreeIsDrawnAndPresented_NeedsDisplay) {
  TestWindow window;
  if (std::string why = window.open(); !why.empty()) GTEST_SKIP() << "no display: " << why;
  auto surface = Surface::make();
  surface->set_window(reinterpret_cast<uintptr_t>(window.hwnd()));
  surface->pixel_width = kWidth;
  surface->pixel_height = kHeight;
  surface->scale = 1.0f;
  surface->root_view->state_mut()->frame = Frame{0, 0, kWidth, kHeight};
  kiz_engine::SinkMessage batch{kiz_engine::sink_message::Frame{{
      op::CreateView{2, kind::kContainer},
      op::CreateView{3, kind::kContainer},
      op::InsertChild{std::nullopt, 1, 2},
      op::InsertChild{std::nullopt, 2, 3},
      op::SetFrame{{20, 20, 100, 60}, 2},
      op::SetFrame{{50, 10, 30, 30}, 3},
      op::SetStyle{fill(0xFF0000FF), 2},
      op::SetStyle{fill(0x0000FFFF), 3},
  }}};
  ASSERT_TRUE(Surface::apply_output(surface, batch));
  std::vector<uint32_t> screen;
  bool shown = false;
  uint64_t presented = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    Surface::invalidate(*surface);
    Surface::on_frame_ready(surface);
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    presented = surface->render_state ? surface->render_state->frames_presented : 0;
    screen = read_screen(window.hwnd());
    shown = !screen.empty() && rgb_at(screen, 30, 70) == 0xFF0000;
  }
  ASSERT_GT(presented, 0u) << "no frame was presented";
  ASSERT_TRUE(shown) << "the red view is not on the screen";
  EXPECT_EQ(rgb_at(screen, 5, 5), 0xFFFFFF) << "the window is cleared white";
  EXPECT_EQ(rgb_at(screen, 30, 70), 0xFF0000) << "inside view 2";
  EXPECT_EQ(rgb_at(screen, 85, 45), 0x0000FF) << "view 3 at (20+50, 20+10) in window coordinates";
  EXPECT_EQ(rgb_at(screen, 150, 100), 0xFFFFFF) << "outside both";
  // Removing view 3 repaints its area in its parent's colour.
  kiz_engine::SinkMessage remove{kiz_engine::sink_message::Frame{{op::RemoveChild{3}}}};
  ASSERT_TRUE(Surface::apply_output(surface, remove));
  bool gone = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!gone && std::chrono::steady_clock::now() < until) {
    Surface::on_frame_ready(surface);
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    screen = read_screen(window.hwnd());
    gone = !screen.empty() && rgb_at(screen, 85, 45) == 0xFF0000;
  }
  EXPECT_TRUE(gone) << "view 3 is still shown";
}

TEST_F(Render, ZeroSizedWindowDrawsNothing_NeedsDisplay) {
  TestWindow window;
  if (std::string why = window.open(); !why.empty()) GTEST_SKIP() << "no display: " << why;
  auto surface = Surface::make();
  surface->set_window(reinterpret_cast<uintptr_t>(window.hwnd()));
  surface->pixel_width = 0;
  surface->pixel_height = kHeight;
  EXPECT_FALSE(kiz_platform_windows::render::render(surface));
  ASSERT_TRUE(surface->render_state);
  EXPECT_FALSE(surface->render_state->swap_chain);
}

TEST_F(Render, DeviceLossDropsTheSwapChainAndRedrawsInFull_NeedsDisplay) {
  TestWindow window;
  if (std::string why = window.open(); !why.empty()) GTEST_SKIP() << "no display: " << why;
  auto surface = Surface::make();
  surface->set_window(reinterpret_cast<uintptr_t>(window.hwnd()));
  surface->pixel_width = kWidth;
  surface->pixel_height = kHeight;
  Surface::on_frame_ready(surface);
  ASSERT_TRUE(surface->render_state && surface->render_state->swap_chain);
  gfx::SwapChain* before = surface->render_state->swap_chain.get();
  const uint64_t generation_before = before->generation();
  kiz_platform_windows::render::on_device_lost(*surface);
  EXPECT_FALSE(surface->render_state->swap_chain);
  EXPECT_TRUE(surface->full_redraw);
  Surface::on_frame_ready(surface);
  ASSERT_TRUE(surface->render_state->swap_chain);
  EXPECT_GT(surface->render_state->swap_chain->generation(), generation_before);
}

}  // namespace
