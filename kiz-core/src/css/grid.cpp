#include <kiz_core/css/grid.hpp>

#include <algorithm>

#include <utf8proc.h>

#include <kiz_core/css/utf8.hpp>

namespace kiz_core::css {

namespace {

std::optional<Dimension> parse_min_sizing(std::string_view text) {
  text = trim(text);
  if (text == "auto") return Dimension::auto_();
  if (text == "min-content") return Dimension::min_content();
  if (text == "max-content") return Dimension::max_content();
  if (const auto number = strip_suffix(text, "%")) {
    const std::optional<float> n = parse_number(*number);
    if (!n) return std::nullopt;
    return Dimension::percent(*n / 100.0f);
  }
  const std::optional<float> px = parse_length_px(text);
  if (!px) return std::nullopt;
  return Dimension::length(*px);
}

std::optional<Dimension> parse_max_sizing(std::string_view text) {
  text = trim(text);
  if (const auto number = strip_suffix(text, "fr")) {
    const std::optional<float> n = parse_number(*number);
    if (!n) return std::nullopt;
    return Dimension::fraction(std::max(*n, 0.0f));
  }
  return parse_min_sizing(text);
}

bool holds_a_name(const LineNameGroups& groups) {
  return std::any_of(groups.begin(), groups.end(),
                     [](const std::vector<std::string>& g) { return !g.empty(); });
}

// Appends the names of a "[...]" word to the last group.
bool read_line_names(std::string_view word, LineNameGroups& groups) {
  if (word.size() < 2 || !word.ends_with(']')) return false;
  for (const std::string_view name : split_whitespace(word.substr(1, word.size() - 2))) {
    if (!is_line_name(name)) return false;
    groups.back().emplace_back(name);
  }
  return true;
}

std::optional<TrackRepeat> parse_repetition(std::string_view text) {
  text = trim(text);
  if (text == "auto-fill") return TrackRepeat{RepeatKind::AutoFill, 1};
  if (text == "auto-fit") return TrackRepeat{RepeatKind::AutoFit, 1};
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + static_cast<std::uint32_t>(c - '0');
    if (count > 0xFFFF) return std::nullopt;
  }
  if (count == 0) return std::nullopt;
  return TrackRepeat{RepeatKind::Count, static_cast<std::uint16_t>(count)};
}

std::optional<TrackRepeatBlock> parse_repeat(std::string_view word) {
  if (!word.ends_with(')')) return std::nullopt;
  const std::string_view inside = word.substr(7, word.size() - 8);
  const std::size_t comma = inside.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::optional<TrackRepeat> repeat = parse_repetition(inside.substr(0, comma));
  if (!repeat) return std::nullopt;
  TrackRepeatBlock block;
  block.repeat = *repeat;
  block.line_names.emplace_back();
  for (const std::string_view inner : split_top_level_whitespace(inside.substr(comma + 1))) {
    if (inner.starts_with('[')) {
      if (!read_line_names(inner, block.line_names)) return std::nullopt;
      continue;
    }
    const std::optional<TrackSizing> track = parse_track_sizing(inner);
    if (!track) return std::nullopt;
    block.tracks.push_back(*track);
    block.line_names.emplace_back();
  }
  if (block.tracks.empty()) return std::nullopt;
  if (!holds_a_name(block.line_names)) block.line_names.clear();
  return block;
}

}  // namespace

// Alphabetic is approximated by the letter categories, Nl and the spacing and
// non-spacing marks (the bulk of Other_Alphabetic); Numeric by Nd, Nl, No.
bool is_non_ascii_alphabetic(char32_t cp) noexcept {
  if (cp < 0x80 || cp > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC:
      return true;
    default:
      return false;
  }
}

bool is_non_ascii_identifier_char(char32_t cp) noexcept {
  if (is_non_ascii_alphabetic(cp)) return true;
  if (cp < 0x80 || cp > 0x10FFFF) return false;
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return category == UTF8PROC_CATEGORY_ND || category == UTF8PROC_CATEGORY_NO;
}

