#include <kiz_platform_windows/decor/gradient_d2d.hpp>

#include <d2d1_1helper.h>

#include <unordered_map>
#include <vector>

#include <kiz_core/base/log.hpp>
#include <kiz_platform_windows/decor/draw_context.hpp>
#include <kiz_platform_windows/decor/geometry_d2d.hpp>
#include <kiz_platform_windows/gfx.hpp>

namespace kiz_platform_windows::decor::gradient {

namespace {

constexpr std::string_view kTarget = "kiz_platform_windows::decor::gradient";
constexpr std::size_t kMaxCollections = 256;

// StopCollections: the thread's stop collections by key, for one device
// generation.
struct StopCollections {
  std::unordered_map<std::uint64_t, ComPtr<ID2D1GradientStopCollection>> entries;
  std::uint64_t generation = 0;
  // Whether the device's gradient brushes take the stop colours as already
  // premultiplied (Wine's do), so that the stops are premultiplied here.
  std::optional<bool> premultiply_stops;
};
thread_local StopCollections* t_collections = nullptr;

StopCollections& collections() {
  if (t_collections == nullptr) t_collections = new StopCollections();
  StopCollections& c = *t_collections;
  if (c.generation != gfx::device_generation()) {
    c.entries.clear();
    c.premultiply_stops.reset();
    c.generation = gfx::device_generation();
  }
  return c;
}

// make_collection: the device context's stop collection with its own colour
// spaces; where it cannot make one (under Wine), the render target's with
// sRGB gamma.
ComPtr<ID2D1GradientStopCollection> make_collection(ID2D1DeviceContext* dc,
                                                    const std::vector<D2D1_GRADIENT_STOP>& d2d,
                                                    D2D1_EXTEND_MODE extend, HRESULT& hr) {
  ComPtr<ID2D1GradientStopCollection1> made;
  hr = dc->CreateGradientStopCollection(d2d.data(), static_cast<UINT32>(d2d.size()), D2D1_COLOR_SPACE_SRGB,
                                        D2D1_COLOR_SPACE_SRGB, D2D1_BUFFER_PRECISION_8BPC_UNORM, extend,
                                        D2D1_COLOR_INTERPOLATION_MODE_PREMULTIPLIED, &made);
  if (SUCCEEDED(hr) && made != nullptr) return made;
  ComPtr<ID2D1GradientStopCollection> out;
  ID2D1RenderTarget* target = dc;
  hr = target->CreateGradientStopCollection(d2d.data(), static_cast<UINT32>(d2d.size()), D2D1_GAMMA_2_2, extend,
                                            &out);
  if (SUCCEEDED(hr) && out == nullptr) hr = E_POINTER;
  return out;
}

// stops_taken_premultiplied: a half-transparent white gradient drawn over
// transparent pixels shows colour above its alpha when the brush does not
// premultiply its stops.
bool stops_taken_premultiplied(ID2D1DeviceContext* parent) {
  bool premultiplied = false;
  (void)probe_pixels(
      parent, 1, 1,
      [&](ID2D1DeviceContext* dc, ID2D1Brush*) {
        const std::vector<D2D1_GRADIENT_STOP> stops{{0.0f, D2D1::ColorF(1, 1, 1, 0.5f)},
                                                    {1.0f, D2D1::ColorF(1, 1, 1, 0.5f)}};
        HRESULT hr = S_OK;
        auto collection = make_collection(dc, stops, D2D1_EXTEND_MODE_CLAMP, hr);
        ComPtr<ID2D1LinearGradientBrush> brush;
        if (collection == nullptr ||
            FAILED(dc->CreateLinearGradientBrush(
                D2D1::LinearGradientBrushProperties(D2D1::Point2F(0, 0), D2D1::Point2F(1, 0)), collection.Get(),
                &brush))) {
          return;
        }
        dc->FillRectangle(D2D1::RectF(0, 0, 1, 1), brush.Get());
      },
      [&](const std::uint8_t* bits, std::uint32_t) {
        premultiplied = bits[3] > 0 && bits[0] > bits[3] + 16;
        return true;
      });
  return premultiplied;
}

// 7. gradient_stop_collection.
ComPtr<ID2D1GradientStopCollection> gradient_stop_collection(std::span<const Stop> stops,
                                                             ID2D1DeviceContext* dc, D2D1_EXTEND_MODE extend) {
  StopCollections& cache = collections();
  const std::uint64_t key = stop_collection_key(stops, extend == D2D1_EXTEND_MODE_WRAP ? 1 : 0);
  if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
  if (!cache.premultiply_stops) cache.premultiply_stops = stops_taken_premultiplied(dc);
  std::vector<D2D1_GRADIENT_STOP> d2d;
  d2d.reserve(stops.size());
  for (const Stop& s : stops) {
    const float a = (s.color & 0xFF) / 255.0f;
    const float k = *cache.premultiply_stops ? a : 1.0f;
    d2d.push_back({s.position, D2D1::ColorF(((s.color >> 24) & 0xFF) / 255.0f * k,
                                            ((s.color >> 16) & 0xFF) / 255.0f * k,
                                            ((s.color >> 8) & 0xFF) / 255.0f * k, a)});
  }
  HRESULT hr = S_OK;
  ComPtr<ID2D1GradientStopCollection> out = make_collection(dc, d2d, extend, hr);
  if (out == nullptr) {
    KIZ_DEBUG(kTarget, "decor: gradient stops not made: {}", com::hresult_text(hr));
    return nullptr;
  }
  if (cache.entries.size() >= kMaxCollections) cache.entries.clear();
  cache.entries.emplace(key, out);
  return out;
}

template <class Concrete>
GradientPaint as_brush(HRESULT hr, const ComPtr<Concrete>& concrete) {
  if (FAILED(hr) || concrete == nullptr) return {};
  ComPtr<ID2D1Brush> brush;
  if (FAILED(concrete.As(&brush)) || brush == nullptr) return {};
  return BrushPaint{std::move(brush)};
}

// 8. The conic bitmap, from the decor cache or rasterised.
GradientPaint conic_gradient_paint(DrawContext& context, const Gradient& g, float w, float h) {
  const ConicSize size = conic_size(w, h, context.scale);
  const std::uint64_t key = classify_key(conic_key(g, w, h, size), PictureClass::Conic);
  if (auto hit = cached_picture(key)) return *hit;
  const std::vector<std::uint8_t> pixels = conic_pixels(g, w, h, size);
  const D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
      size.width * 96.0f / w, size.height * 96.0f / h);
  ComPtr<ID2D1Bitmap1> bitmap;
  const HRESULT hr = context.device_context->CreateBitmap(D2D1::SizeU(size.width, size.height), pixels.data(),
                                                          size.width * 4, props, &bitmap);
  if (FAILED(hr)) {
    KIZ_DEBUG(kTarget, "decor: conic gradient not made: {}", com::hresult_text(hr));
    return {};
  }
  const RectF rect{0, 0, w, h};
  keep_picture(key, bitmap, rect);
  return Picture{bitmap, rect};
}

}  // namespace

