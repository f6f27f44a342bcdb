// Smoke test of the platform layer's drawing stack: Direct3D 11, Direct2D 1.1
// and DirectWrite draw a filled rounded rectangle and the text "打开原文",
// offscreen and into a window's flip-model swap chain; the pixels are read back
// and checked. It stays until the real render path has tests of its own.
#include <kiz_platform_windows/com.hpp>
#include <kiz_platform_windows/wide.hpp>

#include <d2d1_1.h>
#include <d3d11.h>
#include <dwrite_2.h>
#include <dxgi1_2.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/screen_win.hpp"

namespace {

using kiz_platform_windows::com::ComPtr;
using kiz_platform_windows::com::hresult_text;

constexpr UINT kWidth = 480;
constexpr UINT kHeight = 240;
constexpr wchar_t kText[] = L"打开原文";
constexpr wchar_t kFamily[] = L"WenQuanYi Micro Hei";
constexpr float kFontSize = 40.0f;

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kBackground{0xFF, 0xFF, 0xFF};
constexpr Rgb kFill{0x1E, 0x7B, 0xD2};
constexpr Rgb kInk{0xC0, 0x20, 0x30};

constexpr D2D1_RECT_F kRoundRect{24.0f, 24.0f, 204.0f, 144.0f};
constexpr float kRadius = 16.0f;
constexpr D2D1_RECT_F kTextBox{240.0f, 40.0f, 460.0f, 120.0f};

D2D1_COLOR_F d2d_color(Rgb c) { return D2D1_COLOR_F{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f}; }

// Pixels: a BGRA image read back from the GPU or the screen, top-down.
struct Pixels {
  UINT width = 0, height = 0;
  std::vector<uint32_t> bgra;

  Rgb at(int x, int y) const {
    uint32_t p = bgra[static_cast<size_t>(y) * width + x];
    return Rgb{static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
  }
};

bool close_to(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// is_ink: a pixel that anti-aliased text blended towards kInk over white: red
// stays high while green and blue drop well below it.
bool is_ink(Rgb p) { return p.r - p.g > 60 && p.r - p.b > 60; }

std::string describe(Rgb c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

// The text laid out once, so that the checks know where its glyphs are.
struct TextLayout {
  ComPtr<IDWriteTextLayout> layout;
  D2D1_RECT_F ink_bounds;                // layout box of the line, in target pixels
  std::vector<std::pair<float, float>> columns;  // [left, right) of each cluster
};

class Scene {
 public:
  // Creates the device-independent objects: factories, text format with a
  // fallback onto the CJK family, and the text layout.
  ::testing::AssertionResult init() {
    HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), nullptr,
                                   reinterpret_cast<void**>(d2d_.GetAddressOf()));
    if (FAILED(hr)) return ::testing::AssertionFailure() << "D2D1CreateFactory: " << hresult_text(hr);
    hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory2),
                             reinterpret_cast<IUnknown**>(dwrite_.GetAddressOf()));
    if (FAILED(hr)) return ::testing::AssertionFailure() << "DWriteCreateFactory: " << hresult_text(hr);

    // A family the host lacks makes the layout fail instead of falling back:
    // resolve it first, so that a missing font is named.
    ComPtr<IDWriteFontCollection> fonts;
    hr = dwrite_->GetSystemFontCollection(fonts.GetAddressOf(), FALSE);
    if (FAILED(hr)) return ::testing::AssertionFailure() << "GetSystemFontCollection: " << hresult_text(hr);
    UINT32 index = 0;
    BOOL exists = FALSE;
    hr = fonts->FindFamilyName(kFamily, &index, &exists);
    if (FAILED(hr) || !exists)
      return ::testing::AssertionFailure() << "the font family \"WenQuanYi Micro Hei\" is not installed "
                                              "(Debian package fonts-wqy-microhei)";
    ComPtr<IDWriteFontFamily> family;
    ComPtr<IDWriteFont> font;
    fonts->GetFontFamily(index, family.GetAddressOf());
    family->GetFirstMatchingFont(DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                 font.GetAddressOf());
    for (wchar_t ch : std::wstring_view(kText)) {
      BOOL has = FALSE;
      font->HasCharacter(ch, &has);
      if (!has) return ::testing::AssertionFailure() << "the CJK font has no glyph for U+" << std::hex << int(ch);
    }

