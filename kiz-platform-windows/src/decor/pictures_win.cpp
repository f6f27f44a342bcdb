#include <kiz_platform_windows/decor/pictures.hpp>

#include <d2d1_1helper.h>
#include <d2d1effects.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include <kiz_core/base/log.hpp>
#include <kiz_platform_windows/decor/blur.hpp>
#include <kiz_platform_windows/decor/draw_context.hpp>
#include <kiz_platform_windows/decor/geometry_d2d.hpp>
#include <kiz_platform_windows/gfx.hpp>

namespace kiz_platform_windows::decor {

namespace {

constexpr std::string_view kTarget = "kiz_platform_windows::decor";

thread_local DecorCache* t_cache = nullptr;
thread_local std::uint64_t t_frame = 0;

D2D1_COLOR_F straight(std::uint32_t rgba) {
  return D2D1::ColorF(((rgba >> 24) & 0xFF) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f,
                      ((rgba >> 8) & 0xFF) / 255.0f, (rgba & 0xFF) / 255.0f);
}

std::uint32_t pixel_extent(float units, float scale) {
  const double px = std::round(double(units) * scale);
  if (!(px >= 1.0)) return 1;
  return px >= 16384.0 ? 16384u : static_cast<std::uint32_t>(px);
}

// OffscreenContext: a device context of the pass's device, from the pool
// and back into it.
class OffscreenContext {
 public:
  explicit OffscreenContext(DrawContext& c) : pool_(c.pool.get()) {
    ComPtr<ID2D1Device> device;
    c.device_context->GetDevice(&device);
    if (pool_ != nullptr) dc_ = pool_->take(device.Get());
    if (dc_ == nullptr) {
      const HRESULT hr = device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &dc_);
      if (FAILED(hr)) {
        KIZ_LOG(kiz_core::base::Level::Warn, "kiz_platform_windows::decor::layer",
                "decor: no offscreen device context: {}", com::hresult_text(hr));
        dc_.Reset();
      }
    }
  }
  ~OffscreenContext() {
    if (dc_ == nullptr) return;
    dc_->SetTarget(nullptr);
    if (pool_ != nullptr) pool_->put(std::move(dc_));
  }
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;
  ID2D1DeviceContext* get() const noexcept { return dc_.Get(); }

 private:
  render::DeviceContextPool* pool_;
  ComPtr<ID2D1DeviceContext> dc_;
};

ComPtr<ID2D1Bitmap1> target_bitmap(ID2D1DeviceContext* dc, std::uint32_t w, std::uint32_t h, float scale,
                                   const void* data = nullptr, D2D1_BITMAP_OPTIONS options = D2D1_BITMAP_OPTIONS_TARGET) {
  const D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      options, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f * scale,
      96.0f * scale);
  ComPtr<ID2D1Bitmap1> out;
  const HRESULT hr = dc->CreateBitmap(D2D1::SizeU(w, h), data, w * 4, props, &out);
  if (FAILED(hr)) {
    KIZ_DEBUG(kTarget, "decor: shadow bitmap not made: {}", com::hresult_text(hr));
    return nullptr;
  }
  return out;
}

// fill_into: `geometry` filled with `colour` over a transparent bitmap whose
// top-left corner is (x, y).
bool fill_into(ID2D1DeviceContext* dc, ID2D1Bitmap1* bitmap, float scale, float x, float y,
               ID2D1Geometry* geometry, std::uint32_t colour) {
  dc->SetTarget(bitmap);
  dc->SetDpi(96.0f * scale, 96.0f * scale);
  dc->BeginDraw();
  dc->Clear(D2D1::ColorF(0, 0, 0, 0));
  dc->SetTransform(D2D1::Matrix3x2F::Translation(-x, -y));
  ComPtr<ID2D1SolidColorBrush> brush;
  if (SUCCEEDED(dc->CreateSolidColorBrush(straight(colour), &brush))) dc->FillGeometry(geometry, brush.Get());
  dc->SetTransform(D2D1::Matrix3x2F::Identity());
  const HRESULT hr = dc->EndDraw();
  dc->SetTarget(nullptr);
  if (FAILED(hr)) KIZ_DEBUG(kTarget, "decor: shadow not drawn: {}", com::hresult_text(hr));
  return SUCCEEDED(hr);
}

