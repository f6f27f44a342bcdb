// Leaf boxes: a box whose content is measured by a callback (text, images)
// instead of laid out from children. CSS 2.1 sections 10.3 and 10.6 with the
// content size taken from the measure callback.
#include <kiz_layout/layout.hpp>

#include "internal/box.hpp"

namespace kiz_layout {

using namespace internal;

namespace {

// measure_content: the content-box size the callback gives, or empty content.
ContentMeasure measure_content(MeasureFunction measure, const OptionalSize& known,
                               const Size<AvailableSpace>& available) {
  if (!measure) return {};
  return measure(known, available);
}

}  // namespace

LayoutOutput compute_leaf_layout(const LayoutInput& input, const Style& style, MeasureFunction measure) {
  const BoxModel box = box_model(style, input.parent_size);
  const Size<float> padding_border = box.padding_border();
  const Size<float> inset = box.inset_sums();
  const Rect<float> margin = zero_auto(box.margin);

  OptionalSize node_size = input.known_dimensions;
  SizeStyles styles;
  if (input.sizing_mode == SizingMode::InherentSize) {
    styles = size_styles(style, input.parent_size, padding_border);
    const OptionalSize clamped{clamp_by(styles.size.width, styles.min.width, styles.max.width),
                               clamp_by(styles.size.height, styles.min.height, styles.max.height)};
    node_size = apply_aspect_ratio(or_size(node_size, clamped), style, padding_border);
  }

  // The content box is measured in the room the node leaves its content:
  // its own size where fixed, else the available space less margins,
  // padding, border and gutter, and no more than its max-size.
  Size<AvailableSpace> available;
  OptionalSize known_content;
  for (AbsoluteAxis axis : {AbsoluteAxis::Horizontal, AbsoluteAxis::Vertical}) {
    if (OptionalFloat size = node_size.get(axis)) {
      known_content.set(axis, std::max(0.0f, *size - inset.get(axis)));
      available.set(axis, AvailableSpace::definite(*known_content.get(axis)));
      continue;
    }
    AvailableSpace space = input.available_space.get(axis).minus(sum(margin, axis) + inset.get(axis));
    if (OptionalFloat max = styles.max.get(axis); max && space.is_definite()) {
      space = AvailableSpace::definite(std::min(*space.amount(), *max - inset.get(axis)));
    }
    available.set(axis, space);
  }

  // Both sizes fixed: a size-only request needs no measurement.
  if (input.run_mode == RunMode::ComputeSize && node_size.width && node_size.height) {
    return LayoutOutput::from_size({std::max(*node_size.width, padding_border.width),
                                    std::max(*node_size.height, padding_border.height)});
  }

  ContentMeasure content;
  const DimensionKind width_kind = style.size.width.kind();
  if (input.sizing_mode == SizingMode::InherentSize && !node_size.width &&
      (width_kind == DimensionKind::MinContent || width_kind == DimensionKind::MaxContent)) {
    // width: min-content / max-content (CSS Box Sizing 3, section 3.2).
    Size<AvailableSpace> probe = available;
    probe.width = width_kind == DimensionKind::MinContent ? AvailableSpace::min_content()
                                                          : AvailableSpace::max_content();
    const float width = measure_content(measure, known_content, probe).size.width + inset.width;
    node_size.width = clamp_size(width, styles.min.width, styles.max.width, padding_border.width);
    known_content.width = *node_size.width - inset.width;
    available.width = AvailableSpace::definite(*known_content.width);
    node_size = apply_aspect_ratio(node_size, style, padding_border);
  }
  content = measure_content(measure, known_content, available);

  Size<float> size;
  for (AbsoluteAxis axis : {AbsoluteAxis::Horizontal, AbsoluteAxis::Vertical}) {
    const float measured = node_size.get(axis).value_or(content.size.get(axis) + inset.get(axis));
    size.set(axis, clamp_size(measured, styles.min.get(axis), styles.max.get(axis), padding_border.get(axis)));
  }
  if (input.sizing_mode == SizingMode::InherentSize && !node_size.width && !node_size.height &&
      style.aspect_ratio && *style.aspect_ratio > 0.0f) {
    // Neither axis fixed: the content's width stands and the ratio gives the height.
    size.height = clamp_size(transfer_through_ratio(size.width, AbsoluteAxis::Horizontal, *style.aspect_ratio,
                                                    style.box_sizing, padding_border),
                             styles.min.height, styles.max.height, padding_border.height);
  }

  LayoutOutput output = LayoutOutput::from_size(size);
  // An empty block in a block flow lets its margins collapse through it (CSS
  // 2.1 section 8.3.1); boxes that start a formatting context never do.
  output.margins_can_collapse_through =
      style.display == Display::Block && input.vertical_margins_are_collapsible.start &&
      input.vertical_margins_are_collapsible.end && size.height == 0.0f && padding_border.height == 0.0f &&
      !is_scroll_container(style, AbsoluteAxis::Horizontal) && !is_scroll_container(style, AbsoluteAxis::Vertical);
  output.content_size = {content.size.width + box.padding.left + box.border.left + box.padding.right,
                         content.size.height + box.padding.top + box.border.top + box.padding.bottom};
  if (content.baseline) output.first_baselines.y = *content.baseline + box.padding.top + box.border.top;
  return output;
}

}  // namespace kiz_layout
