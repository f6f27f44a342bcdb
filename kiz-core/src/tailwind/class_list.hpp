// An element's class text read into class rules: each class is cut into
// its variant prefixes, the important mark and the utility name, and the
// rules come out in cascade order.
#pragma once

#include <string_view>

#include <kiz_core/core/classes/model.hpp>
#include <kiz_core/tailwind/theme.hpp>

namespace kiz_core::tailwind {

// parse_class_list: the rules, group markers and unknown classes of `text`.
// Never fails: a class nothing reads is only listed as unknown.
core::classes::ParsedClasses parse_class_list(const UtilityTheme& theme, std::string_view text);

// utility_parser: the class parser of the component trees, reading with
// `theme`.
core::classes::UtilityParser utility_parser(std::shared_ptr<const UtilityTheme> theme);

}  // namespace kiz_core::tailwind