    // Every code point falls back onto the CJK family.
    ComPtr<IDWriteFontFallbackBuilder> builder;
    ComPtr<IDWriteFontFallback> fallback;
    hr = dwrite_->CreateFontFallbackBuilder(builder.GetAddressOf());
    if (FAILED(hr)) return ::testing::AssertionFailure() << "CreateFontFallbackBuilder: " << hresult_text(hr);
    DWRITE_UNICODE_RANGE all{0x0, 0x10FFFF};
    const wchar_t* families[] = {kFamily};
    hr = builder->AddMapping(&all, 1, families, 1, fonts.Get(), nullptr, nullptr, 1.0f);
    if (SUCCEEDED(hr)) hr = builder->CreateFontFallback(fallback.GetAddressOf());
    if (FAILED(hr)) return ::testing::AssertionFailure() << "font fallback: " << hresult_text(hr);

    ComPtr<IDWriteTextFormat> format;
    hr = dwrite_->CreateTextFormat(kFamily, fonts.Get(), DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                   DWRITE_FONT_STRETCH_NORMAL, kFontSize, L"zh-CN", format.GetAddressOf());
    if (FAILED(hr)) return ::testing::AssertionFailure() << "CreateTextFormat: " << hresult_text(hr);
    ComPtr<IDWriteTextFormat1> format1;
    if (SUCCEEDED(format.As(&format1))) format1->SetFontFallback(fallback.Get());

    hr = dwrite_->CreateTextLayout(kText, static_cast<UINT32>(std::wstring_view(kText).size()), format.Get(),
                                   kTextBox.right - kTextBox.left, kTextBox.bottom - kTextBox.top,
                                   text_.layout.GetAddressOf());
    if (FAILED(hr)) return ::testing::AssertionFailure() << "CreateTextLayout: " << hresult_text(hr);
    DWRITE_TEXT_METRICS metrics{};
    hr = text_.layout->GetMetrics(&metrics);
    if (FAILED(hr)) return ::testing::AssertionFailure() << "GetMetrics: " << hresult_text(hr);
    text_.ink_bounds = D2D1_RECT_F{kTextBox.left + metrics.left, kTextBox.top + metrics.top,
                                   kTextBox.left + metrics.left + metrics.width,
                                   kTextBox.top + metrics.top + metrics.height};
    std::array<DWRITE_CLUSTER_METRICS, 8> clusters{};
    UINT32 count = 0;
    hr = text_.layout->GetClusterMetrics(clusters.data(), clusters.size(), &count);
    if (FAILED(hr)) return ::testing::AssertionFailure() << "GetClusterMetrics: " << hresult_text(hr);
    float x = text_.ink_bounds.left;
    for (UINT32 i = 0; i < count; ++i) {
      text_.columns.emplace_back(x, x + clusters[i].width);
      x += clusters[i].width;
    }
    return ::testing::AssertionSuccess();
  }

  ID2D1Factory1* d2d() const { return d2d_.Get(); }
  const TextLayout& text() const { return text_; }

  // draw: the whole scene into the device context's current target.
  ::testing::AssertionResult draw(ID2D1DeviceContext* dc) const {
    ComPtr<ID2D1SolidColorBrush> fill, ink;
    dc->CreateSolidColorBrush(d2d_color(kFill), fill.GetAddressOf());
    dc->CreateSolidColorBrush(d2d_color(kInk), ink.GetAddressOf());
    if (!fill || !ink) return ::testing::AssertionFailure() << "CreateSolidColorBrush failed";
    dc->BeginDraw();
    dc->Clear(d2d_color(kBackground));
    dc->FillRoundedRectangle(D2D1_ROUNDED_RECT{kRoundRect, kRadius, kRadius}, fill.Get());
    dc->DrawTextLayout(D2D1_POINT_2F{kTextBox.left, kTextBox.top}, text_.layout.Get(), ink.Get());
    HRESULT hr = dc->EndDraw();
    if (FAILED(hr)) return ::testing::AssertionFailure() << "EndDraw: " << hresult_text(hr);
    return ::testing::AssertionSuccess();
  }

