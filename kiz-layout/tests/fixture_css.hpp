// Reads the CSS declarations of the layout fixtures into engine styles: the
// subset of CSS syntax the fixtures use (lengths, percentages, keywords,
// the flex and grid shorthands, track lists and template areas).
#pragma once

#include <string>
#include <string_view>

#include <kiz_layout/style.hpp>

namespace kiz_layout_testing {

// parse_declarations: the style of a fixture node; unknown properties or
// values throw std::runtime_error naming them.
kiz_layout::Style parse_declarations(std::string_view declarations, float scrollbar_width);

}  // namespace kiz_layout_testing
