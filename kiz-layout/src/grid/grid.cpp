// Grid layout: CSS Grid Layout Module Level 2. The explicit grid and
// placement live in explicit_grid.cpp and placement.cpp, track sizing in
// track_sizing.cpp; this file runs the grid layout algorithm (section 12)
// and aligns and places the items (sections 10 and 11.1).
#include <kiz_layout/layout.hpp>

#include <algorithm>
#include <numeric>

#include "../internal/absolute.hpp"
#include "../internal/grid.hpp"
#include "../internal/intrinsic.hpp"

namespace kiz_layout {

using namespace internal;

namespace {

float align_fraction(ItemAlignment alignment) {
  switch (alignment) {
    case ItemAlignment::End:
    case ItemAlignment::FlexEnd:
    case ItemAlignment::SelfEnd: return 1.0f;
    case ItemAlignment::Center: return 0.5f;
    default: return 0.0f;
  }
}

// auto_track: the implicit track at origin-zero line `index` of an axis
// with `template_count` template tracks: the grid-auto-rows/columns pattern
// repeats after the template and, going backwards, before it (section 7.6).
TrackSizing auto_track(const std::vector<TrackSizing>& pattern, int index, int template_count) {
  if (pattern.empty()) return {Dimension::auto_(), Dimension::auto_()};
  const int n = static_cast<int>(pattern.size());
  if (index >= template_count) return pattern[static_cast<std::size_t>((index - template_count) % n)];
  return pattern[static_cast<std::size_t>(n - 1 - (-index - 1) % n)];
}

class GridFormattingContext final : public ContributionSource {
 public:
  GridFormattingContext(TreeView& tree, NodeId node, const LayoutInput& input)
      : tree_(tree), node_(node), style_(tree.style(node)), input_(input) {}

  LayoutOutput run();

  float min_content_contribution(GridItem& item, AbsoluteAxis axis) override;
  float max_content_contribution(GridItem& item, AbsoluteAxis axis) override;
  float minimum_contribution(GridItem& item, AbsoluteAxis axis, const std::vector<GridTrack>& tracks) override;

 private:
  // 7. The explicit grid; 8. placement; the implicit tracks.
  void build_grid();
  // 12.1 The grid sizing algorithm, one axis.
  void size_tracks(AbsoluteAxis axis, AvailableSpace available);
  float tracks_extent(const std::vector<GridTrack>& tracks, float gap) const;
  // 10.5 Aligning the grid: justify-content and align-content.
  void align_tracks(std::vector<GridTrack>& tracks, float inner, float gap, float start, ContentAlignment alignment);
  void lay_out_items();
  void lay_out_absolute_children();
  void record_detail();

  float area_size(const GridItem& item, AbsoluteAxis axis) const;
  float used_width(GridItem& item, float area_width);
  float content_contribution(GridItem& item, AbsoluteAxis axis, AvailableSpace constraint);
  void reset_contributions();

  TreeView& tree_;
  NodeId node_;
  const Style& style_;
  LayoutInput input_;

  BoxModel box_{};
  SizeStyles styles_{};
  OptionalSize node_size_{};
  OptionalFloat inner_width_;
  OptionalFloat inner_height_;
  float column_gap_ = 0.0f;
  float row_gap_ = 0.0f;

  ExplicitAxis explicit_rows_;
  ExplicitAxis explicit_columns_;
  int first_row_line_ = 0;     // origin-zero line of track 0
  int first_column_line_ = 0;
  std::vector<GridTrack> rows_;
  std::vector<GridTrack> columns_;
  std::vector<GridItem> items_;
  std::vector<std::uint32_t> absolute_order_;
  std::vector<NodeId> absolute_;