GradientPaint decor_gradient_paint(float w, float h, const Gradient& g, DrawContext& context) {
  ID2D1DeviceContext* dc = context.device_context.Get();
  std::vector<Stop> stops;
  switch (g.kind) {
    case kiz_core::css::GradientKind::Conic:
      return conic_gradient_paint(context, g, w, h);
    case kiz_core::css::GradientKind::Radial: {
      const RadialShape shape = radial_setup(g, w, h, stops);
      auto collection = gradient_stop_collection(
          stops, dc, shape.repeating ? D2D1_EXTEND_MODE_WRAP : D2D1_EXTEND_MODE_CLAMP);
      if (collection == nullptr) return {};
      ComPtr<ID2D1RadialGradientBrush> brush;
      const HRESULT hr = dc->CreateRadialGradientBrush(
          D2D1::RadialGradientBrushProperties(D2D1::Point2F(shape.cx, shape.cy), D2D1::Point2F(0, 0), shape.rx,
                                              shape.ry),
          collection.Get(), &brush);
      return as_brush(hr, brush);
    }
    default: {
      const LinearLine line = linear_setup(g, w, h, stops);
      auto collection = gradient_stop_collection(
          stops, dc, line.repeating ? D2D1_EXTEND_MODE_WRAP : D2D1_EXTEND_MODE_CLAMP);
      if (collection == nullptr) return {};
      ComPtr<ID2D1LinearGradientBrush> brush;
      const HRESULT hr = dc->CreateLinearGradientBrush(
          D2D1::LinearGradientBrushProperties(D2D1::Point2F(line.x0, line.y0), D2D1::Point2F(line.x1, line.y1)),
          collection.Get(), &brush);
      return as_brush(hr, brush);
    }
  }
}

std::size_t stop_collection_count() noexcept {
  return t_collections == nullptr ? 0 : t_collections->entries.size();
}

}  // namespace kiz_platform_windows::decor::gradient
