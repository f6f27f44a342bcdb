// The grid layout algorithm (CSS Grid Layout Module Level 2): the explicit
// grid (section 7), item placement (section 8), track sizing (section 11)
// and alignment (section 10). Private to the engine.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <kiz_layout/tree.hpp>

#include "box.hpp"
#include "retained.hpp"

namespace kiz_layout::internal {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// GridTrack: one track of one axis and its sizing state (section 11.4).
struct GridTrack {
  TrackSizing sizing{};
  bool collapsed = false;  // an empty auto-fit track
  float base_size = 0.0f;
  float growth_limit = 0.0f;
  bool infinitely_growable = false;
  float planned_increase = 0.0f;
  float item_incurred_increase = 0.0f;
  float offset = 0.0f;  // start edge, from the container's border box, once aligned
};

// LineNameMap: every line name of an axis and the lines (origin zero: the
// explicit grid's first line is 0) that carry it, in increasing order.
using LineNameMap = std::unordered_map<std::string, std::vector<int>>;

// ExplicitAxis: one axis of the explicit grid (section 7.1).
struct ExplicitAxis {
  std::vector<TrackSizing> tracks;
  // count: the explicit tracks: the template's, and more where the named
  // areas reach further (those are sized by grid-auto-rows/columns).
  int count = 0;
  std::vector<bool> auto_fit;  // the track comes from an auto-fit repetition
  LineNameMap names;
};

// expand_explicit_axis: the tracks and line names of a track list, auto
// repetitions counted for a content box of `inner` (or `inner_min`), with
// the named areas' lines added (section 7.3). `area_tracks` is the number of
// tracks grid-template-areas asks for in this axis.
ExplicitAxis expand_explicit_axis(const TrackList& list, OptionalFloat inner, OptionalFloat inner_max,
                                  OptionalFloat inner_min, float gap, const std::vector<GridTemplateArea>& areas,
                                  AbsoluteAxis axis);

// AxisSpan: an item's position in one axis, as origin-zero lines; `definite`
// when its placement fixes the lines, else only `span` is known.
struct AxisSpan {
  bool definite = false;
  int start = 0;
  int end = 1;
  int span = 1;
  friend bool operator==(const AxisSpan&, const AxisSpan&) = default;
};

// resolve_axis_placement: section 8.3 (line-based placement) and 8.3.1
// (grid-placement conflict handling) for one axis.
AxisSpan resolve_axis_placement(const Line<GridPlacement>& placement, const ExplicitAxis& axis);

// resolve_definite_line: a single placement that names a line (a number or a
// name), for an absolutely positioned child; undefined for auto and spans.
std::optional<int> resolve_definite_line(const GridPlacement& placement, const ExplicitAxis& axis, bool is_start);

// place_grid_items: section 8.5, the grid item placement algorithm. Gives
// every span a definite start and end (origin zero; they may be negative).
// `rows` and `columns` are parallel to the items, in order-modified
// document order.
void place_grid_items(std::vector<AxisSpan>& rows, std::vector<AxisSpan>& columns, GridAutoFlow flow,
                      int explicit_rows, int explicit_columns);

// GridItem: one in-flow child and its used values.
struct GridItem {
  NodeId node{};
  const Style* style = nullptr;
  std::uint32_t order = 0;
  Line<int> rows{};     // track indexes, end exclusive
  Line<int> columns{};
  Rect<bool> margin_is_auto{};
  ItemAlignment justify_self = ItemAlignment::Stretch;
  ItemAlignment align_self = ItemAlignment::Stretch;
  bool crosses_flexible_column = false;
  bool crosses_flexible_row = false;
  // Contributions in the axis being sized (section 11.5), cached per pass.
  OptionalFloat min_content_contribution;
  OptionalFloat max_content_contribution;
  OptionalFloat minimum_contribution;
  // The used width, once the columns are sized.
  OptionalFloat used_width;
  // baseline_shim: the extra start margin that aligns the item's baseline
  // with its baseline-sharing group's, in the axis being sized (11.5 step 1).
  float baseline_shim = 0.0f;
};

// TrackIntrinsic: a track's sizes once its intrinsic sizes are resolved
// (after section 11.5).
struct TrackIntrinsic {
  float base_size = 0.0f;
  float growth_limit = 0.0f;
  bool infinitely_growable = false;
};

// TrackSizingAxis: what the track sizing algorithm needs of one axis.
struct TrackSizingAxis {
  AbsoluteAxis axis = AbsoluteAxis::Horizontal;
  std::vector<GridTrack>* tracks = nullptr;
  float gap = 0.0f;
  AvailableSpace available{};  // the inner size, or the constraint
  OptionalFloat inner_min;     // the container's min and max inner sizes
  OptionalFloat inner_max;
  bool stretch_auto_tracks = true;  // content alignment normal or stretch
  // intrinsic: when not null, receives every track's sizes after 11.5.
  std::vector<TrackIntrinsic>* intrinsic = nullptr;
  // Partial sizing: with `dirty`, only the marked tracks go through 11.4 and
  // 11.5, over the `subset` items (every item in them); the others take
  // their sizes from `intrinsic`. It gives the full result only where no
  // item spans two tracks of the axis and, in an indefinite space, no track
  // is flexible: 11.4 and 11.5 then size each track from its own items.
  const std::vector<std::uint8_t>* dirty = nullptr;
  const std::vector<std::uint32_t>* subset = nullptr;
};

// ContributionSource: measures the items for the track sizing algorithm.
class ContributionSource {
 public:
  virtual ~ContributionSource() = default;
  virtual float min_content_contribution(GridItem& item, AbsoluteAxis axis) = 0;
  virtual float max_content_contribution(GridItem& item, AbsoluteAxis axis) = 0;
  virtual float minimum_contribution(GridItem& item, AbsoluteAxis axis, const std::vector<GridTrack>& tracks) = 0;
};

// run_track_sizing_algorithm: section 11.4, steps 1 to 5 (11.4 to 11.8).
void run_track_sizing_algorithm(const TrackSizingAxis& axis, std::vector<GridItem>& items, ContributionSource& source);

// Track predicates, in the words of section 11.
bool min_is_intrinsic(const GridTrack& track, AvailableSpace available);
bool max_is_flexible(const GridTrack& track);
float track_flex_factor(const GridTrack& track);
Line<int> item_tracks(const GridItem& item, AbsoluteAxis axis);


// width_follows_height: a box whose width its height can change: through
// an aspect ratio, or a height, min-height or max-height that is a
// percentage of its grid area.
bool width_follows_height(const Style& style);
float align_fraction(ItemAlignment alignment);

// GridContributions: an item's contributions to the tracks of one axis, as
// the track sizing algorithm asked them.
struct GridContributions {
  OptionalFloat min_content;
  OptionalFloat max_content;
  OptionalFloat minimum;
  friend bool operator==(const GridContributions&, const GridContributions&) = default;
};

// GridChild: what the last layout made of one child.
struct GridChild {
  enum class Kind : std::uint8_t { Item, OutOfFlow, Hidden };
  Kind kind = Kind::Item;
  std::int32_t order = 0;      // its order property
  std::uint32_t position = 0;  // in order-modified document order
  std::uint32_t item = 0;      // index in the items, for an item
};

// GridPlaced: how the last full layout placed one item: its box, the parts
// of its location that do not depend on where its area stands, and the
// area it was laid out in.
struct GridPlaced {
  Layout layout{};
  Point<float> offset{};  // alignment offset in the area, before the margin
  Point<float> shift{};   // relative offset
  Size<float> area{};
  Size<float> reach{};    // see `overflow_contribution`
  float baseline = 0.0f;  // first baseline from its border box's top
};

// grid_item_location: where an item's box stands, from its area's origin
// and the parts that do not depend on it.
inline Point<float> grid_item_location(Point<float> area, Point<float> offset, const Rect<float>& margin,
                                       Point<float> shift) noexcept {
  Point<float> location{area.x + offset.x + margin.left, area.y + offset.y + margin.top};
  location.x += shift.x;
  location.y += shift.y;
  return location;
}

// TrackItems: the items in each track of one axis (a spanning item in each
// of its tracks): those of track t are items[start[t]] to items[start[t+1]].
struct TrackItems {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> items;
};

// GridRetainedRun: one earlier layout of a grid container under `input`,
// with the log position of the children changes it has taken in.
struct GridRetainedRun {
  LayoutInput input{};
  std::size_t seen = 0;
  OptionalFloat inner_width;  // known before the tracks were sized
  OptionalFloat inner_height;
  float column_gap = 0.0f;
  float row_gap = 0.0f;
  ExplicitAxis explicit_rows;
  ExplicitAxis explicit_columns;
  int first_row_line = 0;
  int first_column_line = 0;
  std::vector<GridTrack> rows;
  std::vector<GridTrack> columns;
  std::vector<TrackIntrinsic> row_intrinsic;
  std::vector<TrackIntrinsic> column_intrinsic;
  bool rows_spanned = false;  // an item spans two rows
  bool columns_spanned = false;
  std::vector<GridItem> items;
  std::vector<AxisSpan> row_spans;
  std::vector<AxisSpan> column_spans;
  std::vector<GridContributions> column_contributions;
  std::vector<GridContributions> row_contributions;
  TrackItems row_items;
  TrackItems column_items;
  std::vector<GridChild> children;
  std::vector<std::uint32_t> absolute_order;
  std::vector<NodeId> absolute;
  std::vector<GridPlaced> placed;  // full layouts only
  Size<float> reach{};
  std::int32_t baseline_item = -1;  // the item the container's baseline comes from
  // visit: per item, the last set of a replay it was put in (see `epoch`).
  std::vector<std::uint32_t> visit;
  std::uint32_t epoch = 0;
};

// GridRetained: a grid container's retained runs.
using GridRetained = RetainedRuns<GridRetainedRun>;

// GridFormattingContext: one layout of one grid container (grid.cpp), or a
// replay of a retained run (grid_retained.cpp).
class GridFormattingContext final : public ContributionSource {
 public:
  GridFormattingContext(TreeView& tree, NodeId node, const LayoutInput& input)
      : tree_(tree), node_(node), style_(tree.style(node)), input_(input), original_input_(input) {}

