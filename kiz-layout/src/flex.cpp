// Flex layout: CSS Flexible Box Layout Module Level 1, section 9 (the flex
// layout algorithm), with the automatic minimum size of section 4.5 and the
// intrinsic main sizes of section 9.9.
#include <kiz_layout/layout.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "internal/absolute.hpp"
#include "internal/flex.hpp"
#include "internal/intrinsic.hpp"

namespace kiz_layout {

using namespace internal;

namespace internal {
namespace {

bool is_column(FlexDirection direction) {
  return direction == FlexDirection::Column || direction == FlexDirection::ColumnReverse;
}

// ContentSpread: how free space along an axis is shared out: before the
// first item and between items.
struct ContentSpread {
  float initial = 0.0f;
  float between = 0.0f;
};

// content_spread: justify-content (section 8.2) and align-content (section
// 8.4) for `count` items and `free` space, the keyword already mapped to a
// flex-relative one. Negative free space falls back as CSS Box Alignment 3
// (section 5.3) says: space-between to flex-start, space-around and
// space-evenly to safe center, which is flex-start when the items overflow.
ContentSpread content_spread(ContentAlignment alignment, float free, std::size_t count) {
  const float n = static_cast<float>(count);
  switch (alignment) {
    case ContentAlignment::FlexEnd: return {free, 0.0f};
    case ContentAlignment::Center: return {free / 2.0f, 0.0f};
    case ContentAlignment::SpaceBetween:
      if (free > 0.0f && count > 1) return {0.0f, free / (n - 1.0f)};
      return {0.0f, 0.0f};
    case ContentAlignment::SpaceAround:
      if (free > 0.0f && count > 0) return {free / n / 2.0f, free / n};
      return {0.0f, 0.0f};
    case ContentAlignment::SpaceEvenly:
      if (free > 0.0f && count > 0) return {free / (n + 1.0f), free / (n + 1.0f)};
      return {0.0f, 0.0f};
    default: return {0.0f, 0.0f};
  }
}

// flex_relative: maps start, end and normal onto flex-start and flex-end
// for an axis whose flex-start edge is the physical end when `reversed`.
ContentAlignment flex_relative(ContentAlignment alignment, bool reversed) {
  switch (alignment) {
    case ContentAlignment::Start: return reversed ? ContentAlignment::FlexEnd : ContentAlignment::FlexStart;
    case ContentAlignment::End: return reversed ? ContentAlignment::FlexStart : ContentAlignment::FlexEnd;
    case ContentAlignment::Normal:
    case ContentAlignment::Stretch: return ContentAlignment::FlexStart;
    default: return alignment;
  }
}

// item_fraction: where align-self puts an item in its line: 0 at
// cross-start, 1 at cross-end (baseline and stretch are handled apart).
float item_fraction(ItemAlignment alignment, bool reversed) {
  switch (alignment) {
    case ItemAlignment::Start:
    case ItemAlignment::SelfStart: return reversed ? 1.0f : 0.0f;
    case ItemAlignment::End:
    case ItemAlignment::SelfEnd: return reversed ? 0.0f : 1.0f;
    case ItemAlignment::FlexEnd: return 1.0f;
    case ItemAlignment::Center: return 0.5f;
    default: return 0.0f;
  }
}

}  // namespace

FlexFormattingContext::FlexFormattingContext(TreeView& tree, NodeId node, const LayoutInput& input)
    : tree_(tree), node_(node), style_(tree.style(node)), input_(input), original_input_(input) {
  main_ = is_column(style_.flex_direction) ? AbsoluteAxis::Vertical : AbsoluteAxis::Horizontal;
  cross_ = other_axis(main_);
  // CSS Flexbox 1, section 5.1: main-start and cross-start follow the
  // writing mode: right to left, a row starts at the right and a column's
  // cross axis too. The start and end keywords name the writing mode's own
  // start, on the horizontal axis the right edge when right to left.
  const bool rtl = style_.direction == Direction::Rtl;
  const bool reverse =
      style_.flex_direction == FlexDirection::RowReverse || style_.flex_direction == FlexDirection::ColumnReverse;
  main_start_at_end_ = rtl && is_row();
  cross_start_at_end_ = rtl && !is_row();
  main_reversed_ = reverse != main_start_at_end_;
  wrap_reversed_ = (style_.flex_wrap == FlexWrap::WrapReverse) != cross_start_at_end_;
  single_line_ = style_.flex_wrap == FlexWrap::NoWrap;
}

LayoutInput FlexFormattingContext::item_input(const FlexItem&, OptionalFloat main, OptionalFloat cross,
                                              AvailableSpace main_space, AvailableSpace cross_space, RunMode mode,
                                              SizingMode sizing) const {
  LayoutInput input;
  input.known_dimensions = to_physical(main, cross);
  input.parent_size = to_physical(inner_main_, inner_cross_);
  input.available_space =
      is_row() ? Size<AvailableSpace>{main_space, cross_space} : Size<AvailableSpace>{cross_space, main_space};
  input.sizing_mode = sizing;
  input.run_mode = mode;
  return input;
}

LayoutOutput FlexFormattingContext::run() {
  ContainerStart start = start_container(tree_, node_, style_, input_);
  input_ = start.input;
  box_ = start.box;
  styles_ = start.styles;
  node_size_ = start.node_size;
  if (start.answer) return LayoutOutput::from_size(*start.answer);
  const Size<float> inset = box_.inset_sums();
  if (OptionalFloat main = node_size_.get(main_)) inner_main_ = std::max(0.0f, *main - inset.get(main_));
  if (OptionalFloat cross = node_size_.get(cross_)) inner_cross_ = std::max(0.0f, *cross - inset.get(cross_));
  retaining_ = !second_round_ && tree_.child_count(node_) >= FlexRetained::kMinChildren &&
               tree_.retained(node_) != nullptr;
  if (retaining_ && !skip_retained_) {
    if (std::optional<LayoutOutput> output = rerun()) return *std::move(output);
  }

  // 9.1 Generate anonymous flex items.
  generate_flex_items();
  // 9.2 Line length determination.
  determine_available_main_and_cross_space();
  for (FlexItem& item : items_) determine_flex_base_size_and_hypothetical_main_size(item);
  determine_main_size_of_flex_container();
  sized_inner_main_ = inner_main_;
  // 9.3 Main size determination.
  collect_flex_items_into_flex_lines();
  for (FlexLine& line : lines_) resolve_flexible_lengths(line);
  // 9.4 Cross size determination.
  for (FlexItem& item : items_) determine_hypothetical_cross_size(item);
  calculate_cross_size_of_each_flex_line();
  handle_align_content_stretch();
  // 10. Collapsed items (section 4.4): once, with their lines' cross sizes
  //     as struts.
  if (!second_round_) {
    for (const FlexItem& item : items_) {
      if (item.style->visibility == Visibility::Collapse) return restart_without_collapsed_items();
    }
  }
  for (const FlexLine& line : lines_) {
    for (std::size_t i = line.begin; i < line.end; ++i) determine_used_cross_size(items_[i], line);
  }
  // 9.5 Main-axis alignment.
  for (FlexLine& line : lines_) distribute_main_axis_free_space(line);
  // 9.6 Cross-axis alignment.
  for (FlexLine& line : lines_) align_items_in_cross_axis(line);
  determine_container_cross_size();
  align_flex_lines();

  LayoutOutput output = LayoutOutput::from_size(size_);
  if (input_.run_mode == RunMode::PerformLayout) {
    // Collapsed items are not rendered: empty boxes, as display: none.
    for (const FlexItem& item : collapsed_) hide_child(tree_, item.node, item.order);
    lay_out_and_place_items();
    lay_out_absolute_children(output);
  }
  output.content_size = content_size_;
  output.first_baselines.y = baseline_;
  retain(output);
  return output;
}

void FlexFormattingContext::generate_flex_items() {
  const std::size_t count = tree_.child_count(node_);
  std::vector<std::uint32_t> sequence(count);
  std::iota(sequence.begin(), sequence.end(), 0u);
  bool reordered = false;
  for (std::size_t i = 0; i < count && !reordered; ++i) reordered = tree_.style(tree_.child(node_, i)).order != 0;
  if (reordered) {
    // Order-modified document order (section 5.4): a stable sort by order.
    std::stable_sort(sequence.begin(), sequence.end(), [&](std::uint32_t a, std::uint32_t b) {
      return tree_.style(tree_.child(node_, a)).order < tree_.style(tree_.child(node_, b)).order;
    });
  }
  items_.reserve(count);
  if (retaining_) children_.resize(count);
  FlexChild unused;
  for (std::uint32_t position = 0; position < count; ++position) {
    const NodeId child = tree_.child(node_, sequence[position]);
    const Style& s = tree_.style(child);
    FlexChild& record = retaining_ ? children_[sequence[position]] : unused;
    record.order = s.order;
    record.position = position;
    if (s.display == Display::None) {
      record.kind = FlexChild::Kind::Hidden;
      if (input_.run_mode == RunMode::PerformLayout) hide_child(tree_, child, position);
      continue;
    }
    if (s.is_out_of_flow()) {
      record.kind = FlexChild::Kind::OutOfFlow;
      absolute_.push_back(position);
      absolute_nodes_.push_back(child);
      continue;
    }
    record.item = static_cast<std::uint32_t>(items_.size());
    items_.push_back(make_item(child, s, position));
  }
}

FlexItem FlexFormattingContext::make_item(NodeId child, const Style& s, std::uint32_t position) const {
  const OptionalSize container = to_physical(inner_main_, inner_cross_);
  FlexItem item;
  item.node = child;
  item.style = &s;
  item.order = position;
  item.collapsed = second_round_ && position < struts_.size() && struts_[position] >= 0.0f;
  item.box = box_model(s, {container.width, container.width});
  item.padding_border = item.box.padding_border();
  item.styles = size_styles(s, container, item.padding_border);
  item.styles.size = apply_aspect_ratio(item.styles.size, s, item.padding_border);
  item.margin_is_auto = {s.margin.left.is_auto(), s.margin.right.is_auto(), s.margin.top.is_auto(),
                         s.margin.bottom.is_auto()};
  item.margin = zero_auto(item.box.margin);
  ItemAlignment align = s.align_self.value_or(style_.align_items.value_or(ItemAlignment::Normal));
  if (align == ItemAlignment::Normal) align = ItemAlignment::Stretch;
  // Baselines are horizontal: in a column container baseline alignment
  // falls back to flex-start (section 8.3).
  if (align == ItemAlignment::Baseline && !is_row()) align = ItemAlignment::FlexStart;
  item.align_self = align;
  item.flex_grow = std::max(0.0f, s.flex_grow);
  item.flex_shrink = std::max(0.0f, s.flex_shrink);
  item.max_main = item.styles.max.get(main_);
  return item;
}

void FlexFormattingContext::determine_available_main_and_cross_space() {
  // 9.2.2: the container's inner size where definite, else the space
  // available to the container less its margins, border and padding (and no
  // more than its max size allows).
  const Size<float> inset = box_.inset_sums();
  const Rect<float> margin = zero_auto(box_.margin);
  auto space = [&](AbsoluteAxis axis, OptionalFloat inner) {
    if (inner) return AvailableSpace::definite(*inner);
    AvailableSpace available = input_.available_space.get(axis).minus(sum(margin, axis) + inset.get(axis));
    if (OptionalFloat max = styles_.max.get(axis); max && available.is_definite()) {
      available = AvailableSpace::definite(std::min(*available.amount(), *max - inset.get(axis)));
    }
    return available;
  };
  available_main_ = space(main_, inner_main_);
  available_cross_ = space(cross_, inner_cross_);
  main_gap_ = std::max(0.0f, style_.gap.get(main_).resolve_or_zero(inner_main_));
  cross_gap_ = std::max(0.0f, style_.gap.get(cross_).resolve_or_zero(inner_cross_));
}

// content_sizing_mode: how to ask for an item's content size in the main
// axis. Its own size styles must not count; an item that has none in that
// axis asks with its inherent sizing, the same request as for its
// contributions and its cross size, so that one cache entry answers all.
static SizingMode content_sizing_mode(const Style& style, AbsoluteAxis main) {
  const bool none = style.size.get(main).is_auto() && style.min_size.get(main).is_auto() &&
                    style.max_size.get(main).is_auto();
  return none ? SizingMode::InherentSize : SizingMode::ContentSize;
}

// Section 9.8, rule 1: a stretched item of a single-line container with a
// definite cross size has a definite cross size.
static OptionalFloat definite_cross_size(const FlexItem& item, AbsoluteAxis cross, bool single_line,
                                         OptionalFloat inner_cross) {
  if (OptionalFloat size = item.styles.size.get(cross)) {
    return clamp_size(*size, item.styles.min.get(cross), item.styles.max.get(cross), item.padding_border.get(cross));
  }
  if (single_line && inner_cross && item.align_self == ItemAlignment::Stretch &&
      !item.margin_is_auto.start(cross) && !item.margin_is_auto.end(cross) &&
      item.style->size.get(cross).is_auto()) {
    const float outer = *inner_cross - item.margin.start(cross) - item.margin.end(cross);
    return clamp_size(outer, item.styles.min.get(cross), item.styles.max.get(cross), item.padding_border.get(cross));
  }
  return std::nullopt;
}

void FlexFormattingContext::determine_flex_base_size_and_hypothetical_main_size(FlexItem& item) {
  const Style& s = *item.style;
  const float main_pb = item.padding_border.get(main_);
  // A. A definite flex basis; auto defers to the main size property.
  OptionalFloat basis;
  if (s.flex_basis.is_auto()) {
    basis = item.styles.size.get(main_);
  } else {
    basis = to_border_box(s.flex_basis.resolve(inner_main_), s.box_sizing, main_pb);
  }
  const OptionalFloat cross = definite_cross_size(item, cross_, single_line_, inner_cross_);
  if (!basis && s.aspect_ratio && *s.aspect_ratio > 0.0f && cross) {
    // B. An aspect ratio and a definite cross size.
    basis = transfer_through_ratio(*cross, cross_, *s.aspect_ratio, s.box_sizing, item.padding_border);
  }
  if (basis) {
    item.flex_base_size = *basis;
  } else {
    // C, D, E. The content's size: max-content (min-content under a
    // min-content constraint) in the main axis, in the cross space available.
    const AvailableSpace main_space = available_main_.is_min_content() || s.flex_basis.kind() == DimensionKind::MinContent
                                          ? AvailableSpace::min_content()
                                          : AvailableSpace::max_content();
    AvailableSpace cross_space = cross ? AvailableSpace::definite(*cross)
                                       : available_cross_.minus(item.margin.start(cross_) + item.margin.end(cross_));
    if (OptionalFloat max = item.styles.max.get(cross_); max && cross_space.is_definite()) {
      cross_space = AvailableSpace::definite(std::min(*cross_space.amount(), *max));
    }
    const LayoutInput probe = item_input(item, std::nullopt, cross, main_space, cross_space, RunMode::ComputeSize,
                                         content_sizing_mode(s, main_));
    item.flex_base_size = tree_.layout_child(item.node, probe).size.get(main_);
    item.base_size_from_content = true;
  }
  item.inner_flex_base_size = std::max(0.0f, item.flex_base_size - main_pb);

  // The hypothetical main size is the base size clamped by the used min and
  // max main sizes. A base size taken from the content is never below the
  // automatic minimum (the min-content size), nor one taken from a definite
  // main size (the automatic minimum is at most that size, section 4.5), so
  // that one is left until an item would get less than its base size.
  item.min_at_most_base = item.style->min_size.get(main_).is_auto() &&
                          (item.base_size_from_content || (s.flex_basis.is_auto() && item.styles.size.get(main_)));
  const OptionalFloat min = item.min_at_most_base ? std::nullopt : used_min_main_size(item);
  item.hypothetical_main_size = clamp_size(item.flex_base_size, min, item.max_main, main_pb);
}

float FlexFormattingContext::content_based_minimum_main_size(FlexItem& item) {
  // 4.5: the content size suggestion is the min-content size in the main
  // axis (transferred through an aspect ratio where the cross size is
  // definite), clamped by a definite max main size; a specified size
  // suggestion, where the main size is definite, caps it.
  const Style& s = *item.style;
  const OptionalFloat cross = definite_cross_size(item, cross_, single_line_, inner_cross_);
  float content;
  if (s.aspect_ratio && *s.aspect_ratio > 0.0f && cross) {
    content = transfer_through_ratio(*cross, cross_, *s.aspect_ratio, s.box_sizing, item.padding_border);
  } else {
    const AvailableSpace cross_space = cross ? AvailableSpace::definite(*cross)
                                             : available_cross_.minus(item.margin.start(cross_) + item.margin.end(cross_));
    const LayoutInput probe = item_input(item, std::nullopt, cross, AvailableSpace::min_content(), cross_space,
                                         RunMode::ComputeSize, content_sizing_mode(s, main_));
    content = tree_.layout_child(item.node, probe).size.get(main_);
  }
  content = min_or_self(content, item.max_main);
  if (OptionalFloat specified = item.styles.size.get(main_)) content = std::min(content, *specified);
  return min_or_self(content, item.max_main);
}

OptionalFloat FlexFormattingContext::used_min_main_size(FlexItem& item) {
  if (item.min_main_resolved) return item.min_main;
  item.min_main_resolved = true;
  const Dimension& min = item.style->min_size.get(main_);
  if (min.kind() == DimensionKind::MinContent || min.kind() == DimensionKind::MaxContent) {
    // min-width: min-content / max-content (CSS Box Sizing 3, section 3.2).
    const OptionalFloat cross = definite_cross_size(item, cross_, single_line_, inner_cross_);
    const AvailableSpace cross_space = cross ? AvailableSpace::definite(*cross)
                                             : available_cross_.minus(item.margin.start(cross_) + item.margin.end(cross_));
    const AvailableSpace constraint =
        min.kind() == DimensionKind::MinContent ? AvailableSpace::min_content() : AvailableSpace::max_content();
    const LayoutInput probe =
        item_input(item, std::nullopt, cross, constraint, cross_space, RunMode::ComputeSize, SizingMode::ContentSize);
    item.min_main = tree_.layout_child(item.node, probe).size.get(main_);
  } else if (!min.is_auto()) {
    item.min_main = item.styles.min.get(main_);
  } else if (is_scroll_container(*item.style, main_)) {
    item.min_main = std::nullopt;
  } else {
    item.min_main = content_based_minimum_main_size(item);
  }
  return item.min_main;
}

float FlexFormattingContext::intrinsic_main_size(AvailableSpace constraint) {
  // 9.9.1: the sum of the items' outer min-content or max-content
  // contributions (their largest for the min-content size of a multi-line
  // container), as browsers compute it: each contribution is the item's
  // size styles or its content, clamped by its min and max main sizes.
  const bool largest = !single_line_ && constraint.is_min_content();
  float total = 0.0f;
  for (FlexItem& item : items_) {
    float contribution;
    if (OptionalFloat size = item.styles.size.get(main_)) {
      contribution = *size;
    } else {
      const OptionalFloat cross = definite_cross_size(item, cross_, single_line_, inner_cross_);
      const AvailableSpace cross_space = cross ? AvailableSpace::definite(*cross)
                                               : available_cross_.minus(item.margin.start(cross_) + item.margin.end(cross_));
      const LayoutInput probe = item_input(item, std::nullopt, cross, constraint, cross_space, RunMode::ComputeSize);
      contribution = tree_.layout_child(item.node, probe).size.get(main_);
    }
    contribution = clamp_size(contribution, item.style->min_size.get(main_).is_auto() ? std::nullopt
                                                                                      : item.styles.min.get(main_),
                              item.max_main, item.padding_border.get(main_));
    const float outer = outer_main(item, contribution);
    total = largest ? std::max(total, outer) : total + outer;
  }
  if (!largest && items_.size() > 1) total += main_gap_ * static_cast<float>(items_.size() - 1);
  return total;
}

void FlexFormattingContext::determine_main_size_of_flex_container() {
  if (inner_main_ || !is_row()) return;
  size_main_of_container();
  // Percentages of the items now resolve against the container's width.
  for (FlexItem& item : items_) resolve_against_container(item);
}

void FlexFormattingContext::size_main_of_container() {
  // 9.2.4: a row container without a definite width takes its fit-content
  // width in definite space and its intrinsic width under a constraint, as a
  // block-level box does. A column container's height is its content's,
  // known once the lines are collected.
  if (inner_main_ || !is_row()) return;
  const Size<float> inset = box_.inset_sums();
  const float min_border_box = box_.padding_border().get(main_);
  float outer;
  if (available_main_.is_definite()) {
    const Rect<float> margin = zero_auto(box_.margin);
    const OptionalFloat room = input_.available_space.get(main_).amount();
    outer = fit_content_size(tree_, node_, input_, main_, *room - sum(margin, main_));
  } else {
    outer = intrinsic_main_size(available_main_) + inset.get(main_);
  }
  outer = clamp_size(outer, styles_.min.get(main_), styles_.max.get(main_), min_border_box);
  inner_main_ = std::max(0.0f, outer - inset.get(main_));
  available_main_ = AvailableSpace::definite(*inner_main_);
  main_gap_ = std::max(0.0f, style_.gap.get(main_).resolve_or_zero(inner_main_));
}

void FlexFormattingContext::resolve_against_container(FlexItem& item) {
  const OptionalSize container = to_physical(inner_main_, inner_cross_);
  const Style& s = *item.style;
  const BoxModel before_box = item.box;
  item.box = box_model(s, {container.width, container.width});
  item.padding_border = item.box.padding_border();
  item.margin = zero_auto(item.box.margin);
  const SizeStyles before = item.styles;
  item.styles = size_styles(s, container, item.padding_border);
  item.styles.size = apply_aspect_ratio(item.styles.size, s, item.padding_border);
  item.max_main = item.styles.max.get(main_);
  // Only an item with percentages of the container's width changes.
  if (!(before.size == item.styles.size) || !(before.min == item.styles.min) || !(before.max == item.styles.max) ||
      !(before_box.padding == item.box.padding) || !(before_box.margin == item.box.margin) ||
      s.flex_basis.is_percent()) {
    item.min_main_resolved = false;
    determine_flex_base_size_and_hypothetical_main_size(item);
  }
}

void FlexFormattingContext::collect_flex_items_into_flex_lines() {
  // 9.3.5: a single-line container has one line; otherwise lines take items
  // while their outer hypothetical main sizes fit the inner main size.
  OptionalFloat limit = inner_main_;
  if (!limit) limit = maybe_sub(styles_.max.get(main_), box_.inset_sums().get(main_));
  if (single_line_ || !limit) {
    lines_.push_back({0, items_.size()});
  } else {
    std::size_t begin = 0;
    float used = 0.0f;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const float outer = items_[i].collapsed ? 0.0f : outer_main(items_[i], items_[i].hypothetical_main_size);
      if (i > begin && used + main_gap_ + outer > *limit) {
        lines_.push_back({begin, i});
        begin = i;
        used = outer;
      } else {
        used += (i > begin ? main_gap_ : 0.0f) + outer;
      }
    }
    lines_.push_back({begin, items_.size()});
  }
  if (second_round_) remove_collapsed_items();
  if (!inner_main_) {
    // A column container's content height: its longest line.
    float longest = 0.0f;
    for (FlexLine& line : lines_) {
      float used = 0.0f;
      for (std::size_t i = line.begin; i < line.end; ++i) used += outer_main(items_[i], items_[i].hypothetical_main_size);
      if (line.end > line.begin) used += main_gap_ * static_cast<float>(line.end - line.begin - 1);
      line.main_used = used;
      longest = std::max(longest, used);
    }
    const float inset = box_.inset_sums().get(main_);
    const float outer = clamp_size(longest + inset, styles_.min.get(main_), styles_.max.get(main_),
                                   box_.padding_border().get(main_));
    inner_main_ = std::max(0.0f, outer - inset);
  }
}

void FlexFormattingContext::resolve_flexible_lengths(FlexLine& line) {
  // 9.7 Resolving flexible lengths.
  const float gaps = line.end > line.begin ? main_gap_ * static_cast<float>(line.end - line.begin - 1) : 0.0f;
  const float inner = *inner_main_ - gaps;
  // 1. Determine the used flex factor.
  float hypothetical_sum = 0.0f;
  for (std::size_t i = line.begin; i < line.end; ++i) hypothetical_sum += outer_main(items_[i], items_[i].hypothetical_main_size);
  const bool growing = hypothetical_sum < inner;
  if (hypothetical_sum == inner) {
    // No free space: every item keeps its hypothetical main size (what the
    // loop below would give, without asking for automatic minimums).
    for (std::size_t i = line.begin; i < line.end; ++i) items_[i].target_main_size = items_[i].hypothetical_main_size;
    return;
  }

  // 2. Size inflexible items.
  for (std::size_t i = line.begin; i < line.end; ++i) {
    FlexItem& item = items_[i];
    const float factor = growing ? item.flex_grow : item.flex_shrink;
    item.target_main_size = item.hypothetical_main_size;
    item.frozen = factor == 0.0f || (growing && item.flex_base_size > item.hypothetical_main_size) ||
                  (!growing && item.flex_base_size < item.hypothetical_main_size);
  }
  // 3. Calculate initial free space.
  auto free_space = [&] {
    float used = 0.0f;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const FlexItem& item = items_[i];
      used += outer_main(item, item.frozen ? item.target_main_size : item.flex_base_size);
    }
    return inner - used;
  };
  const float initial_free_space = free_space();

