// PaintLayers: the shadows, background images, filters, backdrop filters and
// mask images of a computed style, kept together in one shared record.
//
// Nodes without any of them hold no record; holders share the record without
// copying it. A record is never changed once shared: replacing one list
// builds a new record (or none, when all five lists end up empty).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <kiz_core/css/color.hpp>
#include <kiz_core/css/gradient.hpp>
#include <kiz_core/css/shadow.hpp>

namespace kiz_core::style {

struct ComputedStyle;

// BoxShadowLayer: a `css::Shadow` without its colour-given flag.
struct BoxShadowLayer {
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float blur = 0.0f;
  float spread = 0.0f;
  css::Rgba8 color = 0x000000FF;
  bool inset = false;

  friend bool operator==(const BoxShadowLayer&, const BoxShadowLayer&) = default;
};

// FilterLayer: a `css::Filter` without its flag.
struct FilterLayer {
  css::FilterKind kind = css::FilterKind::Blur;
  float amount = 0.0f;
  float offset_y = 0.0f;
  float blur = 0.0f;
  css::Rgba8 color = 0;

  friend bool operator==(const FilterLayer&, const FilterLayer&) = default;
};

struct PaintLayers {
  std::vector<BoxShadowLayer> box_shadows;
  std::vector<css::Gradient> background_images;
  std::vector<FilterLayer> filters;
  std::vector<FilterLayer> backdrop_filters;
  std::vector<css::Gradient> mask_images;

  bool empty() const noexcept {
    return box_shadows.empty() && background_images.empty() && filters.empty() &&
           backdrop_filters.empty() && mask_images.empty();
  }

  // Each replaces one list of the style's record (see the header comment).
  static void set_box_shadows(ComputedStyle& style, std::vector<BoxShadowLayer> list);
  static void set_background_images(ComputedStyle& style, std::vector<css::Gradient> list);
  static void set_mask_images(ComputedStyle& style, std::vector<css::Gradient> list);
  static void set_filters(ComputedStyle& style, std::vector<FilterLayer> list);
  static void set_backdrop_filters(ComputedStyle& style, std::vector<FilterLayer> list);
  // set_filter_list: the backdrop list when `backdrop`, else the filter list.
  static void set_filter_list(ComputedStyle& style, std::vector<FilterLayer> list, bool backdrop);
};

using SharedPaintLayers = std::shared_ptr<const PaintLayers>;

struct BoxShadows {
  static std::vector<BoxShadowLayer> to_layer_list(std::span<const css::Shadow> shadows);

  // recolour: every shadow takes `color`, its alpha first multiplied by
  // `opacity` (absent: 1) clamped to 0..1; without a colour, a copy.
  static std::vector<BoxShadowLayer> recolour(std::span<const BoxShadowLayer> shadows,
                                              std::optional<css::Rgba8> color,
                                              std::optional<float> opacity);
};

struct Filters {
  static std::vector<FilterLayer> to_layer_list(std::span<const css::Filter> filters);
};

struct ImageLayers {
  // copy: every gradient with its own copy of its stop list.
  static std::vector<css::Gradient> copy(std::span<const css::Gradient> gradients);
};

}  // namespace kiz_core::style
