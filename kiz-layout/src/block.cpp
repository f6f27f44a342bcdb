// Block layout: CSS 2.1 section 9.4.1 (block formatting contexts), 10.3.3
// (widths of block-level boxes in normal flow), 10.6.3 (heights) and 8.3.1
// (collapsing margins). Children are block-level boxes; inline content
// lives in measured leaves.
#include <kiz_layout/layout.hpp>

#include <vector>

#include "internal/absolute.hpp"
#include "internal/box.hpp"
#include "internal/intrinsic.hpp"

namespace kiz_layout {

using namespace internal;

namespace {

class BlockFormattingContext {
 public:
  BlockFormattingContext(TreeView& tree, NodeId node, const LayoutInput& input)
      : tree_(tree), node_(node), style_(tree.style(node)), input_(input) {}

  LayoutOutput run();

 private:
  struct Child {
    NodeId node;
    std::uint32_t order = 0;
    const Style* style = nullptr;
    Point<float> static_position{};  // absolutely positioned children
  };

  // CSS 2.1 section 10.3.3: the used width, when the caller has not fixed it.
  float determine_content_based_width();
  // Sections 10.3.3, 10.6.3 and 8.3.1: places the in-flow children one after
  // another; gives the content height.
  float lay_out_in_flow_children();
  // Section 10.6.3: the used height.
  float determine_height(float content_bottom);
  // Out-of-flow children and the deferred items of the children placed,
  // against the padding box or handed up in `output`.
  void lay_out_absolute_children(LayoutOutput& output);

  bool establishes_formatting_context() const {
    return style_.display == Display::FlowRoot || is_scroll_container(style_, AbsoluteAxis::Horizontal) ||
           is_scroll_container(style_, AbsoluteAxis::Vertical);
  }

  TreeView& tree_;
  NodeId node_;
  const Style& style_;
  LayoutInput input_;

  BoxModel box_{};
  SizeStyles styles_{};
  OptionalSize node_size_{};
  std::vector<Child> children_;
  std::vector<Child> absolute_;
  std::vector<DeferredItem> pending_;

  Size<float> size_{};
  float inner_width_ = 0.0f;
  OptionalFloat inner_height_;
  Size<float> content_size_{};
  OptionalFloat first_baseline_;
  CollapsibleMarginSet top_margin_{};
  CollapsibleMarginSet bottom_margin_{};
  bool collapses_through_ = false;
};

LayoutOutput BlockFormattingContext::run() {
  ContainerStart start = start_container(tree_, node_, style_, input_);
  input_ = start.input;
  box_ = start.box;
  styles_ = start.styles;
  node_size_ = start.node_size;
  if (start.answer) return LayoutOutput::from_size(*start.answer);
  const Size<float> padding_border = box_.padding_border();
  const Size<float> inset = box_.inset_sums();

  const std::size_t count = tree_.child_count(node_);
  children_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const NodeId child = tree_.child(node_, i);
    const Style& child_style = tree_.style(child);
    Child entry{child, static_cast<std::uint32_t>(i), &child_style, {}};
    if (child_style.display == Display::None) {
      if (input_.run_mode == RunMode::PerformLayout) hide_child(tree_, child, entry.order);
    } else if (child_style.is_out_of_flow()) {
      absolute_.push_back(entry);
    } else {
      children_.push_back(entry);
    }
  }

  // 1. The width (section 10.3.3): fixed by the caller or the styles, else
  //    as wide as the content within the available space.
  size_.width = node_size_.width ? std::max(*node_size_.width, padding_border.width)
                                 : determine_content_based_width();
  inner_width_ = std::max(0.0f, size_.width - inset.width);
  if (node_size_.height) inner_height_ = std::max(0.0f, *node_size_.height - inset.height);
  if (node_size_.height && !node_size_.width) {
    node_size_ = apply_aspect_ratio({size_.width, std::nullopt}, style_, padding_border);
  }

  // 2. The children, top to bottom, with margins collapsing (section 8.3.1).
  const float content_bottom = lay_out_in_flow_children();
  // 3. The height (section 10.6.3).
  size_.height = determine_height(content_bottom);
  LayoutOutput output = LayoutOutput::from_size(size_);
  // 4. Absolutely positioned children, against the padding box.
  if (input_.run_mode == RunMode::PerformLayout) lay_out_absolute_children(output);