  // 4. Loop.
  for (;;) {
    // a. Check for flexible items.
    bool any_unfrozen = false;
    for (std::size_t i = line.begin; i < line.end; ++i) any_unfrozen |= !items_[i].frozen;
    if (!any_unfrozen) break;
    // b. Calculate the remaining free space.
    float remaining = free_space();
    float factor_sum = 0.0f;
    float scaled_shrink_sum = 0.0f;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const FlexItem& item = items_[i];
      if (item.frozen) continue;
      factor_sum += growing ? item.flex_grow : item.flex_shrink;
      scaled_shrink_sum += item.flex_shrink * item.inner_flex_base_size;
    }
    if (factor_sum < 1.0f) {
      const float scaled = initial_free_space * factor_sum;
      if (std::fabs(scaled) < std::fabs(remaining)) remaining = scaled;
    }
    // c. Distribute free space proportional to the flex factors.
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& item = items_[i];
      if (item.frozen) continue;
      item.target_main_size = item.flex_base_size;
      if (remaining == 0.0f) continue;
      if (growing) {
        if (factor_sum > 0.0f) item.target_main_size += remaining * item.flex_grow / factor_sum;
      } else if (scaled_shrink_sum > 0.0f) {
        item.target_main_size += remaining * (item.flex_shrink * item.inner_flex_base_size) / scaled_shrink_sum;
      }
    }
    // d. Fix min/max violations.
    float total_violation = 0.0f;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& item = items_[i];
      if (item.frozen) continue;
      const bool below_base = item.target_main_size < item.flex_base_size;
      const OptionalFloat min = item.min_at_most_base && !below_base ? std::nullopt : used_min_main_size(item);
      const float clamped = clamp_size(item.target_main_size, min, item.max_main, item.padding_border.get(main_));
      item.violation = clamped - item.target_main_size;
      item.target_main_size = clamped;
      total_violation += item.violation;
    }
    // e. Freeze over-flexed items.
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& item = items_[i];
      if (item.frozen) continue;
      if (total_violation == 0.0f || (total_violation > 0.0f && item.violation > 0.0f) ||
          (total_violation < 0.0f && item.violation < 0.0f)) {
        item.frozen = true;
      }
    }
  }
}

