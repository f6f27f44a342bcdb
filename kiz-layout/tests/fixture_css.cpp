#include "fixture_css.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <vector>

namespace kiz_layout_testing {

using namespace kiz_layout;

namespace {

std::string trim(std::string_view text) {
  std::size_t a = 0;
  std::size_t b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return std::string(text.substr(a, b - a));
}

[[noreturn]] void fail(std::string_view what, std::string_view value) {
  throw std::runtime_error("fixture css: cannot read " + std::string(what) + ": '" + std::string(value) + "'");
}

// words: splits at white space (or `separator`) outside parentheses and quotes.
std::vector<std::string> split(std::string_view text, char separator = ' ') {
  std::vector<std::string> out;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '(' || c == '[')) ++depth;
    if (!quoted && (c == ')' || c == ']')) --depth;
    const bool at_separator = separator == ' ' ? std::isspace(static_cast<unsigned char>(c)) : c == separator;
    if (at_separator && depth == 0 && !quoted) {
      if (!trim(current).empty() || separator != ' ') out.push_back(trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!trim(current).empty() || (separator != ' ' && !out.empty())) out.push_back(trim(current));
  return out;
}

float number(std::string_view text) {
  const std::string s(text);
  char* end = nullptr;
  const float value = std::strtof(s.c_str(), &end);
  if (end == s.c_str()) fail("number", text);
  return value;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

Dimension length(std::string_view text) {
  const std::string t = trim(text);
  if (t == "auto" || t == "none") return Dimension::auto_();
  if (t == "min-content") return Dimension::min_content();
  if (t == "max-content") return Dimension::max_content();
  if (t == "fit-content") return Dimension::fit_content();
  if (t.rfind("fit-content(", 0) == 0) {
    const std::string inner = t.substr(12, t.size() - 13);
    if (ends_with(inner, "%")) return Dimension::fit_content_percent(number(inner) / 100.0f);
    return Dimension::fit_content_length(number(inner));
  }
  if (ends_with(t, "fr")) return Dimension::fraction(number(t));
  if (ends_with(t, "%")) return Dimension::percent(number(t) / 100.0f);
  if (ends_with(t, "px")) return Dimension::length(number(t));
  if (t == "0") return Dimension::length(0.0f);
  fail("length", text);
}

// edges: the 1-to-4-value shorthand, as left, right, top, bottom.
Rect<Dimension> edges(std::string_view text) {
  std::vector<std::string> v = split(text);
  std::vector<Dimension> d;
  for (const std::string& w : v) d.push_back(length(w));
  switch (d.size()) {
    case 1: return {d[0], d[0], d[0], d[0]};
    case 2: return {d[1], d[1], d[0], d[0]};
    case 3: return {d[1], d[1], d[0], d[2]};
    case 4: return {d[3], d[1], d[0], d[2]};
    default: fail("edges", text);
  }
}

Dimension border_width(std::string_view text) {
  for (const std::string& word : split(text)) {
    if (ends_with(word, "px") || word == "0") return length(word);
  }
  return Dimension::length(3.0f);  // medium
}

ContentAlignment content_alignment(std::string_view text) {
  static const std::map<std::string, ContentAlignment, std::less<>> table{
      {"normal", ContentAlignment::Normal},       {"start", ContentAlignment::Start},
      {"end", ContentAlignment::End},             {"flex-start", ContentAlignment::FlexStart},
      {"flex-end", ContentAlignment::FlexEnd},    {"center", ContentAlignment::Center},
      {"stretch", ContentAlignment::Stretch},     {"space-between", ContentAlignment::SpaceBetween},
      {"space-evenly", ContentAlignment::SpaceEvenly}, {"space-around", ContentAlignment::SpaceAround}};
  const auto found = table.find(trim(text));
  if (found == table.end()) fail("content alignment", text);
  return found->second;
}

std::optional<ItemAlignment> item_alignment(std::string_view text) {
  static const std::map<std::string, ItemAlignment, std::less<>> table{
      {"normal", ItemAlignment::Normal},       {"start", ItemAlignment::Start},
      {"end", ItemAlignment::End},             {"flex-start", ItemAlignment::FlexStart},
      {"flex-end", ItemAlignment::FlexEnd},    {"self-start", ItemAlignment::SelfStart},
      {"self-end", ItemAlignment::SelfEnd},    {"center", ItemAlignment::Center},
      {"baseline", ItemAlignment::Baseline},   {"stretch", ItemAlignment::Stretch}};
  const std::string t = trim(text);
  if (t == "auto") return std::nullopt;
  const auto found = table.find(t);
  if (found == table.end()) fail("item alignment", text);
  return found->second;
}

Overflow overflow(std::string_view text) {
  const std::string t = trim(text);
  if (t == "visible") return Overflow::Visible;
  if (t == "clip") return Overflow::Clip;
  if (t == "hidden") return Overflow::Hidden;
  if (t == "scroll") return Overflow::Scroll;
  fail("overflow", text);
}

TrackSizing track_sizing(std::string_view text) {
  const std::string t = trim(text);
  if (t.rfind("minmax(", 0) == 0) {
    const std::vector<std::string> parts = split(std::string_view(t).substr(7, t.size() - 8), ',');
    if (parts.size() != 2) fail("minmax", text);
    Dimension min = length(parts[0]);
    if (min.is_fraction()) min = Dimension::auto_();
    return {min, length(parts[1])};
  }
  const Dimension d = length(t);
  if (d.kind() == DimensionKind::FitContentLength || d.kind() == DimensionKind::FitContentPercent) {
    return {Dimension::auto_(), d};
  }
  return TrackSizing::fixed(d);
}

std::vector<std::string> names_in(std::string_view word) {
  return split(word.substr(1, word.size() - 2));
}

// track_body: a list of tracks and bracketed names into `tracks` and `names`.
template <class AddTrack>
void read_tracks(const std::vector<std::string>& words, LineNames& names, AddTrack add_track) {
  names.assign(1, {});
  for (const std::string& word : words) {
    if (word.front() == '[') {
      for (std::string& n : names_in(word)) names.back().push_back(n);
    } else {
      add_track(word);
      names.emplace_back();
    }
  }
  const bool any = std::any_of(names.begin(), names.end(), [](const auto& g) { return !g.empty(); });
  if (!any) names.clear();
}

TrackList track_list(std::string_view text) {
  TrackList list;
  if (trim(text) == "none") return list;
  read_tracks(split(text), list.line_names, [&](const std::string& word) {
    if (word.rfind("repeat(", 0) == 0) {
      const std::string inner = word.substr(7, word.size() - 8);
      const std::size_t comma = inner.find(',');
      const std::string count = trim(inner.substr(0, comma));
      TrackRepeatBlock block;
      if (count == "auto-fill") block.repeat = {TrackRepeat::Kind::AutoFill, 1};
      else if (count == "auto-fit") block.repeat = {TrackRepeat::Kind::AutoFit, 1};
      else block.repeat = {TrackRepeat::Kind::Count, static_cast<std::uint16_t>(number(count))};
      read_tracks(split(inner.substr(comma + 1)), block.line_names,
                  [&](const std::string& w) { block.tracks.push_back(track_sizing(w)); });
      list.entries.emplace_back(std::move(block));
    } else {
      list.entries.emplace_back(track_sizing(word));
    }
  });
  return list;
}

std::vector<GridTemplateArea> template_areas(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::size_t i = 0;
  while ((i = text.find('"', i)) != std::string_view::npos) {
    const std::size_t end = text.find('"', i + 1);
    rows.push_back(split(text.substr(i + 1, end - i - 1)));
    i = end + 1;
  }
  std::vector<GridTemplateArea> areas;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& name = rows[r][c];
      if (name == ".") continue;
      auto found = std::find_if(areas.begin(), areas.end(), [&](const auto& a) { return a.name == name; });
      if (found == areas.end()) {
        areas.push_back({name, static_cast<std::uint16_t>(r + 1), static_cast<std::uint16_t>(r + 2),
                         static_cast<std::uint16_t>(c + 1), static_cast<std::uint16_t>(c + 2)});
      } else {
        found->row_end = std::max<std::uint16_t>(found->row_end, static_cast<std::uint16_t>(r + 2));
        found->column_end = std::max<std::uint16_t>(found->column_end, static_cast<std::uint16_t>(c + 2));
      }
    }
  }
  return areas;
}

