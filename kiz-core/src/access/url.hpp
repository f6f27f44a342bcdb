// URL parsing for the network grants, after the WHATWG URL Standard
// (https://url.spec.whatwg.org/) for the special schemes "http", "https",
// "ws", "wss" and "file".
//
// The grants only need what the standard's parser gives for these schemes:
// the normalised text, the scheme, the host, the port and the path. Hosts are
// ASCII domains, IPv4 and IPv6 addresses; a host with non-ASCII letters is
// not parsed (it is refused, never guessed at).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiz_core::access::url {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;      // serialised; IPv6 in brackets
  std::optional<uint16_t> port;         // none when absent or the scheme's default
  std::string path;                     // starts with "/"
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  // href: the serialisation.
  std::string href() const;
  // port_or_default: the port, or the scheme's default (443 for https and
  // wss, 80 for http and ws, none for file).
  std::optional<uint16_t> port_or_default() const;
};

// is_special: http, https, ws, wss or file.
bool is_special(std::string_view scheme);
// is_network_scheme: http, https, ws or wss.
bool is_network_scheme(std::string_view scheme);

// parse: an absolute URL of a special scheme, or a reference resolved
// against `base`; none when it does not parse.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// read_scheme: the scheme of `text` (an ASCII letter, then letters, digits,
// "+", "-" or ".", up to the first ":"), lower-cased; none without one.
std::optional<std::string> read_scheme(std::string_view text);

// strip_line_breaks: `text` without tab, line feed and carriage return.
std::string strip_line_breaks(std::string_view text);

// file_url_to_path: the native path of a "file:" URL without a host (or
// with "localhost"); none otherwise.
std::optional<std::string> file_url_to_path(const Url& file_url);
// path_to_file_url: the "file://" URL of an absolute native path.
std::optional<std::string> path_to_file_url(std::string_view native_path);

}  // namespace kiz_core::access::url
