#include <kiz_platform_windows/decor/view_render.hpp>

#include <cmath>
#include <limits>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/numeric.hpp>
#include <kiz_core/core/paint_style.hpp>
#include <kiz_platform_windows/decor/child_walk.hpp>
#include <kiz_platform_windows/decor/decor_pass.hpp>
#include <kiz_platform_windows/decor/decor_rules.hpp>
#include <kiz_platform_windows/decor/draw_context.hpp>

namespace kiz_platform_windows::render {

namespace {

using decor::Bounds;
using decor::LayerStack;
using decor::Matrix4;
using kiz_core::base::saturating_cast;

constexpr std::string_view kRenderTarget = "kiz_platform_windows::render";
constexpr float kFloatMax = std::numeric_limits<float>::max();

// What the render reads of a view, copied out under one shared borrow.
struct RenderFacts {
  float alpha = 1.0f;
  float width = 0.0f, height = 0.0f;
  bool hidden = false;
  bool backface_hidden = false;
  bool clips = false;
  bool attachments = false;
  float overflow = 0.0f;
  std::optional<Matrix4> own;
  bool has_children = false;
  bool plain = false;  // paints at most a background: opacity can be folded
  std::vector<view::ContentEntry> contents;
};

RenderFacts facts_of(const view::View& v) {
  RenderFacts f;
  const auto s = v.state();
  const auto& d = decor::decor_of(*s);
  f.alpha = decor::view_alpha(*s);
  f.width = s->frame.width;
  f.height = s->frame.height;
  f.hidden = s->hidden || d.visibility_hidden;
  f.backface_hidden = d.backface_hidden;
  f.clips = decor::view_clips(*s);
  f.attachments = decor::has_attachments(*s);
  f.overflow = decor::ink_overflow(d);
  f.own = view::view_transform(*s);
  f.has_children = view::View::child_count(v) > 0;
  f.contents = s->contents;
  const auto border = decor::border_record(d, std::nullopt);
  const bool content = s->text_content || s->image || s->text_input || s->native || s->shader;
  f.plain = s->kind == 0 && !content && !s->scroll && !f.attachments && !d.paint_layers &&
            d.mix_blend_mode == 0 && !decor::has_visible_border(border) &&
            !(d.outline_width > 0.0f && decor::alpha_byte(d.outline_color) != 0) && !f.has_children;
  return f;
}

// drawable: a child that would pass the first test and can paint.
bool drawable(const view::View& v);

bool any_drawable_child(const view::View& v) {
  for (const view::ViewRef& child : view::View::children(v)) {
    if (drawable(*child)) return true;
  }
  return false;
}

bool drawable(const view::View& v) {
  bool clips = false;
  {
    const auto s = v.state();
    if (s->hidden || decor::decor_of(*s).visibility_hidden || !(decor::view_alpha(*s) > 0.0f)) return false;
    if ((s->frame.width > 0.0f && s->frame.height > 0.0f) || decor::has_attachments(*s) ||
        decor::ink_overflow(decor::decor_of(*s)) > 0.0f) {
      return true;
    }
    clips = decor::view_clips(*s);
  }
  return !clips && any_drawable_child(v);
}

Bounds device_bounds(const Matrix4& w, const Bounds& local) {
  Bounds b = decor::transformed_bounds(decor::two_d(w), local);
  auto clamp = [](float v) { return std::isnan(v) ? v : std::clamp(v, -kFloatMax, kFloatMax); };
  return {clamp(b.left), clamp(b.top), clamp(b.right), clamp(b.bottom)};
}

bool overlaps(const Bounds& a, const Bounds& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// record_painted: the view paints at `bounds` (window coordinates) this frame.
void record_painted(const DrawContext& c, const view::ViewRef& view, const Bounds& bounds) {
  if (!c.record_painted) return;
  const Bounds b = c.painted_as ? *c.painted_as : bounds;
  view->painted_bounds = view::Bounds{b.left, b.top, b.right, b.bottom};
  view::View::flag_painted_up(view);
}

// forget_painted: the view's subtree paints nothing on the window this frame.
void forget_painted(const DrawContext& c, view::View& view) {
  if (c.record_painted) view::View::clear_painted_bounds(view);
}

// projected_bounds: the bounding box of a local rectangle under a
// perspective transform; unbounded when a corner is at or behind the eye.
Bounds projected_bounds(const Matrix4& w, const Bounds& local) {
  Bounds out{kFloatMax, kFloatMax, -kFloatMax, -kFloatMax};
  for (const decor::Point p : {decor::Point{local.left, local.top}, decor::Point{local.right, local.top},
                               decor::Point{local.left, local.bottom}, decor::Point{local.right, local.bottom}}) {
    const float x = p.x * w.m[0][0] + p.y * w.m[1][0] + w.m[3][0];
    const float y = p.x * w.m[0][1] + p.y * w.m[1][1] + w.m[3][1];
    const float h = p.x * w.m[0][3] + p.y * w.m[1][3] + w.m[3][3];
    if (!(h > 0.0f) || !std::isfinite(x / h) || !std::isfinite(y / h)) return decor::kInfiniteBounds;
    out = {std::fmin(out.left, x / h), std::fmin(out.top, y / h), std::fmax(out.right, x / h),
           std::fmax(out.bottom, y / h)};
  }
  return out;
}

// Restores the opacities and the inherited visibility of the context.
struct ContextScope {
  DrawContext& c;
  float layer_opacity = c.layer_opacity;
  float paint_opacity = c.paint_opacity;
  std::optional<Bounds> visibility = c.visibility;
  ~ContextScope() {
    c.layer_opacity = layer_opacity;
    c.paint_opacity = paint_opacity;
    c.visibility = visibility;
  }
};

// The projected path: the view is drawn flat into a bitmap, which is then
// drawn with the perspective transform.
void draw_projected(DrawContext& c, const view::ViewRef& view, const RenderFacts& f, const Matrix4& w) {
  ContextScope scope{c};
  if (c.cull_rect) {
    const Bounds area = decor::intersect(LayerStack::clip_bounds(c), *c.cull_rect);
    c.visibility = area;
  }
  c.split_surface();
  const float e = f.overflow;
  const float ox = -e, oy = -e;
  const float w2 = f.width + 2 * e, h2 = f.height + 2 * e;
  if (!(w2 > 0.0f) || !(h2 > 0.0f)) return;
  float k = c.scale;
  if (const float a = 8192.0f / w2; a < k) k = a;
  if (const float b = 8192.0f / h2; b < k) k = b;
  const auto pw = std::max(saturating_cast<std::uint32_t>(std::ceil(w2 * k)), 1u);
  const auto ph = std::max(saturating_cast<std::uint32_t>(std::ceil(h2 * k)), 1u);
  decor::ComPtr<ID2D1Bitmap1> bitmap;
  const D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
      96.0f * k, 96.0f * k);
  if (const HRESULT hr = c.device_context->CreateBitmap(D2D1::SizeU(pw, ph), nullptr, 0, props, &bitmap);
      FAILED(hr)) {
    KIZ_DEBUG(kRenderTarget, "render: projected view not drawn: {}",
              com::com_error("CreateBitmap", hr).message);
    return;
  }
  const std::size_t composited = c.composited_layers.size();
  // The subtree is drawn in the bitmap's space: it records the window bounds
  // of the projected view instead of its own.
  const std::optional<Bounds> painted_as = c.painted_as;
  if (c.record_painted) {
    if (!c.painted_as) c.painted_as = projected_bounds(w, Bounds{ox, oy, ox + w2, oy + h2});
    record_painted(c, view, *c.painted_as);
  }
  const bool drawn = decor::run_offscreen_pass(c, bitmap.Get(), k, view,
                                               Matrix4::translation(e, e, 0.0f));
  c.painted_as = painted_as;
  c.composited_layers.resize(composited);
  if (!drawn) return;
  const Matrix4 place = Matrix4::translation(ox, oy, 0.0f) * w;
  D2D1_MATRIX_4X4_F perspective;
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 4; ++col) perspective.m[r][col] = place.m[r][col];
  }
  c.device_context->SetTransform(D2D1::IdentityMatrix());
  c.device_context->DrawBitmap(bitmap.Get(), D2D1::RectF(0, 0, w2, h2), f.alpha, D2D1_INTERPOLATION_MODE_LINEAR,
                               nullptr, &perspective);
  c.device_context->SetTransform(decor::to_d2d(decor::two_d(c.transform)));
}

}  // namespace

