// The utility theme: the named scales that utility classes read (breakpoints,
// palette, sizes, fonts, radii, shadows, easings) and its scalars.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <kiz_core/core/components/tokens.hpp>
#include <kiz_core/css/color.hpp>
#include <kiz_core/css/shadow.hpp>

namespace kiz_core::tailwind {

// Breakpoint: a named viewport width of the breakpoint variants.
struct Breakpoint {
  std::string name;
  float width_px = 0.0f;
  bool rem = false;  // declared in rem
};

// FontSize: a text size and its line height as a factor of the size.
struct FontSize {
  float size = 0.0f;
  std::optional<float> line_height;
};

using ShadowTable = std::unordered_map<std::string, std::vector<css::Shadow>>;

// ThemeVariables: the app's named colours (a light and a dark value),
// numbers and fonts; the theme tokens in force.
using ThemeVariables = core::components::Tokens;

// UtilityTheme: what every utility is resolved against.
struct UtilityTheme {
  std::vector<Breakpoint> breakpoints;
  std::unordered_map<std::string, css::Rgba8> colors;
  std::unordered_map<std::string, float> containers;
  std::unordered_map<std::string, FontSize> font_sizes;
  std::unordered_map<std::string, uint16_t> font_weights;
  std::unordered_map<std::string, std::optional<std::string>> font_families;
  std::unordered_map<std::string, float> tracking;
  std::unordered_map<std::string, float> leading;
  std::unordered_map<std::string, float> radius;
  ShadowTable shadows;
  ShadowTable inset_shadows;
  ShadowTable drop_shadows;
  ShadowTable text_shadows;
  std::unordered_map<std::string, float> blur;
  std::unordered_map<std::string, float> perspective;
  std::unordered_map<std::string, float> aspect;
  std::unordered_map<std::string, std::array<float, 4>> ease;
  // variables: the app's theme variables; none stands for the empty set.
  std::shared_ptr<const ThemeVariables> variables;
  float spacing_unit = 4.0f;
  float rem_size = 16.0f;
  float transition_ms = 150.0f;
  std::array<float, 4> transition_timing{0.4f, 0.0f, 0.2f, 1.0f};

  // default_theme: the built-in scales.
  static UtilityTheme default_theme();
  // shared_default: one process-wide default theme, built on first use.
  static std::shared_ptr<const UtilityTheme> shared_default();
};

// expand_theme_references: `utility` with the theme variables it names
// rewritten as arbitrary values (a whole font name, "(--name)" references,
// or a colour name after a dash), light or dark colours by `dark`; none when
// it names no variable the set holds, or is malformed.
std::optional<std::string> expand_theme_references(const ThemeVariables& variables,
                                                   std::string_view utility, bool dark);

// default_theme_variables: the empty set, shared.
const std::shared_ptr<const ThemeVariables>& default_theme_variables();

}  // namespace kiz_core::tailwind
