// The box model shared by every layout mode: resolving paddings, borders and
// margins, the size styles as border-box sizes (CSS Box Sizing 3, section
// 3), aspect-ratio transfer (CSS Box Sizing 4, section 5), scrollbar gutters
// (CSS Overflow 3, section 3.1) and relative offsets (CSS Position 3,
// section 3.4).
#pragma once

#include <algorithm>
#include <cstdint>

#include <kiz_layout/geometry.hpp>
#include <kiz_layout/style.hpp>
#include <kiz_layout/tree.hpp>

namespace kiz_layout::internal {

// resolve_edges: paddings or borders; percentages of the containing block's
// width on all four sides (CSS 2.1 section 8.4); negatives count as 0.
inline Rect<float> resolve_edges(const Rect<Dimension>& edges, OptionalFloat reference_width) noexcept {
  auto one = [&](const Dimension& d) { return std::max(0.0f, d.resolve_or_zero(reference_width)); };
  return {one(edges.left), one(edges.right), one(edges.top), one(edges.bottom)};
}

// resolve_margins: margins, auto ones undefined; percentages of the
// containing block's width on all four sides (CSS 2.1 section 8.3).
inline Rect<OptionalFloat> resolve_margins(const Rect<Dimension>& margin, OptionalFloat reference_width) noexcept {
  auto one = [&](const Dimension& d) -> OptionalFloat {
    if (d.is_auto()) return std::nullopt;
    return d.resolve_or_zero(reference_width);
  };
  return {one(margin.left), one(margin.right), one(margin.top), one(margin.bottom)};
}

inline Rect<float> zero_auto(const Rect<OptionalFloat>& rect) noexcept {
  return {rect.left.value_or(0.0f), rect.right.value_or(0.0f), rect.top.value_or(0.0f),
          rect.bottom.value_or(0.0f)};
}

// scrollbar_gutter: the room a scroll container keeps for its scrollbars: a
// vertical bar (overflow-y) takes width, a horizontal bar height.
// scrollbar-gutter: stable keeps the vertical bar's room for a hidden box
// too; it does not concern the horizontal bar (CSS Overflow 3, section 5).
inline Size<float> scrollbar_gutter(const Style& style) noexcept {
  const bool vertical = style.overflow.y == Overflow::Scroll ||
                        (style.overflow.y == Overflow::Hidden && style.scrollbar_gutter == ScrollbarGutter::Stable);
  const bool horizontal = style.overflow.x == Overflow::Scroll;
  return {vertical ? style.scrollbar_width : 0.0f, horizontal ? style.scrollbar_width : 0.0f};
}

// is_scroll_container: overflow hidden or scroll in `axis` (clip is not one).
inline bool is_scroll_container(const Style& style, AbsoluteAxis axis) noexcept {
  const Overflow overflow = style.overflow.get(axis);
  return overflow == Overflow::Hidden || overflow == Overflow::Scroll;
}

// BoxModel: a node's resolved edges.
struct BoxModel {
  Rect<float> padding{};
  Rect<float> border{};
  Rect<OptionalFloat> margin{};  // auto margins undefined
  Size<float> scrollbar{};
  // content_inset: border, padding and the scrollbar gutter.
  Rect<float> content_inset{};