// read_pixels: the premultiplied BGRA bytes of a bitmap, tightly packed.
std::optional<std::vector<std::uint8_t>> read_pixels(ID2D1DeviceContext* dc, ID2D1Bitmap1* bitmap,
                                                     std::uint32_t w, std::uint32_t h, float scale) {
  ComPtr<ID2D1Bitmap1> cpu = target_bitmap(dc, w, h, scale, nullptr,
                                           D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW);
  if (cpu == nullptr) return std::nullopt;
  if (FAILED(cpu->CopyFromBitmap(nullptr, bitmap, nullptr))) return std::nullopt;
  D2D1_MAPPED_RECT mapped{};
  if (FAILED(cpu->Map(D2D1_MAP_OPTIONS_READ, &mapped))) return std::nullopt;
  std::vector<std::uint8_t> out(std::size_t{w} * h * 4);
  for (std::uint32_t row = 0; row < h; ++row) {
    std::memcpy(out.data() + std::size_t{row} * w * 4, mapped.bits + std::size_t{row} * mapped.pitch,
                std::size_t{w} * 4);
  }
  cpu->Unmap();
  return out;
}

// blur_with_effect: the Gaussian blur effect of Direct2D over `shape`, then
// the cut-out, into `out`. False when the effect cannot be made.
bool blur_with_effect(ID2D1DeviceContext* dc, ID2D1Bitmap1* shape, ID2D1Bitmap1* cutout,
                      D2D1_COMPOSITE_MODE mode, float sigma, float scale, ID2D1Bitmap1* out) {
  ComPtr<ID2D1Effect> blur;
  if (FAILED(dc->CreateEffect(CLSID_D2D1GaussianBlur, &blur)) || blur == nullptr) return false;
  blur->SetInput(0, shape);
  if (FAILED(blur->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, sigma)) ||
      FAILED(blur->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, D2D1_BORDER_MODE_SOFT))) {
    return false;
  }
  ComPtr<ID2D1Image> blurred;
  blur->GetOutput(&blurred);
  dc->SetTarget(out);
  dc->SetDpi(96.0f * scale, 96.0f * scale);
  dc->BeginDraw();
  dc->Clear(D2D1::ColorF(0, 0, 0, 0));
  dc->SetTransform(D2D1::Matrix3x2F::Identity());
  dc->DrawImage(blurred.Get(), D2D1_INTERPOLATION_MODE_LINEAR, D2D1_COMPOSITE_MODE_SOURCE_OVER);
  if (cutout != nullptr) dc->DrawImage(cutout, D2D1_INTERPOLATION_MODE_LINEAR, mode);
  const HRESULT hr = dc->EndDraw();
  dc->SetTarget(nullptr);
  if (FAILED(hr)) KIZ_DEBUG(kTarget, "decor: shadow not drawn: {}", com::hresult_text(hr));
  return true;
}

std::optional<Picture> remember(std::uint64_t key, std::optional<Picture> picture) {
  if (picture) keep_picture(key, picture->bitmap, picture->rect);
  return picture;
}

}  // namespace

DecorCache& thread_decor_cache() {
  if (t_cache == nullptr) t_cache = new DecorCache();
  return *t_cache;
}

std::uint64_t frame_counter() noexcept { return t_frame; }
void next_frame() noexcept { ++t_frame; }

std::optional<Picture> cached_picture(std::uint64_t key) {
  return thread_decor_cache().get(gfx::device_generation(), key, frame_counter());
}

void keep_picture(std::uint64_t key, const ComPtr<ID2D1Bitmap>& bitmap, const RectF& rect) {
  const D2D1_SIZE_U size = bitmap->GetPixelSize();
  thread_decor_cache().insert(key, bitmap, rect, frame_counter(), std::uint64_t{size.width} * size.height * 4);
}

