// The grid sizing algorithm's track sizing: CSS Grid Layout 2, section 11.4
// (initialize track sizes) to 11.8 (stretch auto tracks), with 11.5.1
// (distributing extra space across spanned tracks) and 11.7.1 (find the size
// of an fr).
#include <algorithm>
#include <cmath>

#include "../internal/grid.hpp"

namespace kiz_layout::internal {
namespace {

enum class MinKind : std::uint8_t { Fixed, Auto, MinContent, MaxContent };
enum class MaxKind : std::uint8_t { Fixed, Flexible, MinContent, MaxContent, Auto, FitContent };

MinKind min_kind(const GridTrack& track, AvailableSpace available) {
  const Dimension& d = track.sizing.min;
  switch (d.kind()) {
    case DimensionKind::Length: return MinKind::Fixed;
    case DimensionKind::Percent: return available.is_definite() ? MinKind::Fixed : MinKind::Auto;
    case DimensionKind::MinContent: return MinKind::MinContent;
    case DimensionKind::MaxContent: return MinKind::MaxContent;
    default: return MinKind::Auto;
  }
}

MaxKind max_kind(const GridTrack& track, AvailableSpace available) {
  const Dimension& d = track.sizing.max;
  switch (d.kind()) {
    case DimensionKind::Length: return MaxKind::Fixed;
    // A percentage of an indefinite size behaves as auto (section 7.2.1).
    case DimensionKind::Percent: return available.is_definite() ? MaxKind::Fixed : MaxKind::Auto;
    case DimensionKind::Fraction: return MaxKind::Flexible;
    case DimensionKind::MinContent: return MaxKind::MinContent;
    case DimensionKind::MaxContent: return MaxKind::MaxContent;
    case DimensionKind::FitContentLength: return MaxKind::FitContent;
    case DimensionKind::FitContentPercent: return available.is_definite() ? MaxKind::FitContent : MaxKind::MaxContent;
    default: return MaxKind::Auto;
  }
}

OptionalFloat fit_content_limit(const GridTrack& track, AvailableSpace available) {
  const Dimension& d = track.sizing.max;
  if (d.kind() == DimensionKind::FitContentLength) return d.value();
  if (d.kind() == DimensionKind::FitContentPercent && available.is_definite()) return *available.amount() * d.value();
  return std::nullopt;
}

bool max_is_intrinsic(MaxKind kind) {
  return kind == MaxKind::MinContent || kind == MaxKind::MaxContent || kind == MaxKind::Auto ||
         kind == MaxKind::FitContent;
}
bool max_is_max_content(MaxKind kind) {
  return kind == MaxKind::MaxContent || kind == MaxKind::Auto || kind == MaxKind::FitContent;
}

// gaps_within: the gutters between the non-collapsed tracks of [start, end).
float gaps_within(const std::vector<GridTrack>& tracks, int start, int end, float gap) {
  int open = 0;
  for (int i = start; i < end; ++i) open += tracks[i].collapsed ? 0 : 1;
  return open > 1 ? gap * static_cast<float>(open - 1) : 0.0f;
}

enum class Target : std::uint8_t { BaseSize, GrowthLimit };
enum class Contribution : std::uint8_t { Minimum, MinContent, MaxContent };

class TrackSizer {
 public:
  TrackSizer(const TrackSizingAxis& axis, std::vector<GridItem>& items, ContributionSource& source)
      : axis_(axis), tracks_(*axis.tracks), items_(items), source_(source) {}

  void run();

 private:
  // 11.4
  void initialize_track_sizes();
  // 11.5
  void resolve_intrinsic_track_sizes();
  void size_tracks_to_fit_non_spanning_items();
  void increase_sizes_for_spanning_items(const std::vector<std::size_t>& group, bool flexible_only);
  void distribute_extra_space(const std::vector<std::size_t>& group, Target target, Contribution contribution,
                              bool (TrackSizer::*affects)(const GridTrack&) const, bool flexible_only);
  // 11.6
  void maximize_tracks();
  // 11.7
  void expand_flexible_tracks();
  float find_size_of_fr(int start, int end, float space) const;
  // 11.8
  void stretch_auto_tracks();

  float contribution(GridItem& item, Contribution kind);
  float limited_contribution(GridItem& item, const GridTrack& track, Contribution kind);

