#include <kiz_core/core/components/app_address.hpp>

#include <algorithm>

#include <fmt/format.h>

#include <kiz_core/access/url.hpp>
#include <kiz_core/base/log.hpp>
#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_core/core/components/payload.hpp>
#include <kiz_core/core/components/request_tables.hpp>
#include <kiz_core/core/components/requests.hpp>

namespace kiz_core::core::components {
namespace {

constexpr std::string_view kTarget = "kiz_core::core::components";

// ParsedScheme: the scheme a URL parses with, or the parser's complaint.
struct ParsedScheme {
  std::optional<std::string> scheme;
  std::string failure;
};

// parse_scheme: the URL's scheme when it parses. Addresses of the special
// schemes go through the URL parser; any other scheme parses as an opaque
// address.
ParsedScheme parse_scheme(std::string_view text) {
  std::optional<std::string> scheme = access::url::read_scheme(text);
  if (!scheme) return {std::nullopt, "relative URL without a base"};
  if (access::url::is_special(*scheme) && !access::url::parse(text)) {
    return {std::nullopt, "invalid URL"};
  }
  return {std::move(scheme), {}};
}

// length_and_characters: the two rules every address keeps; `what` names
// it in the message ("an address", "a link").
std::optional<std::string> length_and_characters(std::string_view text, std::string_view what) {
  if (text.size() > kMaxOpenAddressBytes) {
    return fmt::format("{} has at most {} bytes (this one has {})", what, kMaxOpenAddressBytes,
                       text.size());
  }
  if (has_space_or_control(text)) return fmt::format("{} has no whitespace or control characters", what);
  return std::nullopt;
}

void open_file(RequestTables& tables, const std::string& url) {
  if (std::find(tables.claimed_schemes.begin(), tables.claimed_schemes.end(), "file") ==
      tables.claimed_schemes.end()) {
    KIZ_WARN(kTarget, "file dropped: the app declares no file types (kiz.json `fileTypes`)");
    return;
  }
  std::optional<std::string> path = file_address_to_path(url);
  if (!path) {
    KIZ_WARN(kTarget, "file dropped: {} is not a local file", url);
    return;
  }
  if (!tables.open_files.waiter() && tables.open_files.queued().size() >= kMaxQueuedFiles) {
    KIZ_WARN(kTarget, "file dropped: {} came while nothing listened", kMaxQueuedFiles);
  }
  tables.open_files.push(std::move(*path), kMaxQueuedFiles);
}

}  // namespace

std::optional<std::string> address_check(std::string_view text) {
  return length_and_characters(text, "an address");
}

std::optional<std::string> page_address_check(std::string_view text) {
  if (std::optional<std::string> broken = address_check(text)) return broken;
  ParsedScheme parsed = parse_scheme(text);
  if (!parsed.scheme) return "a page's address is not a URL: " + parsed.failure;
  if (*parsed.scheme != "http" && *parsed.scheme != "https") {
    return fmt::format("a page's address is http(s), not `{}:`", *parsed.scheme);
  }
  return std::nullopt;
}

std::optional<std::string> link_check(std::string_view text, std::span<const std::string> claimed) {
  if (std::optional<std::string> broken = length_and_characters(text, "a link")) return broken;
  ParsedScheme parsed = parse_scheme(text);
  if (!parsed.scheme) return "a link is not a URL: " + parsed.failure;
  if (std::find(claimed.begin(), claimed.end(), *parsed.scheme) == claimed.end()) {
    return fmt::format("`{}:` is not a scheme the app claims (kiz.json `schemes`)", *parsed.scheme);
  }
  return std::nullopt;
}

bool is_file_address(std::string_view text) noexcept {
  if (text.size() < 5) return false;
  constexpr std::string_view kFile = "file:";
  for (std::size_t i = 0; i < kFile.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kFile[i]) return false;
  }
  return true;
}

std::optional<std::string> file_address_to_path(std::string_view text) {
  std::optional<access::url::Url> url = access::url::parse(text);
  if (!url || url->scheme != "file") return std::nullopt;
  return access::url::file_url_to_path(*url);
}

void open_app_address(ComponentTree& tree, std::string url, bool page, bool quiet, uint8_t change) {
  RequestTables& tables = request_tables(tree);
  // 1.
  if (!page && change == kChangeNone && is_file_address(url)) {
    // A file address never becomes the current address; quiet does not
    // apply to it.
    open_file(tables, url);
    return;
  }
  std::optional<std::string> broken =
      page ? page_address_check(url) : link_check(url, tables.claimed_schemes);
  // 2.
  if (broken) {
    KIZ_WARN(kTarget, "link dropped: {}", *broken);
    return;
  }
  // 3.1.
  tables.url_state.current = url;
  // 3.2.
  if (quiet) return;
  // 3.3.
  if (change == kChangeNone) {
    if (!tables.links.waiter() && tables.links.queued().size() >= kMaxQueuedLinks) {
      KIZ_WARN(kTarget, "link dropped: {} came while nothing listened", kMaxQueuedLinks);
    }
    tables.links.push(std::move(url), kMaxQueuedLinks);
    return;
  }
  // 3.4.
  if (!tables.navigation_listener) return;
  tables.navigations.push(Navigation{std::move(url), change}, kMaxQueuedNavigations);
}

bool read_url_scheme_event(ComponentTree& tree, uint32_t node,
                           const element::NodeEventPayload& event) {
  const Fields* fields = payload_fields(event);
  if (node != ComponentTree::kRootId || fields == nullptr) return false;
  const std::string* url = fields_url(*fields);
  if (url == nullptr) return false;
  // 1.
  const bool page = fields_bool(*fields, "page") == 1;
  bool quiet = fields_bool(*fields, "quiet") == 1;
  uint8_t change = fields_change(*fields);
  if (change == kChangeOther) quiet = true;
  if (change > kChangeAddress) change = kChangeNone;
  // 2. The base is kept even when the address is then refused.
  if (std::optional<access::url::Url> base = fields_base(*fields)) {
    request_tables(tree).url_state.base = std::move(*base);
  }
  // 3.
  open_app_address(tree, *url, page, quiet, change);
  return true;
}

}  // namespace kiz_core::core::components
