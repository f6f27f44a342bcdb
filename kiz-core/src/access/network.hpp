// The network grants: which hosts, HTTP requests and sockets an app may
// reach, which pages a web view may show and which resource sources
// (images, sounds, fonts, media) may be loaded.
//
// Every rule applies the pair rule of the grants: `granted` must allow the
// request and, when present, `limit` must allow it too. The decisions raise
// no error and write nothing; the calling service words the refusal.
#pragma once

#include <cstdint>
#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/access/roots.hpp>
#include <kiz_core/access/url.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kiz_core::access {

// Outcome of `check_fetch` and `check_source`.
namespace outcome {
struct AsGiven {
  friend bool operator==(const AsGiven&, const AsGiven&) = default;
};
struct Rewritten {
  std::string text;
  friend bool operator==(const Rewritten&, const Rewritten&) = default;
};
struct Refused {
  friend bool operator==(const Refused&, const Refused&) = default;
};
}  // namespace outcome
using CheckOutcome = std::variant<outcome::AsGiven, outcome::Rewritten, outcome::Refused>;

inline bool refused(const CheckOutcome& o) { return std::holds_alternative<outcome::Refused>(o); }

// host_pattern_matches: "*" matches every host; "*." and a suffix a host
// one label or more longer than the suffix; anything else the host exactly.
bool host_pattern_matches(std::string_view pattern, std::string_view host);

// url_request_granted: the URL rule for one set: a ws, wss, http or https
// URL whose host matches `network.hosts`, or an `HttpRule` that passes.
bool url_request_granted(const Capabilities& caps, std::string_view method, const url::Url& url);
// hostless_request_granted: the rule for a URL without a host.
bool hostless_request_granted(const Capabilities& caps, std::string_view method,
                              std::string_view scheme);
// request_granted: the pair rule of a parsed URL.
bool request_granted(const AccessGrants& grants, std::string_view method, const url::Url& url);

// socket_granted: an exact `network.sockets` entry for the host (lower-cased,
// one pair of brackets and trailing dots removed) and port.
bool socket_granted(const AccessGrants& grants, std::string_view host, uint16_t port);

// webview_page_granted: "about:blank" while web views are granted; an
// http(s) page whose host matches `webview.hosts` ("*" for one without).
bool webview_page_granted(const AccessGrants& grants, std::string_view page);

// check_fetch: an HTTP request made on the app's behalf.
CheckOutcome check_fetch(const AccessGrants& grants, std::string_view method,
                         std::string_view url_text);

// CompiledRoots: the read roots of the grants in both spellings, built once
// by the engine (`compile_read_roots`).
struct CompiledRoot {
  std::string normalised;
  std::string canonical;
};
struct CompiledRoots {
  std::vector<CompiledRoot> granted;
  std::optional<std::vector<CompiledRoot>> limit;  // present with a limit set
};
CompiledRoots compile_read_roots(const AccessGrants& grants, const HostFolders& folders);

// check_source: a resource source: an app file, a data or blob URL, a
// local file, a relative reference or a URL.
CheckOutcome check_source(const AccessGrants& grants, std::string_view source,
                          const std::optional<std::string>& base_url, const CompiledRoots* roots);

// is_local_scheme: the source starts, in any case, with "asset:", "data:"
// or "blob:".
bool is_local_scheme(std::string_view source);
// is_app_file_url: a well-formed "asset:/..." URL.
bool is_app_file_url(std::string_view source);
// local_path: the path of a local file form ("file:" URL, "C:\..." or a
// single leading "/"); `not_local` for anything else.
struct NotLocal {};
using LocalPath = std::variant<NotLocal, std::optional<std::string>>;
LocalPath local_path(std::string_view source);

// check_redirect: the resolved target of a redirect from `current`, or the
// refusal message.
std::expected<std::string, std::string> check_redirect(const AccessGrants& grants,
                                                       std::string_view current,
                                                       std::string_view target);

// network_hint: "add `{host}` to capabilities.{grant} in kiz.json", or the
// hint for a URL without a host.
std::string network_hint(std::string_view url_text, std::string_view grant);

}  // namespace kiz_core::access
