// VirtualListElement: what a virtual-list element (kind 8) gives its list
// node: where the item count and the item keys come from, the owner the
// element was made under, a request for the node to send with its first
// update, and the builders of its rows. Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <kiz_core/core/components/row_index.hpp>
#include <kiz_core/core/platform_request.hpp>
#include <kiz_core/element/element.hpp>

namespace kiz_core::element {

// ListKeys: the item keys of a list; null: none.
using ListKeys = std::shared_ptr<const std::vector<uint64_t>>;
// ListCount: the item count: a computation (read with tracking where the
// list follows it) or a fixed number.
using ListCount = std::variant<SharedFn<uint32_t()>, uint32_t>;
// ListKeysSource: the computation of the item keys; null: the list has none.
using ListKeysSource = SharedFn<ListKeys()>;
// ListRowBuilder: the app's row builder, given the row's two position signals.
using ListRowBuilder = SharedFn<Element(core::components::RowSignals)>;

struct VirtualListElement {
  ListCount count = uint32_t{0};
  ListKeysSource keys;
  // The owner current when the element was made; none: not given.
  std::optional<Owner> owner;
  // Sent with the node's first update only (a scroll request, for example).
  std::optional<core::PlatformRequest> request;
  ListRowBuilder row_builder;
  // The builder of the separator shown beside a row; null: none.
  SharedFn<Element()> separator;
};

}  // namespace kiz_core::element