  bool has_intrinsic_min(const GridTrack& t) const { return min_kind(t, axis_.available) != MinKind::Fixed; }
  bool has_content_min(const GridTrack& t) const {
    const MinKind k = min_kind(t, axis_.available);
    return k == MinKind::MinContent || k == MinKind::MaxContent;
  }
  bool has_max_content_min(const GridTrack& t) const {
    const MinKind k = min_kind(t, axis_.available);
    return k == MinKind::MaxContent || (k == MinKind::Auto && axis_.available.is_max_content());
  }
  bool has_intrinsic_max(const GridTrack& t) const { return max_is_intrinsic(max_kind(t, axis_.available)); }
  bool has_max_content_max(const GridTrack& t) const { return max_is_max_content(max_kind(t, axis_.available)); }
  bool is_flexible(const GridTrack& t) const { return max_kind(t, axis_.available) == MaxKind::Flexible; }

  bool crosses_flexible(const GridItem& item) const {
    return axis_.axis == AbsoluteAxis::Horizontal ? item.crosses_flexible_column : item.crosses_flexible_row;
  }
  float total_gaps() const { return gaps_within(tracks_, 0, static_cast<int>(tracks_.size()), axis_.gap); }
  bool is_dirty(std::size_t track) const { return !axis_.dirty || (*axis_.dirty)[track] != 0; }
  // for_each_item: the items being sized: all, or those of the dirty tracks.
  template <class F>
  void for_each_item(F&& f) {
    if (axis_.subset) {
      for (std::uint32_t i : *axis_.subset) f(items_[i], static_cast<std::size_t>(i));
    } else {
      for (std::size_t i = 0; i < items_.size(); ++i) f(items_[i], i);
    }
  }

  const TrackSizingAxis& axis_;
  std::vector<GridTrack>& tracks_;
  std::vector<GridItem>& items_;
  ContributionSource& source_;
  // Scratch lists of `distribute_extra_space`, kept across its items.
  std::vector<int> affected_;
  std::vector<int> open_;
  std::vector<int> still_open_;
  std::vector<int> beyond_;
};

void TrackSizer::run() {
  initialize_track_sizes();
  resolve_intrinsic_track_sizes();
  if (std::vector<TrackIntrinsic>* kept = axis_.intrinsic) {
    kept->resize(tracks_.size());
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
      const GridTrack& t = tracks_[i];
      (*kept)[i] = {t.base_size, t.growth_limit, t.infinitely_growable};
    }
  }
  maximize_tracks();
  expand_flexible_tracks();
  stretch_auto_tracks();
}

float TrackSizer::contribution(GridItem& item, Contribution kind) {
  switch (kind) {
    case Contribution::Minimum: return source_.minimum_contribution(item, axis_.axis, tracks_);
    case Contribution::MinContent: return source_.min_content_contribution(item, axis_.axis);
    case Contribution::MaxContent: return source_.max_content_contribution(item, axis_.axis);
  }
  return 0.0f;
}

// limited_contribution: section 11.5, step 2 (auto minimums under an
// intrinsic constraint): the contribution no larger than a fixed max track
// sizing function (or fit-content argument), and no smaller than the
// item's minimum contribution.
float TrackSizer::limited_contribution(GridItem& item, const GridTrack& track, Contribution kind) {
  float value = contribution(item, kind);
  const MaxKind max = max_kind(track, axis_.available);
  if (max == MaxKind::Fixed) value = std::min(value, *track.sizing.max.resolve(axis_.available.amount()));
  if (max == MaxKind::FitContent) value = min_or_self(value, fit_content_limit(track, axis_.available));
  return std::max(value, contribution(item, Contribution::Minimum));
}

void TrackSizer::initialize_track_sizes() {
  // 11.4: a fixed min sizing function gives the base size, else 0; a fixed
  // max sizing function gives the growth limit, else infinity. A track not
  // sized again takes its sizes after 11.5 from the earlier run (11.5 on it
  // then changes nothing).
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    GridTrack& track = tracks_[i];
    if (!is_dirty(i)) {
      const TrackIntrinsic& kept = (*axis_.intrinsic)[i];
      track.base_size = kept.base_size;
      track.growth_limit = kept.growth_limit;
      track.infinitely_growable = kept.infinitely_growable;
      continue;
    }
    track.infinitely_growable = false;
    if (track.collapsed) {
      track.base_size = track.growth_limit = 0.0f;
      continue;
    }
    track.base_size = min_kind(track, axis_.available) == MinKind::Fixed
                          ? std::max(0.0f, *track.sizing.min.resolve(axis_.available.amount()))
                          : 0.0f;
    track.growth_limit = max_kind(track, axis_.available) == MaxKind::Fixed
                             ? std::max(0.0f, *track.sizing.max.resolve(axis_.available.amount()))
                             : kInfinity;
    if (track.growth_limit < track.base_size) track.growth_limit = track.base_size;
  }
}

