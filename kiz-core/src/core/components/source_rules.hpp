// Source address rules: how the text that names a media source is read
// before it is tested against the grants (a network address, an app file
// "asset:/…", a local file, an inline "data:" or "blob:" source or a
// relative reference), which grant family governs it, and the explanation
// an app author gets when it is refused. Also the name rule of grant names.
//
// All are pure functions of their texts. Some sources resolve against the
// page that shows them (a web view's page); `page` is that address.
//
// The local-file forms, the inline schemes and the app-file path rule of the
// grant checks (access/network.hpp) are the ones used here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <kiz_core/access/network.hpp>
#include <kiz_core/access/url.hpp>

namespace kiz_core::access {

using Page = std::optional<std::string_view>;

// trim_controls: `text` without leading and trailing bytes of code 32 or
// lower.
std::string_view trim_controls(std::string_view text) noexcept;

// preprocess_address: `trim_controls`, then without tab, line feed and
// carriage return (the URL Standard's input preprocessing).
std::string preprocess_address(std::string_view text);

// scheme_of: the text before the first ":" when it is an ASCII letter
// followed by letters, digits, "+", "-" or "."; none otherwise. The case is
// kept.
std::optional<std::string_view> scheme_of(std::string_view text) noexcept;

// has_inline_scheme: starts, in any letter case, with "asset:", "data:" or
// "blob:".
inline bool has_inline_scheme(std::string_view text) { return is_local_scheme(text); }

// is_relative_path: a reference that only a page could resolve, read while
// there is no page: not blank, no inline scheme, not a local file form, no
// scheme after preprocessing, and not starting with "//", "\" or "/\".
bool is_relative_path(std::string_view text, Page page);

// is_valid_asset_path: "asset:/" and a path of non-empty segments, none a
// dot segment (percent-encoded forms included) and none holding NUL, ":",
// "\" or their percent escapes (or that of "/").
bool is_valid_asset_path(std::string_view text);

// source_family: the grant family that governs a source, "fs" or
// "network".
std::string_view source_family(std::string_view text, Page page);

// explain_refused_source: what the app author should change so that a
// refused source is granted.
std::string explain_refused_source(std::string_view text, Page page);

// parse_relative: `text` as a URL relative to `base`.
std::optional<url::Url> parse_relative(std::string_view text, const url::Url& base);
// join_page: `text` resolved against `page`; `text` as it is when either
// does not parse.
std::string join_page(std::string_view page, std::string_view text);

// is_valid_name: a grant name: 1 to 128 bytes of ASCII letters, digits,
// "_", ".", ":" and "-", without "..".
bool is_valid_name(std::string_view text) noexcept;

}  // namespace kiz_core::access
