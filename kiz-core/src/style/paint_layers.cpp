#include <kiz_core/style/paint_layers.hpp>

#include <algorithm>
#include <cmath>

#include <kiz_core/base/numeric.hpp>
#include <kiz_core/style/computed.hpp>

namespace kiz_core::style {

namespace {

// Replaces one list: copy the five lists out of the old record (which is
// released, never changed), change one, and share the result unless all
// five are empty.
template <class Change>
void replace_list(ComputedStyle& style, Change change) {
  const SharedPaintLayers old = std::exchange(style.paint_layers, nullptr);
  PaintLayers next = old ? *old : PaintLayers{};
  change(next);
  if (!next.empty()) style.paint_layers = std::make_shared<const PaintLayers>(std::move(next));
}

}  // namespace

void PaintLayers::set_box_shadows(ComputedStyle& style, std::vector<BoxShadowLayer> list) {
  replace_list(style, [&](PaintLayers& p) { p.box_shadows = std::move(list); });
}

void PaintLayers::set_background_images(ComputedStyle& style, std::vector<css::Gradient> list) {
  replace_list(style, [&](PaintLayers& p) { p.background_images = std::move(list); });
}

void PaintLayers::set_mask_images(ComputedStyle& style, std::vector<css::Gradient> list) {
  replace_list(style, [&](PaintLayers& p) { p.mask_images = std::move(list); });
}

void PaintLayers::set_filters(ComputedStyle& style, std::vector<FilterLayer> list) {
  replace_list(style, [&](PaintLayers& p) { p.filters = std::move(list); });
}

void PaintLayers::set_backdrop_filters(ComputedStyle& style, std::vector<FilterLayer> list) {
  replace_list(style, [&](PaintLayers& p) { p.backdrop_filters = std::move(list); });
}

void PaintLayers::set_filter_list(ComputedStyle& style, std::vector<FilterLayer> list,
                                  bool backdrop) {
  if (backdrop) {
    set_backdrop_filters(style, std::move(list));
  } else {
    set_filters(style, std::move(list));
  }
}

std::vector<BoxShadowLayer> BoxShadows::to_layer_list(std::span<const css::Shadow> shadows) {
  std::vector<BoxShadowLayer> out;
  out.reserve(shadows.size());
  for (const css::Shadow& s : shadows) {
    out.push_back({s.offset_x, s.offset_y, s.blur, s.spread, s.color, s.inset});
  }
  return out;
}

std::vector<BoxShadowLayer> BoxShadows::recolour(std::span<const BoxShadowLayer> shadows,
                                                 std::optional<css::Rgba8> color,
                                                 std::optional<float> opacity) {
  std::vector<BoxShadowLayer> out(shadows.begin(), shadows.end());
  if (!color) return out;
  const float factor = std::clamp(opacity.value_or(1.0f), 0.0f, 1.0f);
  const auto alpha =
      base::saturating_cast<std::uint8_t>(std::round(css::alpha_of(*color) * factor));
  const css::Rgba8 recoloured = (*color & 0xFFFFFF00u) | alpha;
  for (BoxShadowLayer& s : out) s.color = recoloured;
  return out;
}

std::vector<FilterLayer> Filters::to_layer_list(std::span<const css::Filter> filters) {
  std::vector<FilterLayer> out;
  out.reserve(filters.size());
  for (const css::Filter& f : filters) {
    out.push_back({f.kind, f.amount, f.offset_y, f.blur, f.color});
  }
  return out;
}

std::vector<css::Gradient> ImageLayers::copy(std::span<const css::Gradient> gradients) {
  return {gradients.begin(), gradients.end()};
}

}  // namespace kiz_core::style