void FlexFormattingContext::determine_hypothetical_cross_size(FlexItem& item) {
  // 9.4.7: lay the item out with its used main size and the available cross
  // space, an auto cross size treated as fit-content.
  const Style& s = *item.style;
  if (OptionalFloat size = item.styles.size.get(cross_)) {
    item.hypothetical_cross_size = clamp_size(*size, item.styles.min.get(cross_), item.styles.max.get(cross_),
                                              item.padding_border.get(cross_));
    return;
  }
  if (single_line_ && inner_cross_) {
    // A stretched item of a single-line container with a definite cross
    // size has that definite size (section 9.8, rule 1); its line is the
    // container's cross size, so no content size is needed.
    if (OptionalFloat stretched = definite_cross_size(item, cross_, single_line_, inner_cross_)) {
      item.hypothetical_cross_size = *stretched;
      return;
    }
  }
  if (s.aspect_ratio && *s.aspect_ratio > 0.0f && !item.stretched) {
    const float transferred =
        transfer_through_ratio(item.target_main_size, main_, *s.aspect_ratio, s.box_sizing, item.padding_border);
    item.hypothetical_cross_size = clamp_size(transferred, item.styles.min.get(cross_), item.styles.max.get(cross_),
                                              item.padding_border.get(cross_));
    return;
  }
  const AvailableSpace cross_space =
      inner_cross_ ? AvailableSpace::definite(*inner_cross_ - item.margin.start(cross_) - item.margin.end(cross_))
                   : available_cross_.minus(item.margin.start(cross_) + item.margin.end(cross_));
  const LayoutInput probe = item_input(item, item.target_main_size, std::nullopt,
                                       AvailableSpace::definite(item.target_main_size), cross_space, RunMode::ComputeSize);
  item.hypothetical_cross_size = tree_.layout_child(item.node, probe).size.get(cross_);
}

