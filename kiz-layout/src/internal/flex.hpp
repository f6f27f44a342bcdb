// The flex layout algorithm (CSS Flexible Box Layout Module Level 1,
// section 9), one member function per step. Private to the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <kiz_layout/tree.hpp>

#include "box.hpp"
#include "retained.hpp"

namespace kiz_layout::internal {

// FlexItem: the used values of one in-flow child, in main/cross terms.
struct FlexItem {
  NodeId node{};
  const Style* style = nullptr;
  std::uint32_t order = 0;  // index in the container's children

  BoxModel box{};
  Size<float> padding_border{};
  SizeStyles styles{};  // border-box sizes, aspect ratio applied
  ItemAlignment align_self = ItemAlignment::Stretch;
  Rect<bool> margin_is_auto{};
  Rect<float> margin{};  // auto margins 0 until resolved
  float flex_grow = 0.0f;
  float flex_shrink = 0.0f;

  float flex_base_size = 0.0f;        // border box
  float inner_flex_base_size = 0.0f;  // content box, for the scaled shrink factor
  bool base_size_from_content = false;
  // min_at_most_base: the min main size is automatic and cannot exceed the
  // flex base size, so it binds only a target below the base size.
  bool min_at_most_base = false;
  OptionalFloat min_main;  // used min main size once known (automatic minimum resolved)
  bool min_main_resolved = false;
  OptionalFloat max_main;
  float hypothetical_main_size = 0.0f;

  float target_main_size = 0.0f;
  bool frozen = false;
  float violation = 0.0f;

  float hypothetical_cross_size = 0.0f;
  float cross_size = 0.0f;
  bool stretched = false;
  float baseline = 0.0f;  // from the margin box's cross-start edge

  float main_offset = 0.0f;   // margin box, from the line's main start
  float cross_offset = 0.0f;  // margin box, from the line's cross start

  // collapsed: visibility: collapse in the second layout round (4.4).
  bool collapsed = false;
};

// FlexLine: a run of items [begin, end) and its cross size.
struct FlexLine {
  std::size_t begin = 0;
  std::size_t end = 0;
  float main_used = 0.0f;      // outer hypothetical main sizes and gaps
  float natural_cross = 0.0f;  // the cross size before align-content stretches it
  float cross_size = 0.0f;
  float cross_offset = 0.0f;
  float max_baseline = 0.0f;
  float strut = 0.0f;  // the largest strut of the line's collapsed items
};

// FlexChild: what the last layout made of one child.
struct FlexChild {
  enum class Kind : std::uint8_t { Item, OutOfFlow, Hidden };
  Kind kind = Kind::Item;
  std::int32_t order = 0;      // its order property
  std::uint32_t position = 0;  // in order-modified document order
  std::uint32_t item = 0;      // index in the items, for an item
};

// FlexPlaced: how the last full layout placed one item.
struct FlexPlaced {
  float main = 0.0f;  // the main and cross sizes it was laid out at
  float cross = 0.0f;
  Point<float> location{};
  Size<float> size{};
  Size<float> content_size{};
  Size<float> reach{};   // see `overflow_contribution`
  float baseline = 0.0f;  // from its border box's top
};

// FlexRetainedRun: one earlier layout of a container under `input`, with
// the log position of the children changes it has taken in.
struct FlexRetainedRun {
  LayoutInput input{};
  std::size_t seen = 0;
  OptionalFloat sized_inner_main;  // after 9.2.4
  OptionalFloat final_inner_main;  // after the lines are collected
  OptionalFloat final_inner_cross;
  bool any_auto_margin = false;
  std::vector<FlexItem> items;
  std::vector<FlexLine> lines;
  std::vector<FlexChild> children;
  std::vector<FlexPlaced> placed;  // full layouts only
  std::vector<std::uint32_t> absolute;
  std::vector<NodeId> absolute_nodes;
  Size<float> reach{};
  OptionalFloat baseline;
};

// FlexRetained: a flex container's retained runs.
using FlexRetained = RetainedRuns<FlexRetainedRun>;

class FlexFormattingContext {
 public:
  FlexFormattingContext(TreeView& tree, NodeId node, const LayoutInput& input);

  LayoutOutput run();

 private:
  // The retained runs: `rerun` lays the container out again from the run
  // kept for this request, going only over the children that changed and
  // what they reach; null where that cannot be done exactly (nothing is
  // then left half done that a full layout would not redo). `retain` keeps
  // a full run.
  std::optional<LayoutOutput> rerun();
  std::optional<LayoutOutput> replay(FlexRetainedRun& run, const std::vector<std::uint32_t>& changed);
  void retain(const LayoutOutput& output);
  FlexItem make_item(NodeId child, const Style& s, std::uint32_t position) const;
  // The percentages of an item, once the container's main size is known.
  void resolve_against_container(FlexItem& item);
  void size_main_of_container();
  void calculate_cross_size_of_line(FlexLine& line);
  void align_item_in_cross_axis(FlexItem& item, const FlexLine& line);
  Point<float> item_location(const FlexItem& item, const FlexLine& line, Size<float> size) const;

