// Readers of the short texts of the individual transform properties `rotate`
// ("45deg", "x 90deg") and `translate` ("10px", "50% 2rem").
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <kiz_core/transform/component.hpp>

namespace kiz_core::css {

// parse_rotate_property: "none" (empty list), an angle, or an axis letter
// ("x", "y", "z") and an angle.
std::optional<std::vector<transform::TransformComponent>> parse_rotate_property(
    std::string_view text);

// parse_translate_property: "none" (empty list), x, or x and y; "N%" is a
// fraction of the element's size. No z.
std::optional<std::vector<transform::TransformComponent>> parse_translate_property(
    std::string_view text);

}  // namespace kiz_core::css
