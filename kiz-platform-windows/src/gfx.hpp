// The thread's graphics devices (Direct3D 11, Direct2D 1.1, one device
// context) and their loss, the thread's DirectWrite factory, the flip-model
// swap chain of a window and its frame-latency waiter.
//
// Windows only: include it from *_win.cpp files.
//
// Everything that holds device-bound objects records `device_generation()`
// when it makes them and throws them away when the generation has moved on;
// `device_lost()` moves it.
#pragma once

#include <d2d1_1.h>
#include <d3d11.h>
#include <dwrite_2.h>
#include <dxgi1_2.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include <kiz_platform_windows/com.hpp>

namespace kiz_platform_windows::gfx {

using com::ComError;
using com::ComPtr;

// GfxDevices: the thread's device set; immutable once made.
struct GfxDevices {
  ComPtr<ID3D11Device> d3d_device;
  ComPtr<ID2D1Factory1> d2d_factory;
  ComPtr<ID2D1Device> d2d_device;
  ComPtr<ID2D1DeviceContext> d2d_context;
  ~GfxDevices();  // releases in field order
};

// devices: the thread's set, made on first use (hardware, else WARP).
[[nodiscard]] std::expected<std::shared_ptr<const GfxDevices>, ComError> devices();
// device_lost: empties the cache and moves the generation on.
void device_lost();
[[nodiscard]] uint64_t device_generation() noexcept;
// dwrite_factory: the thread's DirectWrite factory; stops the program when
// it cannot be made.
[[nodiscard]] IDWriteFactory2* dwrite_factory();
[[nodiscard]] std::expected<ComPtr<ID3D11Device>, ComError> create_d3d_device(
    D3D_DRIVER_TYPE driver_type);

// FrameWaitShared: what the thread-pool wait callback shares with the
// window's waiter.
struct FrameWaitShared {
  HWND hwnd = nullptr;
  std::atomic<uint8_t> frame_ready{0};
  std::atomic<uint8_t> wait_registered{0};
};

// FrameLatencyWaiter: waits on a swap chain's frame-latency object. Where
// the swap chain has none (IDXGISwapChain2 is missing), the object is a
// periodic high-resolution waitable timer that paces frames instead.
class FrameLatencyWaiter {
 public:
  FrameLatencyWaiter(HWND hwnd, HANDLE waitable);
  FrameLatencyWaiter(const FrameLatencyWaiter&) = delete;
  FrameLatencyWaiter& operator=(const FrameLatencyWaiter&) = delete;
  ~FrameLatencyWaiter() { teardown(); }

  // poll_ready: true when a frame may be drawn now; otherwise a 0x800B
  // message will follow.
  bool poll_ready();
  // wait_after_resize: blocks up to 50 ms for a visible window.
  bool wait_after_resize();
  void teardown();
  // presented: the next frame must wait again.
  void presented() noexcept { shared_->frame_ready.store(0); }
  bool wait_pending() const noexcept { return shared_->wait_registered.load() != 0; }

 private:
  static void CALLBACK on_signalled(void* context, BOOLEAN timed_out);

  std::shared_ptr<FrameWaitShared> shared_;
  HANDLE waitable_ = nullptr;
  HANDLE registration_ = nullptr;
  // The callback's share while a wait is registered (freed by the callback,
  // or here when the wait is cancelled before it ran).
  std::shared_ptr<FrameWaitShared>* pending_share_ = nullptr;
};

// make_frame_timer: a periodic waitable timer (high resolution when the
// system has it) that is signalled every `period_ms`.
HANDLE make_frame_timer(uint32_t period_ms);

// SwapChain: a window's two-buffer flip-model swap chain and the Direct2D
// bitmap over its back buffer.
class SwapChain {
 public:
  static std::expected<std::unique_ptr<SwapChain>, ComError> create(const GfxDevices& devices,
                                                                    HWND hwnd, uint32_t width,
                                                                    uint32_t height);
  ~SwapChain();

  std::expected<void, ComError> resize(const GfxDevices& devices, uint32_t width, uint32_t height);
  std::expected<ComPtr<ID2D1Bitmap1>, ComError> target_bitmap(const GfxDevices& devices,
                                                              float scale);
  void drop_target() noexcept { target_.Reset(); }
  // redraw_rects: this frame's rectangles followed by the last present's,
  // when both exist; none means a full redraw.
  std::optional<std::vector<RECT>> redraw_rects(const std::optional<std::vector<RECT>>& frame) const;
  std::expected<void, ComError> present(std::optional<std::vector<RECT>> rects);

  FrameLatencyWaiter& waiter() noexcept { return *waiter_; }
  uint32_t width() const noexcept { return width_; }
  uint32_t height() const noexcept { return height_; }
  uint64_t generation() const noexcept { return device_generation_; }
  bool back_buffer_valid() const noexcept { return back_buffer_valid_; }
  // buffers_primed: both buffers hold a whole frame: there were two
  // presents in a row since the swap chain was made or resized. Before that
  // the buffer drawn next may never have been drawn, and a partial redraw
  // would show its undefined pixels.
  bool buffers_primed() const noexcept { return presents_in_a_row_ >= kBufferCount; }
  // has_latency_object: the swap chain gave its own frame-latency object.
  bool has_latency_object() const noexcept { return latency_object_; }
  IDXGISwapChain1* get() const noexcept { return swap_chain_.Get(); }

 private:
  SwapChain() = default;

  std::optional<std::vector<RECT>> last_present_rects_;
  ComPtr<IDXGISwapChain1> swap_chain_;
  std::unique_ptr<FrameLatencyWaiter> waiter_;
  ComPtr<ID2D1Bitmap1> target_;
  uint32_t width_ = 1, height_ = 1;
  uint64_t device_generation_ = 0;
  bool back_buffer_valid_ = false;
  bool premultiplied_ = false;
  bool latency_object_ = false;
  UINT flags_ = 0;  // the swap chain's flags as created
  static constexpr uint32_t kBufferCount = 2;
  // Successful presents since creation, the last resize or a failed present.
  uint32_t presents_in_a_row_ = 0;
};

}  // namespace kiz_platform_windows::gfx
