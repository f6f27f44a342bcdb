#include <kiz_platform_windows/decor/draw_context.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/paint_style.hpp>
#include <kiz_platform_windows/decor/decor_rules.hpp>
#include <kiz_platform_windows/decor/geometry_d2d.hpp>
#include <kiz_platform_windows/decor/view_render.hpp>

namespace kiz_platform_windows::decor {

namespace {

constexpr std::string_view kRenderTarget = "kiz_platform_windows::render";
constexpr std::string_view kLayerTarget = "kiz_platform_windows::decor::layer";

D2D1_LAYER_PARAMETERS1 layer_parameters(const D2D1_RECT_F& bounds, ID2D1Geometry* mask, float opacity) {
  return D2D1_LAYER_PARAMETERS1{bounds,
                                mask,
                                D2D1_ANTIALIAS_MODE_PER_PRIMITIVE,
                                D2D1::IdentityMatrix(),
                                opacity,
                                nullptr,
                                D2D1_LAYER_OPTIONS1_NONE};
}

Matrix3x2 from_d2d(const D2D1_MATRIX_3X2_F& m) { return {m._11, m._12, m._21, m._22, m._31, m._32}; }

// Entries that are on the device context (an emulated layer is not).
void pop_from_device(ID2D1DeviceContext* dc, const LayerEntry& e) {
  if (e.emulated()) return;
  if (e.kind == LayerEntry::Kind::AxisClip) {
    dc->PopAxisAlignedClip();
  } else {
    dc->PopLayer();
  }
}

void push_on_device(ID2D1DeviceContext* dc, const LayerEntry& e) {
  if (e.emulated()) return;
  dc->SetTransform(e.transform);
  if (e.kind == LayerEntry::Kind::AxisClip) {
    dc->PushAxisAlignedClip(e.rect, D2D1_ANTIALIAS_MODE_ALIASED);
  } else {
    dc->PushLayer(layer_parameters(e.rect, e.mask.Get(), e.opacity), nullptr);
  }
}

// target_bitmap: the device context's target as a bitmap, or none (a
// command list).
ComPtr<ID2D1Bitmap1> target_bitmap(ID2D1DeviceContext* dc) {
  ComPtr<ID2D1Image> target;
  dc->GetTarget(&target);
  ComPtr<ID2D1Bitmap1> bitmap;
  if (target == nullptr || FAILED(target.As(&bitmap))) return nullptr;
  return bitmap;
}

// make_target_like: a transparent TARGET bitmap with the size, pixel format
// and dots per inch of `like`, always with premultiplied alpha: a window's
// back buffer ignores alpha, and a layer bitmap that did would composite its
// untouched pixels as opaque black.
ComPtr<ID2D1Bitmap1> make_target_like(ID2D1DeviceContext* dc, ID2D1Bitmap1* like) {
  float dpi_x = 96.0f, dpi_y = 96.0f;
  like->GetDpi(&dpi_x, &dpi_y);
  const D2D1_PIXEL_FORMAT format = D2D1::PixelFormat(like->GetPixelFormat().format, D2D1_ALPHA_MODE_PREMULTIPLIED);
  const D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET, format, dpi_x, dpi_y);
  ComPtr<ID2D1Bitmap1> bitmap;
  if (FAILED(dc->CreateBitmap(like->GetPixelSize(), nullptr, 0, props, &bitmap))) return nullptr;
  return bitmap;
}

// Emulated layer: drawing continues in a bitmap of the target's size.
bool push_emulated_layer(DrawContext& c, float opacity, ID2D1Geometry* mask, const D2D1_RECT_F& bounds) {
  ID2D1DeviceContext* dc = c.device_context.Get();
  ComPtr<ID2D1Bitmap1> current = target_bitmap(dc);
  if (current == nullptr) return false;
  ComPtr<ID2D1Bitmap1> bitmap = make_target_like(dc, current.Get());
  if (bitmap == nullptr) return false;
  D2D1_MATRIX_3X2_F t;
  dc->GetTransform(&t);
  LayerStack::suspend(c);
  dc->SetTarget(bitmap.Get());
  dc->Clear(D2D1::ColorF(0, 0, 0, 0));
  LayerStack::resume(c);
  dc->SetTransform(t);
  LayerEntry e;
  e.kind = LayerEntry::Kind::Layer;
  e.opacity = opacity;
  e.transform = t;
  e.mask = mask;
  e.rect = bounds;
  e.saved_target = current;
  e.bitmap = std::move(bitmap);
  c.layers.push_back(std::move(e));
  return true;
}

void pop_emulated_layer(DrawContext& c) {
  ID2D1DeviceContext* dc = c.device_context.Get();
  D2D1_MATRIX_3X2_F restore;
  dc->GetTransform(&restore);
  LayerEntry e = std::move(c.layers.back());
  c.layers.pop_back();
  // The entries below are on the layer's bitmap: move them back with the target.
  LayerStack::suspend(c);
  dc->SetTarget(e.saved_target.Get());
  LayerStack::resume(c);
  if (e.opacity > 0.0f) {
    if (e.mask != nullptr) {
      // The bitmap is in device space: its brush undoes the mask's transform.
      D2D1_MATRIX_3X2_F inverse = e.transform;
      D2D1::Matrix3x2F* m = D2D1::Matrix3x2F::ReinterpretBaseType(&inverse);
      if (m->Invert()) {
        ComPtr<ID2D1BitmapBrush1> brush;
        const D2D1_BITMAP_BRUSH_PROPERTIES1 bp = D2D1::BitmapBrushProperties1(
            D2D1_EXTEND_MODE_CLAMP, D2D1_EXTEND_MODE_CLAMP, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
        const D2D1_BRUSH_PROPERTIES props = D2D1::BrushProperties(e.opacity, inverse);
        if (SUCCEEDED(dc->CreateBitmapBrush(e.bitmap.Get(), bp, props, &brush))) {
          dc->SetTransform(e.transform);
          dc->FillGeometry(e.mask.Get(), brush.Get());
        }
      }
    } else {
      dc->SetTransform(D2D1::IdentityMatrix());
      dc->DrawBitmap(e.bitmap.Get(), nullptr, e.opacity, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr,
                     nullptr);
    }
  }
  dc->SetTransform(restore);
}

// probe_layers: draws through a layer of opacity 0 and reads one pixel back.
bool probe_layers(ID2D1DeviceContext* parent) {
  return probe_pixels(
      parent, 4, 4,
      [](ID2D1DeviceContext* dc, ID2D1Brush* brush) {
        dc->PushLayer(layer_parameters(kInfiniteRect, nullptr, 0.0f), nullptr);
        dc->FillRectangle(D2D1::RectF(0, 0, 4, 4), brush);
        dc->PopLayer();
      },
      [](const std::uint8_t* bits, std::uint32_t pitch) { return bits[pitch + 4 + 3] == 0; });
}

}  // namespace

}  // namespace kiz_platform_windows::decor

