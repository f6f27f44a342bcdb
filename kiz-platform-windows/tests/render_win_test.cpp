// The frame render pass under a real window: a small mounted tree is drawn,
// presented and read back from the screen; devices, swap chains and the
// frame-latency waiter around it.
#include <kiz_platform_windows/gfx.hpp>
#include <kiz_platform_windows/render_state.hpp>
#include <kiz_platform_windows/surface.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <kiz_core/core/paint_style.hpp>
#include <kiz_core/core/text_record.hpp>
#include <kiz_platform_windows/anim.hpp>
#include <kiz_platform_windows/text/context.hpp>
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
  std::string open(int x = 60, int y = 60) {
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
    if (!atom_ && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return "RegisterClassExW failed";
    RECT frame{0, 0, kWidth, kHeight};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    hwnd_ = CreateWindowExW(0, L"kiz-render-test", L"kiz render test", WS_OVERLAPPEDWINDOW, x, y,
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


// --- Partial redraws -------------------------------------------------------
//
// Two windows get the same mounted tree and the same changes: one draws the
// way the program does (partial frames once both buffers hold a frame), the
// other redraws in full every frame. After every frame the two must show the
// same pixels.

using kiz_platform_windows::render::RenderState;
using Ops = std::vector<kiz_core::core::PlatformMessage>;

std::shared_ptr<kiz_core::core::PaintStyle> fill_at(uint32_t rgba, float opacity) {
  auto s = fill(rgba);
  s->opacity = opacity;
  return s;
}

// A surface drawing into its own test window.
struct Drawn {
  TestWindow window;
  std::shared_ptr<Surface> surface;
  bool full = false;  // redraw everything every frame

  std::string open(int x, bool every_frame_in_full) {
    full = every_frame_in_full;
    if (std::string why = window.open(x, 60); !why.empty()) return why;
    surface = Surface::make();
    surface->set_window(reinterpret_cast<uintptr_t>(window.hwnd()));
    surface->pixel_width = kWidth;
    surface->pixel_height = kHeight;
    surface->scale = 1.0f;
    surface->root_view->state_mut()->frame = Frame{0, 0, kWidth, kHeight};
    return {};
  }
  void apply(Ops ops) {
    kiz_engine::SinkMessage batch{kiz_engine::sink_message::Frame{std::move(ops)}};
    (void)Surface::apply_output(surface, batch);
  }
  ViewRef view(uint32_t id) const { return surface->mount_table->get(id); }
  const RenderState& state() const { return *surface->render_state; }
  // frame: paint passes until one is presented or skipped.
  bool frame() {
    if (full) Surface::invalidate(*surface);
    auto count = [&] {
      return surface->render_state
                 ? surface->render_state->frames_presented + surface->render_state->frames_skipped
                 : 0;
    };
    const uint64_t before = count();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
      Surface::on_frame_ready(surface);
      pump();
      if (count() != before) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // screen: the client area once two reads agree.
  std::vector<uint32_t> screen() const {
    std::vector<uint32_t> last;
    for (int i = 0; i < 20; ++i) {
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      std::vector<uint32_t> now = read_screen(window.hwnd());
      if (!now.empty() && now == last) return now;
      last = std::move(now);
    }
    return last;
  }
};

// first_difference: "" when equal, else where and what differs.
std::string first_difference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
  if (got.size() != want.size() || got.empty()) return "no screen copy";
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (rgb_at(got, x, y) != rgb_at(want, x, y)) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d) is %06X, a full redraw shows %06X", x, y,
                      rgb_at(got, x, y), rgb_at(want, x, y));
        return text;
      }
    }
  }
  return {};
}

std::string region_text(const std::optional<std::vector<RECT>>& region) {
  if (!region) return "the whole window";
  std::string out;
  for (const RECT& r : *region) {
    out += "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ") ";
  }
  return out;
}