void FlexFormattingContext::calculate_baselines(FlexLine& line) {
  line.max_baseline = 0.0f;
  for (std::size_t i = line.begin; i < line.end; ++i) {
    FlexItem& item = items_[i];
    if (item.align_self != ItemAlignment::Baseline || item.margin_is_auto.top || item.margin_is_auto.bottom) continue;
    const LayoutInput probe =
        item_input(item, item.target_main_size, item.hypothetical_cross_size, AvailableSpace::definite(item.target_main_size),
                   AvailableSpace::definite(item.hypothetical_cross_size), RunMode::PerformLayout);
    const LayoutOutput out = tree_.layout_child(item.node, probe);
    // An item without a baseline gets one synthesized from its border box's
    // bottom edge (CSS Box Alignment 3, section 9.1).
    item.baseline = item.margin.top + out.first_baselines.y.value_or(out.size.height);
    line.max_baseline = std::max(line.max_baseline, item.baseline);
  }
}

void FlexFormattingContext::calculate_cross_size_of_each_flex_line() {
  for (FlexLine& line : lines_) calculate_cross_size_of_line(line);
}

void FlexFormattingContext::calculate_cross_size_of_line(FlexLine& line) {
  // 9.4.8: a single-line container with a definite cross size gives its line
  // that size; otherwise a line is as tall as its largest outer hypothetical
  // cross size, baseline-aligned items counted by ascent and descent.
  if (is_row()) calculate_baselines(line);
  if (single_line_ && inner_cross_) {
    line.cross_size = std::max(*inner_cross_, line.strut);
    line.natural_cross = line.cross_size;
    return;
  }
  float largest = 0.0f;
  float descent = 0.0f;
  for (std::size_t i = line.begin; i < line.end; ++i) {
    const FlexItem& item = items_[i];
    const float outer = outer_cross(item, item.hypothetical_cross_size);
    if (is_row() && item.align_self == ItemAlignment::Baseline && !item.margin_is_auto.top && !item.margin_is_auto.bottom) {
      descent = std::max(descent, outer - item.baseline);
    } else {
      largest = std::max(largest, outer);
    }
  }
  line.cross_size = std::max(largest, line.max_baseline + descent);
  if (single_line_) {
    const float inset = box_.inset_sums().get(cross_);
    line.cross_size = std::max(0.0f, clamp_by(line.cross_size, maybe_sub(styles_.min.get(cross_), inset),
                                              maybe_sub(styles_.max.get(cross_), inset)));
  }
  line.cross_size = std::max(line.cross_size, line.strut);
  line.natural_cross = line.cross_size;
}

