#include <kiz_core/transform/view_style.hpp>

#include <algorithm>

namespace kiz_core::transform {

namespace {

float laid_out(float v) noexcept { return std::isnan(v) ? 0.0f : v; }

float resolve_length(const style::StyleLength& l, float reference) noexcept {
  switch (l.tag) {
    case style::StyleLengthTag::Rem: return l.value * 16.0f;
    case style::StyleLengthTag::Percent: return l.value * reference;
    default: return l.value;
  }
}

constexpr float kDegToRad = 0.017453292f;

// The matrix of one component of value `v`.
Matrix4 component_matrix(TransformKind kind, float v, float width, float height) noexcept {
  Matrix4 c;
  const float a = v * kDegToRad;
  switch (kind) {
    case TransformKind::TranslateX: c.m[3][0] = v; break;
    case TransformKind::TranslateY: c.m[3][1] = v; break;
    case TransformKind::TranslateXPercent: c.m[3][0] = v * width; break;
    case TransformKind::TranslateYPercent: c.m[3][1] = v * height; break;
    case TransformKind::Scale: c.m[0][0] = v, c.m[1][1] = v; break;
    case TransformKind::ScaleX: c.m[0][0] = v; break;
    case TransformKind::ScaleY: c.m[1][1] = v; break;
    case TransformKind::Rotate:
      c.m[0][0] = std::cos(a), c.m[0][1] = std::sin(a);
      c.m[1][0] = -std::sin(a), c.m[1][1] = std::cos(a);
      break;
    case TransformKind::RotateX:
      c.m[1][1] = std::cos(a), c.m[1][2] = std::sin(a);
      c.m[2][1] = -std::sin(a), c.m[2][2] = std::cos(a);
      break;
    case TransformKind::RotateY:
      c.m[0][0] = std::cos(a), c.m[0][2] = -std::sin(a);
      c.m[2][0] = std::sin(a), c.m[2][2] = std::cos(a);
      break;
    case TransformKind::SkewX: c.m[1][0] = std::tan(a); break;
    case TransformKind::SkewY: c.m[0][1] = std::tan(a); break;
    case TransformKind::Perspective:
      if (v > 0.0f) c.m[2][3] = -1.0f / v;
      break;
  }
  return c;
}

}  // namespace

std::unique_ptr<ViewStyle> ViewStyle::from_node(const style::ComputedStyle& s,
                                                const NodeGeometry& node) {
  auto v = std::make_unique<ViewStyle>();
  v->radius_top_left = s.radius_top_left;
  v->radius_top_right = s.radius_top_right;
  v->radius_bottom_right = s.radius_bottom_right;
  v->radius_bottom_left = s.radius_bottom_left;
  v->tint_color = s.tint_color;
  v->transition = s.transition;
  v->outline_width = s.outline_width;
  v->outline_color = s.outline_color;
  v->paint_layers = s.paint_layers;
  v->transform_origin = s.transform_origin;
  v->animation = s.animation;
  v->border_widths = s.border_widths;
  v->border_colors = s.border_colors;
  v->components = s.components;
  v->component_count = s.component_count;
  v->background_color = s.background_color;
  v->border_radius = s.border_radius;
  v->opacity = s.opacity;
  v->glass_tint_color = s.glass_tint_color;
  v->object_position = s.object_position;
  v->outline_offset = s.outline_offset;
  v->outline_style = s.outline_style;
  v->border_curve = s.border_curve;
  v->overflow_hidden = s.overflow_hidden;
  v->backface_hidden = s.backface_hidden;
  v->visibility_hidden = s.visibility_hidden;
  v->glass_effect = s.glass_effect;
  v->mix_blend_mode = s.mix_blend_mode;
  v->cursor = s.cursor;

  if (has_percent(v->transform_components())) {
    // Before layout the width is NaN: both sizes count as 0.
    const bool no_layout = std::isnan(node.width);
    const float width = no_layout ? 0.0f : node.width;
    const float height = no_layout ? 0.0f : node.height;
    for (std::size_t i = 0; i < v->component_count; ++i) {
      TransformComponent& c = v->components[i];
      if (c.kind == TransformKind::TranslateXPercent) {
        c = {c.value * width, TransformKind::TranslateX};
      } else if (c.kind == TransformKind::TranslateYPercent) {
        c = {c.value * height, TransformKind::TranslateY};
      }
    }
  }
  if (node.border_side_mask) {
    const std::uint8_t mask = *node.border_side_mask;
    if (!(mask & 1)) v->border_widths.top = 0.0f;
    if (!(mask & 2)) v->border_widths.right = 0.0f;
    if (!(mask & 4)) v->border_widths.bottom = 0.0f;
    if (!(mask & 8)) v->border_widths.left = 0.0f;
  }
  if (node.draws_no_background) {
    v->background_color = 0;
    strip_background_images(*v);
  }
  return v;
}

void ViewStyle::strip_background_images(ViewStyle& view) {
  if (!view.paint_layers || view.paint_layers->background_images.empty()) return;
  style::PaintLayers copy = *view.paint_layers;
  copy.background_images.clear();
  view.paint_layers =
      copy.empty() ? nullptr : std::make_shared<const style::PaintLayers>(std::move(copy));
}

void apply_parent_perspective(ViewStyle& view, const PerspectiveParent& parent, float node_width,
                              float node_height) {
  const auto components = view.transform_components();
  const bool rotates_in_depth = std::any_of(components.begin(), components.end(), [](const auto& c) {
    return c.kind == TransformKind::RotateX || c.kind == TransformKind::RotateY;
  });
  if (!rotates_in_depth) return;
  const float origin_x = resolve_length(view.transform_origin.x, laid_out(node_width));
  const float origin_y = resolve_length(view.transform_origin.y, laid_out(node_height));
  const float u = laid_out(parent.node_x) + origin_x - laid_out(parent.width) / 2.0f;
  const float w = laid_out(parent.node_y) + origin_y - laid_out(parent.height) / 2.0f;
  const TransformComponent prefix[5] = {
      {-u, TransformKind::TranslateX}, {-w, TransformKind::TranslateY},
      {parent.perspective, TransformKind::Perspective}, {u, TransformKind::TranslateX},
      {w, TransformKind::TranslateY}};
  std::array<TransformComponent, kMaxComponents> next{};
  std::size_t k = 0;
  for (const TransformComponent& c : prefix) next[k++] = c;
  for (std::size_t i = 0; i < view.component_count && k < kMaxComponents; ++i) {
    next[k++] = view.components[i];
  }
  view.components = next;
  view.component_count = static_cast<std::uint8_t>(k);
}

std::optional<Matrix4> compose_matrix(float width, float height, const ViewStyle& style,
                                      std::span<const std::optional<float>, kMaxComponents> overrides,
                                      const ViewPresentation* presentation) {
  // NaN counts as "not equal", so a NaN presentation value is active.
  const bool active = presentation != nullptr &&
                      (!(presentation->scale == 1.0f) || !(presentation->rotation == 0.0f) ||
                       !(presentation->offset == 0.0f));
  const std::size_t count = std::min<std::size_t>(style.component_count, kMaxComponents);
  const std::span<const TransformComponent> components(style.components.data(), count);
  if (!active) {
    if (count == 0) return std::nullopt;
    const bool any_override = std::any_of(overrides.begin(), overrides.end(),
                                          [](const auto& o) { return o.has_value(); });
    if (!any_override && is_identity(components)) return std::nullopt;
  }
  const float ox = resolve_length(style.transform_origin.x, width);
  const float oy = resolve_length(style.transform_origin.y, height);
  const float oz = style.transform_origin.z;
  Matrix4 m = Matrix4::translation(ox, oy, oz);
  for (std::size_t i = 0; i < count; ++i) {
    const float v = overrides[i].value_or(components[i].value);
    if (components[i].kind == TransformKind::Perspective && !(v > 0.0f)) continue;
    m = component_matrix(components[i].kind, v, width, height) * m;
  }
  if (active) {
    if (!(presentation->offset == 0.0f)) {
      m = Matrix4::translation(0.0f, presentation->offset * height, 0.0f) * m;
    }
    if (!(presentation->rotation == 0.0f)) {
      m = component_matrix(TransformKind::Rotate, presentation->rotation * 57.29578f, width, height) * m;
    }
    if (!(presentation->scale == 1.0f)) {
      m = component_matrix(TransformKind::Scale, presentation->scale, width, height) * m;
    }
  }
  return Matrix4::translation(-ox, -oy, -oz) * m;
}

}  // namespace kiz_core::transform