  output.content_size = {std::max(content_size_.width + box_.padding.right, 0.0f),
                         std::max(content_size_.height + box_.padding.bottom, 0.0f)};
  output.first_baselines.y = first_baseline_;
  output.top_margin = top_margin_;
  output.bottom_margin = bottom_margin_;
  output.margins_can_collapse_through = collapses_through_;
  return output;
}

float BlockFormattingContext::determine_content_based_width() {
  const Size<float> inset = box_.inset_sums();
  const AvailableSpace available =
      input_.available_space.width.minus(sum(zero_auto(box_.margin), AbsoluteAxis::Horizontal) + inset.width);
  float widest = 0.0f;
  for (const Child& child : children_) {
    const Style& s = *child.style;
    const BoxModel child_box = box_model(s, {available.amount(), std::nullopt});
    const SizeStyles child_styles = size_styles(s, {available.amount(), std::nullopt}, child_box.padding_border());
    const float margins = sum(zero_auto(child_box.margin), AbsoluteAxis::Horizontal);
    float width;
    if (child_styles.size.width) {
      width = clamp_size(*child_styles.size.width, child_styles.min.width, child_styles.max.width,
                         child_box.padding_border().width);
    } else {
      const LayoutInput probe = size_input({}, {available.amount(), std::nullopt},
                                           {available, AvailableSpace::max_content()});
      width = tree_.layout_child(child.node, probe).size.width;
    }
    widest = std::max(widest, width + margins);
  }
  return clamp_size(widest + inset.width, styles_.min.width, styles_.max.width, box_.padding_border().width);
}

float BlockFormattingContext::lay_out_in_flow_children() {
  const bool perform = input_.run_mode == RunMode::PerformLayout;
  const float content_left = box_.content_inset.left;
  const float content_top = box_.content_inset.top;
  const OptionalSize child_parent{inner_width_, inner_height_};

  // The first child's top margin collapses with this box's own when nothing
  // separates them (section 8.3.1): no border or padding, and this box is in
  // a block flow without starting a formatting context of its own.
  const bool own_context = establishes_formatting_context();
  const bool collapse_top = input_.vertical_margins_are_collapsible.start && !own_context &&
                            box_.border.top == 0.0f && box_.padding.top == 0.0f;
  const bool collapse_bottom = input_.vertical_margins_are_collapsible.end && !own_context &&
                               box_.border.bottom == 0.0f && box_.padding.bottom == 0.0f &&
                               !node_size_.height;
  bool collapsing_with_top = collapse_top;
  CollapsibleMarginSet first_set{};
  CollapsibleMarginSet pending{};
  float y = content_top;
  std::size_t absolute_index = 0;

  for (const Child& child : children_) {
    // Absolutely positioned siblings before this child take their static
    // position at the current flow position.
    while (absolute_index < absolute_.size() && absolute_[absolute_index].order < child.order) {
      absolute_[absolute_index++].static_position = {content_left, y + pending.resolve()};
    }
    const Style& s = *child.style;
    const BoxModel child_box = box_model(s, child_parent);
    const Size<float> child_pb = child_box.padding_border();
    const SizeStyles child_styles = size_styles(s, child_parent, child_pb);
    const Rect<OptionalFloat>& m = child_box.margin;

    // Width (section 10.3.3): the size styles, else the containing block's
    // width less the margins; auto margins then take what is left over.
    // A definite height and an aspect ratio give the width instead.
    OptionalSize known;
    known.height = clamp_by(child_styles.size.height, child_styles.min.height, child_styles.max.height);
    known.width = child_styles.size.width;
    known = apply_aspect_ratio(known, s, child_pb);
    // An intrinsic width keyword (min-content, max-content, fit-content) is
    // resolved by the child itself in the space available.
    const DimensionKind width_kind = s.size.width.kind();
    const bool intrinsic_width = width_kind == DimensionKind::MinContent || width_kind == DimensionKind::MaxContent ||
                                 width_kind == DimensionKind::FitContent ||
                                 width_kind == DimensionKind::FitContentLength ||
                                 width_kind == DimensionKind::FitContentPercent;
    if (!known.width && !intrinsic_width) known.width = inner_width_ - m.left.value_or(0.0f) - m.right.value_or(0.0f);
    if (known.width) {
      known.width = clamp_size(*known.width, child_styles.min.width, child_styles.max.width, child_pb.width);
    }
    known = apply_aspect_ratio(known, s, child_pb);
    if (known.height) known.height = clamp_size(*known.height, child_styles.min.height, child_styles.max.height, child_pb.height);


    LayoutInput child_input = size_input(known, child_parent,
                                         {AvailableSpace::definite(inner_width_), AvailableSpace::from(inner_height_)});
    child_input.vertical_margins_are_collapsible = {true, true};
    if (!known.width) {
      // The child sizes itself: its width is then fixed for its layout.
      known.width = tree_.layout_child(child.node, child_input).size.width;
      child_input.known_dimensions.width = known.width;
    }
    child_input.run_mode = perform ? RunMode::PerformLayout : RunMode::ComputeSize;
    const LayoutOutput out = tree_.layout_child(child.node, child_input);

    const float free = inner_width_ - *known.width - m.left.value_or(0.0f) - m.right.value_or(0.0f);
    float margin_left = m.left.value_or(0.0f);
    float margin_right = m.right.value_or(0.0f);
    if (!m.left && !m.right) {
      margin_left = margin_right = free / 2.0f;
    } else if (!m.left) {
      margin_left = free;
    } else if (!m.right) {
      margin_right = free;
    }
    // Over-constrained: the right margin gives way (left-to-right).

    const float margin_top = m.top.value_or(0.0f);
    const float margin_bottom = m.bottom.value_or(0.0f);
    const CollapsibleMarginSet top_set = CollapsibleMarginSet::from_margin(margin_top).collapse_with_set(out.top_margin);
    const CollapsibleMarginSet bottom_set =
        CollapsibleMarginSet::from_margin(margin_bottom).collapse_with_set(out.bottom_margin);

    float child_y;
    if (out.margins_can_collapse_through) {
      // An empty box: its margins join the ones around it; it stands where
      // its top border edge would be.
      if (collapsing_with_top) {
        first_set = first_set.collapse_with_set(top_set).collapse_with_set(bottom_set);
        child_y = y;
      } else {
        child_y = y + pending.collapse_with_set(top_set).resolve();
        pending = pending.collapse_with_set(top_set).collapse_with_set(bottom_set);
      }
    } else {
      if (collapsing_with_top) {
        first_set = first_set.collapse_with_set(top_set);
        collapsing_with_top = false;
      } else {
        y += pending.collapse_with_set(top_set).resolve();
      }
      child_y = y;
      y += out.size.height;
      pending = bottom_set;
    }

    const Point<float> shift = relative_offset(s, child_parent);
    const Point<float> location{content_left + margin_left + shift.x, child_y + shift.y};
    if (perform) {
      tree_.place_child(child.node, make_layout(child.order, location, out, child_box,
                                                {margin_left, margin_right, margin_top, margin_bottom}));
      take_deferred(out, location, pending_);
    }
    const Size<float> reach = overflow_contribution(s, location, out);
    content_size_.width = std::max(content_size_.width, reach.width);
    content_size_.height = std::max(content_size_.height, reach.height);
    if (!first_baseline_ && out.first_baselines.y) first_baseline_ = child_y + *out.first_baselines.y;
  }

  const bool empty = collapsing_with_top;  // no child with content was met
  while (absolute_index < absolute_.size()) {
    absolute_[absolute_index++].static_position = {content_left, y + pending.resolve()};
  }

  if (empty) {
    // Every child collapsed through: the margins met so far gather at the
    // top, and the box may let its own margins collapse through it.
    top_margin_ = first_set;
    const bool zero_height = !node_size_.height || *node_size_.height == 0.0f;
    const bool min_zero = !styles_.min.height || *styles_.min.height == 0.0f;
    collapses_through_ = collapse_top && collapse_bottom && zero_height && min_zero &&
                         box_.padding_border().height == 0.0f;
    if (collapses_through_) {
      bottom_margin_ = first_set;
      return y;
    }
    if (!collapse_top) y += first_set.resolve();
    return y;
  }
  if (collapse_top) top_margin_ = first_set;
  if (collapse_bottom) {
    bottom_margin_ = pending;
  } else {
    y += pending.resolve();
  }
  return y;
}

float BlockFormattingContext::determine_height(float content_bottom) {
  const Size<float> padding_border = box_.padding_border();
  if (node_size_.height) return std::max(*node_size_.height, padding_border.height);
  const float height = content_bottom + box_.content_inset.bottom;
  return clamp_size(height, styles_.min.height, styles_.max.height, padding_border.height);
}

void BlockFormattingContext::lay_out_absolute_children(LayoutOutput& output) {
  for (const Child& child : absolute_) {
    const StaticPosition position{child.static_position, {inner_width_, 0.0f}, {0.0f, 0.0f}};
    pending_.push_back(defer_child(child.node, *child.style, child.order, position));
  }
  if (pending_.empty()) return;
  const Size<float> reach = resolve_deferred(tree_, style_, padding_box(size_, box_.border), pending_, output.deferred);
  content_size_.width = std::max(content_size_.width, reach.width);
  content_size_.height = std::max(content_size_.height, reach.height);
}

}  // namespace

LayoutOutput compute_block_layout(TreeView& tree, NodeId node, const LayoutInput& input) {
  return BlockFormattingContext(tree, node, input).run();
}

}  // namespace kiz_layout