void FlexFormattingContext::handle_align_content_stretch() {
  // 9.4.9: with align-content: normal or stretch, lines share the cross
  // space they leave free equally.
  if (style_.align_content != ContentAlignment::Stretch && style_.align_content != ContentAlignment::Normal) return;
  if (single_line_) return;
  float used = cross_gap_ * static_cast<float>(lines_.empty() ? 0 : lines_.size() - 1);
  for (const FlexLine& line : lines_) used += line.cross_size;
  OptionalFloat inner = inner_cross_;
  if (!inner) {
    const float inset = box_.inset_sums().get(cross_);
    inner = clamp_size(used + inset, styles_.min.get(cross_), styles_.max.get(cross_), box_.padding_border().get(cross_)) - inset;
  }
  const float free = *inner - used;
  if (free <= 0.0f || lines_.empty()) return;
  for (FlexLine& line : lines_) line.cross_size += free / static_cast<float>(lines_.size());
}

void FlexFormattingContext::determine_used_cross_size(FlexItem& item, const FlexLine& line) {
  // 9.4.11: a stretched item with an auto cross size and no auto cross
  // margins fills its line, within its min and max cross sizes.
  if (item.align_self == ItemAlignment::Stretch && item.style->size.get(cross_).is_auto() &&
      !item.margin_is_auto.start(cross_) && !item.margin_is_auto.end(cross_)) {
    const float outer = line.cross_size - item.margin.start(cross_) - item.margin.end(cross_);
    item.cross_size = clamp_size(outer, item.styles.min.get(cross_), item.styles.max.get(cross_),
                                 item.padding_border.get(cross_));
    item.stretched = true;
  } else {
    item.cross_size = item.hypothetical_cross_size;
  }
}