bool is_integer(const std::string& word) {
  return !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-');
}

GridPlacement placement(std::string_view text) {
  const std::vector<std::string> words = split(text);
  if (words.empty() || words[0] == "auto") return PlaceAuto{};
  if (words[0] == "span") {
    if (words.size() == 2 && is_integer(words[1])) return PlaceSpan{static_cast<std::uint16_t>(number(words[1]))};
    if (words.size() == 2) return PlaceNamedSpan{words[1], 1};
    if (is_integer(words[1])) return PlaceNamedSpan{words[2], static_cast<std::uint16_t>(number(words[1]))};
    return PlaceNamedSpan{words[1], static_cast<std::uint16_t>(number(words[2]))};
  }
  if (words.size() == 1 && is_integer(words[0])) return PlaceLine{static_cast<std::int16_t>(number(words[0]))};
  if (words.size() == 1) return PlaceNamedLine{words[0], 0};
  if (is_integer(words[0])) return PlaceNamedLine{words[1], static_cast<std::int16_t>(number(words[0]))};
  return PlaceNamedLine{words[0], static_cast<std::int16_t>(number(words[1]))};
}

// placement_line: "a / b"; a lone custom name stands for both edges.
Line<GridPlacement> placement_line(std::string_view text) {
  const std::vector<std::string> parts = split(text, '/');
  const GridPlacement start = placement(parts[0]);
  if (parts.size() > 1) return {start, placement(parts[1])};
  if (const auto* named = std::get_if<PlaceNamedLine>(&start); named && named->number == 0) return {start, start};
  return {start, PlaceAuto{}};
}

