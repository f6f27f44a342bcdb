#include <fmt/format.h>

#include <algorithm>
#include <kiz_core/access/network.hpp>

namespace kiz_core::access {

namespace {

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_iequal(text.substr(0, prefix.size()), prefix);
}

bool has_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

bool path_passes(const HttpRule& rule, std::string_view path) {
  if (rule.paths.empty() && rule.prefixes.empty()) return true;
  if (std::find(rule.paths.begin(), rule.paths.end(), path) != rule.paths.end()) return true;
  return std::any_of(rule.prefixes.begin(), rule.prefixes.end(), [&](const std::string& p) {
    if (!path.starts_with(p)) return false;
    return path.size() == p.size() || (!p.empty() && p.back() == '/') || path[p.size()] == '/';
  });
}

bool method_listed(const std::vector<std::string>& methods, std::string_view method) {
  return methods.empty() || std::any_of(methods.begin(), methods.end(), [&](const std::string& m) {
           return ascii_iequal(m, method);
         });
}

bool scheme_listed(const std::vector<std::string>& schemes, std::string_view scheme) {
  return schemes.empty() || std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

bool has_host(const url::Url& u) { return u.host.has_value() && !u.host->empty(); }

// The host of a URL as the rules see it: without the brackets of IPv6.
std::string rule_host(const url::Url& u) {
  std::string host = u.host.value_or(std::string());
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return host;
}

// Under one of `roots`, in either spelling, components compared regardless
// of ASCII case.
bool under_roots(const std::vector<CompiledRoot>& roots, std::string_view path) {
  return std::any_of(roots.begin(), roots.end(), [&](const CompiledRoot& root) {
    return strip_prefix_ci(path, root.normalised, kNativeStyle).has_value() ||
           strip_prefix_ci(path, root.canonical, kNativeStyle).has_value();
  });
}

bool under_compiled(const CompiledRoots& roots, std::string_view path) {
  if (!under_roots(roots.granted, path)) return false;
  return !roots.limit || under_roots(*roots.limit, path);
}

std::vector<CompiledRoot> compile(const std::vector<std::string>& texts,
                                  const HostFolders& folders) {
  std::vector<CompiledRoot> out;
  for (const std::string& text : texts) {
    std::expected<std::string, std::string> expanded = expand_root_placeholders(folders, text);
    if (!expanded) continue;
    std::string normalised = normalize_lexically(*expanded, kNativeStyle);
    std::expected<std::string, IoError> canonical = canonical_path(normalised);
    if (!canonical) continue;
    out.push_back(CompiledRoot{std::move(normalised), std::move(*canonical)});
  }
  return out;
}

CheckOutcome as_given_or(std::string text, std::string_view source) {
  if (text == source) return outcome::AsGiven{};
  return outcome::Rewritten{std::move(text)};
}

// The test of a parsed URL as a "GET" with the pair rule.
bool get_granted(const AccessGrants& grants, const url::Url& u) {
  return request_granted(grants, "GET", u);
}

CheckOutcome check_local_file(std::string_view source, const std::optional<std::string>& path,
                              bool file_url, const CompiledRoots* roots) {
  if (roots == nullptr || !path || !is_absolute(*path, kNativeStyle)) return outcome::Refused{};
  const std::string cleaned = normalize_lexically(*path, kNativeStyle);
  if (!under_compiled(*roots, cleaned)) return outcome::Refused{};
  std::expected<std::string, std::string> resolved = resolve_native_path(cleaned);
  if (!resolved || !under_compiled(*roots, *resolved)) return outcome::Refused{};
  if (file_url) {
    std::optional<std::string> rebuilt = url::path_to_file_url(*resolved);
    if (!rebuilt) return outcome::Refused{};
    return as_given_or(std::move(*rebuilt), source);
  }
  return as_given_or(std::move(*resolved), source);
}

}  // namespace

bool host_pattern_matches(std::string_view pattern, std::string_view host) {
  if (pattern == "*") return true;
  if (pattern.starts_with("*.")) {
    const std::string_view suffix = pattern.substr(1);  // ".example.com"
    return host.size() > suffix.size() && host.ends_with(suffix);
  }
  return pattern == host;
}

bool url_request_granted(const Capabilities& caps, std::string_view method, const url::Url& u) {
  if (!url::is_network_scheme(u.scheme)) return false;
  const std::string host = rule_host(u);
  if (std::any_of(caps.network_hosts.begin(), caps.network_hosts.end(),
                  [&](const std::string& p) { return host_pattern_matches(p, host); })) {
    return true;
  }
  const std::string_view path = u.path.empty() ? std::string_view("/") : std::string_view(u.path);
  return std::any_of(caps.network_http.begin(), caps.network_http.end(), [&](const HttpRule& rule) {
    return host_pattern_matches(rule.host, host) && method_listed(rule.methods, method) &&
           scheme_listed(rule.schemes, u.scheme) &&
           (!rule.port || u.port_or_default() == rule.port) && path_passes(rule, path);
  });
}

bool hostless_request_granted(const Capabilities& caps, std::string_view method,
                              std::string_view scheme) {
  if (!url::is_network_scheme(scheme)) return false;
  if (caps.network_hosts.size() == 1 && caps.network_hosts.front() == "*") return true;
  return std::any_of(caps.network_http.begin(), caps.network_http.end(), [&](const HttpRule& r) {
    return r.host == "*" && method_listed(r.methods, method) && scheme_listed(r.schemes, scheme) &&
           !r.port && r.paths.empty() && r.prefixes.empty();
  });
}

bool request_granted(const AccessGrants& grants, std::string_view method, const url::Url& u) {
  return grants.both([&](const Capabilities& c) {
    return has_host(u) ? url_request_granted(c, method, u)
                       : hostless_request_granted(c, method, u.scheme);
  });
}

bool socket_granted(const AccessGrants& grants, std::string_view host, uint16_t port) {
  if (host.empty() || host.find_first_of(std::string_view("/?#@\0", 5)) != std::string_view::npos) {
    return false;
  }
  std::string normal;
  for (char c : host) normal += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (normal.size() >= 2 && normal.front() == '[' && normal.back() == ']') {
    normal = normal.substr(1, normal.size() - 2);
  }
  while (!normal.empty() && normal.back() == '.') normal.pop_back();
  return grants.both([&](const Capabilities& c) {
    return std::any_of(c.network_sockets.begin(), c.network_sockets.end(),
                       [&](const SocketGrant& g) { return g.host == normal && g.port == port; });
  });
}

bool webview_page_granted(const AccessGrants& grants, std::string_view page) {
  if (!webview_granted(grants)) return false;
  if (page == "about:blank") return true;
  std::optional<url::Url> u = url::parse(page);
  if (!u || (u->scheme != "http" && u->scheme != "https")) return false;
  const std::string host = rule_host(*u);
  return grants.both([&](const Capabilities& c) {
    const std::vector<std::string>& hosts = c.webview->hosts;
    if (!has_host(*u)) return std::find(hosts.begin(), hosts.end(), "*") != hosts.end();
    return std::any_of(hosts.begin(), hosts.end(),
                       [&](const std::string& p) { return host_pattern_matches(p, host); });
  });
}

CheckOutcome check_fetch(const AccessGrants& grants, std::string_view method,
                         std::string_view url_text) {
  if (url_text.starts_with("asset:")) return outcome::AsGiven{};
  std::optional<url::Url> u = url::parse(url_text);
  if (!u) return outcome::Refused{};
  if (!request_granted(grants, method, *u)) return outcome::Refused{};
  return as_given_or(u->href(), url_text);
}

CompiledRoots compile_read_roots(const AccessGrants& grants, const HostFolders& folders) {
  CompiledRoots out;
  out.granted = compile(grants.granted.fs_read, folders);
  if (grants.limit) out.limit = compile(grants.limit->fs_read, folders);
  return out;
}

bool is_local_scheme(std::string_view source) {
  return starts_with_ci(source, "asset:") || starts_with_ci(source, "data:") ||
         starts_with_ci(source, "blob:");
}

bool is_app_file_url(std::string_view source) {
  if (!starts_with_ci(source, "asset:")) return false;
  const std::string_view path = source.substr(6);
  if (path.empty() || path[0] != '/') return false;
  if (path.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos) return false;
  for (std::string_view bad : {"%2f", "%5c", "%00", "%3a"}) {
    for (std::size_t i = 0; i + bad.size() <= path.size(); ++i) {
      if (ascii_iequal(path.substr(i, bad.size()), bad)) return false;
    }
  }
  for (std::size_t pos = 1; pos <= path.size();) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(pos, end - pos);
    if (segment == "." || segment == ".." || ascii_iequal(segment, "%2e") ||
        ascii_iequal(segment, ".%2e") || ascii_iequal(segment, "%2e.") ||
        ascii_iequal(segment, "%2e%2e")) {
      return false;
    }
    pos = end + 1;
  }
  return true;
}

