// Laying a grid container out again after some of its children changed.
// The run kept from its last layout under the same request is taken up
// again: placement is kept (the changed items keep their places), each
// axis is sized again from the kept contributions of the items that did
// not change (only the tracks the changed items reach, where the axis
// allows it), and only the items whose areas change are laid out or moved.
// Each step gives what the full algorithm gives; where that cannot be known
// cheaply, the full algorithm runs instead.
#include <algorithm>
#include <cmath>

#include "../internal/absolute.hpp"
#include "../internal/grid.hpp"

namespace kiz_layout::internal {
namespace {

bool holds(const std::vector<std::uint32_t>& sorted, std::uint32_t value) {
  return std::binary_search(sorted.begin(), sorted.end(), value);
}

void build_track_items(TrackItems& lists, const std::vector<GridItem>& items, std::size_t tracks, AbsoluteAxis axis,
                       bool& spanned) {
  lists.start.assign(tracks + 1, 0);
  spanned = false;
  for (const GridItem& item : items) {
    const Line<int> span = item_tracks(item, axis);
    spanned |= span.end - span.start > 1;
    for (int t = span.start; t < span.end; ++t) ++lists.start[static_cast<std::size_t>(t) + 1];
  }
  for (std::size_t t = 0; t < tracks; ++t) lists.start[t + 1] += lists.start[t];
  lists.items.resize(lists.start[tracks]);
  std::vector<std::uint32_t> cursor(lists.start.begin(), lists.start.end() - 1);
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    const Line<int> span = item_tracks(items[i], axis);
    for (int t = span.start; t < span.end; ++t) lists.items[cursor[static_cast<std::size_t>(t)]++] = i;
  }
}

template <class F>
void for_track_items(const TrackItems& lists, std::size_t track, F&& f) {
  for (std::uint32_t k = lists.start[track]; k < lists.start[track + 1]; ++k) f(lists.items[k]);
}

void clear_contributions(GridItem& item) {
  item.min_content_contribution.reset();
  item.max_content_contribution.reset();
  item.minimum_contribution.reset();
}

}  // namespace

bool GridFormattingContext::mark(GridRetainedRun& run, std::uint32_t index) const {
  if (run.visit[index] == run.epoch) return false;
  run.visit[index] = run.epoch;
  return true;
}

std::optional<LayoutOutput> GridFormattingContext::rerun() {
  RetainedSlot* slot = tree_.retained(node_);
  if (!slot) return std::nullopt;
  // The run is taken out while it is replayed; it goes back once replayed.
  std::unique_ptr<GridRetainedRun> run = GridRetained::take(*slot, original_input_);
  if (!run) return std::nullopt;
  std::optional<LayoutOutput> output;
  if (std::optional<std::vector<std::uint32_t>> changed = GridRetained::changes_since(*slot, *run)) {
    output = replay(*run, *changed);
  }
  if (!output) {
    GridFormattingContext fresh(tree_, node_, original_input_);
    fresh.skip_retained_ = true;
    return fresh.run();
  }
  keeping_ = true;
  retain(std::move(run));
  return output;
}

void GridFormattingContext::resize_axis(GridRetainedRun& run, AbsoluteAxis axis, AvailableSpace available,
                                        const std::vector<std::uint8_t>& must_size) {
  const bool columns = axis == AbsoluteAxis::Horizontal;
  std::vector<GridTrack>& tracks = columns ? columns_ : rows_;
  std::vector<GridContributions>& kept = columns ? column_contributions_ : row_contributions_;
  const TrackItems& lists = columns ? run.column_items : run.row_items;
  bool any_flexible = false;
  for (const GridTrack& t : tracks) any_flexible |= !t.collapsed && max_is_flexible(t);
  const bool partial = !(columns ? run.columns_spanned : run.rows_spanned) && (available.is_definite() || !any_flexible);

  TrackSizingAxis sizing = sizing_axis(axis, available);
  sizing.intrinsic = columns ? &column_intrinsic_ : &row_intrinsic_;
  std::vector<std::uint32_t> subset;
  if (partial) {
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      if (must_size[t]) for_track_items(lists, t, [&](std::uint32_t i) { subset.push_back(i); });
    }
    sizing.dirty = &must_size;
    sizing.subset = &subset;
  }
  // The items sized take their kept contributions, except those in the
  // replay's current set, which are asked again.
  auto load = [&](std::uint32_t i) {
    GridItem& item = items_[i];
    if (!item.style) {
      item.style = &tree_.style(item.node);
      styled_.push_back(i);
    }
    if (run.visit[i] == run.epoch) return;
    const GridContributions& c = kept[i];
    item.min_content_contribution = c.min_content;
    item.max_content_contribution = c.max_content;
    item.minimum_contribution = c.minimum;
  };
  auto store = [&](std::uint32_t i) {
    GridItem& item = items_[i];
    kept[i] = {item.min_content_contribution, item.max_content_contribution, item.minimum_contribution};
    clear_contributions(item);
  };
  if (partial) {
    for (std::uint32_t i : subset) load(i);
  } else {
    for (std::uint32_t i = 0; i < items_.size(); ++i) load(i);
  }
  run_track_sizing_algorithm(sizing, items_, *this);
  if (partial) {
    for (std::uint32_t i : subset) store(i);
  } else {
    for (std::uint32_t i = 0; i < items_.size(); ++i) store(i);
  }
}

