// The frame render pass of a surface's window: swap chain upkeep, the
// frame-latency wait, drawing the view tree and presenting.
#include <kiz_platform_windows/gfx.hpp>
#include <kiz_platform_windows/render_state.hpp>
#include <kiz_platform_windows/surface.hpp>

#include <cmath>

#include <kiz_core/base/log.hpp>
#include <kiz_platform_windows/decor/draw_context.hpp>
#include <kiz_platform_windows/decor/pictures.hpp>
#include <kiz_platform_windows/decor/view_render.hpp>

namespace kiz_platform_windows::render {

namespace {

constexpr std::string_view kTarget = "kiz_platform_windows::render";
constexpr float kScaleEpsilon = 1.1920929e-7f;

D2D1_COLOR_F clear_colour(uint32_t rgba) {
  return D2D1_COLOR_F{((rgba >> 24) & 0xFF) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f,
                      ((rgba >> 8) & 0xFF) / 255.0f, (rgba & 0xFF) / 255.0f};
}

// draw_window: the whole tree into `target`.
std::expected<void, com::ComError> draw_window(surface::Surface& surface,
                                               const gfx::GfxDevices& devices,
                                               ID2D1Bitmap1* target, float scale,
                                               uint32_t background) {
  ID2D1DeviceContext* dc = devices.d2d_context.Get();
  // The decor cache spares the pictures of the frame being drawn.
  decor::next_frame();
  dc->SetTarget(target);
  dc->SetDpi(96.0f * scale, 96.0f * scale);
  dc->BeginDraw();
  dc->SetTransform(D2D1::Matrix3x2F::Identity());
  dc->Clear(clear_colour(background));
  WindowPass pass;
  pass.device_context = dc;
  pass.scale = scale;
  {
    auto root = surface.root_view->state();
    pass.root_width = root->frame.width;
    pass.root_height = root->frame.height;
  }
  std::optional<com::ComError> failed;
  auto context = DrawContext::for_window(pass);
  if (!context) {
    failed = context.error();
  } else {
    draw_view(*context, surface.root_view, kiz_core::transform::Matrix4::identity(), 0.0f, 0.0f);
    if (context->deferred_error) failed = context->deferred_error;
  }
  HRESULT hr = dc->EndDraw();
  dc->SetTarget(nullptr);
  if (FAILED(hr)) return std::unexpected(com::com_error("ID2D1DeviceContext::EndDraw", hr));
  if (failed) return std::unexpected(*failed);
  return {};
}

}  // namespace

void on_device_lost(surface::Surface& surface) {
  if (surface.render_state) surface.render_state->swap_chain.reset();
  gfx::device_lost();
  surface::Surface::invalidate(surface);
}

bool render(const std::shared_ptr<surface::Surface>& shared) {
  surface::Surface& surface = *shared;
  if (!surface.render_state) surface.render_state = std::make_shared<RenderState>();
  RenderState& state = *surface.render_state;
  // 2.
  auto devices = gfx::devices();
  if (!devices) {
    KIZ_ERROR(kTarget, "no graphics device: {}", devices.error().message);
    return false;
  }
  // 3.
  HWND hwnd = reinterpret_cast<HWND>(surface.window());
  if (hwnd == nullptr || surface.pixel_width == 0 || surface.pixel_height == 0) return false;
  // 4.
  std::optional<view::Guarded<bool>::Write> chain_guard;
  chain_guard.emplace(state.swap_chain_guard.write());
  std::unique_ptr<gfx::SwapChain>& chain = state.swap_chain;
  if (chain && chain->generation() != gfx::device_generation()) chain.reset();
  // 5.
  if (!chain) {
    auto made = gfx::SwapChain::create(**devices, hwnd, surface.pixel_width, surface.pixel_height);
    if (!made) {
      KIZ_ERROR(kTarget, "cannot create the swap chain: {}", made.error().message);
      return false;
    }
    chain = std::move(*made);
  }
  // 6.
  const bool size_changed = std::max<uint32_t>(surface.pixel_width, 1) != chain->width() ||
                            std::max<uint32_t>(surface.pixel_height, 1) != chain->height();
  if (auto r = chain->resize(**devices, surface.pixel_width, surface.pixel_height); !r) {
    KIZ_ERROR(kTarget, "cannot resize the swap chain: {}", r.error().message);
    chain.reset();
    return false;
  }
  // 7.
  const bool ready = size_changed ? chain->waiter().wait_after_resize() : chain->waiter().poll_ready();
  if (!ready) return true;
  // 8.
  if (std::fabs(state.last_render_scale - surface.scale) > kScaleEpsilon) {
    chain->drop_target();
    state.last_render_scale = surface.scale;
  }
  // 9.
  auto target = chain->target_bitmap(**devices, surface.scale);
  if (!target) {
    KIZ_ERROR(kTarget, "cannot get the back buffer: {}", target.error().message);
    return false;
  }
  // 11 and 12. FIXME: the redraw region; every frame is drawn in full.
  (void)surface.take_dirty();
  // 14.
  auto drawn = draw_window(surface, **devices, target->Get(), surface.scale, state.background);
  if (!drawn) {
    target->Reset();
    if (drawn.error().code == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
      chain_guard.reset();
      on_device_lost(surface);
    } else {
      KIZ_ERROR(kTarget, "drawing failed: {}", drawn.error().message);
      surface::Surface::invalidate(surface);
    }
    return false;
  }
  target->Reset();
  // 17.
  if (auto p = chain->present(std::nullopt); !p) {
    KIZ_WARN(kTarget, "present failed: {}", p.error().message);
    chain_guard.reset();
    on_device_lost(surface);
    return false;
  }
  ++state.frames_presented;
  return false;
}

}  // namespace kiz_platform_windows::render
