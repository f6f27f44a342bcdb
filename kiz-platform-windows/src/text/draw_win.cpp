#include <kiz_platform_windows/text/draw.hpp>

#include <kiz_platform_windows/com.hpp>

#include <d2d1_1.h>
#include <d2d1effects.h>
#include <dwrite_2.h>

#include <cmath>
#include <exception>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>

namespace kiz_platform_windows::text {

namespace {

using com::ComPtr;

constexpr std::string_view kTarget = "kiz_platform_windows::text";

// CLSID_D2D1Shadow, spelled out so no GUID library is needed.
constexpr GUID kShadowEffect{0xc67ea361, 0x1863, 0x4e69, {0x89, 0xdb, 0x69, 0x5d, 0x3e, 0x9a, 0x5b, 0x6b}};

D2D1_COLOR_F colour_f(Rgba8 c, float opacity) noexcept {
  return D2D1_COLOR_F{static_cast<float>((c >> 24) & 0xFF) / 255.0f,
                      static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                      static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(c & 0xFF) / 255.0f * opacity};
}

D2D1_RECT_F rect_f(const RectF& r) noexcept { return D2D1_RECT_F{r.left, r.top, r.right, r.bottom}; }

// DrawingResources: made once per thread and device. Only the stroke that
// Direct2D renders everywhere (its width) is used for lines; dashes and dots
// are filled piece by piece, which draws the same on every Direct2D.
struct DrawingResources {
  ComPtr<ID2D1StrokeStyle1> round_stroke;
  ComPtr<ID2D1DeviceContext> private_context;
  ComPtr<ID2D1SolidColorBrush> private_brush;
  std::uint64_t device = 0;
};

// The thread's resources; owned through the raw pointer (thread_local holds
// only trivially destructible values), released by `release_drawing_resources`
// or when a new device replaces them.
thread_local DrawingResources* t_resources = nullptr;

std::expected<DrawingResources*, com::ComError> drawing_resources(ID2D1DeviceContext* context,
                                                                  std::uint64_t device_id) {
  DrawingResources* current = t_resources;
  if (current && current->device == device_id) return current;
  auto made = std::make_unique<DrawingResources>();
  made->device = device_id;
  ComPtr<ID2D1Factory> factory;
  context->GetFactory(factory.GetAddressOf());
  ComPtr<ID2D1Factory1> factory1;
  if (!factory) return std::unexpected(com::com_error("GetFactory", E_POINTER));
  if (auto r = com::check(factory.As(&factory1), "QueryInterface(ID2D1Factory1)"); !r) {
    return std::unexpected(r.error());
  }
  const D2D1_STROKE_STYLE_PROPERTIES1 round{
      D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND,
      10.0f, D2D1_DASH_STYLE_SOLID, 0.0f, D2D1_STROKE_TRANSFORM_TYPE_NORMAL};
  if (auto r = com::check(factory1->CreateStrokeStyle(round, nullptr, 0,
                                                      made->round_stroke.GetAddressOf()),
                          "CreateStrokeStyle");
      !r) {
    return std::unexpected(r.error());
  }
  ComPtr<ID2D1Device> device;
  context->GetDevice(device.GetAddressOf());
  if (!device) return std::unexpected(com::com_error("GetDevice", E_POINTER));
  if (auto r = com::check(device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE,
                                                      made->private_context.GetAddressOf()),
                          "CreateDeviceContext");
      !r) {
    return std::unexpected(r.error());
  }
  if (auto r = com::check(made->private_context->CreateSolidColorBrush(
                              D2D1_COLOR_F{0.0f, 0.0f, 0.0f, 1.0f}, made->private_brush.GetAddressOf()),
                          "CreateSolidColorBrush");
      !r) {
    return std::unexpected(r.error());
  }
  delete std::exchange(t_resources, made.release());
  return t_resources;
}

class D2DPainter final : public TextPainter {
 public:
  D2DPainter(ID2D1DeviceContext* context, ID2D1SolidColorBrush* brush, ID2D1StrokeStyle1* round,
             float opacity)
      : context_(context), brush_(brush), round_(round), opacity_(opacity) {}

  void fill_rect(const RectF& rect, Rgba8 colour) override {
    brush_->SetColor(colour_f(colour, opacity_));
    context_->FillRectangle(rect_f(rect), brush_);
  }

  void fill_rounded_rect(const RectF& rect, float radius, Rgba8 colour) override {
    brush_->SetColor(colour_f(colour, opacity_));
    context_->FillRoundedRectangle(D2D1_ROUNDED_RECT{rect_f(rect), radius, radius}, brush_);
  }