  Size<float> size_{};
  Size<float> content_size_{};
  OptionalFloat baseline_;
};

LayoutOutput GridFormattingContext::run() {
  ContainerStart start = start_container(tree_, node_, style_, input_);
  input_ = start.input;
  box_ = start.box;
  styles_ = start.styles;
  node_size_ = start.node_size;
  if (start.answer) return LayoutOutput::from_size(*start.answer);
  const Size<float> padding_border = box_.padding_border();
  const Size<float> inset = box_.inset_sums();
  if (node_size_.width) inner_width_ = std::max(0.0f, *node_size_.width - inset.width);
  if (node_size_.height) inner_height_ = std::max(0.0f, *node_size_.height - inset.height);

  // 12.1, step 1: the columns. A grid whose width the caller has not fixed
  // takes its fit-content width in definite space, and its min- or
  // max-content width under a constraint.
  const Rect<float> margin = zero_auto(box_.margin);
  if (!inner_width_ && input_.available_space.width.is_definite()) {
    const float room = *input_.available_space.width.amount() - sum(margin, AbsoluteAxis::Horizontal);
    const float width = fit_content_size(tree_, node_, input_, AbsoluteAxis::Horizontal, room);
    inner_width_ = std::max(0.0f, clamp_size(width, styles_.min.width, styles_.max.width, padding_border.width) -
                                      inset.width);
  }
  column_gap_ = std::max(0.0f, style_.gap.width.resolve_or_zero(inner_width_));
  row_gap_ = std::max(0.0f, style_.gap.height.resolve_or_zero(inner_height_));
  build_grid();

  if (inner_width_) {
    size_tracks(AbsoluteAxis::Horizontal, AvailableSpace::definite(*inner_width_));
  } else {
    const AvailableSpace constraint = input_.available_space.width.is_min_content() ? AvailableSpace::min_content()
                                                                                    : AvailableSpace::max_content();
    size_tracks(AbsoluteAxis::Horizontal, constraint);
    const float width = tracks_extent(columns_, column_gap_) + inset.width;
    inner_width_ = clamp_size(width, styles_.min.width, styles_.max.width, padding_border.width) - inset.width;
  }
  // Step 2: the rows, the items' widths now known. An auto height is a
  // max-content constraint.
  for (GridItem& item : items_) item.used_width.reset();
  reset_contributions();
  if (inner_height_) {
    size_tracks(AbsoluteAxis::Vertical, AvailableSpace::definite(*inner_height_));
  } else {
    size_tracks(AbsoluteAxis::Vertical, input_.available_space.height.is_min_content() ? AvailableSpace::min_content()
                                                                                       : AvailableSpace::max_content());
    const float height = tracks_extent(rows_, row_gap_) + inset.height;
    inner_height_ = clamp_size(height, styles_.min.height, styles_.max.height, padding_border.height) - inset.height;
  }
  size_ = {*inner_width_ + inset.width, *inner_height_ + inset.height};

  // 10.5 Aligning the grid.
  align_tracks(columns_, *inner_width_, column_gap_, box_.content_inset.left, style_.justify_content);
  align_tracks(rows_, *inner_height_, row_gap_, box_.content_inset.top, style_.align_content);

  if (input_.run_mode == RunMode::PerformLayout) {
    lay_out_items();
    lay_out_absolute_children();
    record_detail();
  }
  LayoutOutput output = LayoutOutput::from_size(size_);
  output.content_size = content_size_;
  output.first_baselines.y = baseline_;
  return output;
}

void GridFormattingContext::build_grid() {
  const Size<float> inset = box_.inset_sums();
  // 7.2 The explicit grid, auto repetitions counted against the content box.
  explicit_columns_ = expand_explicit_axis(style_.grid_template_columns, inner_width_,
                                           maybe_sub(styles_.max.width, inset.width),
                                           maybe_sub(styles_.min.width, inset.width), column_gap_,
                                           style_.grid_template_areas, AbsoluteAxis::Horizontal);
  explicit_rows_ = expand_explicit_axis(style_.grid_template_rows, inner_height_,
                                        maybe_sub(styles_.max.height, inset.height),
                                        maybe_sub(styles_.min.height, inset.height), row_gap_,
                                        style_.grid_template_areas, AbsoluteAxis::Vertical);

  // 8.5 Placement, in order-modified document order.
  const std::size_t count = tree_.child_count(node_);
  std::vector<std::uint32_t> sequence(count);
  std::iota(sequence.begin(), sequence.end(), 0u);
  bool reordered = false;
  for (std::size_t i = 0; i < count && !reordered; ++i) reordered = tree_.style(tree_.child(node_, i)).order != 0;
  if (reordered) {
    std::stable_sort(sequence.begin(), sequence.end(), [&](std::uint32_t a, std::uint32_t b) {
      return tree_.style(tree_.child(node_, a)).order < tree_.style(tree_.child(node_, b)).order;
    });
  }
  std::vector<AxisSpan> row_spans;
  std::vector<AxisSpan> column_spans;
  for (std::uint32_t position = 0; position < count; ++position) {
    const NodeId child = tree_.child(node_, sequence[position]);
    const Style& s = tree_.style(child);
    if (s.display == Display::None) {
      if (input_.run_mode == RunMode::PerformLayout) hide_child(tree_, child, position);
      continue;
    }
    if (s.is_out_of_flow()) {
      absolute_order_.push_back(position);
      absolute_.push_back(child);
      continue;
    }
    GridItem item;
    item.node = child;
    item.style = &s;
    item.order = position;
    item.margin_is_auto = {s.margin.left.is_auto(), s.margin.right.is_auto(), s.margin.top.is_auto(),
                           s.margin.bottom.is_auto()};
    const bool has_ratio = s.aspect_ratio && *s.aspect_ratio > 0.0f;
    // normal: stretch; in the block axis a box with an aspect ratio takes
    // its height from its width instead (start), as browsers do (section 6.2).
    auto resolve = [&](std::optional<ItemAlignment> self, std::optional<ItemAlignment> items, bool block_axis) {
      ItemAlignment a = self.value_or(items.value_or(ItemAlignment::Normal));
      if (a == ItemAlignment::Normal) a = has_ratio && block_axis ? ItemAlignment::Start : ItemAlignment::Stretch;
      return a;
    };
    item.justify_self = resolve(s.justify_self, style_.justify_items, false);
    item.align_self = resolve(s.align_self, style_.align_items, true);
    items_.push_back(item);
    row_spans.push_back(resolve_axis_placement(s.grid_row, explicit_rows_));
    column_spans.push_back(resolve_axis_placement(s.grid_column, explicit_columns_));
  }
  place_grid_items(row_spans, column_spans, style_.grid_auto_flow, explicit_rows_.count, explicit_columns_.count);

  // 7.5 The implicit grid: tracks before and after the explicit ones.
  int row_min = 0;
  int row_max = explicit_rows_.count;
  int column_min = 0;
  int column_max = explicit_columns_.count;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    row_min = std::min(row_min, row_spans[i].start);
    row_max = std::max(row_max, row_spans[i].end);
    column_min = std::min(column_min, column_spans[i].start);
    column_max = std::max(column_max, column_spans[i].end);
  }
  first_row_line_ = row_min;
  first_column_line_ = column_min;
  auto build = [](std::vector<GridTrack>& tracks, const ExplicitAxis& axis, const std::vector<TrackSizing>& pattern,
                  int min, int max) {
    tracks.resize(static_cast<std::size_t>(max - min));
    const int template_count = static_cast<int>(axis.tracks.size());
    for (int line = min; line < max; ++line) {
      GridTrack& track = tracks[static_cast<std::size_t>(line - min)];
      if (line >= 0 && line < template_count) {
        track.sizing = axis.tracks[static_cast<std::size_t>(line)];
        // An empty auto-fit track collapses (section 7.2.3.2); marked here,
        // cleared below where an item occupies it.
        track.collapsed = axis.auto_fit[static_cast<std::size_t>(line)];
      } else {
        track.sizing = auto_track(pattern, line, template_count);
      }
    }
  };
  build(rows_, explicit_rows_, style_.grid_auto_rows, row_min, row_max);
  build(columns_, explicit_columns_, style_.grid_auto_columns, column_min, column_max);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    GridItem& item = items_[i];
    item.rows = {row_spans[i].start - row_min, row_spans[i].end - row_min};
    item.columns = {column_spans[i].start - column_min, column_spans[i].end - column_min};
    for (int r = item.rows.start; r < item.rows.end; ++r) rows_[r].collapsed = false;
    for (int c = item.columns.start; c < item.columns.end; ++c) columns_[c].collapsed = false;
  }
  for (GridItem& item : items_) {
    for (int r = item.rows.start; r < item.rows.end; ++r) item.crosses_flexible_row |= max_is_flexible(rows_[r]);
    for (int c = item.columns.start; c < item.columns.end; ++c) {
      item.crosses_flexible_column |= max_is_flexible(columns_[c]);
    }
  }
}

