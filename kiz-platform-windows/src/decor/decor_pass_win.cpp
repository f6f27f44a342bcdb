#include <kiz_platform_windows/decor/decor_pass.hpp>

#include <cmath>
#include <cstdint>

#include <kiz_core/core/paint_style.hpp>
#include <kiz_core/core/text_record.hpp>
#include <kiz_platform_windows/anim.hpp>
#include <kiz_platform_windows/decor/child_walk.hpp>
#include <kiz_platform_windows/decor/decor_rules.hpp>
#include <kiz_platform_windows/decor/draw_context.hpp>
#include <kiz_platform_windows/decor/geometry_d2d.hpp>
#include <kiz_platform_windows/decor/gradient_d2d.hpp>
#include <kiz_platform_windows/decor/pictures.hpp>
#include <kiz_platform_windows/decor/stroke_d2d.hpp>
#include <kiz_platform_windows/image/draw.hpp>
#include <kiz_platform_windows/text/draw.hpp>

namespace kiz_platform_windows::decor {

namespace {

using kiz_core::core::PaintStyle;

// What the pass reads of a view, copied out so that no borrow is held while
// children, attachments and text draw.
struct ViewSnapshot {
  float width = 0.0f, height = 0.0f;
  std::shared_ptr<const PaintStyle> style;  // none: the default decor
  std::optional<std::uint32_t> background_override;
  std::optional<std::uint32_t> border_override;
  std::optional<std::uint32_t> text_colour_override;
  bool clips = false;
  std::vector<view::ContentEntry> attachments;
  std::shared_ptr<view::TextContent> text;
  std::shared_ptr<text::TextViewState> text_state;
  bool has_content = false;

