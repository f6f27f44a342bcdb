// Addresses that concern the app as a whole: links in the URL schemes it
// claims, the page address of its window, and files the shell asks it to
// open. Each arrives as a UrlScheme event on the root; the address is
// checked, recorded as the app's current address, and handed to the
// listener that waits for it or queued (boundedly) until one asks.
//
// Engine thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <kiz_core/element/node_event.hpp>

namespace kiz_core::core {
class ComponentTree;
}

namespace kiz_core::core::components {

// address_check: at most 16384 bytes, no white space or control character.
std::optional<std::string> address_check(std::string_view text);
// page_address_check: `address_check`, then an http(s) URL.
std::optional<std::string> page_address_check(std::string_view text);
// link_check: a URL of at most 16384 bytes, without white space or control
// characters, whose scheme is one of `claimed` exactly.
std::optional<std::string> link_check(std::string_view text, std::span<const std::string> claimed);
// is_file_address: starts with "file:", ASCII case ignored.
bool is_file_address(std::string_view text) noexcept;
// file_address_to_path: the local path of a file URL, or none.
std::optional<std::string> file_address_to_path(std::string_view text);

// open_app_address: checks `url` (a page address, a file or a link),
// records it as the current address and hands it to its listener; a refused
// address is dropped with one warning. `change` is a navigation code
// (`kChangeBack` ...), `kChangeNone` for links and files.
void open_app_address(ComponentTree& tree, std::string url, bool page, bool quiet, uint8_t change);

// read_url_scheme_event: a UrlScheme event on the root whose object holds a
// text "url" is an app address: it is opened and true is answered. Other
// events are not (false).
bool read_url_scheme_event(ComponentTree& tree, uint32_t node,
                           const element::NodeEventPayload& event);

}  // namespace kiz_core::core::components
