#include <kiz_core/access/url.hpp>

// GCC 12 at -O2 takes moves of the `std::optional<std::string>` members of
// `Url` for reads of uninitialised memory (a known false positive of its
// -Wmaybe-uninitialized); every member is initialised.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <kiz_core/access/path.hpp>
#include <vector>

namespace kiz_core::access::url {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool slash(char c, bool special) { return c == '/' || (special && c == '\\'); }

// The percent-encode sets of the standard.
bool in_c0_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
bool in_fragment_set(unsigned char c) {
  return in_c0_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c, bool special) {
  return in_c0_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' ||
         (special && c == '\'');
}
bool in_path_set(unsigned char c) {
  return in_query_set(c, false) || c == '?' || c == '`' || c == '{' || c == '}';
}
bool in_userinfo_set(unsigned char c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= '^') || c == '|';
}

template <class InSet>
std::string encode(std::string_view text, InSet in_set) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c)) {
      out += fmt::format("%{:02X}", c);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

// --- Hosts ---

std::optional<std::string> parse_ipv6(std::string_view input) {
  std::array<uint16_t, 8> pieces{};
  int index = 0;
  std::optional<int> compress;
  std::size_t i = 0;
  auto at = [&](std::size_t k) -> char { return k < input.size() ? input[k] : '\0'; };
  if (at(i) == ':') {
    if (at(i + 1) != ':') return std::nullopt;
    i += 2;
    compress = ++index;
  }
  while (i < input.size()) {
    if (index == 8) return std::nullopt;
    if (at(i) == ':') {
      if (compress) return std::nullopt;
      ++i;
      compress = ++index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_hex(at(i))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(i)));
      ++i;
      ++length;
    }
    if (at(i) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      i -= static_cast<std::size_t>(length);
      if (index > 6) return std::nullopt;
      int seen = 0;
      while (i < input.size()) {
        std::optional<unsigned> part;
        if (seen > 0) {
          if (at(i) == '.' && seen < 4) {
            ++i;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(i))) return std::nullopt;
        while (is_digit(at(i))) {
          const unsigned digit = static_cast<unsigned>(at(i) - '0');
          if (!part) {
            part = digit;
          } else if (*part == 0) {
            return std::nullopt;
          } else {
            part = *part * 10 + digit;
          }
          if (*part > 255) return std::nullopt;
          ++i;
        }
        pieces[static_cast<std::size_t>(index)] =
            static_cast<uint16_t>(pieces[static_cast<std::size_t>(index)] * 0x100 + *part);
        ++seen;
        if (seen == 2 || seen == 4) ++index;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (at(i) == ':') {
      ++i;
      if (i >= input.size()) return std::nullopt;
    } else if (i < input.size()) {
      return std::nullopt;
    }
    pieces[static_cast<std::size_t>(index)] = static_cast<uint16_t>(value);
    ++index;
  }
  if (compress) {
    int swaps = index - *compress;
    index = 7;
    while (index != 0 && swaps > 0) {
      std::swap(pieces[static_cast<std::size_t>(index)],
                pieces[static_cast<std::size_t>(*compress + swaps - 1)]);
      --index;
      --swaps;
    }
  } else if (index != 8) {
    return std::nullopt;
  }
  // Serialise: the longest run of two or more zero pieces is compressed.
  int best_start = -1;
  int best_length = 1;
  for (int k = 0; k < 8;) {
    if (pieces[static_cast<std::size_t>(k)] != 0) {
      ++k;
      continue;
    }
    int end = k;
    while (end < 8 && pieces[static_cast<std::size_t>(end)] == 0) ++end;
    if (end - k > best_length) {
      best_start = k;
      best_length = end - k;
    }
    k = end;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int k = 0; k < 8; ++k) {
    if (ignore0 && pieces[static_cast<std::size_t>(k)] == 0) continue;
    ignore0 = false;
    if (k == best_start) {
      out += k == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    out += fmt::format("{:x}", pieces[static_cast<std::size_t>(k)]);
    if (k != 7) out += ':';
  }
  out += ']';
  return out;
}

// An IPv4 number: decimal, "0x" hexadecimal or "0" octal.
std::optional<uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (char c : text) {
    int digit = 0;
    if (radix == 16 && is_hex(c)) {
      digit = hex_value(c);
    } else if (radix != 16 && c >= '0' && c < '0' + radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return 0x100000000ull;  // out of range either way
  }
  return value;
}

bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts;
  for (std::size_t pos = 0; pos <= host.size();) {
    std::size_t end = host.find('.', pos);
    if (end == std::string_view::npos) end = host.size();
    parts.push_back(host.substr(pos, end - pos));
    pos = end + 1;
  }
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  // Otherwise only the hexadecimal form parses as a number.
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts;
  for (std::size_t pos = 0; pos <= host.size();) {
    std::size_t end = host.find('.', pos);
    if (end == std::string_view::npos) end = host.size();
    parts.push_back(host.substr(pos, end - pos));
    pos = end + 1;
  }
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<uint64_t> n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t k = 0; k + 1 < numbers.size(); ++k) {
    if (numbers[k] > 255) return std::nullopt;
  }
  const uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  uint64_t address = numbers.back();
  for (std::size_t k = 0; k + 1 < numbers.size(); ++k) {
    address += numbers[k] << (8 * (3 - k));
  }
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                     (address >> 8) & 0xFF, address & 0xFF);
}