  // 9.1: the container's in-flow children become flex items, in
  // order-modified document order.
  void generate_flex_items();
  // 9.2.2: the space the items are laid out in.
  void determine_available_main_and_cross_space();
  // 9.2.3
  void determine_flex_base_size_and_hypothetical_main_size(FlexItem& item);
  // 4.5: the automatic minimum size of a flex item in the main axis.
  float content_based_minimum_main_size(FlexItem& item);
  OptionalFloat used_min_main_size(FlexItem& item);
  // 9.9.1: the container's min-content or max-content main size.
  float intrinsic_main_size(AvailableSpace constraint);
  // 9.2.4
  void determine_main_size_of_flex_container();
  // 9.3.5
  void collect_flex_items_into_flex_lines();
  // 9.3.6 and 9.7
  void resolve_flexible_lengths(FlexLine& line);
  // 9.4.7
  void determine_hypothetical_cross_size(FlexItem& item);
  // 9.4.8
  void calculate_cross_size_of_each_flex_line();
  void calculate_baselines(FlexLine& line);
  // 9.4.9
  void handle_align_content_stretch();
  // 9.4.11
  void determine_used_cross_size(FlexItem& item, const FlexLine& line);
  // 9.5.12
  void distribute_main_axis_free_space(FlexLine& line);
  // 9.5.13 and 9.5.14
  void align_items_in_cross_axis(FlexLine& line);
  // 9.5.15
  void determine_container_cross_size();
  // 9.5.16
  void align_flex_lines();
  // The items' final layout and placement, reversals applied.
  void lay_out_and_place_items();
  // 4.1: absolutely positioned children, and the deferred items of the
  // items placed: against the padding box, or handed up in `output`.
  void lay_out_absolute_children(LayoutOutput& output);
  float container_baseline() const;
  // 9.4 step 10: the line cross sizes become the collapsed items' struts,
  // and the layout runs again without them.
  LayoutOutput restart_without_collapsed_items();
  // The second round's lines lose their collapsed items (kept in `collapsed_`).
  void remove_collapsed_items();

  bool is_row() const noexcept { return main_ == AbsoluteAxis::Horizontal; }
  Size<float> to_physical(float main, float cross) const noexcept {
    return is_row() ? Size<float>{main, cross} : Size<float>{cross, main};
  }
  OptionalSize to_physical(OptionalFloat main, OptionalFloat cross) const noexcept {
    return is_row() ? OptionalSize{main, cross} : OptionalSize{cross, main};
  }
  float outer_main(const FlexItem& item, float size) const noexcept {
    return size + item.margin.start(main_) + item.margin.end(main_);
  }
  float outer_cross(const FlexItem& item, float size) const noexcept {
    return size + item.margin.start(cross_) + item.margin.end(cross_);
  }
  LayoutInput item_input(const FlexItem& item, OptionalFloat main, OptionalFloat cross, AvailableSpace main_space,
                         AvailableSpace cross_space, RunMode mode, SizingMode sizing = SizingMode::InherentSize) const;

  TreeView& tree_;
  NodeId node_;
  const Style& style_;
  LayoutInput input_;
  LayoutInput original_input_;

  // The second round of a container with collapsed items: their struts, by
  // position in order-modified document order (negative: not collapsed).
  bool second_round_ = false;
  std::vector<float> struts_;
  std::vector<FlexItem> collapsed_;

  AbsoluteAxis main_ = AbsoluteAxis::Horizontal;
  AbsoluteAxis cross_ = AbsoluteAxis::Vertical;
  // main_reversed_, wrap_reversed_: the flex-start and cross-start edges
  // are the physical end (right, bottom) of their axes.
  bool main_reversed_ = false;
  bool wrap_reversed_ = false;
  // main_start_at_end_, cross_start_at_end_: the writing mode's start edge
  // is the physical end of the axis (right to left, horizontal axis).
  bool main_start_at_end_ = false;
  bool cross_start_at_end_ = false;
  bool single_line_ = true;

  BoxModel box_{};
  SizeStyles styles_{};
  OptionalSize node_size_{};  // border box
  OptionalFloat inner_main_;  // content box, once known
  OptionalFloat inner_cross_;
  AvailableSpace available_main_{};
  AvailableSpace available_cross_{};
  float main_gap_ = 0.0f;
  float cross_gap_ = 0.0f;

  std::vector<FlexItem> items_;
  std::vector<FlexLine> lines_;
  std::vector<std::uint32_t> absolute_;  // child indexes
  std::vector<NodeId> absolute_nodes_;
  std::vector<DeferredItem> pending_;

  // What a full run records for `retain`.
  bool skip_retained_ = false;
  bool retaining_ = false;  // the tree keeps runs and the container is large enough
  bool items_deferred_ = false;  // an item handed up out-of-flow boxes
  OptionalFloat sized_inner_main_;
  std::vector<FlexChild> children_;
  std::vector<FlexPlaced> placed_;
  Size<float> reach_{};

  Size<float> size_{};
  Size<float> content_size_{};
  OptionalFloat baseline_;
};

}  // namespace kiz_layout::internal
