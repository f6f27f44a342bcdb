// Readers of shadow lists (boxShadow, textShadow, shadow utilities) and of
// filter function lists (filter, backdropFilter, filter utilities). They give
// plain records that style values carry and the drawing layer applies.
// Failures are silent: an absent result, and one bad entry refuses a list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <kiz_core/css/color.hpp>

namespace kiz_core::css {

// Shadow: one box or text shadow, lengths in px.
struct Shadow {
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float blur = 0.0f;    // never negative
  float spread = 0.0f;  // may be negative
  Rgba8 color = 0x000000FF;  // opaque black when the text names no colour
  bool inset = false;
  bool color_given = false;

  friend bool operator==(const Shadow&, const Shadow&) = default;
};

// FilterKind: the filter functions, numbered as the drawing layer knows them.
enum class FilterKind : std::uint32_t {
  Blur = 0,        // amount: radius in px
  Brightness = 1,  // factor
  Contrast = 2,    // factor
  Grayscale = 3,   // amount 0..1
  HueRotate = 4,   // angle in radians
  Invert = 5,      // amount 0..1
  Opacity = 6,     // amount 0..1
  Saturate = 7,    // factor
  Sepia = 8,       // amount 0..1
  DropShadow = 9,  // amount: the shadow's offset x
};

// Filter: one filter function. For DropShadow, `offset_y`, `blur` and `color`
// are the shadow's and `color_given` says whether it named a colour; the
// other kinds carry nothing there and have `color_given` set.
struct Filter {
  FilterKind kind = FilterKind::Blur;
  float amount = 0.0f;
  float offset_y = 0.0f;
  float blur = 0.0f;
  Rgba8 color = 0;
  bool color_given = true;

  friend bool operator==(const Filter&, const Filter&) = default;
};

// parse_shadow: lengths (2 to 4), at most one colour and "inset", in any order.
std::optional<Shadow> parse_shadow(std::string_view text);

// parse_shadow_list: comma-separated shadows; empty or "none" is the empty list.
std::optional<std::vector<Shadow>> parse_shadow_list(std::string_view text);

// parse_filter: one filter function such as "blur(4px)".
std::optional<Filter> parse_filter(std::string_view text);

// parse_filter_list: every word must be a filter function. The caller splits
// the value with `split_top_level_whitespace` and handles "none" itself.
std::optional<std::vector<Filter>> parse_filter_list(std::span<const std::string_view> words);

}  // namespace kiz_core::css