LocalPath local_path(std::string_view source) {
  if (starts_with_ci(source, "file:")) {
    std::optional<url::Url> u = url::parse(source);
    if (!u) return std::optional<std::string>();
    return url::file_url_to_path(*u);
  }
  if (source.size() >= 3 && std::isalpha(static_cast<unsigned char>(source[0])) &&
      source[1] == ':' && (source[2] == '/' || source[2] == '\\')) {
    return std::optional<std::string>(std::string(source));
  }
  if (!source.empty() && source[0] == '/' &&
      !(source.size() >= 2 && (source[1] == '/' || source[1] == '\\'))) {
    return std::optional<std::string>(std::string(source));
  }
  return NotLocal{};
}

CheckOutcome check_source(const AccessGrants& grants, std::string_view source,
                          const std::optional<std::string>& base_url, const CompiledRoots* roots) {
  // 1. Local schemes.
  if (is_local_scheme(source)) {
    if (!starts_with_ci(source, "asset:")) return outcome::AsGiven{};
    if (is_app_file_url(source) || grants.is_default()) return outcome::AsGiven{};
    return outcome::Refused{};
  }
  const LocalPath local = local_path(source);
  const bool is_local = !std::holds_alternative<NotLocal>(local);
  // 2. The default grants.
  if (grants.is_default()) {
    if (source.find("://") == std::string_view::npos || is_local) return outcome::AsGiven{};
    std::optional<url::Url> u = url::parse(source);
    if (!u || !get_granted(grants, *u)) return outcome::Refused{};
    return outcome::AsGiven{};
  }
  // 3.1 Local file forms.
  if (is_local) {
    return check_local_file(source, std::get<std::optional<std::string>>(local),
                            starts_with_ci(source, "file:"), roots);
  }
  const std::string stripped = url::strip_line_breaks(source);
  const std::optional<std::string> scheme = url::read_scheme(stripped);
  // 3.2 Relative references.
  const bool scheme_relative =
      stripped.starts_with("//") || stripped.starts_with("\\") || stripped.starts_with("/\\");
  if (!scheme && !scheme_relative) {
    if (base_url) return outcome::AsGiven{};
    const bool blank = std::all_of(stripped.begin(), stripped.end(),
                                   [](char c) { return c == ' ' || c == '\f' || c == '\v'; });
    return blank ? CheckOutcome(outcome::AsGiven{}) : CheckOutcome(outcome::Refused{});
  }
  // 3.3 URLs.
  std::optional<url::Url> base;
  if (base_url) base = url::parse(*base_url);
  const std::string_view before_query =
      std::string_view(stripped).substr(0, std::min(stripped.find_first_of("?#"), stripped.size()));
  if (before_query.find('\\') == std::string_view::npos && !has_control(stripped)) {
    if (!scheme && !base) return outcome::Refused{};
    std::optional<url::Url> u = url::parse(stripped, scheme ? nullptr : &*base);
    if (!u || !get_granted(grants, *u)) return outcome::Refused{};
    return as_given_or(u->href(), source);
  }
  std::string hostless_scheme;
  if (scheme) {
    hostless_scheme = *scheme;
  } else {
    if (!base) return outcome::Refused{};
    hostless_scheme = base->scheme;
  }
  if (grants.both([&](const Capabilities& c) {
        return hostless_request_granted(c, "GET", hostless_scheme);
      })) {
    return outcome::AsGiven{};
  }
  return outcome::Refused{};
}

std::expected<std::string, std::string> check_redirect(const AccessGrants& grants,
                                                       std::string_view current,
                                                       std::string_view target) {
  std::optional<url::Url> base = url::parse(current);
  std::optional<url::Url> resolved = base ? url::parse(target, &*base) : url::parse(target);
  if (!resolved || (resolved->scheme != "http" && resolved->scheme != "https")) {
    return std::unexpected(fmt::format("redirect to `{}` is not an http(s) URL", target));
  }
  std::string href = resolved->href();
  if (grants.is_default()) return href;
  if (refused(check_source(grants, href, std::string(current), nullptr))) {
    return std::unexpected(
        fmt::format("redirect to `{}` is not granted by capabilities.network", href));
  }
  return href;
}

std::string network_hint(std::string_view url_text, std::string_view grant) {
  std::optional<url::Url> u = url::parse(url_text);
  if (!u || !has_host(*u)) {
    return "it names no host a grant could add: write it as an http(s) URL with a host, a "
           "backslash as `%5C` and no control characters";
  }
  return fmt::format("add `{}` to capabilities.{} in kiz.json", rule_host(*u), grant);
}

}  // namespace kiz_core::access