void FlexFormattingContext::distribute_main_axis_free_space(FlexLine& line) {
  // 9.5.12: auto margins take positive free space first, then
  // justify-content shares what is left.
  const std::size_t count = line.end - line.begin;
  float used = count > 0 ? main_gap_ * static_cast<float>(count - 1) : 0.0f;
  std::size_t auto_margins = 0;
  for (std::size_t i = line.begin; i < line.end; ++i) {
    const FlexItem& item = items_[i];
    used += outer_main(item, item.target_main_size);
    auto_margins += (item.margin_is_auto.start(main_) ? 1 : 0) + (item.margin_is_auto.end(main_) ? 1 : 0);
  }
  float free = *inner_main_ - used;
  if (free > 0.0f && auto_margins > 0) {
    const float share = free / static_cast<float>(auto_margins);
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& item = items_[i];
      if (item.margin_is_auto.start(main_)) item.margin.start(main_) = share;
      if (item.margin_is_auto.end(main_)) item.margin.end(main_) = share;
    }
    free = 0.0f;
  }
  const ContentSpread spread =
      content_spread(flex_relative(style_.justify_content, main_reversed_ != main_start_at_end_), free, count);
  float offset = spread.initial;
  for (std::size_t i = line.begin; i < line.end; ++i) {
    FlexItem& item = items_[i];
    item.main_offset = offset;
    offset += outer_main(item, item.target_main_size) + main_gap_ + spread.between;
  }
}

