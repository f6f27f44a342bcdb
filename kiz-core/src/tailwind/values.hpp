// The readers that every utility handler reads its value text with: plain
// numbers, fractions, arbitrary values in brackets, spacing lengths,
// opacity modifiers, durations and colours.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <kiz_core/style/value.hpp>
#include <kiz_core/tailwind/theme.hpp>

namespace kiz_core::tailwind {

// arbitrary_value: the inside of "[...]", "_" read as a blank and "\_" as
// "_"; absent when the text is not bracketed or the inside is empty.
std::optional<std::string> arbitrary_value(std::string_view text);

// parse_plain_number: a non-negative number written in its shortest
// decimal form ("4", "0.5"; not "4.0", ".5", "+4", "04", "1e2", "-0").
std::optional<float> parse_plain_number(std::string_view text);

// parse_whole_number: a plain number without fractional part.
std::optional<float> parse_whole_number(std::string_view text);

// parse_fraction: "a/b" of whole plain numbers with b above 0.
std::optional<float> parse_fraction(std::string_view text);

// spacing_length: a step of the spacing scale, "0", "px", "full", "auto"
// (when allowed and not negative), a fraction or a bracketed length.
std::optional<style::StyleLength> spacing_length(float unit, float rem, std::string_view text,
                                                 bool negative, bool allow_auto);

// parse_opacity_modifier: "[0.35]" or "[35%]", else a plain number / 100.
std::optional<float> parse_opacity_modifier(std::string_view text);

// parse_duration: "[0.3s]", "[300ms]", "[300]", or a whole number of ms;
// never negative.
std::optional<float> parse_duration(std::string_view text);

// theme_color: a palette name or a bracketed CSS colour, each optionally
// followed by "/" and an opacity that scales the alpha byte.
std::optional<css::Rgba8> theme_color(const UtilityTheme& theme, std::string_view text);

// is_current_color: "current" or "[currentcolor]", optionally with an
// opacity; the opacity (1 when none is given).
std::optional<float> is_current_color(std::string_view text);

// bracket_length_px: the inside of a bracketed length read in px: a bare
// non-zero number is refused, "rem" is scaled by `rem`.
std::optional<float> bracket_length_px(std::string_view inner, float rem);

}  // namespace kiz_core::tailwind
