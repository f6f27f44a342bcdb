#include <kiz_platform_windows/decor/stroke_d2d.hpp>

#include <kiz_core/base/log.hpp>
#include <kiz_platform_windows/decor/geometry_d2d.hpp>
#include <kiz_platform_windows/decor/stroke.hpp>
#include <kiz_platform_windows/gfx.hpp>

namespace kiz_platform_windows::decor {

namespace {

constexpr std::string_view kTarget = "kiz_platform_windows::decor";

// The thread's stroke-style pair, and what the probe found for a device.
struct StrokeStyles {
  ComPtr<ID2D1StrokeStyle> dashed;
  ComPtr<ID2D1StrokeStyle> dotted;
  std::uint64_t generation = 0;
  ComPtr<ID2D1Device> probed_device;
  std::uint64_t probed_generation = 0;
  bool honoured = true;
};
thread_local StrokeStyles t_styles;

HRESULT make_style(ID2D1Factory* factory, const DashPattern& p, ComPtr<ID2D1StrokeStyle>& out) {
  const D2D1_CAP_STYLE cap = p.round_caps ? D2D1_CAP_STYLE_ROUND : D2D1_CAP_STYLE_FLAT;
  const D2D1_STROKE_STYLE_PROPERTIES props{
      cap, cap, cap, p.round_caps ? D2D1_LINE_JOIN_ROUND : D2D1_LINE_JOIN_MITER, 10.0f,
      D2D1_DASH_STYLE_CUSTOM, 0.0f};
  const float dashes[2] = {p.dash, p.gap};
  return factory->CreateStrokeStyle(props, dashes, 2, &out);
}

// probe: a dashed line 2 units wide over a 24 x 4 target; the first gap (x
// 6 to 12) must stay empty while the first dash is drawn.
bool probe(ID2D1DeviceContext* parent, ID2D1StrokeStyle* dashed) {
  return probe_pixels(
      parent, 24, 4,
      [dashed](ID2D1DeviceContext* dc, ID2D1Brush* brush) {
        dc->DrawLine(D2D1::Point2F(0, 2), D2D1::Point2F(24, 2), brush, 2.0f, dashed);
      },
      [](const std::uint8_t* bits, std::uint32_t pitch) {
        const std::uint8_t* row = bits + pitch * 2;
        const std::uint8_t dash_alpha = row[2 * 4 + 3];
        const std::uint8_t gap_alpha = row[9 * 4 + 3];
        return dash_alpha == 0 || gap_alpha == 0;  // nothing drawn at all: no verdict
      });
}

// draw_laid_out: the dashes of the pattern along the outline, drawn as
// plain strokes, the dots as filled circles.
void draw_laid_out(DrawContext& c, const RectF& rect, const Radii& radii, float width,
                   ID2D1Brush* brush, const DashPattern& pattern) {
  const std::vector<Point> path = rounded_rect_polyline(rect, radii, std::max(0.5f, width / 2.0f));
  const StrokeDashes laid = lay_out_dashes(path, width, pattern);
  ID2D1DeviceContext* dc = c.device_context.Get();
  for (const Point& p : laid.dots) {
    dc->FillEllipse(D2D1::Ellipse(D2D1::Point2F(p.x, p.y), width / 2.0f, width / 2.0f), brush);
  }
  if (laid.dashes.empty()) return;
  ComPtr<ID2D1PathGeometry> geometry;
  ComPtr<ID2D1GeometrySink> sink;
  if (FAILED(c.factory()->CreatePathGeometry(&geometry)) || FAILED(geometry->Open(&sink))) return;
  for (const std::vector<Point>& dash : laid.dashes) {
    sink->BeginFigure(D2D1::Point2F(dash[0].x, dash[0].y), D2D1_FIGURE_BEGIN_HOLLOW);
    for (std::size_t i = 1; i < dash.size(); ++i) sink->AddLine(D2D1::Point2F(dash[i].x, dash[i].y));
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
  }
  if (FAILED(sink->Close())) return;
  dc->DrawGeometry(geometry.Get(), brush, width);
}

}  // namespace

ComPtr<ID2D1StrokeStyle> border_stroke_style(std::uint64_t generation, ID2D1Factory* factory,
                                             std::uint8_t style) {
  StrokeStyles& s = t_styles;
  if (!s.dashed || !s.dotted || s.generation != generation) {
    s.dashed.Reset();
    s.dotted.Reset();
    if (factory == nullptr) return nullptr;
    ComPtr<ID2D1StrokeStyle> dashed, dotted;
    HRESULT hr = make_style(factory, dash_pattern(StrokeKind::Dashed), dashed);
    if (SUCCEEDED(hr)) hr = make_style(factory, dash_pattern(StrokeKind::Dotted), dotted);
    if (FAILED(hr)) {
      KIZ_DEBUG(kTarget, "decor: no stroke style: {}", com::com_error("CreateStrokeStyle", hr).message);
      return nullptr;
    }
    s.dashed = std::move(dashed);
    s.dotted = std::move(dotted);
    s.generation = generation;
  }
  return stroke_kind(style) == StrokeKind::Dotted ? s.dotted : s.dashed;
}

bool dash_styles_honoured(std::uint64_t generation, ID2D1DeviceContext* dc) {
  StrokeStyles& s = t_styles;
  ComPtr<ID2D1Device> device;
  dc->GetDevice(&device);
  if (s.probed_device.Get() == device.Get() && s.probed_generation == generation && device != nullptr) {
    return s.honoured;
  }
  ComPtr<ID2D1Factory> factory;
  dc->GetFactory(&factory);
  ComPtr<ID2D1StrokeStyle> dashed = border_stroke_style(generation, factory.Get(), 1);
  if (!dashed) return true;
  s.honoured = probe(dc, dashed.Get());
  s.probed_device = device;
  s.probed_generation = generation;
  return s.honoured;
}

void stroke_rounded_rect(DrawContext& c, const RectF& rect, const Radii& radii, float width,
                         std::uint32_t colour, std::uint8_t style) {
  if (!(width > 0.0f)) return;
  const std::uint64_t generation = gfx::device_generation();
  ComPtr<ID2D1StrokeStyle> stroke = border_stroke_style(generation, c.factory(), style);
  if (!stroke) return;
  ID2D1Brush* brush = c.solid_brush(colour);
  if (dash_styles_honoured(generation, c.device_context.Get())) {
    if (ComPtr<ID2D1Geometry> g = rounded_rect_geometry(c.factory(), rect, radii)) {
      c.device_context->DrawGeometry(g.Get(), brush, width, stroke.Get());
    }
    return;
  }
  draw_laid_out(c, rect, radii, width, brush, dash_pattern(stroke_kind(style)));
}

}  // namespace kiz_platform_windows::decor