void apply(Style& s, const std::string& property, const std::string& value) {
  if (property == "display") {
    if (value == "block") s.display = Display::Block;
    else if (value == "flow-root") s.display = Display::FlowRoot;
    else if (value == "flex") s.display = Display::Flex;
    else if (value == "grid") s.display = Display::Grid;
    else if (value == "none") s.display = Display::None;
    else fail(property, value);
  } else if (property == "visibility") {
    if (value == "visible") s.visibility = Visibility::Visible;
    else if (value == "hidden") s.visibility = Visibility::Hidden;
    else if (value == "collapse") s.visibility = Visibility::Collapse;
    else fail("visibility", value);
  } else if (property == "position") {
    if (value == "static") s.position = Position::Static;
    else if (value == "relative") s.position = Position::Relative;
    else if (value == "absolute") s.position = Position::Absolute;
    else if (value == "fixed") s.position = Position::Fixed;
    else fail(property, value);
  } else if (property == "box-sizing") {
    s.box_sizing = value == "border-box" ? BoxSizing::BorderBox : BoxSizing::ContentBox;
  } else if (property == "width") { s.size.width = length(value);
  } else if (property == "height") { s.size.height = length(value);
  } else if (property == "min-width") { s.min_size.width = length(value);
  } else if (property == "min-height") { s.min_size.height = length(value);
  } else if (property == "max-width") { s.max_size.width = length(value);
  } else if (property == "max-height") { s.max_size.height = length(value);
  } else if (property == "aspect-ratio") {
    const std::vector<std::string> parts = split(value, '/');
    s.aspect_ratio = parts.size() == 2 ? number(parts[0]) / number(parts[1]) : number(parts[0]);
  } else if (property == "margin") { s.margin = edges(value);
  } else if (property == "margin-left") { s.margin.left = length(value);
  } else if (property == "margin-right") { s.margin.right = length(value);
  } else if (property == "margin-top") { s.margin.top = length(value);
  } else if (property == "margin-bottom") { s.margin.bottom = length(value);
  } else if (property == "padding") { s.padding = edges(value);
  } else if (property == "padding-left") { s.padding.left = length(value);
  } else if (property == "padding-right") { s.padding.right = length(value);
  } else if (property == "padding-top") { s.padding.top = length(value);
  } else if (property == "padding-bottom") { s.padding.bottom = length(value);
  } else if (property == "border") {
    const Dimension w = border_width(value);
    s.border = {w, w, w, w};
  } else if (property == "border-width") { s.border = edges(value);
  } else if (property == "border-left") { s.border.left = border_width(value);
  } else if (property == "border-right") { s.border.right = border_width(value);
  } else if (property == "border-top") { s.border.top = border_width(value);
  } else if (property == "border-bottom") { s.border.bottom = border_width(value);
  } else if (property == "inset") { s.inset = edges(value);
  } else if (property == "left") { s.inset.left = length(value);
  } else if (property == "right") { s.inset.right = length(value);
  } else if (property == "top") { s.inset.top = length(value);
  } else if (property == "bottom") { s.inset.bottom = length(value);
  } else if (property == "gap") {
    const std::vector<std::string> parts = split(value);
    s.gap.height = length(parts[0]);
    s.gap.width = length(parts.size() > 1 ? parts[1] : parts[0]);
  } else if (property == "row-gap") { s.gap.height = length(value);
  } else if (property == "column-gap") { s.gap.width = length(value);
  } else if (property == "flex") {
    const std::vector<std::string> parts = split(value);
    if (value == "none") { s.flex_grow = 0; s.flex_shrink = 0; s.flex_basis = Dimension::auto_(); }
    else if (value == "auto") { s.flex_grow = 1; s.flex_shrink = 1; s.flex_basis = Dimension::auto_(); }
    else {
      s.flex_grow = number(parts[0]);
      s.flex_shrink = parts.size() > 1 ? number(parts[1]) : 1.0f;
      s.flex_basis = parts.size() > 2 ? length(parts[2]) : Dimension::percent(0.0f);
    }
  } else if (property == "flex-grow") { s.flex_grow = number(value);
  } else if (property == "flex-shrink") { s.flex_shrink = number(value);
  } else if (property == "flex-basis") {
    s.flex_basis = value == "content" ? Dimension::max_content() : length(value);
  } else if (property == "direction") {
    s.direction = value == "rtl" ? Direction::Rtl : Direction::Ltr;
  } else if (property == "flex-direction") {
    if (value == "row") s.flex_direction = FlexDirection::Row;
    else if (value == "column") s.flex_direction = FlexDirection::Column;
    else if (value == "row-reverse") s.flex_direction = FlexDirection::RowReverse;
    else if (value == "column-reverse") s.flex_direction = FlexDirection::ColumnReverse;
    else fail(property, value);
  } else if (property == "flex-wrap") {
    if (value == "nowrap") s.flex_wrap = FlexWrap::NoWrap;
    else if (value == "wrap") s.flex_wrap = FlexWrap::Wrap;
    else if (value == "wrap-reverse") s.flex_wrap = FlexWrap::WrapReverse;
    else fail(property, value);
  } else if (property == "order") { s.order = static_cast<std::int32_t>(number(value));
  } else if (property == "align-items") { s.align_items = item_alignment(value);
  } else if (property == "align-self") { s.align_self = item_alignment(value);
  } else if (property == "justify-items") { s.justify_items = item_alignment(value);
  } else if (property == "justify-self") { s.justify_self = item_alignment(value);
  } else if (property == "align-content") { s.align_content = content_alignment(value);
  } else if (property == "justify-content") { s.justify_content = content_alignment(value);
  } else if (property == "overflow") {
    const std::vector<std::string> parts = split(value);
    s.overflow.x = overflow(parts[0]);
    s.overflow.y = overflow(parts.size() > 1 ? parts[1] : parts[0]);
  } else if (property == "overflow-x") { s.overflow.x = overflow(value);
  } else if (property == "overflow-y") { s.overflow.y = overflow(value);
  } else if (property == "scrollbar-gutter") {
    s.scrollbar_gutter = value == "stable" ? ScrollbarGutter::Stable : ScrollbarGutter::Auto;
  } else if (property == "grid-template-columns") { s.grid_template_columns = track_list(value);
  } else if (property == "grid-template-rows") { s.grid_template_rows = track_list(value);
  } else if (property == "grid-template-areas") { s.grid_template_areas = template_areas(value);
  } else if (property == "grid-auto-columns" || property == "grid-auto-rows") {
    std::vector<TrackSizing> tracks;
    for (const std::string& w : split(value)) tracks.push_back(track_sizing(w));
    (property == "grid-auto-columns" ? s.grid_auto_columns : s.grid_auto_rows) = tracks;
  } else if (property == "grid-auto-flow") {
    const bool column = value.find("column") != std::string::npos;
    const bool dense = value.find("dense") != std::string::npos;
    s.grid_auto_flow = column ? (dense ? GridAutoFlow::ColumnDense : GridAutoFlow::Column)
                              : (dense ? GridAutoFlow::RowDense : GridAutoFlow::Row);
  } else if (property == "grid-row") { s.grid_row = placement_line(value);
  } else if (property == "grid-column") { s.grid_column = placement_line(value);
  } else if (property == "grid-row-start") { s.grid_row.start = placement(value);
  } else if (property == "grid-row-end") { s.grid_row.end = placement(value);
  } else if (property == "grid-column-start") { s.grid_column.start = placement(value);
  } else if (property == "grid-column-end") { s.grid_column.end = placement(value);
  } else if (property == "grid-area") {
    const std::vector<std::string> parts = split(value, '/');
    if (parts.size() == 1) {
      s.grid_row = placement_line(parts[0]);
      s.grid_column = placement_line(parts[0]);
    } else {
      s.grid_row = {placement(parts[0]), parts.size() > 2 ? placement(parts[2]) : GridPlacement{PlaceAuto{}}};
      s.grid_column = {placement(parts[1]), parts.size() > 3 ? placement(parts[3]) : GridPlacement{PlaceAuto{}}};
    }
  } else {
    fail("property", property);
  }
}

}  // namespace

Style parse_declarations(std::string_view declarations, float scrollbar_width) {
  Style style;
  style.scrollbar_width = scrollbar_width;
  for (const std::string& declaration : split(declarations, ';')) {
    if (declaration.empty()) continue;
    const std::size_t colon = declaration.find(':');
    if (colon == std::string::npos) fail("declaration", declaration);
    apply(style, trim(declaration.substr(0, colon)), trim(declaration.substr(colon + 1)));
  }
  return style;
}

}  // namespace kiz_layout_testing