  // check: the rectangle is filled and rounded, the text left ink in each of
  // its four glyph cells, and everything else is background.
  ::testing::AssertionResult check(const Pixels& px) const {
    const D2D1_RECT_F& r = kRoundRect;
    for (int y = int(r.top + kRadius); y < int(r.bottom - kRadius); ++y)
      for (int x = int(r.left + 1); x < int(r.right - 1); ++x)
        if (!close_to(px.at(x, y), kFill, 1))
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") inside the rectangle is "
                                               << describe(px.at(x, y)) << ", not " << describe(kFill);
    for (int y = int(r.top + 1); y < int(r.bottom - 1); ++y)
      for (int x = int(r.left + kRadius); x < int(r.right - kRadius); ++x)
        if (!close_to(px.at(x, y), kFill, 1))
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") inside the rectangle is "
                                               << describe(px.at(x, y));
    const std::array<std::pair<int, int>, 4> corners{{{int(r.left) + 1, int(r.top) + 1},
                                                      {int(r.right) - 2, int(r.top) + 1},
                                                      {int(r.left) + 1, int(r.bottom) - 2},
                                                      {int(r.right) - 2, int(r.bottom) - 2}}};
    for (auto [x, y] : corners)
      if (!close_to(px.at(x, y), kBackground, 8))
        return ::testing::AssertionFailure() << "corner pixel (" << x << ", " << y << ") is "
                                             << describe(px.at(x, y)) << ": the rectangle is not rounded";

    const TextLayout& t = text();
    if (t.columns.size() != 4) return ::testing::AssertionFailure() << t.columns.size() << " clusters, not 4";
    int total_ink = 0;
    for (size_t i = 0; i < t.columns.size(); ++i) {
      int ink = 0;
      for (int y = int(t.ink_bounds.top); y < int(t.ink_bounds.bottom); ++y)
        for (int x = int(t.columns[i].first); x < int(t.columns[i].second); ++x) ink += is_ink(px.at(x, y));
      // A 40-pixel CJK glyph inks a few hundred pixels; a missing or blank
      // glyph inks none.
      if (ink < 60) return ::testing::AssertionFailure() << "glyph " << i << " has only " << ink << " ink pixels";
      total_ink += ink;
    }

    // Outside the rectangle and the text's line box (a few pixels of
    // anti-aliasing and overhang allowed) nothing was drawn.
    auto inside = [](int x, int y, D2D1_RECT_F b, float margin) {
      return x >= b.left - margin && x < b.right + margin && y >= b.top - margin && y < b.bottom + margin;
    };
    for (int y = 0; y < int(px.height); ++y)
      for (int x = 0; x < int(px.width); ++x) {
        if (inside(x, y, kRoundRect, 1) || inside(x, y, t.ink_bounds, 4)) continue;
        if (px.at(x, y).r != kBackground.r || px.at(x, y).g != kBackground.g || px.at(x, y).b != kBackground.b)
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") outside the drawing is "
                                               << describe(px.at(x, y));
      }
    return ::testing::AssertionSuccess() << total_ink << " ink pixels";
  }

 private:
  ComPtr<ID2D1Factory1> d2d_;
  ComPtr<IDWriteFactory2> dwrite_;
  TextLayout text_;
};

// Devices: a Direct3D 11 device with BGRA support (hardware, else WARP) and
// the Direct2D device context on it. Empty when there is none.
struct Devices {
  ComPtr<ID3D11Device> d3d;
  ComPtr<IDXGIDevice> dxgi;
  ComPtr<ID2D1DeviceContext> dc;
  std::string error;
};

Devices make_devices(ID2D1Factory1* factory) {
  Devices out;
  HRESULT hr = E_FAIL;
  for (D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
    hr = D3D11CreateDevice(nullptr, type, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0, D3D11_SDK_VERSION,
                           out.d3d.GetAddressOf(), nullptr, nullptr);
    if (SUCCEEDED(hr)) break;
  }
  if (FAILED(hr)) {
    out.error = "no Direct3D 11 device, hardware or WARP: " + hresult_text(hr) + " (under Wine: no X display)";
    return out;
  }
  out.d3d.As(&out.dxgi);
  ComPtr<ID2D1Device> device;
  hr = factory->CreateDevice(out.dxgi.Get(), device.GetAddressOf());
  if (SUCCEEDED(hr)) hr = device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, out.dc.GetAddressOf());
  if (FAILED(hr)) out.error = "no Direct2D device context: " + hresult_text(hr);
  return out;
}

