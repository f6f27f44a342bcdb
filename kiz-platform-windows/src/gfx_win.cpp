#include <kiz_platform_windows/gfx.hpp>

#include <dwmapi.h>
#include <dxgi1_3.h>

#include <algorithm>

#include <fmt/format.h>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_platform_windows/view_guard.hpp>

namespace kiz_platform_windows::gfx {

namespace {

constexpr std::string_view kTarget = "kiz_platform_windows::gfx";
constexpr UINT kMsgFrameReady = 0x800B;
// Not in every SDK's headers.
constexpr DWORD kCreateWaitableTimerHighResolution = 0x2;

// The thread's device state. The cache is a plain pointer slot: the
// thread's objects are freed by `release_thread_devices` or leak with it.
struct ThreadDevices {
  view::Guarded<std::shared_ptr<const GfxDevices>> cache{"gfx device cache"};
  uint64_t generation = 0;
  ComPtr<IDWriteFactory2> dwrite;
};
thread_local ThreadDevices* t_devices = nullptr;

ThreadDevices& thread_devices() {
  if (t_devices == nullptr) t_devices = new ThreadDevices();
  return *t_devices;
}

}  // namespace

GfxDevices::~GfxDevices() {
  d3d_device.Reset();
  d2d_factory.Reset();
  d2d_device.Reset();
  d2d_context.Reset();
}

std::expected<ComPtr<ID3D11Device>, ComError> create_d3d_device(D3D_DRIVER_TYPE driver_type) {
  ComPtr<ID3D11Device> device;
  constexpr UINT kWithVideo = D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT |
                              D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS;
  constexpr UINT kWithoutVideo =
      D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS;
  HRESULT hr = D3D11CreateDevice(nullptr, driver_type, nullptr, kWithVideo, nullptr, 0,
                                 D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, nullptr);
  if (FAILED(hr)) {
    hr = D3D11CreateDevice(nullptr, driver_type, nullptr, kWithoutVideo, nullptr, 0,
                           D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, nullptr);
    if (FAILED(hr)) return std::unexpected(com::com_error("D3D11CreateDevice", hr));
  }
  if (!device) return std::unexpected(com::com_error("D3D11CreateDevice", E_FAIL));
  return device;
}

std::expected<std::shared_ptr<const GfxDevices>, ComError> devices() {
  ThreadDevices& t = thread_devices();
  if (auto cached = *t.cache.read()) return cached;
  auto d3d = create_d3d_device(D3D_DRIVER_TYPE_HARDWARE);
  if (!d3d) {
    KIZ_WARN(kTarget, "no hardware Direct3D device ({}); drawing with WARP", d3d.error().message);
    d3d = create_d3d_device(D3D_DRIVER_TYPE_WARP);
    if (!d3d) return std::unexpected(d3d.error());
  }
  auto set = std::make_shared<GfxDevices>();
  set->d3d_device = *d3d;
  D2D1_FACTORY_OPTIONS options{D2D1_DEBUG_LEVEL_NONE};
  HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                                 reinterpret_cast<void**>(set->d2d_factory.GetAddressOf()));
  if (FAILED(hr) || !set->d2d_factory)
    return std::unexpected(com::com_error("D2D1CreateFactory", FAILED(hr) ? hr : S_OK));
  ComPtr<IDXGIDevice> dxgi;
  hr = set->d3d_device.As(&dxgi);
  if (FAILED(hr) || !dxgi) return std::unexpected(com::com_error("QueryInterface(IDXGIDevice)", FAILED(hr) ? hr : E_POINTER));
  ComPtr<IDXGIDevice1> dxgi1;
  if (SUCCEEDED(dxgi.As(&dxgi1)) && dxgi1) (void)dxgi1->SetMaximumFrameLatency(16);
  hr = set->d2d_factory->CreateDevice(dxgi.Get(), set->d2d_device.GetAddressOf());
  if (FAILED(hr) || !set->d2d_device)
    return std::unexpected(com::com_error("ID2D1Factory1::CreateDevice", FAILED(hr) ? hr : S_OK));
  hr = set->d2d_device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE,
                                            set->d2d_context.GetAddressOf());
  if (FAILED(hr) || !set->d2d_context)
    return std::unexpected(com::com_error("ID2D1Device::CreateDeviceContext", FAILED(hr) ? hr : S_OK));
  std::shared_ptr<const GfxDevices> out = std::move(set);
  *t.cache.write() = out;
  return out;
}

void device_lost() {
  KIZ_WARN(kTarget, "the graphics device was lost; recreating it");
  ThreadDevices& t = thread_devices();
  std::shared_ptr<const GfxDevices> dropped = std::exchange(*t.cache.write(), nullptr);
  ++t.generation;
}

uint64_t device_generation() noexcept { return t_devices == nullptr ? 0 : t_devices->generation; }