bool is_line_name(std::string_view name) noexcept {
  if (name.empty() || name == "span" || name == "auto") return false;
  const auto ascii_letter = [](char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto ascii_digit = [](char32_t c) { return c >= '0' && c <= '9'; };
  const Utf8Char first = decode_utf8(name, 0);
  if (first.code_point == '-') {
    if (name.size() < 2) return false;
    if (ascii_digit(decode_utf8(name, 1).code_point)) return false;
  } else if (!(ascii_letter(first.code_point) || first.code_point == '_' ||
               (first.length > 1 && is_non_ascii_alphabetic(first.code_point)))) {
    return false;
  }
  std::size_t i = 0;
  while (i < name.size()) {
    const Utf8Char ch = decode_utf8(name, i);
    const char32_t c = ch.code_point;
    const bool ok = ascii_letter(c) || ascii_digit(c) || c == '-' || c == '_' ||
                    (ch.length > 1 && is_non_ascii_identifier_char(c));
    if (!ok) return false;
    i += ch.length;
  }
  return true;
}

std::optional<TrackSizing> parse_track_sizing(std::string_view text) {
  text = trim(text);
  if (text.size() > 7 && text.starts_with("minmax(") && text.ends_with(')')) {
    const std::vector<std::string_view> pieces =
        split_top_level_commas(text.substr(7, text.size() - 8));
    if (pieces.size() != 2) return std::nullopt;
    const std::optional<Dimension> min = parse_min_sizing(pieces[0]);
    const std::optional<Dimension> max = parse_max_sizing(pieces[1]);
    if (!min || !max) return std::nullopt;
    return TrackSizing{*min, *max};
  }
  if (text.size() > 12 && text.starts_with("fit-content(") && text.ends_with(')')) {
    const std::string_view inside = trim(text.substr(12, text.size() - 13));
    if (inside.ends_with('%')) {
      const std::optional<float> fraction = parse_number_or_percent(inside);
      if (!fraction) return std::nullopt;
      return TrackSizing{Dimension::auto_(), {DimensionTag::FitContentPercent, *fraction}};
    }
    const std::optional<float> px = parse_length_px(inside);
    if (!px) return std::nullopt;
    return TrackSizing{Dimension::auto_(), {DimensionTag::FitContentLength, *px}};
  }
  const std::optional<Dimension> max = parse_max_sizing(text);
  if (!max) return std::nullopt;
  if (text.ends_with("fr")) return TrackSizing{Dimension::auto_(), *max};
  const std::optional<Dimension> min = parse_min_sizing(text);
  if (!min) return std::nullopt;
  return TrackSizing{*min, *max};
}

std::optional<TrackList> parse_grid_template(std::string_view text) {
  text = trim(text);
  TrackList list;
  if (text.empty() || text == "none") return list;
  list.line_names.emplace_back();
  for (const std::string_view word : split_top_level_whitespace(text)) {
    if (word.starts_with('[')) {
      if (!read_line_names(word, list.line_names)) return std::nullopt;
    } else if (word.size() > 7 && word.starts_with("repeat(")) {
      std::optional<TrackRepeatBlock> block = parse_repeat(word);
      if (!block) return std::nullopt;
      list.entries.emplace_back(std::move(*block));
      list.line_names.emplace_back();
    } else {
      const std::optional<TrackSizing> track = parse_track_sizing(word);
      if (!track) return std::nullopt;
      list.entries.emplace_back(*track);
      list.line_names.emplace_back();
    }
  }
  if (!holds_a_name(list.line_names)) list.line_names.clear();
  return list;
}

std::optional<std::vector<TrackSizing>> parse_grid_auto_tracks(
    std::span<const std::string_view> words) {
  std::vector<TrackSizing> tracks;
  tracks.reserve(words.size());
  for (const std::string_view word : words) {
    const std::optional<TrackSizing> track = parse_track_sizing(word);
    if (!track) return std::nullopt;
    tracks.push_back(*track);
  }
  return tracks;
}

TrackList grid_template_equal_columns(std::uint16_t n) {
  TrackList list;
  TrackRepeatBlock block;
  block.tracks.push_back({Dimension::length(0.0f), Dimension::fraction(1.0f)});
  block.repeat = {RepeatKind::Count, n};
  list.entries.emplace_back(std::move(block));
  return list;
}

}  // namespace kiz_core::css