  const PaintStyle& decor() const { return style ? *style : default_decor(); }
};

ViewSnapshot snapshot(const view::View& v) {
  const auto s = v.state();
  ViewSnapshot out;
  out.width = s->frame.width;
  out.height = s->frame.height;
  if (s->paint) out.style = s->paint->style;
  if (const auto& o = s->overrides[view::override_slot::kBackground]) out.background_override = o->as_u32();
  if (const auto& o = s->overrides[view::override_slot::kBorderColor]) out.border_override = o->as_u32();
  if (const auto& o = s->overrides[view::override_slot::kTextColor]) out.text_colour_override = o->as_u32();
  if (s->animation && s->animation->text_colour) out.text_colour_override = s->animation->text_colour->current;
  out.clips = view_clips(*s);
  out.attachments = s->contents;
  out.text = s->text_content;
  out.text_state = s->text_layout;
  out.has_content = s->text_content != nullptr || s->image != nullptr;
  return out;
}

std::array<Point, 4> circular(const Radii& r) {
  return {Point{r[0], r[0]}, Point{r[1], r[1]}, Point{r[2], r[2]}, Point{r[3], r[3]}};
}

// push_shape_clip: the view's shape as a clip (a rounded layer when a radius
// is positive, else an axis-aligned clip).
void push_shape_clip(DrawContext& c, const ViewSnapshot& v, const Radii& radii) {
  LayerStack::push_rounded_clip(c, {0, 0, v.width, v.height}, radii);
}

const kiz_core::style::PaintLayers* layers_of(const PaintStyle& d) { return d.paint_layers.get(); }

// snapped: a rectangle grown out to whole device pixels at scale k.
RectF snapped(float left, float top, float right, float bottom, float k) {
  const float l = std::floor(left * k) / k, t = std::floor(top * k) / k;
  return {l, t, std::ceil(right * k) / k - l, std::ceil(bottom * k) / k - t};
}

// effective_scale: the context's scale, lowered so that no picture is more
// than 4096 pixels on a side; a NaN candidate is ignored.
float effective_scale(float scale, float width, float height) {
  return std::fmin(std::fmin(scale, 4096.0f / std::fmax(width, 1.0f)), 4096.0f / std::fmax(height, 1.0f));
}

void draw_picture(DrawContext& c, const Picture& p) {
  c.device_context->DrawBitmap(p.bitmap.Get(),
                               D2D1::RectF(p.rect.x, p.rect.y, p.rect.x + p.rect.width, p.rect.y + p.rect.height),
                               c.paint_opacity, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
}

KeyHasher& hash_radii(KeyHasher& h, const Radii& radii) {
  for (float r : radii) h.number(r);
  return h;
}

// 3. Outer box shadows, last to first, each a cached blurred picture with
// the box cut out.
void draw_outer_shadows(DrawContext& c, const ViewSnapshot& v, const Radii& radii) {
  const auto* layers = layers_of(v.decor());
  if (layers == nullptr) return;
  const auto& shadows = layers->box_shadows;
  for (std::size_t i = shadows.size(); i-- > 0;) {
    const kiz_core::style::BoxShadowLayer& s = shadows[i];
    if (s.inset || alpha_byte(s.color) == 0) continue;
    const float b = std::fmax(s.blur, 0.0f);
    // 1.
    const RectF shadow{s.offset_x - s.spread, s.offset_y - s.spread, v.width + 2 * s.spread,
                       v.height + 2 * s.spread};
    if (!(shadow.width > 0.0f) || !(shadow.height > 0.0f)) continue;
    // 2. to 5.
    const float sigma = b / 2;
    const float pad = std::ceil(3 * sigma);
    const float k = effective_scale(c.scale, shadow.width + 2 * pad, shadow.height + 2 * pad);
    const RectF picture = snapped(shadow.x - pad, shadow.y - pad, shadow.x + shadow.width + pad,
                                  shadow.y + shadow.height + pad, k);
    // 6.
    KeyHasher h;
    h.number(v.width).number(v.height).number(s.offset_x).number(s.offset_y).number(s.spread).number(b).number(k);
    hash_radii(h, radii).word(s.color);
    const std::uint64_t key = classify_key(h.finish(), PictureClass::OuterShadow);
    OuterShadowRequest request{radii, s.spread, shadow, s.color, true, v.width, v.height, picture, k, sigma};
    // 7.
    if (auto p = outer_shadow_picture(c, key, request)) draw_picture(c, *p);
  }
}

// 5. Inset box shadows inside the padding box, last to first.
void draw_inset_shadows(DrawContext& c, const ViewSnapshot& v, const Radii& radii, const BorderRecord& border) {
  const auto* layers = layers_of(v.decor());
  if (layers == nullptr || layers->box_shadows.empty()) return;
  const EllipticalRoundRect padding = padding_box(v.width, v.height, radii, border.widths);
  const RectF& box = padding.rect;
  if (!(box.width > 0.0f) || !(box.height > 0.0f)) return;
  const auto& shadows = layers->box_shadows;
  for (std::size_t i = shadows.size(); i-- > 0;) {
    const kiz_core::style::BoxShadowLayer& s = shadows[i];
    if (!s.inset || alpha_byte(s.color) == 0) continue;
    const float sigma = std::fmax(s.blur, 0.0f) / 2;
    const float k = effective_scale(c.scale, box.width, box.height);
    const RectF picture = snapped(box.x, box.y, box.x + box.width, box.y + box.height, k);
    KeyHasher h;
    h.number(v.width).number(v.height).number(s.offset_x).number(s.offset_y).number(s.spread).number(s.blur).number(k);
    hash_radii(h, radii)
        .number(border.widths.top)
        .number(border.widths.right)
        .number(border.widths.bottom)
        .number(border.widths.left)
        .word(s.color);
    const std::uint64_t key = classify_key(h.finish(), PictureClass::InsetShadow);
    InsetShadowRequest request{s.offset_x, s.offset_y, s.spread, s.color, box, padding.radii, sigma, picture, k};
    if (auto p = inset_shadow_picture(c, key, request)) draw_picture(c, *p);
  }
}

// 4. Background: the colour, then the gradient layers from the last to the
// first, over the background shape.
void draw_background(DrawContext& c, const ViewSnapshot& v, const Radii& radii, const BorderRecord& border) {
  const PaintStyle& d = v.decor();
  const std::uint32_t colour = v.background_override.value_or(d.background_color);
  const auto* layers = layers_of(d);
  const std::size_t layer_count = layers != nullptr ? layers->background_images.size() : 0;
  const std::size_t items = (alpha_byte(colour) != 0 ? 1 : 0) + layer_count;
  if (items == 0) return;
  // 1.
  const BackgroundShape bg = background_shape(v.width, v.height, radii, border, d.border_style);
  RoundedShape shape(bg.radii, bg.rect.x, bg.rect.width, bg.rect.height);
  const bool rounded = any_positive(bg.radii);
  // 2.
  const bool grouped = items >= 2 && rounded && shape.geometry(c.factory()) != nullptr;
  if (grouped) LayerStack::push_layer(c, 1.0f, shape.geometry(c.factory()).Get(), kInfiniteRect);
  // 3.
  if (alpha_byte(colour) != 0) fill_shape(c.device_context.Get(), c.factory(), shape, c.solid_brush(colour));
  // 4.
  for (std::size_t i = layer_count; i-- > 0;) {
    const kiz_core::css::Gradient& g = layers->background_images[i];
    if (g.stops.size() < 2) continue;
    gradient::GradientPaint paint = gradient::decor_gradient_paint(v.width, v.height, g, c);
    if (auto* brush = std::get_if<gradient::BrushPaint>(&paint)) {
      brush->brush->SetOpacity(c.paint_opacity);
      fill_shape(c.device_context.Get(), c.factory(), shape, brush->brush.Get());
    } else if (auto* picture = std::get_if<Picture>(&paint)) {
      const bool masked = rounded && !grouped && shape.geometry(c.factory()) != nullptr;
      if (masked) LayerStack::push_layer(c, 1.0f, shape.geometry(c.factory()).Get(), kInfiniteRect);
      draw_picture(c, *picture);
      if (masked) LayerStack::pop(c);
    }
  }
  if (grouped) LayerStack::pop(c);
}

// 7.3 Text content: the prepared layout of a text view, drawn by the text
// layer. A view whose layout is not prepared yet draws no text.
void draw_text_content(DrawContext& c, const ViewSnapshot& v) {
  if (!v.text || !v.text->text || !v.text->layout || !v.text->layout->layout) return;
  ComPtr<ID2D1Device> device;
  c.device_context->GetDevice(&device);
  text::TextTarget target;
  target.context = c.device_context.Get();
  target.brush = c.brush.Get();
  target.opacity = c.paint_opacity;
  target.device_id = reinterpret_cast<std::uintptr_t>(device.Get());
  text::TextDrawOptions options;
  options.scale = c.scale;
  options.override_colour = v.text_colour_override;
  if (v.text->selection && v.text->selection->active && v.text->selection->anchor != v.text->selection->focus) {
    const auto [a, b] = std::minmax(v.text->selection->anchor, v.text->selection->focus);
    options.selection = std::make_pair(a, b);
  }
  text::draw_text(target, *v.text->layout->layout, *v.text->text, options, v.text_state.get());
}

// 9. Attachments: drawn in order. A provider paints at its own origin
// (params[0], params[1]) in the view's coordinates.
void draw_attachments(DrawContext& c, const ViewSnapshot& v, const Matrix4& transform) {
  for (const view::ContentEntry& entry : v.attachments) {
    c.split_surface();
    c.set_transform(transform);
    entry.provider->draw(c, entry.params);
    const Bounds device = transformed_bounds(
        two_d(transform), {entry.params[0], entry.params[1], entry.params[0] + entry.params[2],
                           entry.params[1] + entry.params[3]});
    auto px = [&](float f) {
      return static_cast<std::int32_t>(std::lround(std::clamp(f * c.scale, -1e9f, 1e9f)));
    };
    c.painted_attachments.push_back({entry.provider, px(device.left), px(device.top), px(device.right),
                                     px(device.bottom)});
  }
  c.set_transform(transform);
}

// 10.4 Border.
void draw_border(DrawContext& c, const ViewSnapshot& v, const Radii& radii, const BorderRecord& border) {
  ID2D1DeviceContext* dc = c.device_context.Get();
  const float width = v.width, height = v.height;
  const auto uniform = uniform_border(border);
  const std::uint8_t style = v.decor().border_style;
  if (style != kiz_core::core::kBorderSolid) {
    if (uniform) {
      const float w = uniform->width;
      stroke_rounded_rect(c, {w / 2, w / 2, std::fmax(width - w, 0.0f), std::fmax(height - w, 0.0f)},
                          adjust_radii(radii, 0.0f, w / 2), w, uniform->color, style);
      return;
    }
    const std::array<float, 4> sw{border.widths.top, border.widths.right, border.widths.bottom,
                                  border.widths.left};
    const std::array<std::uint32_t, 4> sc{border.colors.top, border.colors.right, border.colors.bottom,
                                          border.colors.left};
    // A side's region reaches the middle of the box, and the stroke of a
    // side runs all round it: the border band keeps each stroke off the
    // sides that are narrower or have none.
    std::vector<EllipticalRoundRect> band{{RectF{0, 0, width, height}, circular(radii)}};
    const EllipticalRoundRect padding = padding_box(width, height, radii, border.widths);
    if (padding.rect.width > 0.0f && padding.rect.height > 0.0f) band.push_back(padding);
    auto band_geometry = rounded_rects_geometry(c.factory(), band);
    if (band_geometry == nullptr) return;
    LayerStack::push_layer(c, 1.0f, band_geometry.Get(), kInfiniteRect);
    const auto quads = border_side_quads(width, height, border.widths);
    for (std::size_t i = 0; i < 4; ++i) {
      if (!(sw[i] > 0.0f) || alpha_byte(sc[i]) == 0) continue;
      auto region = quad_geometry(c.factory(), quads[i]);
      if (region == nullptr) continue;
      const float w = sw[i];
      LayerStack::push_layer(c, 1.0f, region.Get(), kInfiniteRect);
      stroke_rounded_rect(c, {w / 2, w / 2, std::fmax(width - w, 0.0f), std::fmax(height - w, 0.0f)},
                          adjust_radii(radii, 0.0f, w / 2), w, sc[i], style);
      LayerStack::pop(c);
    }
    LayerStack::pop(c);
    return;
  }
  if (uniform) {
    const float w = uniform->width;
    const auto r = uniform_radius(radii);
    if (r && *r <= 0.0f) {
      dc->DrawRectangle(D2D1::RectF(w / 2, w / 2, w / 2 + std::fmax(width - w, 0.0f),
                                    w / 2 + std::fmax(height - w, 0.0f)),
                        c.solid_brush(uniform->color), w);
      return;
    }
    if (r && *r >= w) {
      const D2D1_RECT_F rect = D2D1::RectF(w / 2, w / 2, w / 2 + std::fmax(width - w, 0.0f),
                                           w / 2 + std::fmax(height - w, 0.0f));
      dc->DrawRoundedRectangle(D2D1_ROUNDED_RECT{rect, *r - w / 2, *r - w / 2}, c.solid_brush(uniform->color), w);
      return;
    }
  }
  // A ring of the outer shape and the padding box.
  std::vector<EllipticalRoundRect> ring{{RectF{0, 0, width, height}, circular(radii)}};
  const EllipticalRoundRect inner = padding_box(width, height, radii, border.widths);
  if (inner.rect.width > 0.0f && inner.rect.height > 0.0f) ring.push_back(inner);
  auto geometry = rounded_rects_geometry(c.factory(), ring);
  if (geometry == nullptr) return;
  const std::array<float, 4> w{border.widths.top, border.widths.right, border.widths.bottom, border.widths.left};
  const std::array<std::uint32_t, 4> col{border.colors.top, border.colors.right, border.colors.bottom,
                                         border.colors.left};
  std::optional<std::uint32_t> shared;
  bool one_colour = true;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!(w[i] > 0.0f) || alpha_byte(col[i]) == 0) continue;
    if (shared && *shared != col[i]) one_colour = false;
    shared = col[i];
  }
  if (!shared) return;
  if (one_colour) {
    dc->FillGeometry(geometry.Get(), c.solid_brush(*shared));
    return;
  }
  const auto quads = border_side_quads(width, height, border.widths);
  for (std::size_t i = 0; i < 4; ++i) {
    if (!(w[i] > 0.0f) || alpha_byte(col[i]) == 0) continue;
    auto region = quad_geometry(c.factory(), quads[i]);
    if (region == nullptr) continue;
    LayerStack::push_layer(c, 1.0f, region.Get(), kInfiniteRect);
    dc->FillGeometry(geometry.Get(), c.solid_brush(col[i]));
    LayerStack::pop(c);
  }
}

// 10.5 Outline: a ring around the box at the outline offset.
void draw_outline(DrawContext& c, const ViewSnapshot& v, const Radii& radii) {
  const PaintStyle& d = v.decor();
  const float o = d.outline_width;
  if (!(o > 0.0f) || alpha_byte(d.outline_color) == 0) return;
  if (d.outline_style != 0) {
    const float e = o + d.outline_offset;
    if (!(v.width + 2 * e > 0.0f) || !(v.height + 2 * e > 0.0f)) return;
    Radii r{};
    for (std::size_t i = 0; i < 4; ++i) r[i] = radii[i] > 0.0f ? std::fmax(radii[i] + e - o / 2, 0.0f) : 0.0f;
    stroke_rounded_rect(c, {o / 2 - e, o / 2 - e, v.width + 2 * e - o, v.height + 2 * e - o}, r, o,
                        d.outline_color, d.outline_style);
    return;
  }
  const auto ring = outline_ring(v.width, v.height, radii, o, d.outline_offset);
  if (!ring) return;
  std::vector<EllipticalRoundRect> rects{ring->outer};
  if (ring->inner) rects.push_back(*ring->inner);
  if (auto g = rounded_rects_geometry(c.factory(), rects)) {
    c.device_context->FillGeometry(g.Get(), c.solid_brush(d.outline_color));
  }
}

}  // namespace

