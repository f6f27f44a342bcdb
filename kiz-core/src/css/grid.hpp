// Readers of grid track sizes and track lists: gridTemplateColumns/Rows (a
// `TrackList` with line names and repeat blocks), gridAutoColumns/Rows (a
// list of `TrackSizing`), and the equal-columns list of the grid count
// utilities. Sizes are the layout engine's `Dimension` values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <kiz_core/css/basics.hpp>

namespace kiz_core::css {

struct TrackSizing {
  Dimension min;
  Dimension max;

  friend bool operator==(const TrackSizing&, const TrackSizing&) = default;
};

enum class RepeatKind : std::uint16_t { AutoFill = 0, AutoFit = 1, Count = 2 };

struct TrackRepeat {
  RepeatKind kind = RepeatKind::Count;
  std::uint16_t count = 1;  // 1..65535, used by Count

  friend bool operator==(const TrackRepeat&, const TrackRepeat&) = default;
};

// LineNameGroups: group i holds the names written before track i, the last
// group the names after the last track; empty when no name was written.
using LineNameGroups = std::vector<std::vector<std::string>>;

// TrackRepeatBlock: a repeat() entry with its own tracks and line names.
struct TrackRepeatBlock {
  std::vector<TrackSizing> tracks;
  LineNameGroups line_names;
  TrackRepeat repeat;

  friend bool operator==(const TrackRepeatBlock&, const TrackRepeatBlock&) = default;
};

// TrackListEntry: a single track or a repeat block.
using TrackListEntry = std::variant<TrackSizing, TrackRepeatBlock>;

struct TrackList {
  std::vector<TrackListEntry> entries;
  LineNameGroups line_names;

  friend bool operator==(const TrackList&, const TrackList&) = default;
};

// parse_track_sizing: "minmax(a, b)", "fit-content(x)" or one size.
std::optional<TrackSizing> parse_track_sizing(std::string_view text);

// parse_grid_template: a track list with "[names]" and repeat() blocks;
// empty or "none" gives the empty list.
std::optional<TrackList> parse_grid_template(std::string_view text);

// parse_grid_auto_tracks: every word must be a track size.
std::optional<std::vector<TrackSizing>> parse_grid_auto_tracks(
    std::span<const std::string_view> words);

// grid_template_equal_columns: repeat(n, minmax(0px, 1fr)).
TrackList grid_template_equal_columns(std::uint16_t n);

// is_line_name: a custom identifier usable as a grid line name (not "span"
// or "auto").
bool is_line_name(std::string_view name) noexcept;

// is_non_ascii_alphabetic / is_non_ascii_identifier_char: the non-ASCII code
// points that may start a line name (alphabetic) or continue one
// (alphabetic or numeric). ASCII gives false.
bool is_non_ascii_alphabetic(char32_t code_point) noexcept;
bool is_non_ascii_identifier_char(char32_t code_point) noexcept;

}  // namespace kiz_core::css