std::optional<std::string> parse_host(std::string_view input) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  std::string domain = percent_decode(input);
  for (char& c : domain) {
    const auto u = static_cast<unsigned char>(c);
    // Letters beyond ASCII would need IDNA: they are not parsed.
    if (u >= 0x7F || u < 0x20) return std::nullopt;
    switch (c) {
      case ' ':
      case '#':
      case '%':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '@':
      case '[':
      case '\\':
      case ']':
      case '^':
      case '|':
        return std::nullopt;
      default:
        c = lower(c);
    }
  }
  if (domain.empty()) return std::nullopt;
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

// --- Paths ---

bool single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool double_dot(std::string_view s) {
  if (s == "..") return true;
  if (s.size() == 4 && (s[0] == '.') && ascii_iequal(s.substr(1), "%2e")) return true;
  if (s.size() == 4 && ascii_iequal(s.substr(0, 3), "%2e") && s[3] == '.') return true;
  return s.size() == 6 && ascii_iequal(s, "%2e%2e");
}

// Appends the segments of `input` to `segments`, resolving dot segments.
void parse_path(std::string_view input, bool special, std::vector<std::string>& segments) {
  std::size_t pos = 0;
  if (!input.empty() && slash(input[0], special)) pos = 1;
  for (;;) {
    std::size_t end = pos;
    while (end < input.size() && !slash(input[end], special)) ++end;
    const std::string_view segment = input.substr(pos, end - pos);
    const bool last = end >= input.size();
    if (double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(encode(segment, in_path_set));
    }
    if (last) break;
    pos = end + 1;
  }
}

std::string join_segments(const std::vector<std::string>& segments) {
  std::string out;
  for (const std::string& s : segments) {
    out += '/';
    out += s;
  }
  return out.empty() ? std::string("/") : out;
}

std::vector<std::string> split_segments(std::string_view path) {
  std::vector<std::string> out;
  if (path.empty() || path == "/") return out;
  std::size_t pos = 1;
  for (;;) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) {
      out.emplace_back(path.substr(pos));
      return out;
    }
    out.emplace_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
}

// Splits the rest after a path into query and fragment.
void parse_query_fragment(std::string_view rest, bool special, Url& url) {
  if (!rest.empty() && rest[0] == '?') {
    const std::size_t hash = rest.find('#');
    const std::string_view query =
        rest.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1);
    url.query = encode(query, [special](unsigned char c) { return in_query_set(c, special); });
    rest = hash == std::string_view::npos ? std::string_view() : rest.substr(hash);
  }
  if (!rest.empty() && rest[0] == '#') url.fragment = encode(rest.substr(1), in_fragment_set);
}

// The path part of `text`: up to "?" or "#".
std::size_t path_end(std::string_view text) {
  const std::size_t end = text.find_first_of("?#");
  return end == std::string_view::npos ? text.size() : end;
}

// Parses an authority and what follows it.
std::optional<Url> parse_after_authority_start(std::string scheme, std::string_view rest) {
  const bool special = true;
  Url url;
  url.scheme = std::move(scheme);
  std::size_t end = 0;
  while (end < rest.size() && !slash(rest[end], special) && rest[end] != '?' && rest[end] != '#') {
    ++end;
  }
  std::string_view authority = rest.substr(0, end);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = authority.substr(0, at);
    const std::size_t colon = credentials.find(':');
    url.username = encode(credentials.substr(0, colon), in_userinfo_set);
    if (colon != std::string_view::npos) {
      url.password = encode(credentials.substr(colon + 1), in_userinfo_set);
    }
    authority = authority.substr(at + 1);
  }
  // The port follows the last ":" outside brackets.
  std::string_view host_text = authority;
  std::string_view port_text;
  bool has_port = false;
  {
    bool in_brackets = false;
    for (std::size_t k = 0; k < authority.size(); ++k) {
      if (authority[k] == '[') in_brackets = true;
      if (authority[k] == ']') in_brackets = false;
      if (authority[k] == ':' && !in_brackets) {
        host_text = authority.substr(0, k);
        port_text = authority.substr(k + 1);
        has_port = true;
        break;
      }
    }
  }
  if (url.scheme == "file") {
    if (!host_text.empty()) {
      std::optional<std::string> host = parse_host(host_text);
      if (!host) return std::nullopt;
      if (*host != "localhost") url.host = std::move(*host);
    }
    url.host = url.host.value_or(std::string());
    if (has_port) return std::nullopt;
  } else {
    std::optional<std::string> host = parse_host(host_text);
    if (!host) return std::nullopt;
    url.host = std::move(*host);
    if (has_port && !port_text.empty()) {
      uint32_t port = 0;
      for (char c : port_text) {
        if (!is_digit(c)) return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(c - '0');
        if (port > 65535) return std::nullopt;
      }
      if (default_port(url.scheme) != port) url.port = static_cast<uint16_t>(port);
    }
  }
  rest = rest.substr(end);
  const std::size_t split = path_end(rest);
  std::vector<std::string> segments;
  parse_path(rest.substr(0, split), special, segments);
  url.path = join_segments(segments);
  parse_query_fragment(rest.substr(split), special, url);
  return url;
}

