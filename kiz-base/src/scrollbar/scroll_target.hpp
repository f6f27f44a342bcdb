// What a scroll bar follows: nothing, an element reference made by native
// code, or a host's node by its id.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include <kiz_core/element/host_value.hpp>

namespace kiz_base::scrollbar {

namespace scroll_target {
struct None {
  friend bool operator==(const None&, const None&) = default;
};
// ElementRef: an element reference made by native code, kept as its two
// parts. The element layer has no native element reference type yet, so
// nothing here reads the parts.
struct ElementRef {
  uint32_t first = 0;
  uint32_t second = 0;
  friend bool operator==(const ElementRef&, const ElementRef&) = default;
};
struct Node {
  uint32_t id = 0;
  friend bool operator==(const Node&, const Node&) = default;
};
}  // namespace scroll_target

// ScrollTarget: the variant's index is the tag (0 none, 1 element
// reference, 2 node). Two targets are equal when their tags and parts match.
using ScrollTarget = std::variant<scroll_target::None, scroll_target::ElementRef, scroll_target::Node>;

// observed_node: the node a bar observes and scrolls: the id of a node
// target; none for no target. An element reference follows nothing: there
// is no native element reference to resolve to a mounted node.
std::optional<uint32_t> observed_node(const ScrollTarget& target);

// to_scroll_target: null and undefined give no target, a node its id; other
// values are "a node".
kiz_core::element::Decoded<ScrollTarget> to_scroll_target(
    const kiz_core::element::HostValue& value);

}  // namespace kiz_base::scrollbar
