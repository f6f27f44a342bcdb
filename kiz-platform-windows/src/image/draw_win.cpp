#include <kiz_platform_windows/image/draw.hpp>

#include <algorithm>
#include <cmath>
#include <expected>
#include <unordered_map>

#include <kiz_core/base/log.hpp>
#include <kiz_core/core/paint_style.hpp>
#include <kiz_platform_windows/decor/draw_context.hpp>

#include <d2d1effects.h>

#include <kiz_platform_windows/image/image_view.hpp>
#include <kiz_platform_windows/system/request.hpp>

namespace kiz_platform_windows::image {

namespace {

using com::ComPtr;
using render::DrawContext;
using render::LayerStack;

// DeviceBitmap: a picture's bitmap on one Direct2D device. The weak link
// lets entries of pictures that are gone be swept out.
struct DeviceBitmap {
  ComPtr<ID2D1Device> device;
  ComPtr<ID2D1Bitmap1> bitmap;
  std::weak_ptr<const PixelImage> image;
};
using BitmapTable = std::unordered_map<uint64_t, DeviceBitmap>;

// The thread's table, kept for the thread's life (thread-local slots hold
// no destructors).
thread_local BitmapTable* t_bitmaps = nullptr;

BitmapTable& bitmaps() {
  if (t_bitmaps == nullptr) t_bitmaps = new BitmapTable();
  return *t_bitmaps;
}

// EffectPair: the colour-matrix and blur effects of one device.
struct EffectPair {
  ComPtr<ID2D1Device> device;
  ComPtr<ID2D1Effect> color_matrix;
  ComPtr<ID2D1Effect> blur;
};
thread_local EffectPair* t_effects = nullptr;

ComPtr<ID2D1Device> device_of(ID2D1DeviceContext* dc) {
  ComPtr<ID2D1Device> device;
  dc->GetDevice(&device);
  return device;
}

// device_bitmap_for: the picture's bitmap on the context's device, made
// when missing or made on another device.
ComPtr<ID2D1Bitmap1> device_bitmap_for(const std::shared_ptr<const PixelImage>& image,
                                       ID2D1DeviceContext* dc) {
  ComPtr<ID2D1Device> device = device_of(dc);
  BitmapTable& table = bitmaps();
  // 1.
  if (auto it = table.find(image->image_id); it != table.end() && it->second.device == device) {
    return it->second.bitmap;
  }
  // Bitmaps of another device belong to a device that was lost: they go
  // first, so that they release it before anything is made on this one.
  std::erase_if(table, [&](const auto& entry) { return entry.second.device != device; });
  // 2.
  const D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_NONE,
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
  ComPtr<ID2D1Bitmap1> bitmap;
  const HRESULT hr = dc->CreateBitmap(D2D1::SizeU(image->width, image->height), image->pixels.data(),
                                      image->width * 4, props, &bitmap);
  // 3.
  if (FAILED(hr) || !bitmap) {
    KIZ_WARN(kImageTarget, "image: cannot create a {}x{} bitmap: {}", image->width, image->height,
             com::hresult_text(FAILED(hr) ? hr : E_POINTER));
    return nullptr;
  }
  // 4. The picture tells this thread when to forget the bitmap: when it
  // goes or leaves the cache. Entries whose forget task was lost (a failed
  // post) are swept out as new ones come.
  std::erase_if(table, [](const auto& entry) { return entry.second.image.expired(); });
  table[image->image_id] = DeviceBitmap{std::move(device), bitmap, image};
  image->add_bitmap_holder(system::ops().task_window());
  // The device memory counts against the picture's cache entry, once.
  if (image->cache_key && !image->charged.exchange(true)) {
    decoded_pictures()->add_cost(*image->cache_key, static_cast<int64_t>(image->pixels.size()));
  }
  return bitmap;
}

std::expected<EffectPair*, HRESULT> make_effects(ID2D1DeviceContext* dc, EffectPair& pair) {
  pair = EffectPair{};
  HRESULT hr = dc->CreateEffect(CLSID_D2D1ColorMatrix, &pair.color_matrix);
  if (SUCCEEDED(hr) && pair.color_matrix) hr = dc->CreateEffect(CLSID_D2D1GaussianBlur, &pair.blur);
  if (FAILED(hr) || !pair.color_matrix || !pair.blur) {
    pair = EffectPair{};
    return std::unexpected(FAILED(hr) ? hr : E_POINTER);
  }
  pair.blur->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, D2D1_BORDER_MODE_HARD);
  pair.device = device_of(dc);
  return &pair;
}

struct Snapshot {
  float width = 0, height = 0;
  std::optional<Picture> main, placeholder;
  FadePhase fade = FadePhase::None;
  float opacity = 1.0f;
  uint8_t fit = object_fit::kCover;
  ObjectPosition position;
  float blur = 0.0f;
  std::optional<ImageSource> source, placeholder_source;
  std::optional<uint32_t> tint;
};

// draw_effects: the picture through the tint and blur effects.
void draw_effects(DrawContext& c, ID2D1Bitmap1* bitmap, const Snapshot& v, const FitRect& dest,
                  D2D1_INTERPOLATION_MODE sampling, float blur) {
  ID2D1DeviceContext* dc = c.device_context.Get();
  // 3. A frame being recorded gets effects of its own.
  ComPtr<ID2D1Image> target;
  dc->GetTarget(&target);
  ComPtr<ID2D1CommandList> recording;
  const bool recorded = target && SUCCEEDED(target.As(&recording));
  EffectPair local;
  EffectPair* pair = nullptr;
  std::expected<EffectPair*, HRESULT> made = &local;
  if (recorded) {
    made = make_effects(dc, local);
  } else {
    if (t_effects == nullptr) t_effects = new EffectPair();
    if (t_effects->device != device_of(dc) || !t_effects->blur) made = make_effects(dc, *t_effects);
    else made = t_effects;
  }
  // 8.
  if (!made) {
    KIZ_WARN(kImageTarget, "image: cannot create effects: {}", com::hresult_text(made.error()));
    return;
  }
  pair = *made;
  // 1. Bitmap pixels onto the destination.
  D2D1_MATRIX_3X2_F saved;
  dc->GetTransform(&saved);
  const D2D1_SIZE_U px = bitmap->GetPixelSize();
  const float sx = c.scale * dest.width / static_cast<float>(px.width);
  const float sy = c.scale * dest.height / static_cast<float>(px.height);
  // The bitmap is 96 DPI on a context of scale `c.scale`: one bitmap pixel
  // is 1/scale DIPs, hence the factor.
  const D2D1_MATRIX_3X2_F place = D2D1::Matrix3x2F::Scale(sx / c.scale, sy / c.scale) *
                                  D2D1::Matrix3x2F::Translation(dest.x, dest.y) *
                                  *D2D1::Matrix3x2F::ReinterpretBaseType(&saved);
  dc->SetTransform(place);
  // 2.
  ComPtr<ID2D1Image> picture = bitmap;
  // 4. Tint: every visible pixel becomes the tint colour, alpha scaled.
  if (v.tint) {
    const uint32_t t = *v.tint;
    D2D1_MATRIX_5X4_F m{};
    m._44 = static_cast<float>(t & 0xFF) / 255.0f;
    m._51 = static_cast<float>((t >> 24) & 0xFF) / 255.0f;
    m._52 = static_cast<float>((t >> 16) & 0xFF) / 255.0f;
    m._53 = static_cast<float>((t >> 8) & 0xFF) / 255.0f;
    pair->color_matrix->SetValue(D2D1_COLORMATRIX_PROP_COLOR_MATRIX, m);
    pair->color_matrix->SetInput(0, picture.Get());
    ComPtr<ID2D1Image> out;
    pair->color_matrix->GetOutput(&out);
    picture = out;
  }
  // 5. Blur, in bitmap pixels.
  if (blur > 0.0f) {
    const float s = std::fmin(sx, sy);
    pair->blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, blur * 0.5f / std::fmax(s, 0.000001f));
    pair->blur->SetInput(0, picture.Get());
    ComPtr<ID2D1Image> out;
    pair->blur->GetOutput(&out);
    picture = out;
  }
  // 6.
  dc->DrawImage(picture.Get(), nullptr, nullptr, sampling, D2D1_COMPOSITE_MODE_SOURCE_OVER);
  if (!recorded) {
    pair->color_matrix->SetInput(0, nullptr);
    pair->blur->SetInput(0, nullptr);
  }
  // 7.
  dc->SetTransform(saved);
}

