// Intrinsic sizes: CSS Box Sizing 3, sections 4 and 5.
#include "internal/intrinsic.hpp"

namespace kiz_layout::internal {

float intrinsic_size(TreeView& tree, NodeId node, const LayoutInput& input, AbsoluteAxis axis,
                     AvailableSpace constraint) {
  LayoutInput probe = input;
  probe.run_mode = RunMode::ComputeSize;
  probe.sizing_mode = SizingMode::ContentSize;
  probe.known_dimensions.set(axis, std::nullopt);
  probe.known_size_flags.set(axis, false);
  probe.available_space.set(axis, constraint);
  probe.axis = axis == AbsoluteAxis::Horizontal ? RequestedAxis::Horizontal : RequestedAxis::Vertical;
  return tree.layout_child(node, probe).size.get(axis);
}

float fit_content_size(TreeView& tree, NodeId node, const LayoutInput& input, AbsoluteAxis axis,
                       float available) {
  LayoutInput probe = input;
  probe.run_mode = RunMode::ComputeSize;
  probe.known_dimensions.set(axis, std::nullopt);
  probe.known_size_flags.set(axis, false);
  probe.axis = axis == AbsoluteAxis::Horizontal ? RequestedAxis::Horizontal : RequestedAxis::Vertical;
  probe.available_space.set(axis, AvailableSpace::max_content());
  const float max_content = tree.layout_child(node, probe).size.get(axis);
  if (max_content <= available) return max_content;
  probe.available_space.set(axis, AvailableSpace::min_content());
  const float min_content = tree.layout_child(node, probe).size.get(axis);
  return std::max(min_content, available);
}

LayoutInput resolve_size_keywords(TreeView& tree, NodeId node, const Style& style, const LayoutInput& input) {
  if (input.sizing_mode == SizingMode::ContentSize || input.known_dimensions.width) return input;
  const DimensionKind kind = style.size.width.kind();
  const AbsoluteAxis axis = AbsoluteAxis::Horizontal;
  OptionalFloat width;
  switch (kind) {
    case DimensionKind::MinContent:
      width = intrinsic_size(tree, node, input, axis, AvailableSpace::min_content());
      break;
    case DimensionKind::MaxContent:
      width = intrinsic_size(tree, node, input, axis, AvailableSpace::max_content());
      break;
    case DimensionKind::FitContent:
    case DimensionKind::FitContentLength:
    case DimensionKind::FitContentPercent: {
      const BoxModel box = box_model(style, input.parent_size);
      OptionalFloat limit = input.available_space.width.amount();
      if (limit) *limit -= zero_auto(box.margin).left + zero_auto(box.margin).right;
      if (kind == DimensionKind::FitContentLength) limit = maybe_min(limit, style.size.width.value());
      if (kind == DimensionKind::FitContentPercent && input.parent_size.width) {
        limit = maybe_min(limit, *input.parent_size.width * style.size.width.value());
      }
      if (limit) {
        LayoutInput probe = input;
        probe.sizing_mode = SizingMode::ContentSize;
        width = fit_content_size(tree, node, probe, axis, *limit);
      } else {
        width = intrinsic_size(tree, node, input, axis, input.available_space.width.is_min_content()
                                                            ? AvailableSpace::min_content()
                                                            : AvailableSpace::max_content());
      }
      break;
    }
    default:
      return input;
  }
  const BoxModel box = box_model(style, input.parent_size);
  const SizeStyles styles = size_styles(style, input.parent_size, box.padding_border());
  LayoutInput out = input;
  out.known_dimensions.width = clamp_size(*width, styles.min.width, styles.max.width, box.padding_border().width);
  return out;
}

ContainerStart start_container(TreeView& tree, NodeId node, const Style& style, const LayoutInput& input) {
  ContainerStart start;
  start.input = resolve_size_keywords(tree, node, style, input);
  start.box = box_model(style, start.input.parent_size);
  const Size<float> padding_border = start.box.padding_border();
  start.node_size = start.input.known_dimensions;
  if (start.input.sizing_mode == SizingMode::InherentSize) {
    start.styles = size_styles(style, start.input.parent_size, padding_border);
    const SizeStyles& styles = start.styles;
    const OptionalSize clamped{clamp_by(styles.size.width, styles.min.width, styles.max.width),
                               clamp_by(styles.size.height, styles.min.height, styles.max.height)};
    start.node_size = apply_aspect_ratio(or_size(start.node_size, clamped), style, padding_border);
  }
  if (start.input.run_mode == RunMode::ComputeSize && start.node_size.width && start.node_size.height) {
    start.answer = Size<float>{std::max(*start.node_size.width, padding_border.width),
                               std::max(*start.node_size.height, padding_border.height)};
  }
  return start;
}

}  // namespace kiz_layout::internal
