// Grid layout: CSS Grid Layout Module Level 2. The explicit grid and
// placement live in explicit_grid.cpp and placement.cpp, track sizing in
// track_sizing.cpp; this file runs the grid layout algorithm (section 12)
// and aligns and places the items (sections 10 and 11.1).
#include <kiz_layout/layout.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "../internal/absolute.hpp"
#include "../internal/grid.hpp"
#include "../internal/intrinsic.hpp"

namespace kiz_layout {

using namespace internal;

namespace internal {

bool width_follows_height(const Style& style) {
  auto percent = [](const Dimension& d) {
    return d.kind() == DimensionKind::Percent || d.kind() == DimensionKind::FitContentPercent;
  };
  return (style.aspect_ratio && *style.aspect_ratio > 0.0f) || percent(style.size.height) ||
         percent(style.min_size.height) || percent(style.max_size.height);
}

float align_fraction(ItemAlignment alignment) {
  switch (alignment) {
    case ItemAlignment::End:
    case ItemAlignment::FlexEnd:
    case ItemAlignment::SelfEnd: return 1.0f;
    case ItemAlignment::Center: return 0.5f;
    default: return 0.0f;
  }
}

}  // namespace internal

namespace {

// auto_track: the implicit track at origin-zero line `index` of an axis
// with `template_count` template tracks: the grid-auto-rows/columns pattern
// repeats after the template and, going backwards, before it (section 7.6).
TrackSizing auto_track(const std::vector<TrackSizing>& pattern, int index, int template_count) {
  if (pattern.empty()) return {Dimension::auto_(), Dimension::auto_()};
  const int n = static_cast<int>(pattern.size());
  if (index >= template_count) return pattern[static_cast<std::size_t>((index - template_count) % n)];
  return pattern[static_cast<std::size_t>(n - 1 - (-index - 1) % n)];
}

}  // namespace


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
  retaining_ = tree_.child_count(node_) >= GridRetained::kMinChildren && tree_.retained(node_) != nullptr;
  if (retaining_ && !skip_retained_) {
    if (std::optional<LayoutOutput> output = rerun()) return *std::move(output);
  }
  keeping_ = retaining_;
  sizing_inner_width_ = inner_width_;
  sizing_inner_height_ = inner_height_;
  build_grid();

  const bool width_from_tracks = !inner_width_;
  const AvailableSpace column_space =
      inner_width_ ? AvailableSpace::definite(*inner_width_)
                   : (input_.available_space.width.is_min_content() ? AvailableSpace::min_content()
                                                                    : AvailableSpace::max_content());
  auto size_columns = [&] {
    size_tracks(AbsoluteAxis::Horizontal, column_space);
    if (width_from_tracks) {
      const float width = tracks_extent(columns_, column_gap_) + inset.width;
      inner_width_ = clamp_size(width, styles_.min.width, styles_.max.width, padding_border.width) - inset.width;
    }
  };
  size_columns();
  // Step 2: the rows, the items' widths now known. An auto height is a
  // max-content constraint.
  bool may_reresolve = false;
  for (const GridItem& item : items_) may_reresolve |= width_follows_height(*item.style);
  if (keeping_) {
    for (const GridItem& item : items_) {
      keeping_ &= !is_baseline_aligned(item, AbsoluteAxis::Horizontal) &&
                  !is_baseline_aligned(item, AbsoluteAxis::Vertical);
    }
    keeping_ &= !may_reresolve;
  }
  if (keeping_) {
    column_contributions_.resize(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const GridItem& item = items_[i];
      column_contributions_[i] = {item.min_content_contribution, item.max_content_contribution,
                                  item.minimum_contribution};
    }
  }
  std::vector<OptionalFloat> column_contributions;
  if (may_reresolve) {
    column_contributions.resize(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) column_contributions[i] = items_[i].min_content_contribution;
  }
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
  if (keeping_) {
    row_contributions_.resize(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const GridItem& item = items_[i];
      row_contributions_[i] = {item.min_content_contribution, item.max_content_contribution, item.minimum_contribution};
    }
  }
  // Step 3: where the row sizes change an item's min-content contribution
  // to the columns, the columns are sized once more; the rows are kept. The
  // items asked again are those whose own width follows from their height:
  // an aspect ratio, or a block size that is a percentage of the area.
  // (Content that depends on the block size, under rows that were fixed,
  // already had them in step 1.)
  std::vector<OptionalFloat> first_rooms(column_contributions.size());
  for (std::size_t i = 0; i < first_rooms.size(); ++i) first_rooms[i] = column_pass_height(items_[i]);
  rows_sized_ = true;
  if (may_reresolve) reset_contributions();
  bool changed = false;
  for (std::size_t i = 0; i < column_contributions.size() && !changed; ++i) {
    // Items whose columns took no contribution, and items whose rows were
    // already known (fixed), keep theirs.
    if (!column_contributions[i] || !width_follows_height(*items_[i].style)) continue;
    const OptionalFloat room = column_pass_height(items_[i]);
    if (first_rooms[i] && std::fabs(*first_rooms[i] - *room) < 0.001f) continue;
    const float now = min_content_contribution(items_[i], AbsoluteAxis::Horizontal);
    changed = std::fabs(now - *column_contributions[i]) > 0.001f;
  }
  if (changed) {
    size_columns();
    for (GridItem& item : items_) item.used_width.reset();
  }
  reset_contributions();
  size_ = {*inner_width_ + inset.width, *inner_height_ + inset.height};