// The tree: 2 red with a blue child 3 that reaches out of it; 5 green, turned
// 30 degrees, with a black child 6; 7 a scroll container with rows 8 (yellow)
// and 9 (magenta); 11 grey under everything on the right.
Ops scene() {
  return {
      op::CreateView{11, kind::kContainer}, op::InsertChild{std::nullopt, 1, 11},
      op::SetFrame{{120, 0, 80, 120}, 11}, op::SetStyle{fill(0xC0C0C0FF), 11},
      op::CreateView{2, kind::kContainer}, op::InsertChild{std::nullopt, 1, 2},
      op::SetFrame{{20, 20, 100, 60}, 2}, op::SetStyle{fill(0xFF0000FF), 2},
      op::CreateView{3, kind::kContainer}, op::InsertChild{std::nullopt, 2, 3},
      op::SetFrame{{80, 10, 30, 30}, 3}, op::SetStyle{fill(0x0000FFFF), 3},
      op::CreateView{5, kind::kContainer}, op::InsertChild{std::nullopt, 1, 5},
      op::SetFrame{{135, 15, 50, 50}, 5}, op::SetStyle{fill(0x00A000FF), 5},
      op::CreateView{6, kind::kContainer}, op::InsertChild{std::nullopt, 5, 6},
      op::SetFrame{{5, 5, 20, 20}, 6}, op::SetStyle{fill(0x000000FF), 6},
      op::CreateView{7, kind::kScroll}, op::InsertChild{std::nullopt, 1, 7},
      op::SetFrame{{10, 85, 140, 30}, 7},
      op::CreateView{8, kind::kContainer}, op::InsertChild{std::nullopt, 7, 8},
      op::SetFrame{{0, 0, 140, 20}, 8}, op::SetStyle{fill(0xFFFF00FF), 8},
      op::CreateView{9, kind::kContainer}, op::InsertChild{std::nullopt, 7, 9},
      op::SetFrame{{0, 20, 140, 20}, 9}, op::SetStyle{fill(0xFF00FFFF), 9},
  };
}

void turn(Drawn& d, uint32_t id, float radians) {
  ViewRef v = d.view(id);
  {
    auto s = v->state_mut();
    if (!s->animation) s->animation = std::make_shared<kiz_platform_windows::anim::ViewAnimator>();
    s->animation->rotation = radians;
  }
  View::mark_ancestors(v);
}

class PartialRedraw : public Render {
 protected:
  void SetUp() override {
    Render::SetUp();
    if (IsSkipped()) return;
    if (std::string why = open_windows(); !why.empty()) GTEST_SKIP() << "no display: " << why;
  }
  // open_windows: a fresh pair of windows and surfaces.
  std::string open_windows() {
    partial_.reset();
    full_.reset();
    partial_ = std::make_unique<Drawn>();
    full_ = std::make_unique<Drawn>();
    if (std::string why = partial_->open(40, false); !why.empty()) return why;
    return full_->open(300, true);
  }
  // both: the same change to both trees.
  template <class Change>
  void both(const Change& change) {
    change(*partial_);
    change(*full_);
  }
  // compare: one frame in each window, then the same pixels in both.
  void compare(const std::string& step, bool expect_partial) {
    ASSERT_TRUE(partial_->frame()) << step << ": no frame";
    ASSERT_TRUE(full_->frame()) << step << ": no reference frame";
    const auto& region = partial_->state().last_region;
    if (expect_partial) {
      EXPECT_TRUE(region.has_value()) << step << ": the frame was drawn in full";
    }
    EXPECT_EQ(first_difference(partial_->screen(), full_->screen()), "")
        << step << ", redrawn region " << region_text(region);
  }
  // show_first: the first frames, drawn in full until both windows show
  // them (a window's first presents can be lost while it is being mapped).
  void show_first() {
    for (int attempt = 0; attempt < 50; ++attempt) {
      ASSERT_TRUE(partial_->frame());
      ASSERT_TRUE(full_->frame());
      const auto a = partial_->screen(), b = full_->screen();
      if (!a.empty() && !b.empty() && rgb_at(a, 0, 0) == 0xFFFFFF && rgb_at(b, 0, 0) == 0xFFFFFF) break;
      Surface::invalidate(*partial_->surface);
    }
    compare("first frame", false);
  }
  std::unique_ptr<Drawn> partial_, full_;
};

