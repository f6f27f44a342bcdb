// The frame render pass of a surface's window: swap chain upkeep, the
// frame-latency wait, the redraw region, drawing the view tree and
// presenting.
#include <kiz_platform_windows/gfx.hpp>
#include <kiz_platform_windows/redraw_region.hpp>
#include <kiz_platform_windows/render_state.hpp>
#include <kiz_platform_windows/surface.hpp>

#include <cmath>

#include <kiz_core/base/log.hpp>
#include <kiz_platform_windows/decor/draw_context.hpp>
#include <kiz_platform_windows/decor/pictures.hpp>
#include <kiz_platform_windows/decor/view_render.hpp>
#include <kiz_platform_windows/image/draw.hpp>

namespace kiz_platform_windows::render {

namespace {

constexpr std::string_view kTarget = "kiz_platform_windows::render";
constexpr float kScaleEpsilon = 1.1920929e-7f;

D2D1_COLOR_F clear_colour(uint32_t rgba) {
  return D2D1_COLOR_F{((rgba >> 24) & 0xFF) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f,
                      ((rgba >> 8) & 0xFF) / 255.0f, (rgba & 0xFF) / 255.0f};
}

// draw_window: the tree into `target`: the whole window, or only the
// rectangles of `region` (DIPs). Each rectangle is cleared and drawn on its
// own under an aliased clip, so every pixel is drawn once and directly, as a
// full frame draws it (a layer masked by the region would composite the
// pixels once more and lose ClearType text).
std::expected<void, com::ComError> draw_window(const view::ViewRef& root_view,
                                               const gfx::GfxDevices& devices,
                                               ID2D1Bitmap1* target, float scale,
                                               const RenderState& state,
                                               const std::optional<std::vector<view::Bounds>>& region) {
  ID2D1DeviceContext* dc = devices.d2d_context.Get();
  // The decor cache spares the pictures of the frame being drawn.
  decor::next_frame();
  dc->SetTarget(target);
  dc->SetDpi(96.0f * scale, 96.0f * scale);
  dc->BeginDraw();
  dc->SetTransform(D2D1::Matrix3x2F::Identity());
  const D2D1_COLOR_F background = clear_colour(state.background);
  if (!region) dc->Clear(background);
  WindowPass pass;
  pass.device_context = dc;
  pass.scale = scale;
  pass.pool = state.pool;
  {
    auto root = root_view->state();
    pass.root_width = root->frame.width;
    pass.root_height = root->frame.height;
  }
  std::optional<com::ComError> failed;
  auto context = DrawContext::for_window(pass);
  if (!context) {
    failed = context.error();
  } else if (!region) {
    draw_view(*context, root_view, kiz_core::transform::Matrix4::identity(), 0.0f, 0.0f);
  } else {
    for (const view::Bounds& r : *region) {
      context->set_transform(kiz_core::transform::Matrix4::identity());
      LayerStack::push_clip(*context, r.left, r.top, r.right - r.left, r.bottom - r.top);
      dc->Clear(background);
      context->damage = std::vector<Bounds>{Bounds{r.left, r.top, r.right, r.bottom}};
      draw_view(*context, root_view, kiz_core::transform::Matrix4::identity(), 0.0f, 0.0f);
      context->damage.reset();
      context->set_transform(kiz_core::transform::Matrix4::identity());
      LayerStack::pop(*context);
    }
  }
  if (context && context->deferred_error) failed = context->deferred_error;
  HRESULT hr = dc->EndDraw();
  dc->SetTarget(nullptr);
  if (failed) return std::unexpected(*failed);
  if (FAILED(hr)) return std::unexpected(com::com_error("ID2D1DeviceContext::EndDraw", hr));
  return {};
}

std::vector<RECT> to_rects(const std::vector<PixelRect>& rects) {
  std::vector<RECT> out;
  out.reserve(rects.size());
  for (const PixelRect& r : rects) out.push_back(RECT{r.left, r.top, r.right, r.bottom});
  return out;
}

std::vector<PixelRect> from_rects(const std::vector<RECT>& rects) {
  std::vector<PixelRect> out;
  out.reserve(rects.size());
  for (const RECT& r : rects) {
    out.push_back(PixelRect{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top),
                            static_cast<int32_t>(r.right), static_cast<int32_t>(r.bottom)});
  }
  return out;
}

}  // namespace

namespace {

// drop_device: the swap chain and the pictures of a lost device go; the
// devices are made again for the next frame.
void drop_device(RenderState* state) {
  if (state != nullptr) state->swap_chain.reset();
  // Pictures uploaded to the lost device cannot be drawn on the next one.
  image::forget_all_device_bitmaps();
  gfx::device_lost();
}

}  // namespace

void on_device_lost(surface::Surface& surface) {
  drop_device(surface.render_state.get());
  surface::Surface::invalidate(surface);
}