float GridFormattingContext::tracks_extent(const std::vector<GridTrack>& tracks, float gap) const {
  float total = 0.0f;
  int open = 0;
  for (const GridTrack& t : tracks) {
    total += t.base_size;
    open += t.collapsed ? 0 : 1;
  }
  return total + (open > 1 ? gap * static_cast<float>(open - 1) : 0.0f);
}

void GridFormattingContext::size_tracks(AbsoluteAxis axis, AvailableSpace available) {
  const Size<float> inset = box_.inset_sums();
  TrackSizingAxis sizing;
  sizing.axis = axis;
  sizing.tracks = axis == AbsoluteAxis::Horizontal ? &columns_ : &rows_;
  sizing.gap = axis == AbsoluteAxis::Horizontal ? column_gap_ : row_gap_;
  sizing.available = available;
  sizing.inner_min = maybe_sub(styles_.min.get(axis), inset.get(axis));
  sizing.inner_max = maybe_sub(styles_.max.get(axis), inset.get(axis));
  const ContentAlignment alignment = axis == AbsoluteAxis::Horizontal ? style_.justify_content : style_.align_content;
  sizing.stretch_auto_tracks = alignment == ContentAlignment::Normal || alignment == ContentAlignment::Stretch;
  run_track_sizing_algorithm(sizing, items_, *this);
}

