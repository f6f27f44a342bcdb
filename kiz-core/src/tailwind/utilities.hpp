// One utility class name (without variants and "!") to the style entries it
// stands for: the fixed names first, then the table of value-taking
// prefixes, then the bare names.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <kiz_core/core/classes/model.hpp>
#include <kiz_core/tailwind/theme.hpp>

namespace kiz_core::tailwind {

// UtilityStyle: one entry a utility yields; the class rules hold them as
// they are.
using UtilityStyle = core::classes::StyleDecl;
using UtilityStyles = std::vector<UtilityStyle>;

// static_utility: the fixed-name utilities ("flex", "hidden", ...). An
// empty list is a known utility that sets nothing.
std::optional<UtilityStyles> static_utility(std::string_view name);

// resolve_utility: the entries of `name`, or none when no utility takes it.
std::optional<UtilityStyles> resolve_utility(const UtilityTheme& theme, std::string_view name);

}  // namespace kiz_core::tailwind