std::optional<LayoutOutput> GridFormattingContext::replay(GridRetainedRun& run,
                                                          const std::vector<std::uint32_t>& changed) {
  const bool perform = input_.run_mode == RunMode::PerformLayout;
  const std::size_t count = tree_.child_count(node_);
  if (count != run.children.size() || (perform && run.placed.size() != run.items.size())) return std::nullopt;
  // The request gives the content box and gaps the tracks were sized in.
  if (inner_width_ != run.inner_width || inner_height_ != run.inner_height || column_gap_ != run.column_gap ||
      row_gap_ != run.row_gap) {
    return std::nullopt;
  }

  // The changed children keep their kind, order and placement; none joins
  // a baseline-sharing group or takes a width from its height.
  std::vector<std::uint32_t> changed_items;
  std::vector<std::uint32_t> hidden;
  for (std::uint32_t index : changed) {
    if (index >= count) return std::nullopt;
    const GridChild& record = run.children[index];
    const NodeId child = tree_.child(node_, index);
    const Style& s = tree_.style(child);
    const GridChild::Kind kind = s.display == Display::None ? GridChild::Kind::Hidden
                                 : s.is_out_of_flow()       ? GridChild::Kind::OutOfFlow
                                                            : GridChild::Kind::Item;
    if (kind != record.kind || s.order != record.order) return std::nullopt;
    if (kind == GridChild::Kind::Hidden) hidden.push_back(index);
    if (kind != GridChild::Kind::Item) continue;
    if (width_follows_height(s) || !(resolve_axis_placement(s.grid_row, run.explicit_rows) == run.row_spans[record.item]) ||
        !(resolve_axis_placement(s.grid_column, run.explicit_columns) == run.column_spans[record.item])) {
      return std::nullopt;
    }
    const GridItem fresh = make_item(child, s, record.position);
    if (fresh.justify_self == ItemAlignment::Baseline || fresh.align_self == ItemAlignment::Baseline) {
      return std::nullopt;
    }
    changed_items.push_back(record.item);
  }
  std::sort(changed_items.begin(), changed_items.end());
  changed_items.erase(std::unique(changed_items.begin(), changed_items.end()), changed_items.end());
  std::sort(hidden.begin(), hidden.end());
  hidden.erase(std::unique(hidden.begin(), hidden.end()), hidden.end());

  explicit_rows_ = std::move(run.explicit_rows);
  explicit_columns_ = std::move(run.explicit_columns);
  first_row_line_ = run.first_row_line;
  first_column_line_ = run.first_column_line;
  rows_ = std::move(run.rows);
  columns_ = std::move(run.columns);
  row_intrinsic_ = std::move(run.row_intrinsic);
  column_intrinsic_ = std::move(run.column_intrinsic);
  items_ = std::move(run.items);
  row_spans_ = std::move(run.row_spans);
  column_spans_ = std::move(run.column_spans);
  column_contributions_ = std::move(run.column_contributions);
  row_contributions_ = std::move(run.row_contributions);
  children_ = std::move(run.children);
  absolute_order_ = std::move(run.absolute_order);
  absolute_ = std::move(run.absolute);
  placed_ = std::move(run.placed);
  reach_ = run.reach;
  baseline_item_ = run.baseline_item;
  sizing_inner_width_ = inner_width_;
  sizing_inner_height_ = inner_height_;

  // The changed items are made anew where they stand.
  for (std::uint32_t i : changed_items) {
    GridItem& item = items_[i];
    GridItem fresh = make_item(item.node, tree_.style(item.node), item.order);
    fresh.rows = item.rows;
    fresh.columns = item.columns;
    fresh.crosses_flexible_row = item.crosses_flexible_row;
    fresh.crosses_flexible_column = item.crosses_flexible_column;
    if (!item.style) styled_.push_back(i);
    item = fresh;
  }
  const Size<float> inset = box_.inset_sums();
  const Size<float> padding_border = box_.padding_border();

  // 12.1 step 1: the columns, from the changed items' contributions and the
  // kept ones of the others.
  const std::vector<GridTrack> old_columns = columns_;
  const std::vector<GridTrack> old_rows = rows_;
  ++run.epoch;
  std::vector<std::uint8_t> must_columns(columns_.size(), 0);
  for (std::uint32_t i : changed_items) {
    mark(run, i);
    for (int c = items_[i].columns.start; c < items_[i].columns.end; ++c) must_columns[c] = 1;
  }
  const bool width_from_tracks = !inner_width_;
  const AvailableSpace column_space =
      inner_width_ ? AvailableSpace::definite(*inner_width_)
                   : (input_.available_space.width.is_min_content() ? AvailableSpace::min_content()
                                                                    : AvailableSpace::max_content());
  resize_axis(run, AbsoluteAxis::Horizontal, column_space, must_columns);
  if (width_from_tracks) {
    const float width = tracks_extent(columns_, column_gap_) + inset.width;
    inner_width_ = clamp_size(width, styles_.min.width, styles_.max.width, padding_border.width) - inset.width;
  }

  // Step 2: the rows. The items in columns that changed size are measured
  // again; their rows are sized again where their contributions changed.
  ++run.epoch;
  std::vector<std::uint8_t> must_rows(rows_.size(), 0);
  std::vector<std::uint32_t> touched;
  for (std::uint32_t i : changed_items) {
    mark(run, i);
    touched.push_back(i);
    for (int r = items_[i].rows.start; r < items_[i].rows.end; ++r) must_rows[r] = 1;
  }
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c].base_size == old_columns[c].base_size) continue;
    for_track_items(run.column_items, c, [&](std::uint32_t i) {
      if (!mark(run, i)) return;
      touched.push_back(i);
      GridItem& item = items_[i];
      if (!item.style) {
        item.style = &tree_.style(item.node);
        styled_.push_back(i);
      }
      const GridContributions before = row_contributions_[i];
      if (before.min_content) min_content_contribution(item, AbsoluteAxis::Vertical);
      if (before.max_content) max_content_contribution(item, AbsoluteAxis::Vertical);
      if (before.minimum) minimum_contribution(item, AbsoluteAxis::Vertical, rows_);
      const GridContributions now{item.min_content_contribution, item.max_content_contribution,
                                  item.minimum_contribution};
      if (now == before) return;
      for (int r = item.rows.start; r < item.rows.end; ++r) must_rows[r] = 1;
    });
  }
  const AvailableSpace row_space =
      inner_height_ ? AvailableSpace::definite(*inner_height_)
                    : (input_.available_space.height.is_min_content() ? AvailableSpace::min_content()
                                                                      : AvailableSpace::max_content());
  const bool height_from_tracks = !inner_height_;
  resize_axis(run, AbsoluteAxis::Vertical, row_space, must_rows);
  if (height_from_tracks) {
    const float height = tracks_extent(rows_, row_gap_) + inset.height;
    inner_height_ = clamp_size(height, styles_.min.height, styles_.max.height, padding_border.height) - inset.height;
  }
  for (std::uint32_t i : touched) {
    clear_contributions(items_[i]);
    items_[i].used_width.reset();
  }
  rows_sized_ = true;
  size_ = {*inner_width_ + inset.width, *inner_height_ + inset.height};
  align_tracks(columns_, *inner_width_, column_gap_, box_.content_inset.left, style_.justify_content);
  align_tracks(rows_, *inner_height_, row_gap_, box_.content_inset.top, style_.align_content);
  if (!perform) return LayoutOutput::from_size(size_);

  // Placement: the changed items, and the items whose areas move or change
  // size.
  for (std::uint32_t index : hidden) hide_child(tree_, tree_.child(node_, index), children_[index].position);
  ++run.epoch;
  std::vector<std::uint32_t> visits;
  for (std::uint32_t i : changed_items) {
    mark(run, i);
    visits.push_back(i);
  }
  auto moved = [](const GridTrack& now, const GridTrack& before) {
    return now.base_size != before.base_size || now.offset != before.offset;
  };
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (!moved(columns_[c], old_columns[c])) continue;
    for_track_items(run.column_items, c, [&](std::uint32_t i) {
      if (mark(run, i)) visits.push_back(i);
    });
  }
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (!moved(rows_[r], old_rows[r])) continue;
    for_track_items(run.row_items, r, [&](std::uint32_t i) {
      if (mark(run, i)) visits.push_back(i);
    });
  }
  Size<float> reach = reach_;
  bool rescan = false;
  for (std::uint32_t i : visits) {
    GridItem& item = items_[i];
    if (!item.style) {
      item.style = &tree_.style(item.node);
      styled_.push_back(i);
    }
    GridPlaced& at = placed_[i];
    const Size<float> area{area_size(item, AbsoluteAxis::Horizontal), area_size(item, AbsoluteAxis::Vertical)};
    GridPlaced now;
    if (holds(changed_items, i) || !(area == at.area)) {
      item.used_width.reset();
      const LaidItem laid = lay_out_item(item);
      item.used_width.reset();
      if (!laid.out.deferred.empty()) return std::nullopt;
      now = place_item(item, laid, {});
    } else {
      now = at;
      const Point<float> origin{columns_[item.columns.start].offset, rows_[item.rows.start].offset};
      now.layout.location = grid_item_location(origin, at.offset, at.layout.margin, at.shift);
      LayoutOutput out;
      out.size = at.layout.size;
      out.content_size = at.layout.content_size;
      now.reach = overflow_contribution(*item.style, now.layout.location, out);
    }
    tree_.place_child(item.node, now.layout);
    rescan |= (at.reach.width >= reach.width && now.reach.width < at.reach.width) ||
              (at.reach.height >= reach.height && now.reach.height < at.reach.height);
    reach.width = std::max(reach.width, now.reach.width);
    reach.height = std::max(reach.height, now.reach.height);
    at = now;
  }
  if (rescan) {
    reach = {};
    for (const GridPlaced& at : placed_) {
      reach.width = std::max(reach.width, at.reach.width);
      reach.height = std::max(reach.height, at.reach.height);
    }
  }
  reach_ = reach;
  content_size_ = {reach.width + box_.padding.right, reach.height + box_.padding.bottom};
  if (baseline_item_ >= 0) {
    const GridPlaced& at = placed_[static_cast<std::size_t>(baseline_item_)];
    baseline_ = at.layout.location.y + at.baseline;
  }
  LayoutOutput output = LayoutOutput::from_size(size_);
  lay_out_absolute_children(output);
  record_detail(false);
  output.content_size = content_size_;
  output.first_baselines.y = baseline_;
  return output;
}

