// Absolute positioning: CSS Position 3, section 2.1 (containing blocks) and
// section 4 (the width and height of absolutely positioned boxes, after CSS
// 2.1 sections 10.3.7 and 10.6.4).
#include "internal/absolute.hpp"

#include "internal/box.hpp"

namespace kiz_layout::internal {
namespace {

// AxisPlacement: one axis of a positioned box: its insets, margins and size.
struct AxisPlacement {
  OptionalFloat inset_start;
  OptionalFloat inset_end;
  OptionalFloat margin_start;  // undefined: auto
  OptionalFloat margin_end;
};

// resolve_auto_margins: CSS 2.1 section 10.3.7 (horizontal) and 10.6.4
// (vertical): with both insets and the size fixed, auto margins take the
// free space, equally when both are auto. Horizontally a negative free space
// leaves the start margin at 0 (left-to-right); vertically both stay equal.
Line<float> resolve_auto_margins(const AxisPlacement& p, float size, float containing, AbsoluteAxis axis) {
  const float start = p.margin_start.value_or(0.0f);
  const float end = p.margin_end.value_or(0.0f);
  if (!p.inset_start || !p.inset_end) return {start, end};
  const float free = containing - *p.inset_start - *p.inset_end - size - start - end;
  if (!p.margin_start && !p.margin_end) {
    if (axis == AbsoluteAxis::Horizontal && free < 0.0f) return {0.0f, free};
    return {free / 2.0f, free / 2.0f};
  }
  if (!p.margin_start) return {free, end};
  if (!p.margin_end) return {start, free};
  return {start, end};
}

}  // namespace

DeferredItem defer_child(NodeId child, const Style& child_style, std::uint32_t order,
                         const StaticPosition& static_position) noexcept {
  DeferredItem item;
  item.node = child;
  item.order = order;
  item.fixed = child_style.position == Position::Fixed;
  item.static_area_origin = static_position.area_origin;
  item.static_area_size = static_position.area_size;
  item.static_align = static_position.align;
  return item;
}

void take_deferred(const LayoutOutput& child_output, Point<float> location, std::vector<DeferredItem>& pending) {
  for (DeferredItem item : child_output.deferred) {
    item.parent_origin = {item.parent_origin.x + location.x, item.parent_origin.y + location.y};
    item.static_area_origin = {item.static_area_origin.x + location.x, item.static_area_origin.y + location.y};
    pending.push_back(item);
  }
}

Size<float> resolve_deferred(TreeView& tree, const Style& container, const ContainingBlock& cb,
                             const std::vector<DeferredItem>& pending, std::vector<DeferredItem>& passed_up) {
  Size<float> reach{};
  const bool positioned = is_positioned(container);
  for (const DeferredItem& item : pending) {
    if (item.fixed || !positioned) {
      passed_up.push_back(item);
      continue;
    }
    const StaticPosition position{item.static_area_origin, item.static_area_size, item.static_align};
    const Size<float> extent =
        lay_out_absolute_child(tree, item.node, item.order, cb, position, item.parent_origin, passed_up);
    reach = {std::max(reach.width, extent.width), std::max(reach.height, extent.height)};
  }
  return reach;
}

Size<float> lay_out_absolute_child(TreeView& tree, NodeId child, std::uint32_t order, const ContainingBlock& cb,
                                   const StaticPosition& static_position, Point<float> parent_origin,
                                   std::vector<DeferredItem>& passed_up) {
  const Style& style = tree.style(child);
  const OptionalSize cb_size{cb.size.width, cb.size.height};
  const BoxModel box = box_model(style, cb_size);
  const Size<float> padding_border = box.padding_border();
  const SizeStyles styles = size_styles(style, cb_size, padding_border);

  Size<AxisPlacement> axes;
  for (AbsoluteAxis axis : {AbsoluteAxis::Horizontal, AbsoluteAxis::Vertical}) {
    AxisPlacement& p = axes.get(axis);
    p.inset_start = style.inset.start(axis).resolve(cb_size.get(axis));
    p.inset_end = style.inset.end(axis).resolve(cb_size.get(axis));
    p.margin_start = box.margin.start(axis);
    p.margin_end = box.margin.end(axis);
  }

  // The size: the size styles, else stretched between two fixed insets, else
  // (below) the shrink-to-fit size in the room the insets leave.
  OptionalSize size{clamp_by(styles.size.width, styles.min.width, styles.max.width),
                    clamp_by(styles.size.height, styles.min.height, styles.max.height)};
  size = apply_aspect_ratio(size, style, padding_border);
  Size<float> room;
  for (AbsoluteAxis axis : {AbsoluteAxis::Horizontal, AbsoluteAxis::Vertical}) {
    const AxisPlacement& p = axes.get(axis);
    room.set(axis, cb.size.get(axis) - p.inset_start.value_or(0.0f) - p.inset_end.value_or(0.0f));
    if (!size.get(axis) && p.inset_start && p.inset_end) {
      const float stretched = room.get(axis) - p.margin_start.value_or(0.0f) - p.margin_end.value_or(0.0f);
      size.set(axis, clamp_size(stretched, styles.min.get(axis), styles.max.get(axis), padding_border.get(axis)));
    }
  }
  size = apply_aspect_ratio(size, style, padding_border);
  const Size<AvailableSpace> available{AvailableSpace::definite(room.width), AvailableSpace::definite(room.height)};
  if (!size.width) {
    const LayoutOutput measured = tree.layout_child(child, size_input(size, cb_size, available));
    size.width = clamp_size(measured.size.width, styles.min.width, styles.max.width, padding_border.width);
    size = apply_aspect_ratio(size, style, padding_border);
  }
  if (!size.height) {
    const LayoutOutput measured = tree.layout_child(child, size_input(size, cb_size, available));
    size.height = clamp_size(measured.size.height, styles.min.height, styles.max.height, padding_border.height);
  }

  const LayoutOutput out = tree.layout_child(child, perform_input(size, cb_size, available));

  Point<float> location;
  Rect<float> margin;
  for (AbsoluteAxis axis : {AbsoluteAxis::Horizontal, AbsoluteAxis::Vertical}) {
    const AxisPlacement& p = axes.get(axis);
    const float extent = out.size.get(axis);
    const Line<float> m = resolve_auto_margins(p, extent, cb.size.get(axis), axis);
    margin.start(axis) = m.start;
    margin.end(axis) = m.end;
    if (p.inset_start) {
      location.get(axis) = cb.origin.get(axis) + *p.inset_start + m.start;
    } else if (p.inset_end) {
      location.get(axis) = cb.origin.get(axis) + cb.size.get(axis) - *p.inset_end - m.end - extent;
    } else {
      const float free = static_position.area_size.get(axis) - (extent + m.start + m.end);
      location.get(axis) = static_position.area_origin.get(axis) + static_position.align.get(axis) * free + m.start;
    }
  }
  const Point<float> in_parent{location.x - parent_origin.x, location.y - parent_origin.y};
  tree.place_child(child, make_layout(order, in_parent, out, box, margin));
  // The box is positioned, so only fixed descendants come back from it.
  take_deferred(out, location, passed_up);
  return overflow_contribution(style, location, out);
}

}  // namespace kiz_layout::internal
