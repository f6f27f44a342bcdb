// Small questions the tree core answers for several passes: whether a
// node's listeners make it pressable, which node a queued platform message
// concerns (for the watcher pass that collects the nodes an update touched),
// and the wording of the "is not granted" refusals of sources.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <kiz_core/core/platform_message.hpp>
#include <kiz_core/core/tree_node.hpp>

namespace kiz_core::core {

// listens_for_press: the set holds Press, LongPress, PressDown or PressUp.
// Only the low 16 bits of the first word are read.
bool listens_for_press(const ListenerSet& listeners) noexcept;

// listens_for_press_drop_or_menu: a press kind, FileDragEnter,
// FileDragLeave, FileDrop or ContextMenu. Only the first word is read.
bool listens_for_press_drop_or_menu(const ListenerSet& listeners) noexcept;

// MessageTarget: which node a platform message concerns.
namespace message_target {
// NoNode: nothing the watchers must look at.
struct NoNode {
  friend bool operator==(const NoNode&, const NoNode&) = default;
};
struct Node {
  uint32_t id = 0;
  friend bool operator==(const Node&, const Node&) = default;
};
// Stop: the message changes state beyond one node; collecting ends there.
struct Stop {
  friend bool operator==(const Stop&, const Stop&) = default;
};
}  // namespace message_target
using MessageTarget =
    std::variant<message_target::NoNode, message_target::Node, message_target::Stop>;

// target_of: the node that `message` concerns. An inserted view answers the
// child; a destroyed view, a global record or a request for the app answers
// NoNode; a surface-wide switch or a token request answers Stop.
MessageTarget target_of(const PlatformMessage& message);

// not_granted_hint: how the app could be granted `source` (its base
// location `base`, empty without one).
std::string not_granted_hint(std::string_view source, std::string_view base);

// not_granted_message: "{noun} {source} is not granted: {hint}", the noun
// and the source used as they are.
std::string not_granted_message(std::string_view noun, std::string_view source,
                                std::string_view base);

// host_not_granted_message: the same form with the hint
// "add `{host}` to capabilities.{grant_section} in kiz.json", or the
// explanation for a URL that names no host a grant could add.
std::string host_not_granted_message(std::string_view noun, std::string_view url,
                                     std::string_view grant_section);

}  // namespace kiz_core::core
