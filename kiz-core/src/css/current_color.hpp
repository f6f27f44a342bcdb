// "currentcolor" in style values. `keyword_value` is the entry most of the
// framework calls to turn a property's raw input into a `StyleValue`: null
// resets the property, and "currentcolor" stays symbolic so that it can
// follow the element's text colour later, either as the whole value of a
// colour property or as a word inside a longer value (shadows, gradients,
// filters, color-mix()). A longer value is parsed once with opaque black in
// its place, so syntax errors show at once, and keeps its text so that it can
// be parsed again with the real colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <kiz_core/css/color.hpp>
#include <kiz_core/style/parse.hpp>

namespace kiz_core::css {

// keyword_value: the raw input of `property` as a style value (see above).
[[nodiscard]] style::StyleParseResult keyword_value(std::uint8_t property,
                                                    const style::StyleInput& input);

// is_currentcolor: the trimmed text is "currentcolor" in any ASCII case.
bool is_currentcolor(std::string_view text) noexcept;

// CurrentColorSearch: where `find_currentcolor` goes on from.
struct CurrentColorSearch {
  std::size_t position = 0;
};

// find_currentcolor: the next whole-word occurrence of "currentcolor" (any
// ASCII case; the bytes around it are not ASCII letters, digits, "-" or "_")
// at or after the search position, which then moves past it.
std::optional<std::size_t> find_currentcolor(CurrentColorSearch& search,
                                             std::string_view text) noexcept;

// replace_currentcolor: every whole-word occurrence replaced by `color` as
// "#" and eight lower-case hex digits.
std::string replace_currentcolor(std::string_view text, Rgba8 color);

}  // namespace kiz_core::css