namespace {

// Target: what one pass draws: a root view into a window. A surface's main
// window takes its redraw region from the surface; without one every frame
// is drawn whole.
struct Target {
  HWND hwnd;
  const view::ViewRef& root;
  uint32_t pixel_width;
  uint32_t pixel_height;
  float scale;
  surface::Surface* surface;
};

void redraw_later(const Target& t) {
  if (t.surface != nullptr) {
    surface::Surface::invalidate(*t.surface);
  } else {
    InvalidateRect(t.hwnd, nullptr, FALSE);
  }
}

// What the pass does once the swap chain guard is released.
enum class Then : uint8_t { Nothing, DeviceLost };

// render_with_chain: steps 4 to 17 under the swap chain guard; true when the
// frame was deferred.
bool render_with_chain(const Target& t, RenderState& state, const gfx::GfxDevices& devices,
                       Then& then) {
  // 4.
  std::unique_ptr<gfx::SwapChain>& chain = state.swap_chain;
  if (chain && chain->generation() != gfx::device_generation()) chain.reset();
  // 5.
  if (!chain) {
    auto made = gfx::SwapChain::create(devices, t.hwnd, t.pixel_width, t.pixel_height);
    if (!made) {
      KIZ_ERROR(kTarget, "cannot create the swap chain: {}", made.error().message);
      return false;
    }
    chain = std::move(*made);
  }
  // 6.
  const bool size_changed = std::max<uint32_t>(t.pixel_width, 1) != chain->width() ||
                            std::max<uint32_t>(t.pixel_height, 1) != chain->height();
  if (auto r = chain->resize(devices, t.pixel_width, t.pixel_height); !r) {
    KIZ_ERROR(kTarget, "cannot resize the swap chain: {}", r.error().message);
    chain.reset();
    return false;
  }
  // 7.
  const bool ready = size_changed ? chain->waiter().wait_after_resize() : chain->waiter().poll_ready();
  if (!ready) return true;
  // 8.
  if (std::fabs(state.last_render_scale - t.scale) > kScaleEpsilon) {
    chain->drop_target();
    state.last_render_scale = t.scale;
  }
  // 9.
  auto target = chain->target_bitmap(devices, t.scale);
  if (!target) {
    KIZ_ERROR(kTarget, "cannot get the back buffer: {}", target.error().message);
    return false;
  }
  // 11. The frame's rectangles: none draws and presents the whole window.
  std::optional<std::vector<RECT>> frame_rects;
  std::optional<std::vector<view::Bounds>> dirty;
  if (t.surface != nullptr) dirty = t.surface->take_dirty_rects();
  if (dirty) {
    std::vector<PixelRect> rects =
        pixel_rects(t.scale, t.pixel_width, t.pixel_height, std::move(*dirty));
    if (rects.empty() && chain->back_buffer_valid()) {
      // Nothing visible changed.
      target->Reset();
      ++state.frames_skipped;
      return false;
    }
    if (!rects.empty()) frame_rects = to_rects(rects);
  }
  // 12. The region to redraw: this frame's rectangles and the last
  // present's, which the other buffer has not seen yet. Until both buffers
  // hold a whole frame (after creation or a resize) everything is redrawn.
  std::optional<std::vector<RECT>> redraw;
  if (t.surface != nullptr && chain->buffers_primed()) redraw = chain->redraw_rects(frame_rects);
  std::optional<std::vector<view::Bounds>> region;
  if (redraw) {
    std::vector<PixelRect> grown = t.surface->expand_for_backdrops(
        t.scale, t.pixel_width, t.pixel_height, from_rects(*redraw));
    region.emplace();
    region->reserve(grown.size());
    for (const PixelRect& r : grown) {
      region->push_back(view::Bounds{r.left / t.scale, r.top / t.scale,
                                     r.right / t.scale, r.bottom / t.scale});
    }
    state.last_region = to_rects(grown);
  } else {
    state.last_region.reset();
  }
  // 14.
  auto drawn = draw_window(t.root, devices, target->Get(), t.scale, state, region);
  if (!drawn) {
    target->Reset();
    if (drawn.error().code == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
      then = Then::DeviceLost;
    } else {
      KIZ_ERROR(kTarget, "drawing failed: {}", drawn.error().message);
      redraw_later(t);
    }
    return false;
  }
  target->Reset();
  // 17.
  if (auto p = chain->present(std::move(frame_rects)); !p) {
    KIZ_WARN(kTarget, "present failed: {}", p.error().message);
    then = Then::DeviceLost;
    return false;
  }
  ++state.frames_presented;
  return false;
}

}  // namespace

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
  Then then = Then::Nothing;
  bool deferred = false;
  {
    auto chain_guard = state.swap_chain_guard.write();
    deferred = render_with_chain(
        Target{hwnd, surface.root_view, surface.pixel_width, surface.pixel_height, surface.scale,
               &surface},
        state, **devices, then);
  }
  if (then == Then::DeviceLost) on_device_lost(surface);
  return deferred;
}

bool render_window(RenderState& state, HWND window, const view::ViewRef& root,
                   uint32_t pixel_width, uint32_t pixel_height, float scale) {
  auto devices = gfx::devices();
  if (!devices) {
    KIZ_ERROR(kTarget, "no graphics device: {}", devices.error().message);
    return false;
  }
  if (window == nullptr || !root || pixel_width == 0 || pixel_height == 0) return false;
  Then then = Then::Nothing;
  bool deferred = false;
  {
    auto chain_guard = state.swap_chain_guard.write();
    deferred = render_with_chain(Target{window, root, pixel_width, pixel_height, scale, nullptr},
                                 state, **devices, then);
  }
  if (then == Then::DeviceLost) {
    drop_device(&state);
    InvalidateRect(window, nullptr, FALSE);
  }
  return deferred;
}

}  // namespace kiz_platform_windows::render