void draw_picture(DrawContext& c, const Snapshot& v, const Picture& picture, const ImageSource* source) {
  if (!picture.image) return;
  // 1.
  const float uri_scale = source == nullptr || source->bytes ? 1.0f : uri_scale_factor(source->uri.view());
  const std::optional<std::pair<float, float>> explicit_size =
      source != nullptr ? source->options : std::nullopt;
  const auto [lw, lh] = layout_size(explicit_size, picture.natural, uri_scale);
  // 2.
  const FitRect dest = fit_image_rect(v.fit, lw, lh, v.width, v.height, v.position);
  if (!(dest.width > 0.0f) || !(dest.height > 0.0f)) return;
  // 3.
  ComPtr<ID2D1Bitmap1> bitmap = device_bitmap_for(picture.image, c.device_context.Get());
  if (!bitmap) return;
  // 4.
  const D2D1_INTERPOLATION_MODE sampling = high_quality_sampling(picture.image->width, dest.width, c.scale)
                                               ? D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC
                                               : D2D1_INTERPOLATION_MODE_LINEAR;
  const float blur = std::fmax(v.blur, 0.0f);
  // 5.
  if (!v.tint && !(blur > 0.0f)) {
    const D2D1_RECT_F rect = D2D1::RectF(dest.x, dest.y, dest.x + dest.width, dest.y + dest.height);
    c.device_context->DrawBitmap(bitmap.Get(), &rect, c.paint_opacity, sampling, nullptr, nullptr);
    return;
  }
  // 6.
  draw_effects(c, bitmap.Get(), v, dest, sampling, blur);
}

}  // namespace