// read_back: copies a target bitmap into a CPU-readable one and maps it.
::testing::AssertionResult read_back(ID2D1DeviceContext* dc, ID2D1Bitmap1* target, Pixels& out) {
  D2D1_SIZE_U size = target->GetPixelSize();
  D2D1_BITMAP_PROPERTIES1 props{};
  props.pixelFormat = D2D1_PIXEL_FORMAT{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
  props.dpiX = props.dpiY = 96.0f;
  props.bitmapOptions = D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW;
  ComPtr<ID2D1Bitmap1> cpu;
  HRESULT hr = dc->CreateBitmap(size, nullptr, 0, &props, cpu.GetAddressOf());
  if (SUCCEEDED(hr)) hr = cpu->CopyFromBitmap(nullptr, target, nullptr);
  if (FAILED(hr)) return ::testing::AssertionFailure() << "CPU_READ copy: " << hresult_text(hr);
  D2D1_MAPPED_RECT mapped{};
  hr = cpu->Map(D2D1_MAP_OPTIONS_READ, &mapped);
  if (FAILED(hr)) return ::testing::AssertionFailure() << "Map: " << hresult_text(hr);
  out.width = size.width;
  out.height = size.height;
  out.bgra.resize(size_t(size.width) * size.height);
  for (UINT y = 0; y < size.height; ++y)
    std::memcpy(&out.bgra[size_t(y) * size.width], mapped.bits + size_t(y) * mapped.pitch, size.width * 4);
  cpu->Unmap();
  return ::testing::AssertionSuccess();
}

D2D1_BITMAP_PROPERTIES1 target_properties() {
  D2D1_BITMAP_PROPERTIES1 props{};
  props.pixelFormat = D2D1_PIXEL_FORMAT{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
  props.dpiX = props.dpiY = 96.0f;
  props.bitmapOptions = D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW;
  return props;
}

// TestWindow: a top-level window with a client area of kWidth × kHeight.
class TestWindow {
 public:
  ~TestWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
    if (atom_) UnregisterClassW(MAKEINTATOM(atom_), GetModuleHandleW(nullptr));
  }

  // open: the window, shown; an error text when the system has no display.
  std::string open() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TestWindow::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"kiz-smoke-window";
    atom_ = RegisterClassExW(&wc);
    if (!atom_) return "RegisterClassExW failed: " + hresult_text(HRESULT_FROM_WIN32(GetLastError()));
    RECT frame{0, 0, LONG(kWidth), LONG(kHeight)};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    hwnd_ = CreateWindowExW(0, MAKEINTATOM(atom_), L"kiz smoke test", WS_OVERLAPPEDWINDOW, 40, 40,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) return "CreateWindowExW failed: " + hresult_text(HRESULT_FROM_WIN32(GetLastError()));
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    pump();
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (client.right != LONG(kWidth) || client.bottom != LONG(kHeight))
      return "the window's client area is " + std::to_string(client.right) + "x" + std::to_string(client.bottom);
    return {};
  }

  HWND hwnd() const { return hwnd_; }

  static void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_ERASEBKGND:
        return 1;  // the swap chain owns every pixel
      case WM_PAINT:
        ValidateRect(hwnd, nullptr);
        return 0;
      default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
  }

  ATOM atom_ = 0;
  HWND hwnd_ = nullptr;
};

// display_missing: why windows cannot be shown, or empty when they can. Wine
// without an X display has no screen device to draw on.
std::string display_missing() {
  HDC screen = GetDC(nullptr);
  if (!screen) return "no screen device context";
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  if (bits < 24) return "the screen has " + std::to_string(bits) + " bits per pixel";
  HWND desktop = GetDesktopWindow();
  RECT r{};
  if (!desktop || !GetWindowRect(desktop, &r) || r.right - r.left < LONG(kWidth) + 40)
    return "no desktop large enough for the test window";
  return {};
}

// read_screen: the window's client area as the screen shows it (GDI copy).
Pixels read_screen(HWND hwnd) {
  Pixels out;
  out.bgra = kiz_testing::read_client_pixels(hwnd, int(kWidth), int(kHeight));
  if (!out.bgra.empty()) {
    out.width = kWidth;
    out.height = kHeight;
  }
  return out;
}