  LayoutOutput run();

  float min_content_contribution(GridItem& item, AbsoluteAxis axis) override;
  float max_content_contribution(GridItem& item, AbsoluteAxis axis) override;
  float minimum_contribution(GridItem& item, AbsoluteAxis axis, const std::vector<GridTrack>& tracks) override;

 private:
  // The retained runs (grid_retained.cpp): `rerun` lays the container out
  // again from the run kept for this request, going only over the items
  // that changed and the tracks and items they reach; null where that
  // cannot be done exactly. `retain` keeps the run just made (into
  // `reused`, the run replayed, where there is one).
  std::optional<LayoutOutput> rerun();
  std::optional<LayoutOutput> replay(GridRetainedRun& run, const std::vector<std::uint32_t>& changed);
  void retain(std::unique_ptr<GridRetainedRun> reused = nullptr);
  // mark: puts item `index` in the replay's current set; false if it was.
  bool mark(GridRetainedRun& run, std::uint32_t index) const;
  // resize_axis: sizes the tracks of `axis` again; the items in the
  // replay's current set are asked for their contributions anew, the others
  // give their kept ones. Only the `must_size` tracks go through 11.4 and
  // 11.5 where the axis allows it (see `TrackSizingAxis`), else all.
  void resize_axis(GridRetainedRun& run, AbsoluteAxis axis, AvailableSpace available,
                   const std::vector<std::uint8_t>& must_size);
  // 7. The explicit grid; 8. placement; the implicit tracks.
  void build_grid();
  GridItem make_item(NodeId child, const Style& s, std::uint32_t position) const;
  // 12.1 The grid sizing algorithm, one axis.
  void size_tracks(AbsoluteAxis axis, AvailableSpace available);
  TrackSizingAxis sizing_axis(AbsoluteAxis axis, AvailableSpace available);
  float tracks_extent(const std::vector<GridTrack>& tracks, float gap) const;
  // 10.5 Aligning the grid: justify-content and align-content.
  void align_tracks(std::vector<GridTrack>& tracks, float inner, float gap, float start, ContentAlignment alignment);
  // LaidItem: an in-flow item laid out in its area, not yet placed.
  struct LaidItem {
    LayoutOutput out;
    BoxModel box;
    Rect<float> margin;
    Size<float> area;
  };
  LaidItem lay_out_item(GridItem& item);
  // place_item: 10.3 and 10.4 (auto margins, self-alignment) and the
  // relative offset: places the laid-out item in its area; `shared` are the
  // baselines of its groups (start row, start column), where it has one.
  GridPlaced place_item(const GridItem& item, const LaidItem& laid, Point<float> shared);
  void lay_out_items();
  // Out-of-flow children and the deferred items of the items placed:
  // against their grid areas or the padding box, or handed up in `output`.
  void lay_out_absolute_children(LayoutOutput& output);
  // record_detail: the tracks, and the items' areas unless `items` is false
  // and the detail already holds them (they did not move).
  void record_detail(bool items = true);