  void draw_line(float x0, float y0, float x1, float y1, float width, StrokeKind stroke,
                 Rgba8 colour) override {
    brush_->SetColor(colour_f(colour, opacity_));
    if (stroke == StrokeKind::SolidRound || y0 != y1) {
      context_->DrawLine(D2D1_POINT_2F{x0, y0}, D2D1_POINT_2F{x1, y1}, brush_, width, round_);
      return;
    }
    // Dash patterns in units of the line width, as Direct2D defines them:
    // dashed {3, 2}, round dots {0, 2} with round caps, square dots {1, 1}.
    const float left = std::min(x0, x1);
    const float right = std::max(x0, x1);
    const float half = width / 2.0f;
    if (width <= 0.0f) return;
    switch (stroke) {
      case StrokeKind::Dashed:
        for (float x = left; x < right; x += 5.0f * width) {
          context_->FillRectangle(D2D1_RECT_F{x, y0 - half, std::min(x + 3.0f * width, right), y0 + half},
                                  brush_);
        }
        return;
      case StrokeKind::RoundDot:
        for (float x = left; x <= right; x += 2.0f * width) {
          context_->FillEllipse(D2D1_ELLIPSE{D2D1_POINT_2F{x, y0}, half, half}, brush_);
        }
        return;
      case StrokeKind::SquareDot:
        for (float x = left; x < right; x += 2.0f * width) {
          context_->FillRectangle(D2D1_RECT_F{x, y0 - half, std::min(x + width, right), y0 + half},
                                  brush_);
        }
        return;
      case StrokeKind::SolidRound:
        return;
    }
  }

  void draw_glyphs(const GlyphSlice& glyphs, float x, float baseline, Rgba8 colour) override {
    if (!glyphs.face || glyphs.glyphs.empty()) return;
    brush_->SetColor(colour_f(colour, opacity_));
    DWRITE_GLYPH_RUN run{};
    run.fontFace = glyphs.face;
    run.fontEmSize = glyphs.em_size;
    run.glyphCount = static_cast<UINT32>(glyphs.glyphs.size());
    run.glyphIndices = glyphs.glyphs.data();
    run.glyphAdvances = glyphs.advances.data();
    run.glyphOffsets = glyphs.offsets.size() == glyphs.glyphs.size()
                           ? reinterpret_cast<const DWRITE_GLYPH_OFFSET*>(glyphs.offsets.data())
                           : nullptr;
    run.isSideways = FALSE;
    run.bidiLevel = glyphs.bidi_level;
    context_->DrawGlyphRun(D2D1_POINT_2F{x, baseline}, &run, nullptr, brush_,
                           DWRITE_MEASURING_MODE_NATURAL);
  }

  void push_clip(const RectF& rect) override {
    context_->PushAxisAlignedClip(rect_f(rect), D2D1_ANTIALIAS_MODE_ALIASED);
  }
  void pop_clip() override { context_->PopAxisAlignedClip(); }

 private:
  ID2D1DeviceContext* context_;
  ID2D1SolidColorBrush* brush_;
  ID2D1StrokeStyle1* round_;
  float opacity_;
};

// Releases the borrow of a view's shadow cache, also while a panic passes.
class ShadowBorrow {
 public:
  explicit ShadowBorrow(ShadowCache& cache) : cache_(cache) {
    KIZ_ASSERT(!cache_.borrowed, "text: the shadow cache of a view is already in use");
    cache_.borrowed = true;
  }
  ~ShadowBorrow() { cache_.borrowed = false; }
  ShadowBorrow(const ShadowBorrow&) = delete;
  ShadowBorrow& operator=(const ShadowBorrow&) = delete;

