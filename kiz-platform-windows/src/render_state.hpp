// The render fields of a surface's window: its swap chain and the scale its
// target bitmap was made for. Windows only.
#pragma once

#include <cstdint>
#include <memory>

#include <kiz_platform_windows/gfx.hpp>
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
};

// on_device_lost: drops the swap chain, recreates the devices on the next
// frame and asks for a full redraw.
void on_device_lost(surface::Surface& surface);

}  // namespace kiz_platform_windows::render