void GridFormattingContext::reset_contributions() {
  for (GridItem& item : items_) {
    item.min_content_contribution.reset();
    item.max_content_contribution.reset();
    item.minimum_contribution.reset();
  }
}

float GridFormattingContext::area_size(const GridItem& item, AbsoluteAxis axis) const {
  const std::vector<GridTrack>& tracks = axis == AbsoluteAxis::Horizontal ? columns_ : rows_;
  const float gap = axis == AbsoluteAxis::Horizontal ? column_gap_ : row_gap_;
  const Line<int> span = item_tracks(item, axis);
  float total = 0.0f;
  int open = 0;
  for (int i = span.start; i < span.end; ++i) {
    total += tracks[i].base_size;
    open += tracks[i].collapsed ? 0 : 1;
  }
  return total + (open > 1 ? gap * static_cast<float>(open - 1) : 0.0f);
}

float GridFormattingContext::used_width(GridItem& item, float area_width) {
  // 6.2 (justify-self): a definite width, else stretched to the area, else
  // the fit-content width in the area.
  if (item.used_width) return *item.used_width;
  const Style& s = *item.style;
  const OptionalSize area{area_width, std::nullopt};
  const BoxModel box = box_model(s, area);
  const Size<float> pb = box.padding_border();
  const SizeStyles styles = size_styles(s, area, pb);
  const Rect<float> margin = zero_auto(box.margin);
  float width;
  if (styles.size.width) {
    width = *styles.size.width;
  } else if (item.justify_self == ItemAlignment::Stretch && !item.margin_is_auto.left && !item.margin_is_auto.right) {
    width = area_width - margin.left - margin.right;
  } else {
    const LayoutInput probe = size_input({}, area, {AvailableSpace::definite(area_width), AvailableSpace::max_content()});
    width = tree_.layout_child(item.node, probe).size.width;
  }
  item.used_width = clamp_size(width, styles.min.width, styles.max.width, pb.width);
  return *item.used_width;
}

float GridFormattingContext::content_contribution(GridItem& item, AbsoluteAxis axis, AvailableSpace constraint) {
  // 11.5: the item's outer min- or max-content size in `axis`, clamped by
  // its min and max sizes. Rows are measured at the item's used width.
  const Style& s = *item.style;
  if (axis == AbsoluteAxis::Horizontal) {
    const BoxModel box = box_model(s, {});
    const Size<float> pb = box.padding_border();
    const SizeStyles styles = size_styles(s, {}, pb);
    const Rect<float> margin = zero_auto(box.margin);
    float width;
    if (styles.size.width) {
      width = *styles.size.width;
    } else {
      const LayoutInput probe = size_input({std::nullopt, styles.size.height}, {}, {constraint, AvailableSpace::max_content()});
      width = tree_.layout_child(item.node, probe).size.width;
    }
    return clamp_size(width, styles.min.width, styles.max.width, pb.width) + margin.left + margin.right;
  }
  const float area_width = area_size(item, AbsoluteAxis::Horizontal);
  const float width = used_width(item, area_width);
  const OptionalSize area{area_width, std::nullopt};
  const BoxModel box = box_model(s, area);
  const Size<float> pb = box.padding_border();
  const SizeStyles styles = size_styles(s, area, pb);
  const Rect<float> margin = zero_auto(box.margin);
  float height;
  if (styles.size.height) {
    height = *styles.size.height;
  } else if (s.aspect_ratio && *s.aspect_ratio > 0.0f) {
    height = transfer_through_ratio(width, AbsoluteAxis::Horizontal, *s.aspect_ratio, s.box_sizing, pb);
  } else {
    const LayoutInput probe = size_input({width, std::nullopt}, area, {AvailableSpace::definite(width), constraint});
    height = tree_.layout_child(item.node, probe).size.height;
  }
  return clamp_size(height, styles.min.height, styles.max.height, pb.height) + margin.top + margin.bottom;
}