namespace kiz_platform_windows::render {

using decor::kLayerTarget;
using decor::kRenderTarget;
using decor::layer_parameters;
using decor::pop_from_device;
using decor::push_on_device;
using decor::push_emulated_layer;
using decor::pop_emulated_layer;
using decor::from_d2d;
using decor::layers_honoured;
using decor::rounded_rect_geometry;
using decor::intersect;
using decor::transformed_bounds;
using decor::two_d;

// --- Device-context pool ---------------------------------------------------

ComPtr<ID2D1DeviceContext> DeviceContextPool::take(ID2D1Device* d) {
  if (borrowed) kiz_core::base::panic("DeviceContextPool: already borrowed");
  borrowed = true;
  if (device.Get() != d) {
    spare.clear();
    layers_honoured.reset();
    device = d;
  }
  ComPtr<ID2D1DeviceContext> out;
  if (!spare.empty()) {
    out = std::move(spare.back());
    spare.pop_back();
  }
  borrowed = false;
  return out;
}

void DeviceContextPool::put(ComPtr<ID2D1DeviceContext> context) {
  if (borrowed) kiz_core::base::panic("DeviceContextPool: already borrowed");
  if (context == nullptr) return;
  ComPtr<ID2D1Device> d;
  context->GetDevice(&d);
  if (d.Get() == device.Get()) spare.push_back(std::move(context));
}

}  // namespace kiz_platform_windows::render

namespace kiz_platform_windows::decor {

bool layers_honoured(DeviceContextPool& pool, ID2D1DeviceContext* dc) {
  ComPtr<ID2D1Device> d;
  dc->GetDevice(&d);
  if (pool.device.Get() != d.Get()) {
    pool.spare.clear();
    pool.layers_honoured.reset();
    pool.device = d;
  }
  if (!pool.layers_honoured) pool.layers_honoured = probe_layers(dc);
  return *pool.layers_honoured;
}

}  // namespace kiz_platform_windows::decor