void FlexFormattingContext::align_items_in_cross_axis(FlexLine& line) {
  for (std::size_t i = line.begin; i < line.end; ++i) align_item_in_cross_axis(items_[i], line);
}

void FlexFormattingContext::align_item_in_cross_axis(FlexItem& item, const FlexLine& line) {
  // 9.5.13 auto margins in the cross axis, then 9.5.14 align-self.
  const float free = line.cross_size - outer_cross(item, item.cross_size);
  const bool auto_start = item.margin_is_auto.start(cross_);
  const bool auto_end = item.margin_is_auto.end(cross_);
  item.cross_offset = 0.0f;
  if (auto_start || auto_end) {
    if (free > 0.0f) {
      const float share = auto_start && auto_end ? free / 2.0f : free;
      if (auto_start) item.margin.start(cross_) = share;
      if (auto_end) item.margin.end(cross_) = share;
    } else if (auto_start) {
      item.margin.start(cross_) = 0.0f;
      item.margin.end(cross_) = line.cross_size - item.cross_size;
    } else {
      item.margin.end(cross_) = line.cross_size - item.cross_size - item.margin.start(cross_);
    }
    return;
  }
  if (item.align_self == ItemAlignment::Baseline) {
    item.cross_offset = line.max_baseline - item.baseline;
  } else if (item.align_self != ItemAlignment::Stretch) {
    item.cross_offset = item_fraction(item.align_self, wrap_reversed_ != cross_start_at_end_) * free;
  }
}

void FlexFormattingContext::determine_container_cross_size() {
  // 9.5.15: the cross size property where definite, else the lines' cross
  // sizes added, clamped by the min and max cross sizes.
  const Size<float> padding_border = box_.padding_border();
  const float inset = box_.inset_sums().get(cross_);
  float cross;
  if (OptionalFloat known = node_size_.get(cross_)) {
    cross = std::max(*known, padding_border.get(cross_));
  } else {
    float used = cross_gap_ * static_cast<float>(lines_.empty() ? 0 : lines_.size() - 1);
    for (const FlexLine& line : lines_) used += line.cross_size;
    cross = clamp_size(used + inset, styles_.min.get(cross_), styles_.max.get(cross_), padding_border.get(cross_));
  }
  const float main = std::max(*inner_main_ + box_.inset_sums().get(main_), padding_border.get(main_));
  size_ = to_physical(main, cross);
  inner_cross_ = std::max(0.0f, cross - inset);
}

void FlexFormattingContext::align_flex_lines() {
  // 9.5.16: align-content shares the free cross space among the lines.
  float used = cross_gap_ * static_cast<float>(lines_.empty() ? 0 : lines_.size() - 1);
  for (const FlexLine& line : lines_) used += line.cross_size;
  const float free = *inner_cross_ - used;
  const ContentAlignment alignment = single_line_ ? ContentAlignment::FlexStart
                                                  : flex_relative(style_.align_content, wrap_reversed_ != cross_start_at_end_);
  const ContentSpread spread = content_spread(alignment, free, lines_.size());
  float offset = spread.initial;
  for (FlexLine& line : lines_) {
    line.cross_offset = offset;
    offset += line.cross_size + cross_gap_ + spread.between;
  }
}

Point<float> FlexFormattingContext::item_location(const FlexItem& item, const FlexLine& line, Size<float> size) const {
  const Rect<float>& inset = box_.content_inset;
  const float inner_main = *inner_main_;
  const float inner_cross = *inner_cross_;
  const float main_size = size.get(main_);
  const float cross_size = size.get(cross_);
  Point<float> location;
  location.get(main_) =
      main_reversed_ ? inset.start(main_) + inner_main - item.main_offset - item.margin.end(main_) - main_size
                     : inset.start(main_) + item.main_offset + item.margin.start(main_);
  const float cross_from_start = line.cross_offset + item.cross_offset;
  location.get(cross_) =
      wrap_reversed_ ? inset.start(cross_) + inner_cross - cross_from_start - item.margin.end(cross_) - cross_size
                     : inset.start(cross_) + cross_from_start + item.margin.start(cross_);
  const Point<float> shift = relative_offset(*item.style, to_physical(inner_main_, inner_cross_));
  location.x += shift.x;
  location.y += shift.y;
  return location;
}

