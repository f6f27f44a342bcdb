// ThemeTokens: the theme resolved into the fixed record widgets draw with,
// the per-thread cache that keeps it for the theme in force, and the theme
// hook of the "kiz/base" module.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/script/component.hpp>

#include <kiz_base/theme/default_theme.hpp>
#include <kiz_base/theme/format.hpp>

namespace kiz_base::theme {

using SharedTokens = std::shared_ptr<const Tokens>;

// kTokenNames: the 31 standard colours, in record order.
inline constexpr std::array<std::string_view, 31> kTokenNames = {
    "background",         "foreground",
    "card",               "card-foreground",
    "popover",            "popover-foreground",
    "primary",            "primary-foreground",
    "secondary",          "secondary-foreground",
    "muted",              "muted-foreground",
    "accent",             "accent-foreground",
    "destructive",        "border",
    "input",              "ring",
    "chart-1",            "chart-2",
    "chart-3",            "chart-4",
    "chart-5",            "sidebar",
    "sidebar-foreground", "sidebar-primary",
    "sidebar-primary-foreground", "sidebar-accent",
    "sidebar-accent-foreground",  "sidebar-border",
    "sidebar-ring"};

struct ThemeTokens {
  ThemeColor background;
  ThemeColor foreground;
  ThemeColor card;
  ThemeColor card_foreground;
  ThemeColor popover;
  ThemeColor popover_foreground;
  ThemeColor primary;
  ThemeColor primary_foreground;
  ThemeColor secondary;
  ThemeColor secondary_foreground;
  ThemeColor muted;
  ThemeColor muted_foreground;
  ThemeColor accent;
  ThemeColor accent_foreground;
  ThemeColor destructive;
  ThemeColor border;
  ThemeColor input;
  ThemeColor ring;
  ThemeColor chart_1;
  ThemeColor chart_2;
  ThemeColor chart_3;
  ThemeColor chart_4;
  ThemeColor chart_5;
  ThemeColor sidebar;
  ThemeColor sidebar_foreground;
  ThemeColor sidebar_primary;
  ThemeColor sidebar_primary_foreground;
  ThemeColor sidebar_accent;
  ThemeColor sidebar_accent_foreground;
  ThemeColor sidebar_border;
  ThemeColor sidebar_ring;
  float radius = 0.0f;
  std::optional<kiz_core::base::SharedStr> font_sans;
  std::optional<kiz_core::base::SharedStr> font_mono;
  SharedTokens source;

  // color: the colour field of `kTokenNames[index]`.
  const ThemeColor& color(std::size_t index) const;

  // build: colours from `source`, else the default theme, else all zero;
  // the radius likewise (else 0); the fonts from `source` only.
  static ThemeTokens build(SharedTokens source);
  // from_css_vars: the default theme with `text` applied.
  static std::expected<std::pair<ThemeTokens, Messages>, ThemeError> from_css_vars(
      std::string_view text);
  // into_tokens: the source, moved out when no one else holds it.
  static Tokens into_tokens(ThemeTokens tokens);
  // default_: a copy of the default record.
  static ThemeTokens default_();
};

// current_tokens: the record of `theme` from this thread's cache, rebuilt
// only when `theme` is another shared object than the cached source.
std::shared_ptr<const ThemeTokens> current_tokens(SharedTokens theme);
// clear_tokens_cache: frees this thread's cache; a thread that used
// `current_tokens` calls it before it ends.
void clear_tokens_cache();

// parse_theme: the theme hook of "kiz/base": the default theme without
// text, else the default theme with `text` applied, and its messages.
std::expected<kiz_core::element::script::ThemeOutcome, ThemeError> parse_theme(
    std::optional<std::string_view> text);

}  // namespace kiz_base::theme
