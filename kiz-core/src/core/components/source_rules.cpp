// Source address rules; see source_rules.hpp.
#include <kiz_core/core/components/source_rules.hpp>

#include <algorithm>

#include <kiz_core/access/path.hpp>

namespace kiz_core::access {

namespace {

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_iequal(text.substr(0, prefix.size()), prefix);
}

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool is_blank(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  });
}

bool has_control(std::string_view text) noexcept {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// A local path or an invalid "file:" address.
bool names_local_file(std::string_view text) {
  return !std::holds_alternative<NotLocal>(local_path(text));
}

constexpr std::string_view kRelativePath =
    "a relative path names no file in a native app: name a bundled file as `asset:/…`, or import it";
constexpr std::string_view kInvalidAsset = "bundled files are named by a path inside the app's files";
constexpr std::string_view kLocalFile =
    "a local file is read under capabilities.fs.read in kiz.json: add a root that holds it (desktop "
    "apps)";
constexpr std::string_view kNoScheme =
    "it names no scheme and has no page to take one from: write it as an http(s) URL";
constexpr std::string_view kNetworkFamily = "network";

}  // namespace

std::string_view trim_controls(std::string_view text) noexcept {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

std::string preprocess_address(std::string_view text) { return url::strip_line_breaks(trim_controls(text)); }

std::optional<std::string_view> scheme_of(std::string_view text) noexcept {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_letter(text[0])) return std::nullopt;
  const std::string_view scheme = text.substr(0, colon);
  const bool valid = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
  });
  if (!valid) return std::nullopt;
  return scheme;
}

bool is_relative_path(std::string_view text, Page page) {
  if (page || is_blank(text) || has_inline_scheme(text) || names_local_file(text)) return false;
  const std::string address = preprocess_address(text);
  if (scheme_of(address)) return false;
  const std::string_view a = address;
  return !(a.starts_with("//") || a.starts_with("\\") || a.starts_with("/\\"));
}

bool is_valid_asset_path(std::string_view text) {
  // The grant check's app-file rule (dot segments, forbidden bytes and
  // escapes), and no empty segment: "asset://", "//" or a trailing "/".
  if (!is_app_file_url(text)) return false;
  const std::string_view path = text.substr(7);  // after "asset:/"
  return !path.empty() && !path.starts_with('/') && !path.ends_with('/') &&
         path.find("//") == std::string_view::npos;
}

std::string_view source_family(std::string_view text, Page page) {
  // 1.
  if (starts_with_ci(text, "asset:") || is_relative_path(text, page)) return "fs";
  // 2.
  if (page) return starts_with_ci(text, "file:") ? "fs" : "network";
  // 3.
  return names_local_file(text) ? "fs" : "network";
}

std::string explain_refused_source(std::string_view text, Page page) {
  if (is_relative_path(text, page)) return std::string(kRelativePath);
  if (starts_with_ci(text, "asset:") && !is_valid_asset_path(text)) return std::string(kInvalidAsset);
  if (source_family(text, page) == "fs") return std::string(kLocalFile);
  if (text.find('\\') != std::string_view::npos) return network_hint(text, kNetworkFamily);
  if (scheme_of(text) || text.size() <= 1 || !text.starts_with("//") || has_control(text)) {
    return network_hint(text, kNetworkFamily);
  }
  // A protocol-relative address takes its scheme from the page.
  if (page) {
    if (std::optional<url::Url> base = url::parse(*page)) {
      if (std::optional<url::Url> joined = parse_relative(text, *base)) {
        return network_hint(joined->href(), kNetworkFamily);
      }
    }
  }
  return std::string(kNoScheme);
}

std::optional<url::Url> parse_relative(std::string_view text, const url::Url& base) {
  return url::parse(text, &base);
}

std::string join_page(std::string_view page, std::string_view text) {
  if (std::optional<url::Url> base = url::parse(page)) {
    if (std::optional<url::Url> joined = parse_relative(text, *base)) return joined->href();
  }
  return std::string(text);
}

bool is_valid_name(std::string_view text) noexcept {
  if (text.empty() || text.size() > 128 || text.find("..") != std::string_view::npos) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '.' || c == ':' || c == '-';
  });
}

}  // namespace kiz_core::access