void draw_view(DrawContext& c, const view::ViewRef& view, const Matrix4& transform, bool full) {
  const ViewSnapshot v = snapshot(*view);
  const PaintStyle& d = v.decor();
  const bool sized = v.width > 0.0f && v.height > 0.0f;
  const Radii radii = effective_corner_radii(d, v.width, v.height);
  const BorderRecord border = border_record(d, v.border_override);

  // 1, 2 and 6: shader inputs and backdrop filters belong to the effect
  // passes, not built yet.

  // 3. to 5. Outer shadows, background, inset shadows.
  if (full && sized) {
    draw_outer_shadows(c, v, radii);
    draw_background(c, v, radii, border);
    draw_inset_shadows(c, v, radii, border);
  }

  // 7. Clip and content.
  if (v.clips) {
    push_shape_clip(c, v, radii);
  }
  if (full && v.has_content) {
    if (!v.clips) LayerStack::push_clip(c, 0, 0, v.width, v.height);
    draw_text_content(c, v);
    image::draw_image_view(c, *view);
    if (!v.clips) LayerStack::pop(c);
  }

  // 8. Children.
  draw_children(*view, c, transform);
  c.set_transform(transform);

  // 9. Attachments.
  if (full) draw_attachments(c, v, transform);

  // 10. Scroll bars, border and outline, above the content and children.
  const bool border_visible = has_visible_border(border);
  if (full) {
    const bool outline_visible = d.outline_width > 0.0f && alpha_byte(d.outline_color) != 0;
    if (border_visible || outline_visible || scroll_indicators_draw(*view)) c.split_surface();
    c.set_transform(transform);
    draw_scroll_indicators(c, *view);
  }
  if (v.clips) LayerStack::pop(c);
  if (full && sized) {
    if (border_visible) draw_border(c, v, radii, border);
    draw_outline(c, v, radii);
  }
  c.set_transform(transform);
}

}  // namespace kiz_platform_windows::decor