float GridFormattingContext::min_content_contribution(GridItem& item, AbsoluteAxis axis) {
  if (!item.min_content_contribution) {
    item.min_content_contribution = content_contribution(item, axis, AvailableSpace::min_content());
  }
  return *item.min_content_contribution;
}

float GridFormattingContext::max_content_contribution(GridItem& item, AbsoluteAxis axis) {
  if (!item.max_content_contribution) {
    item.max_content_contribution = content_contribution(item, axis, AvailableSpace::max_content());
  }
  return *item.max_content_contribution;
}

float GridFormattingContext::minimum_contribution(GridItem& item, AbsoluteAxis axis,
                                                  const std::vector<GridTrack>& tracks) {
  // 6.6: the outer size of the item's used minimum size where its preferred
  // size is auto; its min-content contribution otherwise. An auto minimum is
  // the content-based minimum for an item that is no scroll container and
  // spans an auto-minimum track (not several tracks with a flexible one).
  if (item.minimum_contribution) return *item.minimum_contribution;
  const Style& s = *item.style;
  const Dimension& preferred = s.size.get(axis);
  if (preferred.is_length()) return *(item.minimum_contribution = min_content_contribution(item, axis));
  const float area_width = axis == AbsoluteAxis::Vertical ? area_size(item, AbsoluteAxis::Horizontal) : 0.0f;
  const OptionalSize area = axis == AbsoluteAxis::Vertical ? OptionalSize{area_width, std::nullopt} : OptionalSize{};
  const BoxModel box = box_model(s, area);
  const Size<float> pb = box.padding_border();
  const SizeStyles styles = size_styles(s, area, pb);
  const float margins = sum(zero_auto(box.margin), axis);
  float minimum = pb.get(axis);
  if (!s.min_size.get(axis).is_auto()) {
    minimum = std::max(minimum, styles.min.get(axis).value_or(0.0f));
  } else if (!is_scroll_container(s, axis)) {
    const Line<int> span = item_tracks(item, axis);
    bool auto_min = false;
    bool flexible = false;
    bool all_fixed_max = true;
    float fixed_max = (span.end - span.start - 1) * (axis == AbsoluteAxis::Horizontal ? column_gap_ : row_gap_);
    for (int i = span.start; i < span.end; ++i) {
      auto_min |= tracks[i].sizing.min.is_auto();
      flexible |= max_is_flexible(tracks[i]);
      if (tracks[i].sizing.max.is_length()) {
        fixed_max += tracks[i].sizing.max.value();
      } else {
        all_fixed_max = false;
      }
    }
    if (auto_min && !(flexible && span.end - span.start > 1)) {
      float content = min_content_contribution(item, axis) - margins;
      if (all_fixed_max) content = std::min(content, std::max(0.0f, fixed_max - margins));
      minimum = std::max(minimum, content);
    }
  }
  item.minimum_contribution = minimum + margins;
  return *item.minimum_contribution;
}