// The factories, the text layout and the devices are made once for the
// suite: Direct3D and the system font collection take seconds under Wine.
class Smoke : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scene_ = new Scene;
    init_ = scene_->init();
    devices_ = new Devices;
    if (init_) *devices_ = make_devices(scene_->d2d());
  }
  static void TearDownTestSuite() {
    delete devices_;
    delete scene_;
    devices_ = nullptr;
    scene_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(init_);
    if (!devices_->dc) GTEST_SKIP() << devices_->error;
  }

  static inline Scene* scene_ = nullptr;
  static inline Devices* devices_ = nullptr;
  static inline ::testing::AssertionResult init_ = ::testing::AssertionSuccess();
};

TEST_F(Smoke, OffscreenBitmapDrawsRoundedRectAndText_NeedsDevice) {
  D2D1_BITMAP_PROPERTIES1 props = target_properties();
  ComPtr<ID2D1Bitmap1> target;
  ASSERT_HRESULT_SUCCEEDED(
      devices_->dc->CreateBitmap(D2D1_SIZE_U{kWidth, kHeight}, nullptr, 0, &props, target.GetAddressOf()));
  devices_->dc->SetTarget(target.Get());
  ASSERT_TRUE(scene_->draw(devices_->dc.Get()));
  Pixels px;
  ASSERT_TRUE(read_back(devices_->dc.Get(), target.Get(), px));
  EXPECT_TRUE(scene_->check(px));
}

TEST_F(Smoke, WindowDrawsRoundedRectAndText_NeedsDisplay) {
  if (std::string why = display_missing(); !why.empty()) GTEST_SKIP() << "no display: " << why;
  TestWindow window;
  if (std::string why = window.open(); !why.empty()) GTEST_SKIP() << "no window: " << why;

  ComPtr<IDXGIAdapter> adapter;
  ComPtr<IDXGIFactory2> factory;
  ASSERT_HRESULT_SUCCEEDED(devices_->dxgi->GetAdapter(adapter.GetAddressOf()));
  ASSERT_HRESULT_SUCCEEDED(adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(factory.GetAddressOf())));
  DXGI_SWAP_CHAIN_DESC1 desc{};
  desc.Width = kWidth;
  desc.Height = kHeight;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = 2;
  desc.Scaling = DXGI_SCALING_NONE;
  desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
  desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
  ComPtr<IDXGISwapChain1> swap_chain;
  HRESULT hr = factory->CreateSwapChainForHwnd(devices_->d3d.Get(), window.hwnd(), &desc, nullptr, nullptr,
                                               swap_chain.GetAddressOf());
  ASSERT_HRESULT_SUCCEEDED(hr) << hresult_text(hr);

  ComPtr<IDXGISurface> back_buffer;
  ASSERT_HRESULT_SUCCEEDED(
      swap_chain->GetBuffer(0, __uuidof(IDXGISurface), reinterpret_cast<void**>(back_buffer.GetAddressOf())));
  D2D1_BITMAP_PROPERTIES1 props = target_properties();
  ComPtr<ID2D1Bitmap1> target;
  ASSERT_HRESULT_SUCCEEDED(
      devices_->dc->CreateBitmapFromDxgiSurface(back_buffer.Get(), &props, target.GetAddressOf()));
  devices_->dc->SetTarget(target.Get());
  ASSERT_TRUE(scene_->draw(devices_->dc.Get()));

  // The back buffer holds the frame before it is presented.
  Pixels px;
  ASSERT_TRUE(read_back(devices_->dc.Get(), target.Get(), px));
  EXPECT_TRUE(scene_->check(px)) << "in the swap chain's back buffer";

  devices_->dc->SetTarget(nullptr);
  target.Reset();
  back_buffer.Reset();
  hr = swap_chain->Present(0, 0);
  ASSERT_HRESULT_SUCCEEDED(hr) << hresult_text(hr);

  // The presented frame reaches the screen a little later.
  ::testing::AssertionResult on_screen = ::testing::AssertionFailure() << "nothing read from the screen";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  do {
    TestWindow::pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Pixels screen = read_screen(window.hwnd());
    if (!screen.bgra.empty()) on_screen = scene_->check(screen);
  } while (!on_screen && std::chrono::steady_clock::now() < deadline);
  EXPECT_TRUE(on_screen) << "on the screen after Present";
}

}  // namespace