std::optional<Picture> make_shadow_bitmap(DrawContext& context, const RectF& rect, float scale,
                                          ID2D1Geometry* shape, std::uint32_t colour, float sigma,
                                          ID2D1Geometry* cutout, D2D1_COMPOSITE_MODE mode) {
  // 1.
  const std::uint32_t w = pixel_extent(rect.width, scale);
  const std::uint32_t h = pixel_extent(rect.height, scale);
  // 2.
  OffscreenContext offscreen(context);
  ID2D1DeviceContext* dc = offscreen.get();
  if (dc == nullptr) return std::nullopt;
  // 3. The shape and the cut-out, each on a bitmap of the picture's size.
  ComPtr<ID2D1Bitmap1> shape_bitmap = target_bitmap(dc, w, h, scale);
  if (shape_bitmap == nullptr || !fill_into(dc, shape_bitmap.Get(), scale, rect.x, rect.y, shape, colour)) {
    return std::nullopt;
  }
  ComPtr<ID2D1Bitmap1> cutout_bitmap;
  if (cutout != nullptr) {
    cutout_bitmap = target_bitmap(dc, w, h, scale);
    if (cutout_bitmap == nullptr ||
        !fill_into(dc, cutout_bitmap.Get(), scale, rect.x, rect.y, cutout, 0xFFFFFFFF)) {
      return std::nullopt;
    }
  }
  // 4 to 8 with the blur effect.
  if (sigma > 0.0f) {
    ComPtr<ID2D1Bitmap1> out = target_bitmap(dc, w, h, scale);
    if (out == nullptr) return std::nullopt;
    if (blur_with_effect(dc, shape_bitmap.Get(), cutout_bitmap.Get(), mode, sigma, scale, out.Get())) {
      return Picture{out, rect};
    }
  }
  // Without the effect: the same steps on the CPU.
  auto pixels = read_pixels(dc, shape_bitmap.Get(), w, h, scale);
  if (!pixels) return std::nullopt;
  blur_pixels(*pixels, w, h, sigma * scale);
  if (cutout_bitmap != nullptr) {
    auto mask = read_pixels(dc, cutout_bitmap.Get(), w, h, scale);
    if (!mask) return std::nullopt;
    const bool keep_inside = mode == D2D1_COMPOSITE_MODE_DESTINATION_IN;
    for (std::size_t i = 0; i < pixels->size(); i += 4) {
      const unsigned a = (*mask)[i + 3];
      const unsigned f = keep_inside ? a : 255u - a;
      for (std::size_t c = 0; c < 4; ++c) {
        (*pixels)[i + c] = static_cast<std::uint8_t>(((*pixels)[i + c] * f + 127u) / 255u);
      }
    }
  }
  ComPtr<ID2D1Bitmap1> out = target_bitmap(dc, w, h, scale, pixels->data(), D2D1_BITMAP_OPTIONS_NONE);
  if (out == nullptr) return std::nullopt;
  return Picture{out, rect};
}

std::optional<Picture> outer_shadow_picture(DrawContext& context, std::uint64_t key,
                                            const OuterShadowRequest& r) {
  // 1.
  if (auto hit = cached_picture(key)) return hit;
  // 2. and 3.
  const Radii radii = adjust_radii(r.box_radii, r.spread, 0.0f);
  ComPtr<ID2D1Geometry> shape = rounded_rect_geometry(context.factory(), r.shadow, radii);
  if (shape == nullptr) return std::nullopt;
  // 4.
  ComPtr<ID2D1Geometry> mask;
  if (r.cut_out) {
    mask = rounded_rect_geometry(context.factory(), {0, 0, r.box_width, r.box_height}, r.box_radii);
    if (mask == nullptr) return std::nullopt;
  }
  // 5. and 6.
  return remember(key, make_shadow_bitmap(context, r.picture, r.scale, shape.Get(), r.colour, r.sigma,
                                          mask.Get(), D2D1_COMPOSITE_MODE_DESTINATION_OUT));
}

std::optional<Picture> inset_shadow_picture(DrawContext& context, std::uint64_t key,
                                            const InsetShadowRequest& r) {
  // 1.
  if (auto hit = cached_picture(key)) return hit;
  // 2. and 3.
  const float s = r.spread;
  const float m = 3.0f * r.sigma + std::fabs(r.offset_x) + std::fabs(r.offset_y) + std::fabs(s) + 2.0f;
  std::vector<EllipticalRoundRect> ring{
      {RectF{r.picture.x - m, r.picture.y - m, r.picture.width + 2 * m, r.picture.height + 2 * m}, {}}};
  // 4.
  if (r.box.width - 2 * s > 0.0f && r.box.height - 2 * s > 0.0f) {
    EllipticalRoundRect hole{{r.box.x + r.offset_x + s, r.box.y + r.offset_y + s, r.box.width - 2 * s,
                              r.box.height - 2 * s},
                             {}};
    for (std::size_t i = 0; i < 4; ++i) {
      hole.radii[i] = {std::fmax(r.box_radii[i].x - s, 0.0f), std::fmax(r.box_radii[i].y - s, 0.0f)};
    }
    ring.push_back(hole);
  }
  // 5. and 6.
  ComPtr<ID2D1Geometry> shape = rounded_rects_geometry(context.factory(), ring);
  const EllipticalRoundRect box{r.box, r.box_radii};
  ComPtr<ID2D1Geometry> mask = rounded_rects_geometry(context.factory(), std::span(&box, 1));
  if (shape == nullptr || mask == nullptr) return std::nullopt;
  // 7. and 8.
  return remember(key, make_shadow_bitmap(context, r.picture, r.scale, shape.Get(), r.colour, r.sigma,
                                          mask.Get(), D2D1_COMPOSITE_MODE_DESTINATION_IN));
}

}  // namespace kiz_platform_windows::decor
