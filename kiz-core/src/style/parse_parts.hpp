// The property families that `parse_property_value` hands to their own
// readers. Internal to the style module.
#pragma once

#include <cstdint>

#include <kiz_core/style/parse.hpp>

namespace kiz_core::style::detail {

// is_length_property / parse_length_property: sizes, insets, margins,
// paddings, gaps, their logical forms and the flex shorthand.
bool is_length_property(std::uint8_t property) noexcept;
StyleParseResult parse_length_property(std::uint8_t property, const StyleInput& input);
// The length families, by the variant their values take.
enum class Family : std::uint8_t {
  BoxSize, MinSize, LengthAuto, Margin, Padding, Gap, LogicalInset, LogicalPadding, Flex, None
};
Family family_of(std::uint8_t property) noexcept;

// is_list_property / parse_list_property: shadows, images, filters, dash
// arrays, grid templates and lines, transforms and origins.
bool is_list_property(std::uint8_t property) noexcept;
StyleParseResult parse_list_property(std::uint8_t property, const StyleInput& input);

}  // namespace kiz_core::style::detail