TEST_F(PartialRedraw, OneChangedViewGivesTheFullFramesPixels_NeedsDisplay) {
  struct Case {
    std::string name;
    std::function<void(Drawn&)> change;
  };
  const std::vector<Case> cases = {
      {"move out of the parent", [](Drawn& d) { d.apply({op::SetFrame{{-10, 30, 30, 30}, 3}}); }},
      {"resize", [](Drawn& d) { d.apply({op::SetFrame{{20, 20, 50, 30}, 2}}); }},
      {"remove", [](Drawn& d) { d.apply({op::RemoveChild{3}}); }},
      {"restyle", [](Drawn& d) { d.apply({op::SetStyle{fill(0x008080FF), 3}}); }},
      {"opacity", [](Drawn& d) { d.apply({op::SetStyle{fill_at(0xFF0000FF, 0.5f), 2}}); }},
      {"scroll", [](Drawn& d) { d.apply({op::SetScrollOffset{7, 0, 13}}); }},
      {"move under a turned parent", [](Drawn& d) { d.apply({op::SetFrame{{28, 28, 20, 20}, 6}}); }},
      {"turn the parent further", [](Drawn& d) { turn(d, 5, 1.2f); }},
      {"move the parent", [](Drawn& d) { d.apply({op::SetFrame{{10, 30, 100, 60}, 2}}); }},
      {"hide", [](Drawn& d) {
         d.view(3)->state_mut()->hidden = true;
         View::mark_ancestors(d.view(3));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(open_windows(), "");
    both([](Drawn& d) {
      d.apply(scene());
      turn(d, 5, 0.5235988f);
    });
    show_first();
    // A change before the one under test: the buffer drawn next still holds
    // the frame before it.
    both([](Drawn& d) { d.apply({op::SetStyle{fill(0x00FFFFFF), 9}}); });
    compare("second frame", false);
    both(c.change);
    compare(c.name, true);
    both([](Drawn& d) { d.apply({op::SetStyle{fill(0x804000FF), 8}}); });
    compare("the frame after", true);
  }
}

TEST_F(PartialRedraw, UnchangedFrameIsNeitherDrawnNorPresented_NeedsDisplay) {
  Drawn& d = *partial_;
  d.apply(scene());
  ASSERT_TRUE(d.frame());
  const uint64_t presented = d.state().frames_presented;
  // Views that leave the window: their old area is redrawn.
  d.apply({op::SetFrame{{300, 10, 20, 20}, 6}, op::SetFrame{{-50, -50, 10, 10}, 3}});
  ASSERT_TRUE(d.frame());
  EXPECT_EQ(d.state().frames_presented, presented + 1) << "they left the window: drawn";
  // Damage wholly outside the window.
  d.apply({op::SetFrame{{400, 10, 20, 20}, 6}, op::SetFrame{{-80, -50, 10, 10}, 3}});
  ASSERT_TRUE(d.frame());
  EXPECT_EQ(d.state().frames_presented, presented + 1) << "outside to outside: not presented";
  EXPECT_EQ(d.state().frames_skipped, 1u);
}

TEST_F(PartialRedraw, NewTextShowsAsAFullFrameShowsIt_NeedsDisplay) {
  auto measurer = kiz_platform_windows::text::make_text_measurer("WenQuanYi Micro Hei");
  auto text = [&](std::string t, uint32_t node) -> kiz_core::core::PlatformMessage {
    auto r = std::make_shared<kiz_core::core::TextRecord>();
    r->text = std::move(t);
    kiz_core::core::TextSpan span;
    span.end = kiz_core::core::utf16_length(r->text);
    span.font_size = 16.0f;
    r->spans.push_back(span);
    auto style = std::make_shared<kiz_core::core::TextStyle>();
    style->layout = measurer->prepare(r, 150.0f);
    return op::SetText{r, style, 0, {}, node};
  };
  {
    auto probe = std::make_shared<kiz_core::core::TextRecord>();
    probe->text = "probe";
    if (!measurer->prepare(probe, 150.0f)) GTEST_SKIP() << "no text layout: is a font installed?";
  }
  both([&](Drawn& d) {
    d.apply(scene());
    d.apply({op::CreateView{20, kind::kText}, op::InsertChild{std::nullopt, 1, 20},
             op::SetFrame{{15, 30, 150, 40}, 20}, text("Hello, world", 20)});
  });
  show_first();
  both([&](Drawn& d) { d.apply({text("Hello", 20)}); });
  compare("second frame", false);
  both([&](Drawn& d) { d.apply({text("Goodbye, all", 20)}); });
  compare("new text", true);
  both([&](Drawn& d) { d.apply({op::SetFrame{{25, 35, 150, 40}, 20}}); });
  compare("moved text", true);
}

}  // namespace