void draw_image_view(DrawContext& c, view::View& view) {
  Snapshot v;
  bool animated = false;
  {
    const auto s = view.state();
    // 1.
    if (!s->image) return;
    const ImageViewState& st = *s->image;
    v.width = s->frame.width;
    v.height = s->frame.height;
    v.main = st.main;
    // An animated picture shows the frame its clock stands on.
    if (v.main && st.clock && st.clock->animation) {
      v.main->image = st.clock->frame();
      animated = true;
    }
    v.placeholder = st.placeholder;
    v.fade = st.fade;
    v.opacity = st.opacity;
    v.fit = st.props.object_fit;
    v.position = st.props.object_position;
    v.blur = st.props.blur_radius;
    v.source = st.props.source;
    v.placeholder_source = st.props.placeholder;
    v.tint = st.props.follow_color;
    // The style in force now: a later SetStyle changes them without a
    // new SetImage.
    if (s->paint && s->paint->style) {
      const kiz_core::core::PaintStyle& style = *s->paint->style;
      v.position = object_position_of(style.object_position);
      if (!v.tint && style.tint_color) v.tint = *style.tint_color;
    }
  }
  if (animated) {
    auto s = view.state_mut();
    ImageViewState& st = *s->image;
    if (st.clock) note_animation_drawn(*st.clock, st.surface_id, st.node_id);
  }
  const bool fading = v.fade != FadePhase::None;
  // 2.
  if (v.placeholder && (fading || !v.main)) {
    draw_picture(c, v, *v.placeholder, v.placeholder_source ? &*v.placeholder_source : nullptr);
  }
  // 3.
  if (!v.main) return;
  // 5.
  if (fading && !(v.opacity > 0.0f)) return;
  const bool layered = fading && v.opacity < 1.0f;
  if (layered) LayerStack::push_layer(c, v.opacity, nullptr, render::kInfiniteRect);
  // 6.
  draw_picture(c, v, *v.main, v.source ? &*v.source : nullptr);
  if (layered) LayerStack::pop(c);
}

size_t device_bitmap_count() noexcept { return t_bitmaps == nullptr ? 0 : t_bitmaps->size(); }

void forget_device_bitmaps(uint64_t image_id) {
  if (t_bitmaps != nullptr) t_bitmaps->erase(image_id);
}

void post_forget_device_bitmaps(uintptr_t window, uint64_t image_id) {
  (void)system::post_task(window, [image_id] { forget_device_bitmaps(image_id); });
}

void forget_all_device_bitmaps() {
  if (t_bitmaps != nullptr) t_bitmaps->clear();
  if (t_effects != nullptr) *t_effects = EffectPair{};
}

}  // namespace kiz_platform_windows::image
