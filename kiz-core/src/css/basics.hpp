// The small CSS value readers that every style parser shares: numbers,
// percentages, lengths, angles, position keywords, and the splitters that cut
// a value into comma-separated pieces or words while keeping bracketed groups
// whole. Also `Dimension`, the layout engine's length.
//
// Every reader is a pure function of a text slice: it never logs, never
// panics and never reads outside the slice, whatever bytes it is given
// (invalid UTF-8 included). A text it does not understand gives an absent
// result. Only the two splitters allocate (the list of slices they return).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiz_core::css {

// DimensionTag: the tag word of a `Dimension`, as the layout engine numbers it.
enum class DimensionTag : std::uint32_t {
  Length = 1,              // px
  Auto = 3,                // no value
  Percent = 5,             // fraction: 50% is 0.5
  MinContent = 11,         // no value
  FitContentPercent = 15,  // fit-content(N%): fraction
  Fraction = 19,           // fr, never negative
  MaxContent = 27,         // no value
  FitContentLength = 43,   // fit-content(L): px
  FitContent = 59,         // the bare keyword fit-content
};

// Dimension: a length as the layout engine takes it (a tag and an f32).
struct Dimension {
  DimensionTag tag = DimensionTag::Auto;
  float value = 0.0f;

  static constexpr Dimension length(float px) noexcept { return {DimensionTag::Length, px}; }
  static constexpr Dimension percent(float fraction) noexcept {
    return {DimensionTag::Percent, fraction};
  }
  static constexpr Dimension auto_() noexcept { return {DimensionTag::Auto, 0.0f}; }
  static constexpr Dimension min_content() noexcept { return {DimensionTag::MinContent, 0.0f}; }
  static constexpr Dimension max_content() noexcept { return {DimensionTag::MaxContent, 0.0f}; }
  static constexpr Dimension fit_content() noexcept { return {DimensionTag::FitContent, 0.0f}; }
  static constexpr Dimension fraction(float fr) noexcept { return {DimensionTag::Fraction, fr}; }

  friend constexpr bool operator==(const Dimension&, const Dimension&) = default;
};

// PositionKind: the kind of a `PositionValue`.
enum class PositionKind : std::int32_t {
  Unrecognised = -1,
  Length = 0,   // px
  Percent = 2,  // fraction
  Left = 3,
  Right = 4,
  Top = 5,
  Bottom = 6,
  Center = 7,
};

// PositionValue: the result of `parse_position_keyword`.
struct PositionValue {
  PositionKind kind = PositionKind::Unrecognised;
  float value = 0.0f;

  friend constexpr bool operator==(const PositionValue&, const PositionValue&) = default;
};

// is_white_space: whether `code_point` has the Unicode White_Space property.
bool is_white_space(char32_t code_point) noexcept;

// trim: `text` without Unicode white space at either end.
std::string_view trim(std::string_view text) noexcept;

// parse_float: reads the CSS number syntax (optional sign, digits with an
// optional decimal point, optional exponent; also "inf", "infinity" and "nan"
// in any case) from the trimmed text, rounded to the nearest f32. Nothing may
// follow the number. The result may be infinite or NaN; readers that need a
// finite number use `parse_number`.
std::optional<float> parse_float(std::string_view text) noexcept;

// parse_number: `parse_float`, finite results only.
std::optional<float> parse_number(std::string_view text) noexcept;

// parse_number_or_percent: "N%" gives N/100, otherwise the number. Finite only.
std::optional<float> parse_number_or_percent(std::string_view text) noexcept;

// parse_length_px: "Npx", "Npt" (x 4/3), "Nrem" (x 16) or a bare number, in
// px. Finite only; any other unit is refused.
std::optional<float> parse_length_px(std::string_view text) noexcept;

// parse_angle_deg: "Ndeg", "Ngrad", "Nrad", "Nturn" in degrees; a bare number
// only when it is zero. Units are lower case. Finite only.
std::optional<float> parse_angle_deg(std::string_view text) noexcept;

// parse_position_keyword: an exact keyword ("left", "right", "top", "bottom",
// "center"), else a trimmed "N%" or a length; anything else is Unrecognised.
PositionValue parse_position_keyword(std::string_view text) noexcept;

// split_top_level_commas: the pieces between commas outside brackets, each
// trimmed; empty pieces are kept. Always at least one piece.
std::vector<std::string_view> split_top_level_commas(std::string_view text);

// split_top_level_whitespace: the words between runs of white space outside
// brackets. May be empty.
std::vector<std::string_view> split_top_level_whitespace(std::string_view text);

// split_whitespace: the words between runs of Unicode white space (brackets
// are not special).
std::vector<std::string_view> split_whitespace(std::string_view text);

// ascii_lower: a copy of `text` with ASCII upper-case letters lowered.
std::string ascii_lower(std::string_view text);

// equals_ignore_ascii_case: byte equality with ASCII letters folded.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) noexcept;

// strip_suffix: `text` without `suffix` when it ends with it, else absent.
inline std::optional<std::string_view> strip_suffix(std::string_view text,
                                                    std::string_view suffix) noexcept {
  if (!text.ends_with(suffix)) return std::nullopt;
  return text.substr(0, text.size() - suffix.size());
}

}  // namespace kiz_core::css