namespace kiz_platform_windows::render {

// --- Draw context ----------------------------------------------------------

std::expected<DrawContext, ComError> DrawContext::for_window(const WindowPass& pass) {
  DrawContext c;
  c.device_context = pass.device_context;
  ComPtr<ID2D1Factory> factory;
  pass.device_context->GetFactory(&factory);
  if (auto r = com::check(factory.As(&c.factory_), "ID2D1Factory1 query"); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = com::check(pass.device_context->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &c.brush),
                          "CreateSolidColorBrush");
      !r) {
    return std::unexpected(r.error());
  }
  c.pool = pass.pool ? pass.pool : std::make_shared<DeviceContextPool>();
  c.emulate_layers = !layers_honoured(*c.pool, pass.device_context);
  c.scale = pass.scale;
  c.dark = pass.dark;
  c.damage = pass.damage;
  c.cull_rect = Bounds{0.0f, 0.0f, pass.root_width, pass.root_height};
  c.backdrop_capable = true;
  c.record_painted = true;
  c.segment_source = pass.segments;
  if (pass.segments) c.surface_segments.emplace();
  return c;
}

std::expected<DrawContext, ComError> DrawContext::new_offscreen(const DrawContext& parent,
                                                                ComPtr<ID2D1DeviceContext> dc,
                                                                float scale) {
  DrawContext c;
  if (auto r = com::check(dc->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &c.brush),
                          "CreateSolidColorBrush");
      !r) {
    return std::unexpected(r.error());
  }
  c.device_context = std::move(dc);
  c.factory_ = parent.factory_;
  c.pool = parent.pool;
  c.emulate_layers = parent.emulate_layers;
  c.visibility = parent.visibility;
  c.layer_opacity = parent.layer_opacity;
  c.dark = parent.dark;
  c.record_visibility = parent.record_visibility;
  c.record_painted = parent.record_painted && parent.painted_as.has_value();
  c.painted_as = parent.painted_as;
  c.scale = scale;
  c.outer_clip = LayerStack::clip_bounds(parent);
  return c;
}

void DrawContext::set_transform(const Matrix4& m) {
  transform = m;
  device_context->SetTransform(to_d2d(two_d(m)));
}

ID2D1SolidColorBrush* DrawContext::solid_brush(std::uint32_t rgba) {
  brush->SetColor(D2D1::ColorF(static_cast<float>((rgba >> 24) & 0xFF) / 255.0f,
                               static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
                               static_cast<float>((rgba >> 8) & 0xFF) / 255.0f,
                               static_cast<float>(rgba & 0xFF) / 255.0f * paint_opacity));
  return brush.Get();
}

void DrawContext::add_composited(std::vector<CompositedLayer> records) {
  for (auto& r : records) composited_layers.push_back(std::move(r));
  if (surface_segments) split_requested = true;
}

void DrawContext::split_surface() {
  if (!surface_segments || !split_requested) return;
  split_requested = false;
  auto bitmap = segment_source(surface_segments->size());
  if (!bitmap) {
    KIZ_WARN(kRenderTarget, "compose: no layer above the web view: {}", bitmap.error().message);
    return;
  }
  surface_segments->push_back(composited_layers.size());
  LayerStack::suspend(*this);
  const HRESULT end = device_context->EndDraw();
  device_context->SetTarget(bitmap->Get());
  device_context->BeginDraw();
  device_context->SetTransform(D2D1::IdentityMatrix());
  device_context->Clear(D2D1::ColorF(0, 0, 0, 0));
  LayerStack::resume(*this);
  if (FAILED(end) && !deferred_error) deferred_error = com::com_error("EndDraw", end);
}

// --- Layer stack -----------------------------------------------------------

void LayerStack::push_layer(DrawContext& c, float opacity, ID2D1Geometry* mask,
                            const D2D1_RECT_F& content_bounds) {
  if (c.emulate_layers && push_emulated_layer(c, opacity, mask, content_bounds)) return;
  ID2D1DeviceContext* dc = c.device_context.Get();
  dc->PushLayer(layer_parameters(content_bounds, mask, opacity), nullptr);
  LayerEntry e;
  e.kind = LayerEntry::Kind::Layer;
  e.opacity = opacity;
  dc->GetTransform(&e.transform);
  e.mask = mask;
  e.rect = content_bounds;
  c.layers.push_back(std::move(e));
}

