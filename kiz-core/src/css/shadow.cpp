#include <kiz_core/css/shadow.hpp>

#include <algorithm>

#include <kiz_core/css/basics.hpp>

namespace kiz_core::css {

std::optional<Shadow> parse_shadow(std::string_view text) {
  Shadow shadow;
  float lengths[4] = {};
  std::size_t count = 0;
  for (const std::string_view word : split_top_level_whitespace(text)) {
    if (word == "inset") {
      shadow.inset = true;
    } else if (const std::optional<float> length = parse_length_px(word)) {
      if (count == 4) return std::nullopt;
      lengths[count++] = *length;
    } else {
      if (shadow.color_given) return std::nullopt;
      const std::optional<Rgba8> color = parse_color(word);
      if (!color) return std::nullopt;
      shadow.color = *color;
      shadow.color_given = true;
    }
  }
  if (count < 2) return std::nullopt;
  shadow.offset_x = lengths[0];
  shadow.offset_y = lengths[1];
  if (count >= 3) shadow.blur = std::max(lengths[2], 0.0f);
  if (count == 4) shadow.spread = lengths[3];
  return shadow;
}

std::optional<std::vector<Shadow>> parse_shadow_list(std::string_view text) {
  text = trim(text);
  std::vector<Shadow> shadows;
  if (text.empty() || text == "none") return shadows;
  for (const std::string_view piece : split_top_level_commas(text)) {
    std::optional<Shadow> shadow = parse_shadow(piece);
    if (!shadow) return std::nullopt;
    shadows.push_back(*shadow);
  }
  return shadows;
}

namespace {

struct FilterRow {
  std::string_view name;
  FilterKind kind;
  float empty_default;
  bool clamp_unit;
};

constexpr FilterRow kFilterRows[] = {
    {"blur", FilterKind::Blur, 0.0f, false},
    {"brightness", FilterKind::Brightness, 1.0f, false},
    {"contrast", FilterKind::Contrast, 1.0f, false},
    {"grayscale", FilterKind::Grayscale, 1.0f, true},
    {"hue-rotate", FilterKind::HueRotate, 0.0f, false},
    {"invert", FilterKind::Invert, 1.0f, true},
    {"opacity", FilterKind::Opacity, 1.0f, true},
    {"saturate", FilterKind::Saturate, 1.0f, false},
    {"sepia", FilterKind::Sepia, 1.0f, true},
};

}  // namespace

std::optional<Filter> parse_filter(std::string_view text) {
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos || !text.ends_with(')')) return std::nullopt;
  const std::string_view name = text.substr(0, open);
  const std::string_view argument = trim(text.substr(open + 1, text.size() - open - 2));
  if (name == "drop-shadow") {
    const std::optional<Shadow> shadow = parse_shadow(argument);
    if (!shadow) return std::nullopt;
    Filter filter;
    filter.kind = FilterKind::DropShadow;
    filter.amount = shadow->offset_x;
    filter.offset_y = shadow->offset_y;
    filter.blur = shadow->blur;
    filter.color = shadow->color;
    filter.color_given = shadow->color_given;
    return filter;
  }
  for (const FilterRow& row : kFilterRows) {
    if (row.name != name) continue;
    Filter filter;
    filter.kind = row.kind;
    if (argument.empty()) {
      filter.amount = row.empty_default;
      return filter;
    }
    std::optional<float> amount;
    if (row.kind == FilterKind::Blur) {
      amount = parse_length_px(argument);
    } else if (row.kind == FilterKind::HueRotate) {
      amount = parse_angle_deg(argument);
      if (amount) *amount *= 0.017453292f;
    } else {
      amount = parse_number_or_percent(argument);
    }
    if (!amount) return std::nullopt;
    filter.amount = row.clamp_unit ? std::clamp(*amount, 0.0f, 1.0f) : *amount;
    return filter;
  }
  return std::nullopt;
}

std::optional<std::vector<Filter>> parse_filter_list(std::span<const std::string_view> words) {
  std::vector<Filter> filters;
  filters.reserve(words.size());
  for (const std::string_view word : words) {
    std::optional<Filter> filter = parse_filter(word);
    if (!filter) return std::nullopt;
    filters.push_back(*filter);
  }
  return filters;
}

}  // namespace kiz_core::css