 private:
  ShadowCache& cache_;
};

// build_shadow: the text drawn black into a command list behind a shadow
// effect of the shadow's colour and blur.
std::expected<ComPtr<ID2D1Effect>, com::ComError> build_shadow(
    ID2D1DeviceContext* target, DrawingResources& resources, const TextLayout& layout,
    const TextRecord& record, const TextShadow& shadow, float px) {
  ID2D1DeviceContext* const recorder = resources.private_context.Get();
  ComPtr<ID2D1CommandList> commands;
  if (auto r = com::check(recorder->CreateCommandList(commands.GetAddressOf()), "CreateCommandList");
      !r) {
    return std::unexpected(r.error());
  }
  recorder->SetTarget(commands.Get());
  recorder->BeginDraw();
  recorder->SetTransform(D2D1_MATRIX_3X2_F{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f});
  D2DPainter painter(recorder, resources.private_brush.Get(), resources.round_stroke.Get(), 1.0f);
  draw_glyph_runs(painter, record, layout.runs, 0.0f, 0.0f, Rgba8{0x000000FF}, px);
  const HRESULT drawn = recorder->EndDraw();
  recorder->SetTarget(nullptr);
  if (auto r = com::check(drawn, "EndDraw"); !r) return std::unexpected(r.error());
  if (auto r = com::check(commands->Close(), "ID2D1CommandList::Close"); !r) {
    return std::unexpected(r.error());
  }
  ComPtr<ID2D1Effect> effect;
  if (auto r = com::check(target->CreateEffect(kShadowEffect, effect.GetAddressOf()), "CreateEffect");
      !r) {
    return std::unexpected(r.error());
  }
  effect->SetInput(0, commands.Get(), TRUE);
  const float deviation = shadow.blur_radius * 0.5f;
  if (auto r = com::check(effect->SetValue(D2D1_SHADOW_PROP_BLUR_STANDARD_DEVIATION,
                                           D2D1_PROPERTY_TYPE_FLOAT,
                                           reinterpret_cast<const BYTE*>(&deviation),
                                           sizeof deviation),
                          "SetValue(blur)");
      !r) {
    return std::unexpected(r.error());
  }
  const D2D1_COLOR_F c = colour_f(shadow.color, 1.0f);
  const D2D1_VECTOR_4F colour{c.r, c.g, c.b, c.a};
  if (auto r = com::check(effect->SetValue(D2D1_SHADOW_PROP_COLOR, D2D1_PROPERTY_TYPE_VECTOR4,
                                           reinterpret_cast<const BYTE*>(&colour), sizeof colour),
                          "SetValue(color)");
      !r) {
    return std::unexpected(r.error());
  }
  return effect;
}

void draw_blurred_shadow(const TextTarget& target, DrawingResources& resources,
                         const TextLayout& layout, const TextRecord& record,
                         const TextDrawOptions& options, const TextShadow& shadow,
                         TextViewState* state) {
  if (!state) return;
  ShadowBorrow borrow(state->shadow);
  ComPtr<ID2D1Effect> effect;
  if (state->shadow.effect && state->shadow.device == target.device_id) {
    effect = static_cast<ID2D1Effect*>(state->shadow.effect.get());
  } else {
    auto built = build_shadow(target.context, resources, layout, record, shadow,
                              pixel_size(options.scale));
    if (!built) {
      KIZ_DEBUG(kTarget, "text: no shadow: {}", built.error().message);
      return;
    }
    effect = *built;
    ID2D1Effect* raw = effect.Get();
    raw->AddRef();
    state->shadow.effect = std::shared_ptr<void>(raw, [](void* p) {
      static_cast<ID2D1Effect*>(p)->Release();
    });
    state->shadow.device = target.device_id;
  }
  ComPtr<ID2D1Image> output;
  effect->GetOutput(output.GetAddressOf());
  const D2D1_POINT_2F offset{options.origin_x + shadow.offset_x, options.origin_y + shadow.offset_y};
  target.context->DrawImage(output.Get(), &offset, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                            D2D1_COMPOSITE_MODE_SOURCE_OVER);
}

}  // namespace

Rgba8 system_selection_colour() {
  const DWORD bgr = GetSysColor(COLOR_HIGHLIGHT);
  return (static_cast<Rgba8>(GetRValue(bgr)) << 24) | (static_cast<Rgba8>(GetGValue(bgr)) << 16) |
         (static_cast<Rgba8>(GetBValue(bgr)) << 8) | 0xFFu;
}

void release_drawing_resources() noexcept { delete std::exchange(t_resources, nullptr); }

void draw_text(const TextTarget& target, const TextLayout& layout, const TextRecord& record,
               const TextDrawOptions& options, TextViewState* state) {
  if (!target.context || !target.brush) return;
  D2DPainter backgrounds(target.context, target.brush, nullptr, target.opacity);
  draw_backgrounds_and_selection(backgrounds, layout, record, options);
  if (layout.runs.empty()) return;

  auto resources = drawing_resources(target.context, target.device_id);
  if (!resources) {
    KIZ_WARN(kTarget, "text: cannot make drawing resources: {}", resources.error().message);
    return;
  }
  D2DPainter painter(target.context, target.brush, (*resources)->round_stroke.Get(), target.opacity);
  draw_glyph_passes(painter, layout, record, options, [&](const TextShadow& shadow) {
    draw_blurred_shadow(target, **resources, layout, record, options, shadow, state);
  });
}

}  // namespace kiz_platform_windows::text
