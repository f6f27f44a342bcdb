#include <kiz_platform_windows/decor/geometry_d2d.hpp>

#include <kiz_core/base/panic.hpp>

namespace kiz_platform_windows::decor {

namespace {

D2D1_POINT_2F pt(Point p) { return D2D1::Point2F(p.x, p.y); }

}  // namespace

ComPtr<ID2D1Geometry> outline_geometry(ID2D1Factory1* factory, const Outline& outline) {
  if (factory == nullptr) return nullptr;
  ComPtr<ID2D1PathGeometry> path;
  if (FAILED(factory->CreatePathGeometry(&path))) return nullptr;
  ComPtr<ID2D1GeometrySink> sink;
  if (FAILED(path->Open(&sink))) return nullptr;
  sink->SetFillMode(outline.alternate ? D2D1_FILL_MODE_ALTERNATE : D2D1_FILL_MODE_WINDING);
  bool open = false;
  for (const Outline::Segment& s : outline.segments) {
    switch (s.op) {
      case Outline::Op::Begin:
        sink->BeginFigure(pt(s.p[0]), D2D1_FIGURE_BEGIN_FILLED);
        open = true;
        break;
      case Outline::Op::Line: sink->AddLine(pt(s.p[0])); break;
      case Outline::Op::Cubic:
        sink->AddBezier(D2D1::BezierSegment(pt(s.p[0]), pt(s.p[1]), pt(s.p[2])));
        break;
      case Outline::Op::End:
        sink->EndFigure(D2D1_FIGURE_END_CLOSED);
        open = false;
        break;
    }
  }
  if (open) sink->EndFigure(D2D1_FIGURE_END_CLOSED);
  if (FAILED(sink->Close())) return nullptr;
  ComPtr<ID2D1Geometry> g;
  if (FAILED(path.As(&g))) return nullptr;
  return g;
}

ComPtr<ID2D1Geometry> rounded_rect_geometry(ID2D1Factory1* factory, const RectF& rect,
                                            const Radii& radii) {
  if (factory == nullptr) return nullptr;
  const RoundedRectShape shape = rounded_rect_shape(rect, radii);
  if (shape.uniform) {
    ComPtr<ID2D1RoundedRectangleGeometry> rr;
    const D2D1_ROUNDED_RECT r{D2D1::RectF(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height),
                              *shape.uniform, *shape.uniform};
    if (FAILED(factory->CreateRoundedRectangleGeometry(r, &rr))) return nullptr;
    ComPtr<ID2D1Geometry> g;
    if (FAILED(rr.As(&g))) return nullptr;
    return g;
  }
  return outline_geometry(factory, shape.outline);
}

ComPtr<ID2D1Geometry> rounded_rects_geometry(ID2D1Factory1* factory,
                                             std::span<const EllipticalRoundRect> rects) {
  return outline_geometry(factory, rounded_rects_outline(rects));
}

ComPtr<ID2D1Geometry> quad_geometry(ID2D1Factory1* factory, const Quad& q) {
  Outline o;
  o.begin(q[0]);
  o.line(q[1]);
  o.line(q[2]);
  o.line(q[3]);
  o.end();
  return outline_geometry(factory, o);
}

ComPtr<ID2D1Geometry> RoundedShape::geometry(ID2D1Factory1* factory) {
  if (!any_positive(radii_)) return nullptr;
  if (borrowed_) kiz_core::base::panic("RoundedShape: already borrowed");
  if (!made_) {
    borrowed_ = true;
    geometry_ = rounded_rect_geometry(factory, rect(), radii_);
    made_ = true;
    borrowed_ = false;
  }
  return geometry_;
}

void fill_shape(ID2D1DeviceContext* dc, ID2D1Factory1* factory, RoundedShape& shape,
                ID2D1Brush* brush) {
  const RectF r = shape.rect();
  const D2D1_RECT_F rect = D2D1::RectF(r.x, r.y, r.x + r.width, r.y + r.height);
  if (all_zero(shape.radii())) {
    dc->FillRectangle(rect, brush);
    return;
  }
  if (auto u = uniform_radius(shape.radii()); u && *u > 0.0f) {
    dc->FillRoundedRectangle(D2D1_ROUNDED_RECT{rect, *u, *u}, brush);
    return;
  }
  if (auto g = shape.geometry(factory)) dc->FillGeometry(g.Get(), brush);
}

bool probe_pixels(ID2D1DeviceContext* parent, std::uint32_t width, std::uint32_t height,
                  const std::function<void(ID2D1DeviceContext*, ID2D1Brush*)>& draw,
                  const std::function<bool(const std::uint8_t* bits, std::uint32_t pitch)>& read) {
  ComPtr<ID2D1Device> device;
  parent->GetDevice(&device);
  ComPtr<ID2D1DeviceContext> dc;
  if (device == nullptr || FAILED(device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &dc))) {
    return true;
  }
  const D2D1_PIXEL_FORMAT format = D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);
  const D2D1_SIZE_U size = D2D1::SizeU(width, height);
  ComPtr<ID2D1Bitmap1> target, readback;
  if (FAILED(dc->CreateBitmap(size, nullptr, 0, D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET, format),
                              &target)) ||
      FAILED(dc->CreateBitmap(
          size, nullptr, 0,
          D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, format),
          &readback))) {
    return true;
  }
  ComPtr<ID2D1SolidColorBrush> brush;
  dc->SetTarget(target.Get());
  dc->BeginDraw();
  dc->Clear(D2D1::ColorF(0, 0, 0, 0));
  if (SUCCEEDED(dc->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &brush))) draw(dc.Get(), brush.Get());
  const HRESULT end = dc->EndDraw();
  dc->SetTarget(nullptr);
  if (FAILED(end) || FAILED(readback->CopyFromBitmap(nullptr, target.Get(), nullptr))) return true;
  D2D1_MAPPED_RECT mapped{};
  if (FAILED(readback->Map(D2D1_MAP_OPTIONS_READ, &mapped))) return true;
  const bool verdict = read(mapped.bits, mapped.pitch);
  readback->Unmap();
  return verdict;
}

}  // namespace kiz_platform_windows::decor