void GridFormattingContext::align_tracks(std::vector<GridTrack>& tracks, float inner, float gap, float start,
                                         ContentAlignment alignment) {
  int open = 0;
  for (const GridTrack& t : tracks) open += t.collapsed ? 0 : 1;
  const float free = inner - tracks_extent(tracks, gap);
  float initial = 0.0f;
  float between = 0.0f;
  const float n = static_cast<float>(open);
  switch (alignment) {
    case ContentAlignment::End:
    case ContentAlignment::FlexEnd: initial = free; break;
    case ContentAlignment::Center: initial = free / 2.0f; break;
    case ContentAlignment::SpaceBetween:
      if (free > 0.0f && open > 1) between = free / (n - 1.0f);
      break;
    case ContentAlignment::SpaceAround:
      // Negative free space falls back to safe center: start (CSS Box
      // Alignment 3, section 5.3).
      if (free > 0.0f && open > 0) {
        initial = free / n / 2.0f;
        between = free / n;
      }
      break;
    case ContentAlignment::SpaceEvenly:
      if (free > 0.0f && open > 0) initial = between = free / (n + 1.0f);
      break;
    default: break;
  }
  float offset = start + initial;
  bool first = true;
  for (GridTrack& t : tracks) {
    if (t.collapsed) {
      t.offset = offset;
      continue;
    }
    if (!first) offset += gap + between;
    first = false;
    t.offset = offset;
    offset += t.base_size;
  }
}

void GridFormattingContext::lay_out_items() {
  for (GridItem& item : items_) item.used_width.reset();
  OptionalFloat first_row_baseline;
  int baseline_row = -1;
  int baseline_column = 0;
  for (GridItem& item : items_) {
    const Style& s = *item.style;
    const float area_x = columns_[item.columns.start].offset;
    const float area_y = rows_[item.rows.start].offset;
    const float area_width = area_size(item, AbsoluteAxis::Horizontal);
    const float area_height = area_size(item, AbsoluteAxis::Vertical);
    const OptionalSize area{area_width, area_height};
    const BoxModel box = box_model(s, {area_width, area_width});
    const Size<float> pb = box.padding_border();
    const SizeStyles styles = size_styles(s, area, pb);
    Rect<float> margin = zero_auto(box.margin);

    const float width = used_width(item, area_width);
    float height;
    if (styles.size.height) {
      height = *styles.size.height;
    } else if (item.align_self == ItemAlignment::Stretch && !item.margin_is_auto.top && !item.margin_is_auto.bottom) {
      height = area_height - margin.top - margin.bottom;
    } else if (s.aspect_ratio && *s.aspect_ratio > 0.0f) {
      height = transfer_through_ratio(width, AbsoluteAxis::Horizontal, *s.aspect_ratio, s.box_sizing, pb);
    } else {
      const LayoutInput probe = size_input({width, std::nullopt}, area,
                                           {AvailableSpace::definite(width), AvailableSpace::definite(area_height)});
      height = tree_.layout_child(item.node, probe).size.height;
    }
    height = clamp_size(height, styles.min.height, styles.max.height, pb.height);
    const LayoutOutput out = tree_.layout_child(
        item.node, perform_input({width, height}, area,
                                 {AvailableSpace::definite(area_width), AvailableSpace::definite(area_height)}));

    // 10.3 and 10.4: auto margins take the free space, else the self
    // alignment places the margin box in the area.
    Point<float> location;
    for (AbsoluteAxis axis : {AbsoluteAxis::Horizontal, AbsoluteAxis::Vertical}) {
      const float area_extent = axis == AbsoluteAxis::Horizontal ? area_width : area_height;
      const float free = area_extent - out.size.get(axis) - margin.start(axis) - margin.end(axis);
      const bool auto_start = item.margin_is_auto.start(axis);
      const bool auto_end = item.margin_is_auto.end(axis);
      float offset = 0.0f;
      if ((auto_start || auto_end) && free > 0.0f) {
        const float share = auto_start && auto_end ? free / 2.0f : free;
        if (auto_start) margin.start(axis) = share;
        if (auto_end) margin.end(axis) = share;
      } else if (!auto_start && !auto_end) {
        const ItemAlignment alignment = axis == AbsoluteAxis::Horizontal ? item.justify_self : item.align_self;
        offset = align_fraction(alignment) * free;
      }
      location.get(axis) = (axis == AbsoluteAxis::Horizontal ? area_x : area_y) + offset + margin.start(axis);
    }
    const Point<float> shift = relative_offset(s, area);
    location.x += shift.x;
    location.y += shift.y;
    tree_.place_child(item.node, make_layout(item.order, location, out, box, margin));
    const Size<float> reach = overflow_contribution(s, location, out);
    content_size_.width = std::max(content_size_.width, reach.width);
    content_size_.height = std::max(content_size_.height, reach.height);

    // The first row's first item gives the container's baseline.
    if (baseline_row < 0 || item.rows.start < baseline_row ||
        (item.rows.start == baseline_row && item.columns.start < baseline_column)) {
      baseline_row = item.rows.start;
      baseline_column = item.columns.start;
      first_row_baseline = location.y + out.first_baselines.y.value_or(out.size.height);
    }
  }
  baseline_ = first_row_baseline;
  content_size_.width += box_.padding.right;
  content_size_.height += box_.padding.bottom;
}