  // 10.5 Aligning the grid.
  align_tracks(columns_, *inner_width_, column_gap_, box_.content_inset.left, style_.justify_content);
  align_tracks(rows_, *inner_height_, row_gap_, box_.content_inset.top, style_.align_content);

  LayoutOutput output = LayoutOutput::from_size(size_);
  if (input_.run_mode == RunMode::PerformLayout) {
    lay_out_items();
    lay_out_absolute_children(output);
    record_detail();
  }
  output.content_size = content_size_;
  output.first_baselines.y = baseline_;
  if (retaining_) retain();
  return output;
}

GridItem GridFormattingContext::make_item(NodeId child, const Style& s, std::uint32_t position) const {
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
  return item;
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
  if (keeping_) children_.resize(count);
  for (std::uint32_t position = 0; position < count; ++position) {
    const NodeId child = tree_.child(node_, sequence[position]);
    const Style& s = tree_.style(child);
    if (keeping_) {
      GridChild& record = children_[sequence[position]];
      record.order = s.order;
      record.position = position;
      record.item = static_cast<std::uint32_t>(items_.size());
      record.kind = s.display == Display::None ? GridChild::Kind::Hidden
                    : s.is_out_of_flow()       ? GridChild::Kind::OutOfFlow
                                               : GridChild::Kind::Item;
    }
    if (s.display == Display::None) {
      if (input_.run_mode == RunMode::PerformLayout) hide_child(tree_, child, position);
      continue;
    }
    if (s.is_out_of_flow()) {
      absolute_order_.push_back(position);
      absolute_.push_back(child);
      continue;
    }
    items_.push_back(make_item(child, s, position));
    row_spans.push_back(resolve_axis_placement(s.grid_row, explicit_rows_));
    column_spans.push_back(resolve_axis_placement(s.grid_column, explicit_columns_));
  }
  if (keeping_) {
    row_spans_ = row_spans;
    column_spans_ = column_spans;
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
  compute_baseline_shims(axis);
  TrackSizingAxis sizing = sizing_axis(axis, available);
  if (keeping_) sizing.intrinsic = axis == AbsoluteAxis::Horizontal ? &column_intrinsic_ : &row_intrinsic_;
  run_track_sizing_algorithm(sizing, items_, *this);
}

TrackSizingAxis GridFormattingContext::sizing_axis(AbsoluteAxis axis, AvailableSpace available) {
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
  return sizing;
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

OptionalFloat GridFormattingContext::column_pass_height(const GridItem& item) const {
  if (rows_sized_) return area_size(item, AbsoluteAxis::Vertical);
  float total = 0.0f;
  for (int r = item.rows.start; r < item.rows.end; ++r) {
    const Dimension& max = rows_[r].sizing.max;
    const OptionalFloat size = max.is_length() || max.is_percent() ? max.resolve(inner_height_) : std::nullopt;
    if (!size) return std::nullopt;
    total += std::max(0.0f, *size);
  }
  const int spanned = item.rows.end - item.rows.start;
  return total + (spanned > 1 ? row_gap_ * static_cast<float>(spanned - 1) : 0.0f);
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
    // A box stretched in the block axis is measured at that height (which
    // an aspect ratio turns into its width).
    const OptionalFloat room = column_pass_height(item);
    OptionalFloat height;
    if (room && s.size.height.is_auto() && item.align_self == ItemAlignment::Stretch && !item.margin_is_auto.top &&
        !item.margin_is_auto.bottom) {
      const SizeStyles block = size_styles(s, {area_width, room}, pb);
      height = clamp_size(*room - margin.top - margin.bottom, block.min.height, block.max.height, pb.height);
    }
    const LayoutInput probe = size_input({std::nullopt, height}, area,
                                         {AvailableSpace::definite(area_width), AvailableSpace::from(room)});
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
    // The block-axis room (11.1 step 1): the rows once sized, else the fixed
    // rows the item spans; a percentage height and a stretched height
    // resolve against it.
    const OptionalFloat room = column_pass_height(item);
    const OptionalSize area{std::nullopt, room};
    const BoxModel box = box_model(s, {});
    const Size<float> pb = box.padding_border();
    const SizeStyles styles = size_styles(s, area, pb);
    const Rect<float> margin = zero_auto(box.margin);
    float width;
    if (styles.size.width) {
      width = *styles.size.width;
    } else {
      OptionalFloat height = clamp_by(styles.size.height, styles.min.height, styles.max.height);
      if (!height && room && s.size.height.is_auto() && item.align_self == ItemAlignment::Stretch &&
          !item.margin_is_auto.top && !item.margin_is_auto.bottom) {
        height = clamp_size(*room - margin.top - margin.bottom, styles.min.height, styles.max.height, pb.height);
      }
      const LayoutInput probe =
          size_input({std::nullopt, height}, area, {constraint, AvailableSpace::from(room)});
      width = tree_.layout_child(item.node, probe).size.width;
    }
    return clamp_size(width, styles.min.width, styles.max.width, pb.width) + margin.left + margin.right +
           item.baseline_shim;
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
  return clamp_size(height, styles.min.height, styles.max.height, pb.height) + margin.top + margin.bottom +
         item.baseline_shim;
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
      float content = min_content_contribution(item, axis) - margins - item.baseline_shim;
      if (all_fixed_max) content = std::min(content, std::max(0.0f, fixed_max - margins));
      minimum = std::max(minimum, content);
    }
  }
  item.minimum_contribution = minimum + margins + item.baseline_shim;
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

GridFormattingContext::LaidItem GridFormattingContext::lay_out_item(GridItem& item) {
  const Style& s = *item.style;
  LaidItem laid;
  laid.area = {area_size(item, AbsoluteAxis::Horizontal), area_size(item, AbsoluteAxis::Vertical)};
  const OptionalSize area{laid.area.width, laid.area.height};
  laid.box = box_model(s, {laid.area.width, laid.area.width});
  const Size<float> pb = laid.box.padding_border();
  const SizeStyles styles = size_styles(s, area, pb);
  laid.margin = zero_auto(laid.box.margin);

  const float width = used_width(item, laid.area.width);
  float height;
  if (styles.size.height) {
    height = *styles.size.height;
  } else if (item.align_self == ItemAlignment::Stretch && !item.margin_is_auto.top && !item.margin_is_auto.bottom) {
    height = laid.area.height - laid.margin.top - laid.margin.bottom;
  } else if (s.aspect_ratio && *s.aspect_ratio > 0.0f) {
    height = transfer_through_ratio(width, AbsoluteAxis::Horizontal, *s.aspect_ratio, s.box_sizing, pb);
  } else {
    const LayoutInput probe = size_input({width, std::nullopt}, area,
                                         {AvailableSpace::definite(width), AvailableSpace::definite(laid.area.height)});
    height = tree_.layout_child(item.node, probe).size.height;
  }
  height = clamp_size(height, styles.min.height, styles.max.height, pb.height);
  laid.out = tree_.layout_child(
      item.node, perform_input({width, height}, area,
                               {AvailableSpace::definite(laid.area.width), AvailableSpace::definite(laid.area.height)}));
  return laid;
}

GridPlaced GridFormattingContext::place_item(const GridItem& item, const LaidItem& laid, Point<float> shared) {
  const Style& s = *item.style;
  const LayoutOutput& out = laid.out;
  Rect<float> margin = laid.margin;
  const Point<float> area_origin{columns_[item.columns.start].offset, rows_[item.rows.start].offset};
  GridPlaced at;
  at.area = laid.area;
  // 10.3 and 10.4: auto margins take the free space, else the self
  // alignment places the margin box in the area.
  for (AbsoluteAxis axis : {AbsoluteAxis::Horizontal, AbsoluteAxis::Vertical}) {
    const float free = laid.area.get(axis) - out.size.get(axis) - margin.start(axis) - margin.end(axis);
    const bool auto_start = item.margin_is_auto.start(axis);
    const bool auto_end = item.margin_is_auto.end(axis);
    float offset = 0.0f;
    if ((auto_start || auto_end) && free > 0.0f) {
      const float share = auto_start && auto_end ? free / 2.0f : free;
      if (auto_start) margin.start(axis) = share;
      if (auto_end) margin.end(axis) = share;
    } else if (is_baseline_aligned(item, axis)) {
      offset = shared.get(axis) - item_baseline(item, out, laid.margin, axis);
    } else if (!auto_start && !auto_end) {
      const ItemAlignment alignment = axis == AbsoluteAxis::Horizontal ? item.justify_self : item.align_self;
      offset = align_fraction(alignment) * free;
    }
    at.offset.get(axis) = offset;
  }
  at.shift = relative_offset(s, {laid.area.width, laid.area.height});
  const Point<float> location = grid_item_location(area_origin, at.offset, margin, at.shift);
  at.layout = make_layout(item.order, location, out, laid.box, margin);
  at.reach = overflow_contribution(s, location, out);
  at.baseline = out.first_baselines.y.value_or(out.size.height);
  return at;
}

void GridFormattingContext::lay_out_items() {
  for (GridItem& item : items_) item.used_width.reset();
  // The shared baselines of the baseline-sharing groups (10.6), per start
  // row (align) and start column (justify), from the laid-out boxes; laying
  // an item out again below answers from its cache.
  std::vector<float> row_baseline;
  std::vector<float> column_baseline;
  for (GridItem& item : items_) {
    const bool vertical = is_baseline_aligned(item, AbsoluteAxis::Vertical);
    const bool horizontal = is_baseline_aligned(item, AbsoluteAxis::Horizontal);
    if (!vertical && !horizontal) continue;
    if (row_baseline.empty()) {
      row_baseline.assign(rows_.size(), -kInfinity);
      column_baseline.assign(columns_.size(), -kInfinity);
    }
    const LaidItem laid = lay_out_item(item);
    if (vertical) {
      float& shared = row_baseline[static_cast<std::size_t>(item.rows.start)];
      shared = std::max(shared, item_baseline(item, laid.out, laid.margin, AbsoluteAxis::Vertical));
    }
    if (horizontal) {
      float& shared = column_baseline[static_cast<std::size_t>(item.columns.start)];
      shared = std::max(shared, item_baseline(item, laid.out, laid.margin, AbsoluteAxis::Horizontal));
    }
  }

  OptionalFloat first_row_baseline;
  int baseline_row = -1;
  int baseline_column = 0;
  bool baseline_from_group = false;
  if (keeping_) placed_.resize(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    GridItem& item = items_[i];
    const LaidItem laid = lay_out_item(item);
    const LayoutOutput& out = laid.out;
    const Point<float> shared{
        column_baseline.empty() ? 0.0f : column_baseline[static_cast<std::size_t>(item.columns.start)],
        row_baseline.empty() ? 0.0f : row_baseline[static_cast<std::size_t>(item.rows.start)]};
    const GridPlaced at = place_item(item, laid, shared);
    const Point<float> location = at.layout.location;
    tree_.place_child(item.node, at.layout);
    take_deferred(out, location, pending_);
    keeping_ &= out.deferred.empty();
    content_size_.width = std::max(content_size_.width, at.reach.width);
    content_size_.height = std::max(content_size_.height, at.reach.height);
    if (keeping_) placed_[i] = at;

    // 10.7: the first row's shared baseline where items of it are
    // baseline-aligned, else its first item's baseline (row-major order).
    const bool in_group = is_baseline_aligned(item, AbsoluteAxis::Vertical);
    const bool earlier_row = baseline_row < 0 || item.rows.start < baseline_row;
    const bool same_row = item.rows.start == baseline_row;
    if (earlier_row || (same_row && in_group && !baseline_from_group) ||
        (same_row && !baseline_from_group && item.columns.start < baseline_column)) {
      baseline_row = item.rows.start;
      baseline_column = item.columns.start;
      baseline_from_group = in_group;
      baseline_item_ = static_cast<std::int32_t>(i);
      first_row_baseline = in_group ? rows_[item.rows.start].offset + row_baseline[static_cast<std::size_t>(item.rows.start)]
                                    : location.y + at.baseline;
    }
  }
  baseline_ = first_row_baseline;
  reach_ = content_size_;
  content_size_.width += box_.padding.right;
  content_size_.height += box_.padding.bottom;
}

bool GridFormattingContext::is_baseline_aligned(const GridItem& item, AbsoluteAxis axis) const {
  const ItemAlignment alignment = axis == AbsoluteAxis::Horizontal ? item.justify_self : item.align_self;
  return alignment == ItemAlignment::Baseline && !item.margin_is_auto.start(axis) && !item.margin_is_auto.end(axis);
}

float GridFormattingContext::item_baseline(const GridItem&, const LayoutOutput& out, const Rect<float>& margin,
                                           AbsoluteAxis axis) const {
  // From the margin box's start edge. Horizontal text has no baseline in
  // the inline axis: one is synthesized at the border box's left edge; a
  // box without a first baseline gets one at its border box's bottom edge
  // (CSS Box Alignment 3, section 9.1).
  if (axis == AbsoluteAxis::Horizontal) return margin.left;
  return margin.top + out.first_baselines.y.value_or(out.size.height);
}

void GridFormattingContext::compute_baseline_shims(AbsoluteAxis axis) {
  bool aligned = false;
  for (GridItem& item : items_) {
    item.baseline_shim = 0.0f;
    aligned |= is_baseline_aligned(item, axis);
  }
  if (!aligned) return;
  std::vector<float> shared(axis == AbsoluteAxis::Horizontal ? columns_.size() : rows_.size(), -kInfinity);
  std::vector<float> own(items_.size(), 0.0f);
  bool any = false;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    GridItem& item = items_[i];
    item.baseline_shim = 0.0f;
    if (!is_baseline_aligned(item, axis)) continue;
    any = true;
    const Style& s = *item.style;
    if (axis == AbsoluteAxis::Horizontal) {
      own[i] = zero_auto(box_model(s, {}).margin).left;
    } else {
      // Measured at the used width, with the content's own height.
      const float area_width = area_size(item, AbsoluteAxis::Horizontal);
      const float width = used_width(item, area_width);
      const OptionalSize area{area_width, std::nullopt};
      const BoxModel box = box_model(s, area);
      const SizeStyles styles = size_styles(s, area, box.padding_border());
      const LayoutOutput out = tree_.layout_child(
          item.node, perform_input({width, clamp_by(styles.size.height, styles.min.height, styles.max.height)}, area,
                                   {AvailableSpace::definite(width), AvailableSpace::max_content()}));
      own[i] = item_baseline(item, out, zero_auto(box.margin), axis);
    }
    const int start = axis == AbsoluteAxis::Horizontal ? item.columns.start : item.rows.start;
    float& group = shared[static_cast<std::size_t>(start)];
    group = std::max(group, own[i]);
  }
  if (!any) return;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    GridItem& item = items_[i];
    if (!is_baseline_aligned(item, axis)) continue;
    const int start = axis == AbsoluteAxis::Horizontal ? item.columns.start : item.rows.start;
    item.baseline_shim = shared[static_cast<std::size_t>(start)] - own[i];
  }
}

