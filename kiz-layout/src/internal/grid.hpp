// The grid layout algorithm (CSS Grid Layout Module Level 2): the explicit
// grid (section 7), item placement (section 8), track sizing (section 11)
// and alignment (section 10). Private to the engine.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include <kiz_layout/tree.hpp>

#include "box.hpp"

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

// TrackSizingAxis: what the track sizing algorithm needs of one axis.
struct TrackSizingAxis {
  AbsoluteAxis axis = AbsoluteAxis::Horizontal;
  std::vector<GridTrack>* tracks = nullptr;
  float gap = 0.0f;
  AvailableSpace available{};  // the inner size, or the constraint
  OptionalFloat inner_min;     // the container's min and max inner sizes
  OptionalFloat inner_max;
  bool stretch_auto_tracks = true;  // content alignment normal or stretch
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

}  // namespace kiz_layout::internal