IDWriteFactory2* dwrite_factory() {
  ThreadDevices& t = thread_devices();
  if (!t.dwrite) {
    HRESULT hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory2),
                                     reinterpret_cast<IUnknown**>(t.dwrite.GetAddressOf()));
    if (FAILED(hr) || !t.dwrite) {
      kiz_core::base::panic(fmt::format("DirectWrite is part of every supported Windows: {}",
                                        com::hresult_text(FAILED(hr) ? hr : E_POINTER)));
    }
  }
  return t.dwrite.Get();
}

// --- Frame-latency waits ---

HANDLE make_frame_timer(uint32_t period_ms) {
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, kCreateWaitableTimerHighResolution,
                                        TIMER_ALL_ACCESS);
  if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  if (timer == nullptr) return nullptr;
  LARGE_INTEGER due;
  due.QuadPart = 0;  // signalled at once, then every period
  if (!SetWaitableTimer(timer, &due, static_cast<LONG>(period_ms), nullptr, nullptr, FALSE)) {
    CloseHandle(timer);
    return nullptr;
  }
  return timer;
}

FrameLatencyWaiter::FrameLatencyWaiter(HWND hwnd, HANDLE waitable)
    : shared_(std::make_shared<FrameWaitShared>()), waitable_(waitable) {
  shared_->hwnd = hwnd;
}

void CALLBACK FrameLatencyWaiter::on_signalled(void* context, BOOLEAN) {
  auto* share = static_cast<std::shared_ptr<FrameWaitShared>*>(context);
  (*share)->frame_ready.store(1);
  (*share)->wait_registered.store(0);
  (void)PostMessageW((*share)->hwnd, kMsgFrameReady, 0, 0);
  delete share;
}

bool FrameLatencyWaiter::poll_ready() {
  if (shared_->frame_ready.load() != 0) return true;
  if (waitable_ == nullptr || WaitForSingleObject(waitable_, 0) == WAIT_OBJECT_0) {
    shared_->frame_ready.store(1);
    return true;
  }
  if (shared_->wait_registered.exchange(1) != 0) return false;  // a callback is pending
  if (HANDLE old = std::exchange(registration_, nullptr); old != nullptr && old != INVALID_HANDLE_VALUE) {
    (void)UnregisterWait(old);
  }
  auto* share = new std::shared_ptr<FrameWaitShared>(shared_);
  HANDLE handle = nullptr;
  if (RegisterWaitForSingleObject(&handle, waitable_, &FrameLatencyWaiter::on_signalled, share,
                                  INFINITE, WT_EXECUTEINWAITTHREAD | WT_EXECUTEONLYONCE) &&
      handle != nullptr) {
    registration_ = handle;
    pending_share_ = share;
    return false;
  }
  delete share;
  shared_->wait_registered.store(0);
  shared_->frame_ready.store(1);
  // Bring the deferred frame now rather than at some later paint.
  (void)PostMessageW(shared_->hwnd, kMsgFrameReady, 0, 0);
  return false;
}

bool FrameLatencyWaiter::wait_after_resize() {
  HWND hwnd = shared_->hwnd;
  bool visible = IsWindowVisible(hwnd) != FALSE;
  if (visible) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    if (root != nullptr && IsIconic(root)) visible = false;
    DWORD cloaked = 0;
    if (visible && root != nullptr &&
        SUCCEEDED(DwmGetWindowAttribute(root, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) &&
        cloaked != 0) {
      visible = false;
    }
  }
  if (!visible) return poll_ready();
  if (HANDLE old = std::exchange(registration_, nullptr); old != nullptr && old != INVALID_HANDLE_VALUE) {
    (void)UnregisterWaitEx(old, INVALID_HANDLE_VALUE);
    // The callback can no longer run: when the flag is still set it never
    // ran, and its share is dropped here.
    if (shared_->wait_registered.exchange(0) != 0) delete std::exchange(pending_share_, nullptr);
  }
  if (shared_->frame_ready.load() != 0) return true;
  if (waitable_ == nullptr || WaitForSingleObject(waitable_, 50) == WAIT_OBJECT_0) {
    shared_->frame_ready.store(1);
    return true;
  }
  KIZ_DEBUG(kTarget, "a resized window's frame in flight was not shown in time");
  return poll_ready();
}

void FrameLatencyWaiter::teardown() {
  if (HANDLE old = std::exchange(registration_, nullptr); old != nullptr && old != INVALID_HANDLE_VALUE) {
    (void)UnregisterWaitEx(old, INVALID_HANDLE_VALUE);
    if (shared_->wait_registered.exchange(0) != 0) delete std::exchange(pending_share_, nullptr);
  }
  if (waitable_ != nullptr) {
    (void)CloseHandle(waitable_);
    waitable_ = nullptr;
  }
}

}  // namespace kiz_platform_windows::gfx
