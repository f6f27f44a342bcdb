// Component requests: what component code queues for the tree (service
// entries posted on the executor) and the tree's state for answering them.
//
// Fetches go through a `FetchTransport` when one is installed
// (`ComponentTree::fetch_transport`); without one they wait in the tree's
// outgoing fetch list, and the engine reports their answers piece by piece
// with `ComponentTree::deliver_reply_event` and drops the fetches whose
// requester is gone (`ComponentTree::collect_abandoned_fetches`).
#pragma once

#include <cstdint>
#include <kiz_core/element/fetch.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiz_core::core::components {

// OutgoingFetch: a fetch waiting for the engine's network side.
struct OutgoingFetch {
  uint32_t id = 0;
  element::fetch::RequestRecord request;
};

inline constexpr std::size_t kMaxOpenAddressBytes = 16384;

// is_unicode_space, is_control: the white space of Unicode, and the C0 and
// C1 controls with DEL.
bool is_unicode_space(char32_t c) noexcept;
bool is_control(char32_t c) noexcept;
// has_space_or_control: the UTF-8 text holds either; bytes that are not
// UTF-8 count as neither.
bool has_space_or_control(std::string_view text) noexcept;

namespace open_url {
// check_address: nothing for an address the system may open, else the
// message of the first rule it breaks (length, white space and controls,
// syntax, refused schemes, web addresses without a host).
std::optional<std::string> check_address(std::string_view address);
}  // namespace open_url

}  // namespace kiz_core::core::components