void LayerStack::push_clip(DrawContext& c, float x, float y, float width, float height) {
  const auto& m = c.transform.m;
  if (m[0][1] == 0.0f && m[1][0] == 0.0f) {
    ID2D1DeviceContext* dc = c.device_context.Get();
    const D2D1_RECT_F r{x, y, x + width, y + height};
    dc->PushAxisAlignedClip(r, D2D1_ANTIALIAS_MODE_ALIASED);
    LayerEntry e;
    e.kind = LayerEntry::Kind::AxisClip;
    dc->GetTransform(&e.transform);
    e.rect = r;
    c.layers.push_back(std::move(e));
    return;
  }
  // Rotated or skewed: a layer masked by the rectangle (no mask when it
  // cannot be made, so that the stack stays paired).
  auto g = rounded_rect_geometry(c.factory(), {x, y, width, height}, {0, 0, 0, 0});
  push_layer(c, 1.0f, g.Get(), kInfiniteRect);
}

void LayerStack::push_rounded_clip(DrawContext& c, const RectF& rect, const Radii& radii) {
  const bool rounded = std::any_of(radii.begin(), radii.end(), [](float r) { return r > 0.0f || std::isnan(r); });
  if (rounded) {
    if (auto g = rounded_rect_geometry(c.factory(), rect, radii)) {
      push_layer(c, 1.0f, g.Get(), kInfiniteRect);
      return;
    }
  }
  push_clip(c, rect.x, rect.y, rect.width, rect.height);
}

void LayerStack::pop(DrawContext& c) {
  if (c.layers.empty()) {
    KIZ_ERROR(kRenderTarget, "render: pop without push");
    return;
  }
  if (c.layers.back().emulated()) {
    pop_emulated_layer(c);
    return;
  }
  pop_from_device(c.device_context.Get(), c.layers.back());
  c.layers.pop_back();
}

Bounds LayerStack::clip_bounds(const DrawContext& c) {
  Bounds running = c.outer_clip.value_or(decor::kInfiniteBounds);
  for (std::size_t i = c.base_depth; i < c.layers.size(); ++i) {
    const LayerEntry& e = c.layers[i];
    if (e.kind == LayerEntry::Kind::AxisClip) {
      running = intersect(running, transformed_bounds(from_d2d(e.transform),
                                                      {e.rect.left, e.rect.top, e.rect.right, e.rect.bottom}));
    } else if (e.mask != nullptr) {
      D2D1_RECT_F b;
      if (FAILED(e.mask->GetBounds(e.transform, &b))) continue;
      running = intersect(running, {b.left, b.top, b.right, b.bottom});
    }
  }
  return running;
}

void LayerStack::suspend(DrawContext& c) {
  ID2D1DeviceContext* dc = c.device_context.Get();
  for (std::size_t i = c.layers.size(); i-- > 0;) pop_from_device(dc, c.layers[i]);
}

void LayerStack::resume(DrawContext& c) {
  ID2D1DeviceContext* dc = c.device_context.Get();
  D2D1_MATRIX_3X2_F saved;
  dc->GetTransform(&saved);
  for (const LayerEntry& e : c.layers) push_on_device(dc, e);
  dc->SetTransform(saved);
}

}  // namespace kiz_platform_windows::render

namespace kiz_platform_windows::decor {

// --- Backdrop --------------------------------------------------------------

std::optional<BackdropCapture> capture_backdrop(DrawContext& c, float x, float y, float width,
                                                float height) {
  if (!c.backdrop_capable) return std::nullopt;
  ID2D1DeviceContext* dc = c.device_context.Get();
  LayerStack::suspend(c);
  struct Resume {
    DrawContext& c;
    ~Resume() { LayerStack::resume(c); }
  } resume{c};
  if (FAILED(dc->Flush())) return std::nullopt;
  ComPtr<ID2D1Bitmap1> target = target_bitmap(dc);
  if (target == nullptr) return std::nullopt;
  const D2D1_SIZE_U size = target->GetPixelSize();
  const auto r = backdrop_pixel_rect(x, y, width, height, c.scale, size.width, size.height);
  if (!r) return std::nullopt;
  ComPtr<ID2D1Bitmap1> copy;
  const D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_NONE, target->GetPixelFormat(), 96.0f * c.scale, 96.0f * c.scale);
  if (FAILED(dc->CreateBitmap(D2D1::SizeU(r->right - r->left, r->bottom - r->top), nullptr, 0, props, &copy))) {
    return std::nullopt;
  }
  const D2D1_POINT_2U origin{0, 0};
  const D2D1_RECT_U source{r->left, r->top, r->right, r->bottom};
  if (const HRESULT hr = copy->CopyFromBitmap(&origin, target.Get(), &source); FAILED(hr)) {
    KIZ_DEBUG(kLayerTarget, "decor: backdrop not copied: {}", com::com_error("CopyFromBitmap", hr).message);
    return std::nullopt;
  }
  ComPtr<ID2D1Image> image;
  copy.As(&image);
  return BackdropCapture{image, static_cast<float>(r->left) / c.scale, static_cast<float>(r->top) / c.scale};
}