void GridFormattingContext::lay_out_absolute_children() {
  // 9.1 (CSS Grid 2): the containing block is the area between the lines the
  // child's placement names; an auto or missing line is the padding edge.
  const float padding_left = box_.border.left;
  const float padding_top = box_.border.top;
  const float padding_right = size_.width - box_.border.right;
  const float padding_bottom = size_.height - box_.border.bottom;
  auto line_edge = [](const std::vector<GridTrack>& tracks, std::optional<int> index, bool is_start,
                      float fallback) -> float {
    const int n = static_cast<int>(tracks.size());
    if (!index || *index < 0 || *index > n) return fallback;
    if (is_start) return *index < n ? tracks[*index].offset : tracks[n - 1].offset + tracks[n - 1].base_size;
    return *index > 0 ? tracks[*index - 1].offset + tracks[*index - 1].base_size : tracks[0].offset;
  };
  auto to_index = [](std::optional<int> line, int first) -> std::optional<int> {
    if (!line) return std::nullopt;
    return *line - first;
  };
  for (std::size_t i = 0; i < absolute_.size(); ++i) {
    const Style& s = tree_.style(absolute_[i]);
    float left = padding_left;
    float right = padding_right;
    float top = padding_top;
    float bottom = padding_bottom;
    if (!columns_.empty()) {
      left = line_edge(columns_, to_index(resolve_definite_line(s.grid_column.start, explicit_columns_, true), first_column_line_), true, padding_left);
      right = line_edge(columns_, to_index(resolve_definite_line(s.grid_column.end, explicit_columns_, false), first_column_line_), false, padding_right);
    }
    if (!rows_.empty()) {
      top = line_edge(rows_, to_index(resolve_definite_line(s.grid_row.start, explicit_rows_, true), first_row_line_), true, padding_top);
      bottom = line_edge(rows_, to_index(resolve_definite_line(s.grid_row.end, explicit_rows_, false), first_row_line_), false, padding_bottom);
    }
    const ContainingBlock cb{{left, top}, {std::max(0.0f, right - left), std::max(0.0f, bottom - top)}};
    StaticPosition position;
    position.area_origin = cb.origin;
    position.area_size = cb.size;
    position.align = {align_fraction(s.justify_self.value_or(style_.justify_items.value_or(ItemAlignment::Start))),
                      align_fraction(s.align_self.value_or(style_.align_items.value_or(ItemAlignment::Start)))};
    const Size<float> reach = lay_out_absolute_child(tree_, absolute_[i], absolute_order_[i], cb, position);
    content_size_.width = std::max(content_size_.width, reach.width);
    content_size_.height = std::max(content_size_.height, reach.height);
  }
}

void GridFormattingContext::record_detail() {
  GridDetail* detail = tree_.grid_detail(node_);
  if (!detail) return;
  detail->rows.clear();
  detail->columns.clear();
  detail->items.clear();
  for (const GridTrack& t : rows_) detail->rows.push_back({t.offset, t.base_size});
  for (const GridTrack& t : columns_) detail->columns.push_back({t.offset, t.base_size});
  for (const GridItem& item : items_) {
    detail->items.push_back({item.node,
                             {static_cast<std::uint32_t>(item.rows.start), static_cast<std::uint32_t>(item.rows.end)},
                             {static_cast<std::uint32_t>(item.columns.start), static_cast<std::uint32_t>(item.columns.end)}});
  }
}

}  // namespace

LayoutOutput compute_grid_layout(TreeView& tree, NodeId node, const LayoutInput& input) {
  return GridFormattingContext(tree, node, input).run();
}

}  // namespace kiz_layout