void TrackSizer::resolve_intrinsic_track_sizes() {
  // 1. Baseline-aligned items are shimmed by their contributions (see
  //    `GridItem::baseline_shim`).
  // 2. Size tracks to fit non-spanning items.
  size_tracks_to_fit_non_spanning_items();
  // 3. Increase sizes to accommodate spanning items crossing content-sized
  //    tracks, by span size.
  std::vector<std::size_t> spanning;
  std::vector<std::size_t> flexible;
  for_each_item([&](const GridItem& item, std::size_t i) {
    const Line<int> span = item_tracks(item, axis_.axis);
    if (crosses_flexible(item)) {
      flexible.push_back(i);
    } else if (span.end - span.start > 1) {
      spanning.push_back(i);
    }
  });
  std::stable_sort(spanning.begin(), spanning.end(), [&](std::size_t a, std::size_t b) {
    const Line<int> x = item_tracks(items_[a], axis_.axis);
    const Line<int> y = item_tracks(items_[b], axis_.axis);
    return x.end - x.start < y.end - y.start;
  });
  for (std::size_t begin = 0; begin < spanning.size();) {
    const Line<int> first = item_tracks(items_[spanning[begin]], axis_.axis);
    std::size_t end = begin;
    std::vector<std::size_t> group;
    while (end < spanning.size()) {
      const Line<int> span = item_tracks(items_[spanning[end]], axis_.axis);
      if (span.end - span.start != first.end - first.start) break;
      group.push_back(spanning[end++]);
    }
    increase_sizes_for_spanning_items(group, false);
    begin = end;
  }
  // 4. Increase sizes to accommodate spanning items crossing flexible tracks.
  if (!flexible.empty()) increase_sizes_for_spanning_items(flexible, true);
  // 5. An infinite growth limit becomes the base size.
  for (GridTrack& track : tracks_) {
    if (std::isinf(track.growth_limit)) track.growth_limit = track.base_size;
  }
}

void TrackSizer::size_tracks_to_fit_non_spanning_items() {
  std::vector<float> limits(tracks_.size(), -1.0f);
  for_each_item([&](GridItem& item, std::size_t) {
    const Line<int> span = item_tracks(item, axis_.axis);
    if (span.end - span.start != 1 || crosses_flexible(item)) return;
    GridTrack& track = tracks_[span.start];
    if (track.collapsed) return;
    switch (min_kind(track, axis_.available)) {
      case MinKind::MinContent:
        track.base_size = std::max(track.base_size, contribution(item, Contribution::MinContent));
        break;
      case MinKind::MaxContent:
        track.base_size = std::max(track.base_size, contribution(item, Contribution::MaxContent));
        break;
      case MinKind::Auto:
        if (axis_.available.is_min_content()) {
          track.base_size = std::max(track.base_size, limited_contribution(item, track, Contribution::MinContent));
        } else if (axis_.available.is_max_content()) {
          track.base_size = std::max(track.base_size, limited_contribution(item, track, Contribution::MaxContent));
        } else {
          track.base_size = std::max(track.base_size, contribution(item, Contribution::Minimum));
        }
        break;
      case MinKind::Fixed:
        break;
    }
    float& limit = limits[static_cast<std::size_t>(span.start)];
    switch (max_kind(track, axis_.available)) {
      case MaxKind::MinContent:
        limit = std::max(limit, contribution(item, Contribution::MinContent));
        break;
      case MaxKind::MaxContent:
      case MaxKind::Auto:
        limit = std::max(limit, contribution(item, Contribution::MaxContent));
        break;
      case MaxKind::FitContent:
        limit = std::max(limit, min_or_self(contribution(item, Contribution::MaxContent),
                                            fit_content_limit(track, axis_.available)));
        break;
      default:
        break;
    }
  });
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    GridTrack& track = tracks_[i];
    if (limits[i] >= 0.0f) track.growth_limit = limits[i];
    if (track.growth_limit < track.base_size) track.growth_limit = track.base_size;
  }
}