  float area_size(const GridItem& item, AbsoluteAxis axis) const;
  OptionalFloat column_pass_height(const GridItem& item) const;
  float used_width(GridItem& item, float area_width);
  float content_contribution(GridItem& item, AbsoluteAxis axis, AvailableSpace constraint);
  // 10.6 and 11.5 step 1: baseline-sharing groups (items of one start track
  // aligned to their baselines) and the shims that align them.
  bool is_baseline_aligned(const GridItem& item, AbsoluteAxis axis) const;
  float item_baseline(const GridItem& item, const LayoutOutput& out, const Rect<float>& margin,
                      AbsoluteAxis axis) const;
  void compute_baseline_shims(AbsoluteAxis axis);
  void reset_contributions();

  TreeView& tree_;
  NodeId node_;
  const Style& style_;
  LayoutInput input_;
  LayoutInput original_input_;
  // What a full run records for `retain`: `keeping_` while the run can be
  // kept (no item of a baseline group, none whose width follows its
  // height, none that hands up out-of-flow boxes).
  bool skip_retained_ = false;
  bool retaining_ = false;
  bool keeping_ = false;
  std::vector<GridChild> children_;
  std::vector<AxisSpan> row_spans_;  // as placement got them
  std::vector<AxisSpan> column_spans_;
  std::vector<GridContributions> column_contributions_;
  std::vector<GridContributions> row_contributions_;
  std::vector<TrackIntrinsic> column_intrinsic_;
  std::vector<TrackIntrinsic> row_intrinsic_;
  std::int32_t baseline_item_ = -1;
  std::vector<GridPlaced> placed_;
  Size<float> reach_{};  // the items' overflow, before the padding
  std::vector<std::uint32_t> styled_;  // replay: items whose style pointer is set
  OptionalFloat sizing_inner_width_;  // the content box known before the tracks
  OptionalFloat sizing_inner_height_;

  BoxModel box_{};
  SizeStyles styles_{};
  OptionalSize node_size_{};
  OptionalFloat inner_width_;
  OptionalFloat inner_height_;
  float column_gap_ = 0.0f;
  float row_gap_ = 0.0f;
  bool rows_sized_ = false;

  ExplicitAxis explicit_rows_;
  ExplicitAxis explicit_columns_;
  int first_row_line_ = 0;     // origin-zero line of track 0
  int first_column_line_ = 0;
  std::vector<GridTrack> rows_;
  std::vector<GridTrack> columns_;
  std::vector<GridItem> items_;
  std::vector<std::uint32_t> absolute_order_;
  std::vector<NodeId> absolute_;
  std::vector<DeferredItem> pending_;

  Size<float> size_{};
  Size<float> content_size_{};
  OptionalFloat baseline_;
};

}  // namespace kiz_layout::internal
