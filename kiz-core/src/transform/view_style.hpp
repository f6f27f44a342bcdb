// ViewStyle: the snapshot of a node's drawing-relevant style that the
// platform view keeps, and the matrix a view is drawn, hit-tested and laid
// out with.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <kiz_core/style/computed.hpp>
#include <kiz_core/style/paint_layers.hpp>
#include <kiz_core/transform/component.hpp>
#include <kiz_core/transform/transform.hpp>

namespace kiz_core::transform {

using style::Rgba8;

// NodeGeometry: what the snapshot needs of the node besides its style.
struct NodeGeometry {
  float width = NAN;   // laid-out size; NaN before layout
  float height = NAN;
  // Bits 0 to 3 (top, right, bottom, left): the border sides drawn. Absent:
  // all of them.
  std::optional<std::uint8_t> border_side_mask;
  // The node draws no background of its own (the tree decides).
  bool draws_no_background = false;
};

struct ViewStyle {
  std::optional<float> radius_top_left;
  std::optional<float> radius_top_right;
  std::optional<float> radius_bottom_right;
  std::optional<float> radius_bottom_left;
  std::optional<Rgba8> tint_color;
  std::optional<style::TransitionSpec> transition;
  float outline_width = 0.0f;  // effective
  Rgba8 outline_color = 0x000000FF;
  style::SharedPaintLayers paint_layers;
  style::TransformOrigin transform_origin;
  std::optional<style::AnimationSpec> animation;
  style::Sides<float> border_widths{0, 0, 0, 0};  // effective
  style::Sides<Rgba8> border_colors{0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF};
  std::array<TransformComponent, kMaxComponents> components{};  // percentages resolved
  std::uint8_t component_count = 0;
  Rgba8 background_color = 0;
  float border_radius = 0.0f;
  float opacity = 1.0f;
  // Copied as given.
  std::optional<Rgba8> glass_tint_color;
  style::value::ObjectPosition object_position{{style::StyleLength::percent(0.5f), false},
                                               {style::StyleLength::percent(0.5f), false}};
  float outline_offset = 0.0f;
  std::uint8_t outline_style = 0;
  bool border_curve = false;
  bool overflow_hidden = false;
  bool backface_hidden = false;
  bool visibility_hidden = false;
  std::uint8_t glass_effect = 0;
  std::uint8_t mix_blend_mode = 0;
  std::uint8_t cursor = 0;

  std::span<const TransformComponent> transform_components() const noexcept {
    return {components.data(), component_count};
  }

  // from_node: the snapshot of a node's style. Percentage translations are
  // resolved against the laid-out size (0 before layout).
  static std::unique_ptr<ViewStyle> from_node(const style::ComputedStyle& style,
                                              const NodeGeometry& node);

  // strip_background_images: shares a copy of the paint layers without the
  // background images (none when nothing is left); does nothing when there
  // are none.
  static void strip_background_images(ViewStyle& view);
};

// PerspectiveParent: a parent whose perspective is set, and where the node
// sits in it. Sizes and positions not yet laid out are NaN and count as 0.
struct PerspectiveParent {
  float perspective = 0.0f;
  float width = NAN;
  float height = NAN;
  float node_x = NAN;
  float node_y = NAN;
};

// apply_parent_perspective: when the snapshot rotates about x or y, puts the
// parent's perspective, centred on the parent, in front of the node's own
// components (components past 16 are dropped).
void apply_parent_perspective(ViewStyle& view, const PerspectiveParent& parent, float node_width,
                              float node_height);

// ViewPresentation: the keyframe-animation values of a view, recomputed each
// frame: rotation in radians, uniform scale, and a vertical offset as a
// fraction of the view's height.
struct ViewPresentation {
  float rotation = 0.0f;
  float scale = 1.0f;
  float offset = 0.0f;
};

// compose_matrix: the view's matrix, or absent when the view has no
// transform (callers skip the multiplication). `overrides` hold per-index
// values that replace a component's own.
std::optional<Matrix4> compose_matrix(float width, float height, const ViewStyle& style,
                                      std::span<const std::optional<float>, kMaxComponents> overrides,
                                      const ViewPresentation* presentation);

}  // namespace kiz_core::transform
