// Theme documents in the `cssVars` layout (shadcn): CSS custom-property
// values in a section for both appearances ("theme") and one section each
// for the light and the dark appearance, applied on top of a `Tokens` value.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

#include <kiz_core/core/components/tokens.hpp>

namespace kiz_base::theme {

using kiz_core::color::Hsla;
using kiz_core::core::components::ThemeColor;
using kiz_core::core::components::ThemeError;
using kiz_core::core::components::Tokens;

using Messages = std::vector<std::string>;
// CssVars: one section, name -> CSS text, in byte order of the names.
using CssVars = std::map<std::string, std::string, std::less<>>;

// apply_css_vars: applies the document `text` to `tokens`. Text that is not
// JSON is the one error (and leaves `tokens` unchanged); every other problem
// is a message and the document is applied as far as it goes.
std::expected<Messages, ThemeError> apply_css_vars(Tokens& tokens, std::string_view text);

// read_section: section `name` of the `cssVars` object; a problem adds its
// message.
CssVars read_section(const nlohmann::json& css_vars, std::string_view name, Messages& messages);

// ColorResolution: a colour, no colour, or a failure with its message.
namespace resolution {
struct NoColor {};
struct Color {
  Hsla value;
};
struct Failed {
  std::string message;
};
}  // namespace resolution
using ColorResolution = std::variant<resolution::NoColor, resolution::Color, resolution::Failed>;

enum class Appearance : uint8_t { Light = 0, Dark = 1 };

using NameSet = std::unordered_set<std::string>;

// resolve_color: `name` over `vars` for `appearance`, resolving var()
// references; names missing from `vars` come from the colours of `base`.
ColorResolution resolve_color(std::string_view name, const CssVars& vars, const Tokens& base,
                              Appearance appearance, NameSet& visiting);

// looks_like_color: whether a value that gave no colour was meant as one.
bool looks_like_color(std::string_view value);

}  // namespace kiz_base::theme

template <>
struct fmt::formatter<kiz_core::core::components::ThemeError> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const kiz_core::core::components::ThemeError& e, Ctx& ctx) const {
    return fmt::format_to(ctx.out(), "ThemeError({:?})", e.text);
  }
};