void GridFormattingContext::retain(std::unique_ptr<GridRetainedRun> reused) {
  RetainedSlot* slot = tree_.retained(node_);
  if (!slot) return;
  // A full layout places the children anew: the one kept before no longer
  // describes their boxes.
  GridRetained::drop_outdated(*slot, original_input_, input_.run_mode == RunMode::PerformLayout);
  if (!keeping_) return;
  const bool fresh = !reused;
  std::unique_ptr<GridRetainedRun> run = fresh ? std::make_unique<GridRetainedRun>() : std::move(reused);
  run->input = original_input_;
  run->seen = slot->changed.size();
  run->inner_width = sizing_inner_width_;
  run->inner_height = sizing_inner_height_;
  run->column_gap = column_gap_;
  run->row_gap = row_gap_;
  run->first_row_line = first_row_line_;
  run->first_column_line = first_column_line_;
  // What the run keeps must not point into the tree: the items' styles are
  // looked up again when they are used.
  if (fresh) {
    build_track_items(run->row_items, items_, rows_.size(), AbsoluteAxis::Vertical, run->rows_spanned);
    build_track_items(run->column_items, items_, columns_.size(), AbsoluteAxis::Horizontal, run->columns_spanned);
    run->visit.assign(items_.size(), 0);
    run->epoch = 0;
    for (GridItem& item : items_) {
      item.style = nullptr;
      item.used_width.reset();
      clear_contributions(item);
    }
  } else {
    for (std::uint32_t i : styled_) {
      items_[i].style = nullptr;
      items_[i].used_width.reset();
      clear_contributions(items_[i]);
    }
  }
  styled_.clear();
  run->explicit_rows = std::move(explicit_rows_);
  run->explicit_columns = std::move(explicit_columns_);
  run->rows = std::move(rows_);
  run->columns = std::move(columns_);
  run->row_intrinsic = std::move(row_intrinsic_);
  run->column_intrinsic = std::move(column_intrinsic_);
  run->items = std::move(items_);
  run->row_spans = std::move(row_spans_);
  run->column_spans = std::move(column_spans_);
  run->column_contributions = std::move(column_contributions_);
  run->row_contributions = std::move(row_contributions_);
  run->children = std::move(children_);
  run->absolute_order = std::move(absolute_order_);
  run->absolute = std::move(absolute_);
  run->placed = std::move(placed_);
  run->reach = reach_;
  run->baseline_item = baseline_item_;
  GridRetained::keep(*slot, std::move(run));
}

}  // namespace kiz_layout::internal
