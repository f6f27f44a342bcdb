// The runtime's small shared stores: registry, owner values and outbox.
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::reactive {

void ReactiveRuntime::post(uint32_t target, AnyBox value) {
  outbox.push_back(OutboxEntry{target, std::move(value)});
}

void ReactiveRuntime::unregister(uint32_t id) {
  auto found = registry.find(id);
  if (found == registry.end()) return;
  // The value is released after the map is whole again.
  AnyRc value = std::move(found->second);
  registry.erase(found);
}

std::optional<uint64_t> ReactiveRuntime::find_owner_value(const Owner& start) const {
  if (!start.node) return std::nullopt;
  NodeHandle at = *start.node;
  while (true) {
    // A stale, Free or disposed node ends the walk; the dead owner lies
    // outside the arena.
    if (!is_alive(at) || nodes[at.index].disposed) return std::nullopt;
    if (auto found = owner_values.find(Owner::of(at)); found != owner_values.end()) {
      return found->second;
    }
    const ReactiveNode& node = nodes[at.index];
    if (node.owner >= kDeadIndex) return std::nullopt;
    // The owner link names the node this one was hung under: a slot that
    // was reused since holds another node, and the walk stops there.
    at = NodeHandle{node.owner, node.owner_generation};
  }
}

std::optional<uint64_t> ReactiveRuntime::remove_owner_value(const Owner& key) {
  auto found = owner_values.find(key);
  if (found == owner_values.end()) return std::nullopt;
  const uint64_t value = found->second;
  owner_values.erase(found);
  return value;
}

}  // namespace kiz_core::reactive