std::string trim_controls(std::string_view input) {
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20)
    input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  return strip_line_breaks(input);
}

std::optional<Url> resolve_relative(std::string_view input, const Url& base) {
  const bool special = true;
  if (input.size() >= 2 && slash(input[0], special) && slash(input[1], special)) {
    std::size_t k = 0;
    while (k < input.size() && slash(input[k], special)) ++k;
    return parse_after_authority_start(base.scheme, input.substr(k));
  }
  std::optional<Url> resolved(base);
  Url& url = *resolved;
  url.fragment.reset();
  if (input.empty()) return resolved;
  if (input[0] == '#') {
    parse_query_fragment(input, special, url);
    return resolved;
  }
  if (input[0] == '?') {
    url.query.reset();
    parse_query_fragment(input, special, url);
    return resolved;
  }
  url.query.reset();
  const std::size_t split = path_end(input);
  std::vector<std::string> segments;
  if (!slash(input[0], special)) {
    segments = split_segments(base.path);
    if (!segments.empty()) segments.pop_back();
    // A relative path continues the base's folder.
    std::string relative(1, '/');
    relative.append(input.substr(0, split));
    parse_path(relative, special, segments);
  } else {
    parse_path(input.substr(0, split), special, segments);
  }
  url.path = join_segments(segments);
  parse_query_fragment(input.substr(split), special, url);
  return resolved;
}

}  // namespace

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "file";
}

bool is_network_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

std::optional<uint16_t> Url::port_or_default() const {
  if (port) return port;
  return default_port(scheme);
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += fmt::format(":{}", *port);
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string strip_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

std::optional<std::string> read_scheme(std::string_view text) {
  if (text.empty() || !is_alpha(text[0])) return std::nullopt;
  std::string scheme;
  for (char c : text) {
    if (c == ':') return scheme;
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += lower(c);
  }
  return std::nullopt;
}

std::optional<Url> parse(std::string_view raw, const Url* base) {
  const std::string input = trim_controls(raw);
  std::optional<std::string> scheme = read_scheme(input);
  if (!scheme) {
    if (base == nullptr || !is_special(base->scheme)) return std::nullopt;
    return resolve_relative(input, *base);
  }
  if (!is_special(*scheme)) return std::nullopt;
  std::string_view rest = std::string_view(input).substr(scheme->size() + 1);
  const bool starts_with_slash = !rest.empty() && slash(rest[0], true);
  if (base != nullptr && base->scheme == *scheme && !starts_with_slash) {
    return resolve_relative(rest, *base);
  }
  if (*scheme == "file") {
    if (rest.size() >= 2 && slash(rest[0], true) && slash(rest[1], true)) {
      return parse_after_authority_start(*scheme, rest.substr(2));
    }
    Url url;
    url.scheme = "file";
    url.host = std::string();
    const std::size_t split = path_end(rest);
    std::vector<std::string> segments;
    parse_path(rest.substr(0, split), true, segments);
    url.path = join_segments(segments);
    parse_query_fragment(rest.substr(split), true, url);
    return url;
  }
  std::size_t k = 0;
  while (k < rest.size() && slash(rest[k], true)) ++k;
  return parse_after_authority_start(*scheme, rest.substr(k));
}

std::optional<std::string> file_url_to_path(const Url& file_url) {
  if (file_url.scheme != "file") return std::nullopt;
  if (file_url.host && !file_url.host->empty()) return std::nullopt;
  const std::string decoded = percent_decode(file_url.path);
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  if constexpr (kNativeStyle == PathStyle::Windows) {
    // "/C:/dir/name" -> "C:\dir\name"
    if (decoded.size() < 3 || decoded[0] != '/' || !is_alpha(decoded[1]) ||
        (decoded[2] != ':' && decoded[2] != '|')) {
      return std::nullopt;
    }
    std::string out = decoded.substr(1);
    out[1] = ':';
    for (char& c : out) {
      if (c == '/') c = '\\';
    }
    if (out.size() == 2) out += '\\';
    return out;
  } else {
    return decoded;
  }
}

std::optional<std::string> path_to_file_url(std::string_view native_path) {
  if (!is_absolute(native_path, kNativeStyle)) return std::nullopt;
  std::string path(native_path);
  if constexpr (kNativeStyle == PathStyle::Windows) {
    if (prefix_kind(path, kNativeStyle) != PrefixKind::Disk) return std::nullopt;
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    path = "/" + path;
  }
  return "file://" + encode(path, [](unsigned char c) { return in_path_set(c) || c == '%'; });
}

}  // namespace kiz_core::access::url