  Size<float> padding_border() const noexcept { return sums(padding + border); }
  Size<float> inset_sums() const noexcept { return sums(content_inset); }
};

// box_model: the edges of a node whose containing block is `parent_size`.
inline BoxModel box_model(const Style& style, const OptionalSize& parent_size) noexcept {
  BoxModel box;
  box.padding = resolve_edges(style.padding, parent_size.width);
  box.border = resolve_edges(style.border, parent_size.width);
  box.margin = resolve_margins(style.margin, parent_size.width);
  box.scrollbar = scrollbar_gutter(style);
  box.content_inset = box.padding + box.border;
  box.content_inset.right += box.scrollbar.width;
  box.content_inset.bottom += box.scrollbar.height;
  return box;
}

// SizeStyles: size, min-size and max-size as border-box sizes; undefined
// where auto, intrinsic or a percentage of an undefined reference.
struct SizeStyles {
  OptionalSize size{};
  OptionalSize min{};
  OptionalSize max{};
};

// to_border_box: a content-box length plus padding and border, per
// box-sizing.
inline OptionalFloat to_border_box(OptionalFloat value, BoxSizing sizing, float padding_border) noexcept {
  if (!value || sizing == BoxSizing::BorderBox) return value;
  return *value + padding_border;
}

// transfer_through_ratio: the border-box size in the other axis of a box
// whose border-box size in `axis` is `value`, through its aspect ratio. The
// ratio holds between the boxes that box-sizing names.
inline float transfer_through_ratio(float value, AbsoluteAxis axis, float ratio, BoxSizing sizing,
                                    const Size<float>& padding_border) noexcept {
  const AbsoluteAxis other = other_axis(axis);
  const float own_inset = sizing == BoxSizing::ContentBox ? padding_border.get(axis) : 0.0f;
  const float other_inset = sizing == BoxSizing::ContentBox ? padding_border.get(other) : 0.0f;
  const float box = std::max(0.0f, value - own_inset);
  const float transferred = axis == AbsoluteAxis::Horizontal ? box / ratio : box * ratio;
  return transferred + other_inset;
}

// apply_aspect_ratio: fills an undefined axis of `size` from the defined one.
inline OptionalSize apply_aspect_ratio(OptionalSize size, const Style& style,
                                       const Size<float>& padding_border) noexcept {
  if (!style.aspect_ratio || !(*style.aspect_ratio > 0.0f)) return size;
  const float ratio = *style.aspect_ratio;
  if (size.width && !size.height) {
    size.height = transfer_through_ratio(*size.width, AbsoluteAxis::Horizontal, ratio, style.box_sizing,
                                         padding_border);
  } else if (size.height && !size.width) {
    size.width = transfer_through_ratio(*size.height, AbsoluteAxis::Vertical, ratio, style.box_sizing,
                                        padding_border);
  }
  return size;
}

// size_styles: the node's size styles resolved against `parent_size`; the
// aspect ratio is not applied (see `apply_aspect_ratio`).
inline SizeStyles size_styles(const Style& style, const OptionalSize& parent_size,
                              const Size<float>& padding_border) noexcept {
  auto one = [&](const Dimension& d, AbsoluteAxis axis) {
    return to_border_box(d.resolve(parent_size.get(axis)), style.box_sizing, padding_border.get(axis));
  };
  SizeStyles out;
  out.size = {one(style.size.width, AbsoluteAxis::Horizontal), one(style.size.height, AbsoluteAxis::Vertical)};
  out.min = {one(style.min_size.width, AbsoluteAxis::Horizontal),
             one(style.min_size.height, AbsoluteAxis::Vertical)};
  out.max = {one(style.max_size.width, AbsoluteAxis::Horizontal),
             one(style.max_size.height, AbsoluteAxis::Vertical)};
  return out;
}

// clamp_size: a border-box size clamped by min and max sizes and floored at
// the padding and border.
inline float clamp_size(float value, OptionalFloat min, OptionalFloat max, float padding_border) noexcept {
  return std::max(clamp_by(value, min, max), padding_border);
}

// relative_offset: the shift of a relatively positioned box (CSS Position
// 3, section 3.4): left wins over right and top over bottom; a percentage
// of an undefined containing-block height counts as auto.
inline Point<float> relative_offset(const Style& style, const OptionalSize& containing_block) noexcept {
  if (style.position != Position::Relative) return {};
  auto axis_offset = [&](const Dimension& start, const Dimension& end, OptionalFloat reference) {
    if (OptionalFloat value = start.resolve(reference)) return *value;
    if (OptionalFloat value = end.resolve(reference)) return -*value;
    return 0.0f;
  };
  return {axis_offset(style.inset.left, style.inset.right, containing_block.width),
          axis_offset(style.inset.top, style.inset.bottom, containing_block.height)};
}

// overflow_contribution: how far a child at `location` makes its parent's
// scrollable overflow reach: its border box, and its own overflow unless it
// clips it.
inline Size<float> overflow_contribution(const Style& style, Point<float> location, const LayoutOutput& out) noexcept {
  float width = out.size.width;
  float height = out.size.height;
  if (style.overflow.x == Overflow::Visible) width = std::max(width, out.content_size.width);
  if (style.overflow.y == Overflow::Visible) height = std::max(height, out.content_size.height);
  return {location.x + width, location.y + height};
}

inline Layout make_layout(std::uint32_t order, Point<float> location, const LayoutOutput& out,
                          const BoxModel& box, const Rect<float>& margin) noexcept {
  Layout layout;
  layout.order = order;
  layout.location = location;
  layout.size = out.size;
  layout.content_size = out.content_size;
  layout.scrollbar_size = box.scrollbar;
  layout.border = box.border;
  layout.padding = box.padding;
  layout.margin = margin;
  return layout;
}

// hide_child: a display: none child: an empty box, its subtree hidden too.
inline void hide_child(TreeView& tree, NodeId child, std::uint32_t order) {
  Layout layout;
  layout.order = order;
  tree.place_child(child, layout);
  tree.layout_child(child, LayoutInput::hidden());
}

// size_input: a size-only request.
inline LayoutInput size_input(const OptionalSize& known, const OptionalSize& parent,
                              const Size<AvailableSpace>& available, SizingMode sizing = SizingMode::InherentSize) noexcept {
  LayoutInput input;
  input.known_dimensions = known;
  input.parent_size = parent;
  input.available_space = available;
  input.sizing_mode = sizing;
  input.run_mode = RunMode::ComputeSize;
  return input;
}

inline LayoutInput perform_input(const OptionalSize& known, const OptionalSize& parent,
                                 const Size<AvailableSpace>& available) noexcept {
  LayoutInput input = size_input(known, parent, available);
  input.run_mode = RunMode::PerformLayout;
  return input;
}

}  // namespace kiz_layout::internal