void TrackSizer::increase_sizes_for_spanning_items(const std::vector<std::size_t>& group, bool flexible_only) {
  // 3.1 For intrinsic minimums.
  distribute_extra_space(group, Target::BaseSize, Contribution::Minimum, &TrackSizer::has_intrinsic_min, flexible_only);
  // 3.2 For content-based minimums.
  distribute_extra_space(group, Target::BaseSize, Contribution::MinContent, &TrackSizer::has_content_min, flexible_only);
  // 3.3 For max-content minimums.
  distribute_extra_space(group, Target::BaseSize, Contribution::MaxContent, &TrackSizer::has_max_content_min,
                         flexible_only);
  // 3.4 A growth limit below the base size rises to it.
  for (GridTrack& track : tracks_) {
    if (track.growth_limit < track.base_size) track.growth_limit = track.base_size;
  }
  if (flexible_only) return;  // step 4 only grows base sizes
  // 3.5 For intrinsic maximums.
  distribute_extra_space(group, Target::GrowthLimit, Contribution::MinContent, &TrackSizer::has_intrinsic_max, false);
  // 3.6 For max-content maximums.
  distribute_extra_space(group, Target::GrowthLimit, Contribution::MaxContent, &TrackSizer::has_max_content_max, false);
}

void TrackSizer::distribute_extra_space(const std::vector<std::size_t>& group, Target target, Contribution kind,
                                        bool (TrackSizer::*affects)(const GridTrack&) const, bool flexible_only) {
  // 11.5.1 Distributing extra space across spanned tracks.
  constexpr float kEpsilon = 0.0001f;
  for (GridTrack& track : tracks_) track.planned_increase = -1.0f;  // -1: not affected
  auto affected_size = [&](const GridTrack& t) {
    if (target == Target::BaseSize) return t.base_size;
    return std::isinf(t.growth_limit) ? t.base_size : t.growth_limit;
  };
  std::vector<int>& affected = affected_;
  for (std::size_t index : group) {
    GridItem& item = items_[index];
    const Line<int> span = item_tracks(item, axis_.axis);
    affected.clear();
    float weight_sum = 0.0f;
    float sizes = gaps_within(tracks_, span.start, span.end, axis_.gap);
    for (int i = span.start; i < span.end; ++i) {
      const GridTrack& t = tracks_[i];
      sizes += affected_size(t);
      if (t.collapsed || !(this->*affects)(t)) continue;
      if (flexible_only && !is_flexible(t)) continue;
      affected.push_back(i);
      weight_sum += track_flex_factor(t);
    }
    if (affected.empty()) continue;
    // An item spanning flexible tracks whose factors add up to one or more
    // gives them space in proportion to their factors.
    const bool proportional = flexible_only && weight_sum >= 1.0f;
    float contribution_value;
    if (kind == Contribution::Minimum && !axis_.available.is_definite()) {
      // Under an intrinsic constraint the minimum contribution is the
      // limited min- or max-content contribution (section 11.5, step 2).
      contribution_value =
          limited_contribution(item, tracks_[affected.front()],
                               axis_.available.is_min_content() ? Contribution::MinContent : Contribution::MaxContent);
    } else {
      contribution_value = contribution(item, kind);
    }
    float space = contribution_value - sizes;
    if (space <= kEpsilon) {
      for (int i : affected) tracks_[i].planned_increase = std::max(tracks_[i].planned_increase, 0.0f);
      continue;
    }
    if (affected.size() == 1) {
      // One track takes all the space: up to its limit, then beyond it.
      GridTrack& t = tracks_[affected.front()];
      t.planned_increase = std::max(t.planned_increase, space);
      continue;
    }
    for (int i : affected) tracks_[i].item_incurred_increase = 0.0f;
    auto weight = [&](int i) { return proportional ? track_flex_factor(tracks_[i]) : 1.0f; };
    auto limit_of = [&](const GridTrack& t) {
      if (target == Target::BaseSize) return t.growth_limit;
      return t.infinitely_growable ? kInfinity : t.growth_limit;
    };
    // 1. Distribute space up to limits.
    std::vector<int>& open = open_;
    std::vector<int>& still_open = still_open_;
    open.assign(affected.begin(), affected.end());
    while (space > kEpsilon && !open.empty()) {
      float weights = 0.0f;
      for (int i : open) weights += weight(i);
      if (weights <= 0.0f) break;
      float used = 0.0f;
      still_open.clear();
      for (int i : open) {
        GridTrack& t = tracks_[i];
        const float share = space * weight(i) / weights;
        const float room = limit_of(t) - (affected_size(t) + t.item_incurred_increase);
        const float increase = std::max(0.0f, std::min(share, room));
        t.item_incurred_increase += increase;
        used += increase;
        if (share < room) still_open.push_back(i);
      }
      space -= used;
      if (still_open.size() == open.size() && used <= kEpsilon) break;
      open.swap(still_open);
    }
    // 2. Distribute space beyond limits.
    if (space > kEpsilon) {
      std::vector<int>& beyond = beyond_;
      beyond.clear();
      for (int i : affected) {
        const GridTrack& t = tracks_[i];
        const bool chosen = target == Target::GrowthLimit ||
                            (kind == Contribution::MaxContent ? has_max_content_max(t) : has_intrinsic_max(t));
        if (chosen) beyond.push_back(i);
      }
      if (beyond.empty()) beyond.assign(affected.begin(), affected.end());
      float weights = 0.0f;
      for (int i : beyond) weights += weight(i);
      if (weights > 0.0f) {
        for (int i : beyond) tracks_[i].item_incurred_increase += space * weight(i) / weights;
      }
    }
    // 3. The planned increase is the largest item-incurred increase.
    for (int i : affected) {
      GridTrack& t = tracks_[i];
      t.planned_increase = std::max(t.planned_increase, t.item_incurred_increase);
    }
  }
  // 4. Update the affected sizes.
  for (GridTrack& t : tracks_) {
    if (t.planned_increase < 0.0f) continue;
    if (target == Target::BaseSize) {
      t.base_size += t.planned_increase;
    } else if (std::isinf(t.growth_limit)) {
      t.growth_limit = t.base_size + t.planned_increase;
      // Section 11.5, step 3.5: marked for the max-content maximums step.
      t.infinitely_growable = kind == Contribution::MinContent;
    } else {
      t.growth_limit += t.planned_increase;
      if (kind == Contribution::MaxContent) t.infinitely_growable = false;
    }
  }
}

