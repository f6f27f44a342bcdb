// The explicit grid: CSS Grid Layout 2, section 7.2 (explicit track sizing,
// repeat() and auto repetitions) and 7.3 (named areas).
#include <algorithm>
#include <cmath>
#include <variant>

#include "../internal/grid.hpp"

namespace kiz_layout::internal {
namespace {

// fixed_track_size: a track as section 7.2.3.2 measures it to count auto
// repetitions: its max sizing function where definite, else its min, else 0.
float fixed_track_size(const TrackSizing& track, OptionalFloat inner) {
  if (OptionalFloat max = track.max.resolve(inner)) return std::max(0.0f, *max);
  if (OptionalFloat min = track.min.resolve(inner)) return std::max(0.0f, *min);
  return 0.0f;
}

// auto_repetitions: section 7.2.3.2: the most repetitions that fit a definite
// size or max size, else the fewest that fill a definite min size, else one.
int auto_repetitions(const TrackList& list, const TrackRepeatBlock& block, OptionalFloat inner,
                     OptionalFloat inner_max, OptionalFloat inner_min, float gap) {
  float fixed = 0.0f;
  int fixed_count = 0;
  for (const TrackListEntry& entry : list.entries) {
    if (const auto* track = std::get_if<TrackSizing>(&entry)) {
      fixed += fixed_track_size(*track, inner);
      ++fixed_count;
    } else if (const auto* repeat = std::get_if<TrackRepeatBlock>(&entry); repeat && repeat != &block) {
      if (repeat->repeat.kind != TrackRepeat::Kind::Count) continue;
      for (const TrackSizing& track : repeat->tracks) fixed += fixed_track_size(track, inner) * repeat->repeat.count;
      fixed_count += static_cast<int>(repeat->tracks.size()) * repeat->repeat.count;
    }
  }
  float each = 0.0f;
  for (const TrackSizing& track : block.tracks) each += fixed_track_size(track, inner);
  const int per = static_cast<int>(block.tracks.size());
  const float step = each + gap * static_cast<float>(per);
  if (!(step > 0.0f)) return 1;
  // total(k) = fixed + k * each + gap * (fixed_count + k * per - 1)
  const float base = fixed + gap * static_cast<float>(fixed_count - 1);
  if (OptionalFloat space = inner ? inner : inner_max) {
    const float k = std::floor((*space - base) / step);
    return std::clamp(static_cast<int>(std::min(k, 10000.0f)), 1, 10000);
  }
  if (inner_min) {
    const float k = std::ceil((*inner_min - base) / step);
    return std::clamp(static_cast<int>(std::min(k, 10000.0f)), 1, 10000);
  }
  return 1;
}

void add_names(LineNameMap& names, const std::vector<std::string>& group, int line) {
  for (const std::string& name : group) names[name].push_back(line);
}

const std::vector<std::string>* group_at(const LineNames& groups, std::size_t index) {
  return index < groups.size() ? &groups[index] : nullptr;
}

}  // namespace

ExplicitAxis expand_explicit_axis(const TrackList& list, OptionalFloat inner, OptionalFloat inner_max,
                                  OptionalFloat inner_min, float gap, const std::vector<GridTemplateArea>& areas,
                                  AbsoluteAxis axis) {
  ExplicitAxis out;
  int line = 0;
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    if (const auto* group = group_at(list.line_names, i)) add_names(out.names, *group, line);
    const TrackListEntry& entry = list.entries[i];
    if (const auto* track = std::get_if<TrackSizing>(&entry)) {
      out.tracks.push_back(*track);
      out.auto_fit.push_back(false);
      ++line;
      continue;
    }
    const auto& block = std::get<TrackRepeatBlock>(entry);
    if (block.tracks.empty()) continue;
    const bool automatic = block.repeat.kind != TrackRepeat::Kind::Count;
    const int repetitions = automatic ? auto_repetitions(list, block, inner, inner_max, inner_min, gap)
                                      : std::max<int>(1, block.repeat.count);
    for (int r = 0; r < repetitions; ++r) {
      for (std::size_t j = 0; j < block.tracks.size(); ++j) {
        if (const auto* group = group_at(block.line_names, j)) add_names(out.names, *group, line);
        out.tracks.push_back(block.tracks[j]);
        out.auto_fit.push_back(block.repeat.kind == TrackRepeat::Kind::AutoFit);
        ++line;
      }
      if (const auto* group = group_at(block.line_names, block.tracks.size())) add_names(out.names, *group, line);
    }
  }
  if (const auto* group = group_at(list.line_names, list.entries.size())) add_names(out.names, *group, line);

  // 7.3: a named area names its edge lines "<name>-start" and "<name>-end",
  // and the explicit grid reaches as far as the areas do.
  out.count = static_cast<int>(out.tracks.size());
  for (const GridTemplateArea& area : areas) {
    const int start = (axis == AbsoluteAxis::Vertical ? area.row_start : area.column_start) - 1;
    const int end = (axis == AbsoluteAxis::Vertical ? area.row_end : area.column_end) - 1;
    out.names[area.name + "-start"].push_back(start);
    out.names[area.name + "-end"].push_back(end);
    out.count = std::max(out.count, end);
  }
  for (auto& [name, lines] : out.names) {
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  }
  return out;
}

}  // namespace kiz_layout::internal