// --- Offscreen pass --------------------------------------------------------

namespace {

// Neutralised: the view's own transform and opacity taken away for the
// duration of an offscreen pass, and put back also while a panic passes.
class Neutralised {
 public:
  explicit Neutralised(const view::ViewRef& v) : view_(v) {
    auto s = view_->state_mut();
    saved_paint_ = std::move(s->paint);
    auto neutral = std::make_unique<view::Paint>(*saved_paint_);
    neutral->opacity = 1.0f;
    if (neutral->style) {
      auto style = std::make_shared<kiz_core::core::PaintStyle>(*neutral->style);
      style->component_count = 0;
      style->opacity = 1.0f;
      neutral->style = std::move(style);
    }
    s->paint = std::move(neutral);
    saved_overrides_ = s->overrides;
    s->overrides[view::override_slot::kOpacity].reset();
    for (std::size_t i = 0; i < 16; ++i) s->overrides[view::override_slot::kTransformFirst + i].reset();
    saved_animation_ = std::exchange(s->animation, nullptr);
    saved_presence_ = std::exchange(s->presence, 1.0f);
  }
  ~Neutralised() {
    auto s = view_->state_mut();
    s->paint = std::move(saved_paint_);
    for (std::size_t i = 0; i < 17; ++i) {
      const std::size_t slot = i == 0 ? view::override_slot::kOpacity : view::override_slot::kTransformFirst + i - 1;
      s->overrides[slot] = saved_overrides_[slot];
    }
    s->animation = std::move(saved_animation_);
    s->presence = saved_presence_;
  }
  Neutralised(const Neutralised&) = delete;
  Neutralised& operator=(const Neutralised&) = delete;

 private:
  view::ViewRef view_;
  std::unique_ptr<view::Paint> saved_paint_;
  std::array<std::optional<view::Override>, view::override_slot::kCount> saved_overrides_{};
  std::shared_ptr<view::ViewAnimation> saved_animation_;
  float saved_presence_ = 1.0f;
};

}  // namespace

bool run_offscreen_pass(DrawContext& parent, ID2D1Image* target, float scale, const view::ViewRef& view,
                        const Matrix4& transform) {
  ComPtr<ID2D1Device> device;
  parent.device_context->GetDevice(&device);
  ComPtr<ID2D1DeviceContext> dc = parent.pool->take(device.Get());
  if (dc == nullptr) {
    const HRESULT hr = device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &dc);
    if (FAILED(hr)) {
      KIZ_WARN(kLayerTarget, "decor: no offscreen device context: {}",
               com::com_error("CreateDeviceContext", hr).message);
      return false;
    }
  }
  dc->SetTarget(target);
  dc->SetDpi(96.0f * scale, 96.0f * scale);
  dc->SetTextAntialiasMode(parent.device_context->GetTextAntialiasMode());
  dc->BeginDraw();
  dc->SetTransform(D2D1::IdentityMatrix());
  dc->Clear(D2D1::ColorF(0, 0, 0, 0));
  std::vector<PaintedAttachment> painted;
  std::vector<CompositedLayer> composited;
  {
    auto nested = DrawContext::new_offscreen(parent, dc, scale);
    if (!nested) {
      KIZ_DEBUG(kLayerTarget, "decor: offscreen pass not started: {}", nested.error().message);
    } else {
      {
        const Neutralised neutral(view);
        render::draw_view(*nested, view, transform, 0.0f, 0.0f);
      }
      painted = std::move(nested->painted_attachments);
      composited = std::move(nested->composited_layers);
    }
  }
  const HRESULT end = dc->EndDraw();
  bool ok = true;
  if (FAILED(end)) {
    KIZ_DEBUG(kLayerTarget, "decor: offscreen drawing failed: {}", com::com_error("EndDraw", end).message);
    ok = false;
  }
  dc->SetTarget(nullptr);
  parent.pool->put(std::move(dc));
  for (auto& p : painted) parent.painted_attachments.push_back(std::move(p));
  parent.add_composited(std::move(composited));
  return ok;
}

}  // namespace kiz_platform_windows::decor
