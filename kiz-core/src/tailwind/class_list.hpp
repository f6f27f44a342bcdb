// An element's class text read into class rules: each class is cut into
// its variant prefixes, the important mark and the utility name, and the
// rules come out in cascade order.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include <kiz_core/core/classes/model.hpp>
#include <kiz_core/tailwind/theme.hpp>

namespace kiz_core::tailwind {

// parse_class_list: the rules, group markers and unknown classes of `text`.
// Never fails: a class nothing reads is only listed as unknown.
core::classes::ParsedClasses parse_class_list(const UtilityTheme& theme, std::string_view text);

// theme_dependent_rules: a utility that names theme variables: expanded and
// resolved for light and dark; one rule when both agree (or the conditions
// ask for dark only), else a light rule and a dark rule, all marked theme
// dependent, appended to `rules`. False when an expansion yields nothing.
bool theme_dependent_rules(const UtilityTheme& theme, const ThemeVariables& variables,
                           core::classes::ClassRule conditions, std::string_view utility,
                           std::vector<core::classes::ClassRule>& rules);

// ThemedParser: the class parser of a component tree, reading with `theme`.
struct ThemedParser {
  std::shared_ptr<const UtilityTheme> theme;
  core::classes::ParsedClasses operator()(std::string_view key) const;
};

// utility_parser: a `ThemedParser` for `theme`.
core::classes::UtilityParser utility_parser(std::shared_ptr<const UtilityTheme> theme);

}  // namespace kiz_core::tailwind
