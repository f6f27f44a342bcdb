// The built-in theme: a `cssVars` document turned, once per process, into
// the default `Tokens` and its resolved `ThemeTokens`.
#pragma once

#include <string_view>

#include <kiz_base/theme/format.hpp>

namespace kiz_base::theme {

struct ThemeTokens;

// kDefaultThemeDocument: the built-in document.
extern const std::string_view kDefaultThemeDocument;

// default_theme: the default `Tokens` (`theme::DEFAULT_THEME`), built on first use.
const Tokens& default_theme();

// default_theme_tokens: the resolved default (`theme::DEFAULT_THEME_TOKENS`),
// built on first use; its source is a copy of the default theme.
const ThemeTokens& default_theme_tokens();

}  // namespace kiz_base::theme