void TrackSizer::maximize_tracks() {
  // 11.6: positive free space goes to the base sizes equally, each up to its
  // growth limit. Under a max-content constraint the free space is
  // infinite; under a min-content one it is zero.
  OptionalFloat space = axis_.available.amount();
  if (!space && axis_.available.is_max_content()) {
    if (!axis_.inner_max) {
      for (GridTrack& t : tracks_) t.base_size = std::max(t.base_size, t.growth_limit);
      return;
    }
    space = axis_.inner_max;
  }
  if (!space) return;
  float used = total_gaps();
  for (const GridTrack& t : tracks_) used += t.base_size;
  float free = *space - used;
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    if (tracks_[i].growth_limit > tracks_[i].base_size) open.push_back(i);
  }
  while (free > 0.0001f && !open.empty()) {
    const float share = free / static_cast<float>(open.size());
    std::vector<std::size_t> still_open;
    for (std::size_t i : open) {
      GridTrack& t = tracks_[i];
      const float increase = std::min(share, t.growth_limit - t.base_size);
      t.base_size += increase;
      free -= increase;
      if (t.growth_limit > t.base_size) still_open.push_back(i);
    }
    open.swap(still_open);
  }
}

float TrackSizer::find_size_of_fr(int start, int end, float space) const {
  // 11.7.1 Find the size of an fr.
  std::vector<bool> inflexible(tracks_.size(), false);
  for (;;) {
    float leftover = space - gaps_within(tracks_, start, end, axis_.gap);
    float flex_sum = 0.0f;
    for (int i = start; i < end; ++i) {
      const GridTrack& t = tracks_[i];
      if (is_flexible(t) && !inflexible[i] && !t.collapsed) {
        flex_sum += track_flex_factor(t);
      } else {
        leftover -= t.base_size;
      }
    }
    const float hypothetical = leftover / std::max(flex_sum, 1.0f);
    bool changed = false;
    for (int i = start; i < end; ++i) {
      const GridTrack& t = tracks_[i];
      if (is_flexible(t) && !inflexible[i] && !t.collapsed && t.base_size > hypothetical * track_flex_factor(t)) {
        inflexible[i] = true;
        changed = true;
      }
    }
    if (!changed) return std::max(0.0f, hypothetical);
  }
}

