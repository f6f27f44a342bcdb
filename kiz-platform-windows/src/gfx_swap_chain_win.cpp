// The flip-model swap chain of a window.
#include <kiz_platform_windows/gfx.hpp>

#include <dxgi1_3.h>

#include <algorithm>

#include <kiz_core/base/log.hpp>

namespace kiz_platform_windows::gfx {

namespace {

constexpr std::string_view kTarget = "kiz_platform_windows::gfx";
constexpr uint32_t kFramePeriodMs = 16;

}  // namespace

std::expected<std::unique_ptr<SwapChain>, ComError> SwapChain::create(const GfxDevices& devices,
                                                                      HWND hwnd, uint32_t width,
                                                                      uint32_t height) {
  width = std::max<uint32_t>(width, 1);
  height = std::max<uint32_t>(height, 1);
  ComPtr<IDXGIFactory2> factory;
  HRESULT hr = CreateDXGIFactory2(0, __uuidof(IDXGIFactory2),
                                  reinterpret_cast<void**>(factory.GetAddressOf()));
  if (FAILED(hr) || !factory)
    return std::unexpected(com::com_error("CreateDXGIFactory2", FAILED(hr) ? hr : S_OK));
  DXGI_SWAP_CHAIN_DESC1 desc{};
  desc.Width = width;
  desc.Height = height;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.Stereo = FALSE;
  desc.SampleDesc = {1, 0};
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = kBufferCount;
  desc.Scaling = DXGI_SCALING_NONE;
  desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
  desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
  desc.Flags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
  std::unique_ptr<SwapChain> out(new SwapChain());
  hr = factory->CreateSwapChainForHwnd(devices.d3d_device.Get(), hwnd, &desc, nullptr, nullptr,
                                       out->swap_chain_.GetAddressOf());
  if (FAILED(hr) || !out->swap_chain_)
    return std::unexpected(com::com_error("CreateSwapChainForHwnd", FAILED(hr) ? hr : S_OK));
  // Some systems drop the waitable flag silently; resizes must pass the
  // flags the swap chain really has.
  DXGI_SWAP_CHAIN_DESC1 made{};
  out->flags_ = SUCCEEDED(out->swap_chain_->GetDesc1(&made)) ? made.Flags : desc.Flags;
  HANDLE waitable = nullptr;
  ComPtr<IDXGISwapChain2> chain2;
  if (SUCCEEDED(out->swap_chain_.As(&chain2)) && chain2 &&
      (out->flags_ & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT) != 0) {
    (void)chain2->SetMaximumFrameLatency(1);
    waitable = chain2->GetFrameLatencyWaitableObject();
  }
  if (waitable != nullptr) {
    out->latency_object_ = true;
  } else {
    // No frame-latency object: one frame in flight through the device, and a
    // periodic timer as the frame clock.
    ComPtr<IDXGIDevice1> dxgi1;
    if (SUCCEEDED(devices.d3d_device.As(&dxgi1)) && dxgi1) (void)dxgi1->SetMaximumFrameLatency(1);
    waitable = make_frame_timer(kFramePeriodMs);
    KIZ_DEBUG(kTarget, "no frame-latency object; pacing frames with a timer");
  }
  out->waiter_ = std::make_unique<FrameLatencyWaiter>(hwnd, waitable);
  out->width_ = width;
  out->height_ = height;
  out->device_generation_ = device_generation();
  return out;
}

SwapChain::~SwapChain() {
  swap_chain_.Reset();
  target_.Reset();
  last_present_rects_.reset();
  waiter_.reset();
}

std::expected<void, ComError> SwapChain::resize(const GfxDevices& devices, uint32_t width,
                                                uint32_t height) {
  width = std::max<uint32_t>(width, 1);
  height = std::max<uint32_t>(height, 1);
  if (width == width_ && height == height_) return {};
  target_.Reset();
  devices.d2d_context->SetTarget(nullptr);
  HRESULT hr = swap_chain_->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, flags_);
  if (FAILED(hr)) return std::unexpected(com::com_error("IDXGISwapChain::ResizeBuffers", hr));
  width_ = width;
  height_ = height;
  last_present_rects_.reset();
  back_buffer_valid_ = false;
  presents_in_a_row_ = 0;
  return {};
}

std::expected<ComPtr<ID2D1Bitmap1>, ComError> SwapChain::target_bitmap(const GfxDevices& devices,
                                                                        float scale) {
  if (target_) return target_;
  ComPtr<IDXGISurface> surface;
  HRESULT hr = swap_chain_->GetBuffer(0, __uuidof(IDXGISurface),
                                      reinterpret_cast<void**>(surface.GetAddressOf()));
  if (FAILED(hr) || !surface)
    return std::unexpected(com::com_error("IDXGISwapChain::GetBuffer", FAILED(hr) ? hr : E_POINTER));
  D2D1_BITMAP_PROPERTIES1 props{};
  props.pixelFormat = D2D1_PIXEL_FORMAT{
      DXGI_FORMAT_B8G8R8A8_UNORM, premultiplied_ ? D2D1_ALPHA_MODE_PREMULTIPLIED : D2D1_ALPHA_MODE_IGNORE};
  props.dpiX = props.dpiY = 96.0f * scale;
  props.bitmapOptions = D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW;
  ComPtr<ID2D1Bitmap1> bitmap;
  hr = devices.d2d_context->CreateBitmapFromDxgiSurface(surface.Get(), &props, bitmap.GetAddressOf());
  if (FAILED(hr) || !bitmap)
    return std::unexpected(
        com::com_error("ID2D1DeviceContext::CreateBitmapFromDxgiSurface", FAILED(hr) ? hr : S_OK));
  target_ = bitmap;
  return bitmap;
}

std::optional<std::vector<RECT>> SwapChain::redraw_rects(
    const std::optional<std::vector<RECT>>& frame) const {
  if (!frame || !last_present_rects_) return std::nullopt;
  std::vector<RECT> out = *frame;
  out.insert(out.end(), last_present_rects_->begin(), last_present_rects_->end());
  return out;
}

std::expected<void, ComError> SwapChain::present(std::optional<std::vector<RECT>> rects) {
  HRESULT hr;
  if (rects && !rects->empty()) {
    std::vector<RECT> copy = *rects;
    DXGI_PRESENT_PARAMETERS params{static_cast<UINT>(copy.size()), copy.data(), nullptr, nullptr};
    hr = swap_chain_->Present1(1, 0, &params);
  } else {
    hr = swap_chain_->Present(1, 0);
  }
  waiter_->presented();
  back_buffer_valid_ = SUCCEEDED(hr);
  if (FAILED(hr)) {
    last_present_rects_.reset();
    presents_in_a_row_ = 0;
    return std::unexpected(com::com_error("IDXGISwapChain::Present", hr));
  }
  last_present_rects_ = std::move(rects);
  if (presents_in_a_row_ < kBufferCount) ++presents_in_a_row_;
  return {};
}

}  // namespace kiz_platform_windows::gfx