void draw_view(DrawContext& c, const std::shared_ptr<view::View>& view, const Matrix4& parent, float x,
               float y) {
  const RenderFacts f = facts_of(*view);

  // 1. Hidden, transparent or excluded views draw nothing.
  if (f.hidden || !(f.alpha > 0.0f)) return forget_painted(c, *view);

  // 2. An empty box draws only through its overflow or its children.
  if ((!(f.width > 0.0f) || !(f.height > 0.0f)) && !f.attachments && !(f.overflow > 0.0f)) {
    if (f.clips || !any_drawable_child(*view)) return forget_painted(c, *view);
  }

  // 3. W = V x T(x, y) x P.
  const Matrix4 t = Matrix4::translation(x, y, 0.0f) * parent;
  const Matrix4 w = f.own ? *f.own * t : t;

  // 4. Backface.
  if (f.backface_hidden && decor::backface_faces_viewer(w)) return forget_painted(c, *view);

  // 5. Projected transforms take the offscreen path.
  if (!decor::is_affine(w)) {
    draw_projected(c, view, f, w);
    return;
  }

  // 6. Culling against the clip and the cull rectangle.
  const float e = f.overflow + 1.0f;
  Bounds local{-e, -e, f.width + e, f.height + e};
  for (const view::ContentEntry& entry : f.contents) {
    local.left = std::fmin(local.left, entry.params[0]);
    local.top = std::fmin(local.top, entry.params[1]);
    local.right = std::fmax(local.right, entry.params[0] + entry.params[2]);
    local.bottom = std::fmax(local.bottom, entry.params[1] + entry.params[3]);
  }
  const Bounds device = device_bounds(w, local);
  std::optional<Bounds> visible = c.visibility;
  bool is_visible = true;
  if (c.cull_rect) {
    const Bounds area = decor::intersect(LayerStack::clip_bounds(c), *c.cull_rect);
    is_visible = overlaps(device, area);
    visible = is_visible ? std::optional<Bounds>(decor::intersect(device, area)) : std::nullopt;
  }
  // The effect pass (filters, blend modes) is not built yet: such views draw
  // without their effects.
  const bool filter_pass = false;
  if (!is_visible && c.cull_rect && !f.attachments) {
    if (!f.clips && f.has_children && f.alpha >= 1.0f && !filter_pass) {
      ContextScope scope{c};
      decor::draw_children(*view, c, w);
      return;
    }
    if (f.clips || !f.has_children) {
      // Wholly outside the window (not only outside this frame's region):
      // nothing of the subtree is on the screen.
      if (!overlaps(device, *c.cull_rect)) forget_painted(c, *view);
      return;
    }
  }

  // 7. Damage: a view outside every damaged rectangle is skipped when
  // nothing of it can reach one.
  bool damaged = true;
  if (c.damage) {
    damaged = false;
    for (const Bounds& d : *c.damage) {
      if (overlaps(device, d)) damaged = true;
    }
    if (!damaged && !f.attachments && (f.clips || !f.has_children)) return;
  }
  c.split_surface();
  record_painted(c, view, device);

  // 9. Full decor unless the view lies outside the damage.
  const bool full = damaged || f.attachments;

  // 10. Opacity: folded into the paint colours for plain boxes.
  const bool folded = f.alpha >= 1.0f || (!filter_pass && f.plain);

  // 11. Draw.
  ContextScope scope{c};
  c.visibility = visible;
  c.set_transform(w);
  bool layered = false;
  if (f.alpha < 1.0f && !folded) {
    const auto bounds = decor::paint_bounds(*view);
    LayerStack::push_layer(c, f.alpha, nullptr, bounds ? decor::to_d2d(*bounds) : decor::kInfiniteRect);
    layered = true;
  }
  c.layer_opacity *= f.alpha;
  if (folded) c.paint_opacity *= f.alpha;
  decor::draw_view(c, view, w, full);
  if (layered) LayerStack::pop(c);
}

}  // namespace kiz_platform_windows::render
