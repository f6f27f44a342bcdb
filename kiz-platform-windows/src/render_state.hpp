// The render fields of a surface's window: its swap chain and the scale its
// target bitmap was made for. Windows only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <kiz_platform_windows/decor/draw_context.hpp>
#include <kiz_platform_windows/gfx.hpp>
#include <kiz_platform_windows/view.hpp>
#include <kiz_platform_windows/view_guard.hpp>

namespace kiz_platform_windows::surface {
class Surface;
}

namespace kiz_platform_windows::render {

struct RenderState {
  view::Guarded<bool> swap_chain_guard{"surface swap chain"};
  std::unique_ptr<gfx::SwapChain> swap_chain;
  float last_render_scale = 0.0f;
  // The clear colour, 0xRRGGBBAA.
  uint32_t background = 0xFFFFFFFF;
  uint64_t frames_presented = 0;
  // Frames not drawn because nothing visible changed.
  uint64_t frames_skipped = 0;
  // The physical-pixel region the last drawn frame redrew; none when it
  // redrew the whole window.
  std::optional<std::vector<RECT>> last_region;
  // Spare device contexts and the layer probe, kept across frames.
  std::shared_ptr<DeviceContextPool> pool = std::make_shared<DeviceContextPool>();
};

// on_device_lost: drops the swap chain, recreates the devices on the next
// frame and asks for a full redraw.
void on_device_lost(surface::Surface& surface);

// render_window: the pass for a window of its own that shows `root` (an
// opened window): draws the whole tree into `window` through `state`'s swap
// chain and presents it. True when the frame was deferred because the swap
// chain cannot take one yet. A lost device is dropped and the window
// invalidated.
bool render_window(RenderState& state, HWND window, const view::ViewRef& root,
                   uint32_t pixel_width, uint32_t pixel_height, float scale);

}  // namespace kiz_platform_windows::render