void TrackSizer::expand_flexible_tracks() {
  // 11.7 Expand flexible tracks.
  bool any = false;
  for (const GridTrack& t : tracks_) any |= is_flexible(t) && !t.collapsed;
  if (!any || axis_.available.is_min_content()) return;
  const int count = static_cast<int>(tracks_.size());
  float fr;
  if (OptionalFloat space = axis_.available.amount()) {
    fr = find_size_of_fr(0, count, *space);
  } else {
    // Indefinite free space: the largest of each flexible track's base size
    // per fr and each item's max-content contribution per fr of its span.
    fr = 0.0f;
    for (const GridTrack& t : tracks_) {
      if (!is_flexible(t) || t.collapsed) continue;
      const float factor = track_flex_factor(t);
      fr = std::max(fr, factor > 1.0f ? t.base_size / factor : t.base_size);
    }
    for_each_item([&](GridItem& item, std::size_t) {
      if (!crosses_flexible(item)) return;
      const Line<int> span = item_tracks(item, axis_.axis);
      fr = std::max(fr, find_size_of_fr(span.start, span.end, contribution(item, Contribution::MaxContent)));
    });
    // A grid that would break its min or max size is sized again with that
    // size as the free space.
    auto grid_size = [&](float f) {
      float total = total_gaps();
      for (const GridTrack& t : tracks_) {
        total += is_flexible(t) ? std::max(t.base_size, f * track_flex_factor(t)) : t.base_size;
      }
      return total;
    };
    if (axis_.inner_max && grid_size(fr) > *axis_.inner_max) fr = find_size_of_fr(0, count, *axis_.inner_max);
    if (axis_.inner_min && grid_size(fr) < *axis_.inner_min) fr = find_size_of_fr(0, count, *axis_.inner_min);
  }
  for (GridTrack& t : tracks_) {
    if (is_flexible(t) && !t.collapsed) t.base_size = std::max(t.base_size, fr * track_flex_factor(t));
  }
}

void TrackSizer::stretch_auto_tracks() {
  // 11.8: with content alignment normal or stretch, free space in a definite
  // container goes to the tracks with an auto max sizing function.
  if (!axis_.stretch_auto_tracks) return;
  OptionalFloat space = axis_.available.amount();
  if (!space) space = axis_.inner_min;
  if (!space) return;
  float used = total_gaps();
  std::size_t autos = 0;
  for (const GridTrack& t : tracks_) {
    used += t.base_size;
    if (!t.collapsed && max_kind(t, axis_.available) == MaxKind::Auto) ++autos;
  }
  const float free = *space - used;
  if (free <= 0.0f || autos == 0) return;
  for (GridTrack& t : tracks_) {
    if (!t.collapsed && max_kind(t, axis_.available) == MaxKind::Auto) t.base_size += free / static_cast<float>(autos);
  }
}

}  // namespace

bool min_is_intrinsic(const GridTrack& track, AvailableSpace available) {
  return min_kind(track, available) != MinKind::Fixed;
}

bool max_is_flexible(const GridTrack& track) { return track.sizing.max.is_fraction(); }

float track_flex_factor(const GridTrack& track) {
  return track.sizing.max.is_fraction() ? track.sizing.max.value() : 0.0f;
}

Line<int> item_tracks(const GridItem& item, AbsoluteAxis axis) {
  return axis == AbsoluteAxis::Horizontal ? item.columns : item.rows;
}

void run_track_sizing_algorithm(const TrackSizingAxis& axis, std::vector<GridItem>& items, ContributionSource& source) {
  TrackSizer(axis, items, source).run();
}

}  // namespace kiz_layout::internal