void GridFormattingContext::lay_out_absolute_children(LayoutOutput& output) {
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
  const bool positioned = is_positioned(style_);
  for (std::size_t i = 0; i < absolute_.size(); ++i) {
    const Style& s = tree_.style(absolute_[i]);
    const Point<float> align{
        align_fraction(s.justify_self.value_or(style_.justify_items.value_or(ItemAlignment::Start))),
        align_fraction(s.align_self.value_or(style_.align_items.value_or(ItemAlignment::Start)))};
    if (!positioned || s.position == Position::Fixed) {
      // Another box is the containing block: the static position is the
      // content box, and the placement properties do not apply.
      const Size<float> inset = box_.inset_sums();
      const StaticPosition position{{box_.content_inset.left, box_.content_inset.top},
                                    {std::max(0.0f, size_.width - inset.width), std::max(0.0f, size_.height - inset.height)},
                                    align};
      pending_.push_back(defer_child(absolute_[i], s, absolute_order_[i], position));
      continue;
    }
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
    position.align = align;
    const Size<float> reach =
        lay_out_absolute_child(tree_, absolute_[i], absolute_order_[i], cb, position, {}, output.deferred);
    content_size_.width = std::max(content_size_.width, reach.width);
    content_size_.height = std::max(content_size_.height, reach.height);
  }
  if (pending_.empty()) return;
  const Size<float> reach = resolve_deferred(tree_, style_, padding_box(size_, box_.border), pending_, output.deferred);
  content_size_.width = std::max(content_size_.width, reach.width);
  content_size_.height = std::max(content_size_.height, reach.height);
}

void GridFormattingContext::record_detail(bool items) {
  GridDetail* detail = tree_.grid_detail(node_);
  if (!detail) return;
  detail->rows.clear();
  detail->columns.clear();
  for (const GridTrack& t : rows_) detail->rows.push_back({t.offset, t.base_size});
  for (const GridTrack& t : columns_) detail->columns.push_back({t.offset, t.base_size});
  if (!items && detail->items.size() == items_.size()) return;
  detail->items.clear();
  for (const GridItem& item : items_) {
    detail->items.push_back({item.node,
                             {static_cast<std::uint32_t>(item.rows.start), static_cast<std::uint32_t>(item.rows.end)},
                             {static_cast<std::uint32_t>(item.columns.start), static_cast<std::uint32_t>(item.columns.end)}});
  }
}

LayoutOutput compute_grid_layout(TreeView& tree, NodeId node, const LayoutInput& input) {
  return GridFormattingContext(tree, node, input).run();
}

}  // namespace kiz_layout