void FlexFormattingContext::lay_out_and_place_items() {
  const float inner_main = *inner_main_;
  const float inner_cross = *inner_cross_;
  if (retaining_) placed_.resize(items_.size());
  bool first_line = true;
  for (const FlexLine& line : lines_) {
    OptionalFloat line_baseline;
    OptionalFloat first_item_baseline;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& item = items_[i];
      const LayoutInput input =
          item_input(item, item.target_main_size, item.cross_size, AvailableSpace::definite(inner_main),
                     AvailableSpace::definite(inner_cross), RunMode::PerformLayout);
      const LayoutOutput out = tree_.layout_child(item.node, input);
      const Point<float> location = item_location(item, line, out.size);
      tree_.place_child(item.node, make_layout(item.order, location, out, item.box, item.margin));
      take_deferred(out, location, pending_);
      items_deferred_ |= !out.deferred.empty();
      const Size<float> reach = overflow_contribution(*item.style, location, out);
      content_size_.width = std::max(content_size_.width, reach.width);
      content_size_.height = std::max(content_size_.height, reach.height);
      if (retaining_) {
        placed_[i] = {item.target_main_size, item.cross_size, location, out.size, out.content_size, reach,
                      out.first_baselines.y.value_or(out.size.height)};
      }

      // Section 8.5: the container's baseline comes from its first line: a
      // baseline-aligned item there, else the first item.
      if (first_line) {
        const float baseline = location.y + out.first_baselines.y.value_or(out.size.height);
        if (item.align_self == ItemAlignment::Baseline && is_row() && !line_baseline) line_baseline = baseline;
        if (!first_item_baseline) first_item_baseline = baseline;
      }
    }
    if (first_line && line.end > line.begin) {
      baseline_ = line_baseline ? line_baseline : first_item_baseline;
      first_line = false;
    }
  }
  reach_ = content_size_;
  content_size_.width += box_.padding.right;
  content_size_.height += box_.padding.bottom;
}

LayoutOutput FlexFormattingContext::restart_without_collapsed_items() {
  FlexFormattingContext again(tree_, node_, original_input_);
  again.second_round_ = true;
  again.struts_.assign(tree_.child_count(node_), -1.0f);
  for (const FlexLine& line : lines_) {
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const FlexItem& item = items_[i];
      if (item.style->visibility == Visibility::Collapse) again.struts_[item.order] = line.cross_size;
    }
  }
  return again.run();
}

void FlexFormattingContext::remove_collapsed_items() {
  std::vector<FlexItem> kept;
  kept.reserve(items_.size());
  for (FlexLine& line : lines_) {
    const std::size_t begin = kept.size();
    for (std::size_t i = line.begin; i < line.end; ++i) {
      if (items_[i].collapsed) {
        line.strut = std::max(line.strut, struts_[items_[i].order]);
        collapsed_.push_back(items_[i]);
      } else {
        kept.push_back(items_[i]);
      }
    }
    line.begin = begin;
    line.end = kept.size();
  }
  items_ = std::move(kept);
}

void FlexFormattingContext::lay_out_absolute_children(LayoutOutput& output) {
  // 4.1: an absolutely positioned child stands as if it were the sole flex
  // item: justify-content places it along the main axis, its align-self
  // along the cross axis.
  if (absolute_.empty() && pending_.empty()) return;
  float main_fraction;
  // Both fractions are found from the flex-start edge, then made physical.
  switch (flex_relative(style_.justify_content, main_reversed_ != main_start_at_end_)) {
    case ContentAlignment::FlexEnd: main_fraction = 1.0f; break;
    case ContentAlignment::Center:
    case ContentAlignment::SpaceAround:
    case ContentAlignment::SpaceEvenly: main_fraction = 0.5f; break;
    default: main_fraction = 0.0f; break;
  }
  if (main_reversed_) main_fraction = 1.0f - main_fraction;
  const Size<float> inner = to_physical(*inner_main_, *inner_cross_);
  for (std::size_t i = 0; i < absolute_.size(); ++i) {
    const Style& s = tree_.style(absolute_nodes_[i]);
    ItemAlignment align = s.align_self.value_or(style_.align_items.value_or(ItemAlignment::Normal));
    float cross_fraction = item_fraction(align, wrap_reversed_ != cross_start_at_end_);
    if (wrap_reversed_) cross_fraction = 1.0f - cross_fraction;
    StaticPosition position;
    position.area_origin = {box_.content_inset.left, box_.content_inset.top};
    position.area_size = inner;
    position.align = is_row() ? Point<float>{main_fraction, cross_fraction} : Point<float>{cross_fraction, main_fraction};
    pending_.push_back(defer_child(absolute_nodes_[i], s, absolute_[i], position));
  }
  const Size<float> reach = resolve_deferred(tree_, style_, padding_box(size_, box_.border), pending_, output.deferred);
  content_size_.width = std::max(content_size_.width, reach.width);
  content_size_.height = std::max(content_size_.height, reach.height);
}

}  // namespace internal

LayoutOutput compute_flexbox_layout(TreeView& tree, NodeId node, const LayoutInput& input) {
  return FlexFormattingContext(tree, node, input).run();
}

}  // namespace kiz_layout
