// The steps of making a node that the runtime's own files inline: taking a
// slot of the arena and hanging the node under the current owner.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::reactive::slot_steps {

// take_slot: `ReactiveRuntime::allocate_node`.
[[gnu::always_inline]] inline uint32_t take_slot(ReactiveRuntime& runtime, NodeKind kind) {
  std::vector<uint32_t>& free_slots = runtime.free_slots;
  if (!free_slots.empty()) [[likely]] {
    const uint32_t index = free_slots.back();
    free_slots.pop_back();
    ReactiveNode& node = runtime.nodes[index];
    // A Free slot already gave up its value, closure and context when it was
    // disposed; its lists are empty and keep their storage for the new node.
    uint32_t generation = node.generation + 1;
    if (generation == 0) [[unlikely]] generation = 1;
    node.generation = generation;
    node.ran_epoch.reset();
    node.equality = ValueEquality{};
    node.sources.clear();
    node.subscribers.clear();
    node.children.clear();
    node.owner = kNoneIndex;
    node.owner_generation = 0;
    node.disposed = false;
    node.disposing = false;
    node.kind = kind;
    node.state = NodeState::Clean;
    node.runs_open = 0;
    node.cursor = 0;
    return index;
  }
  KIZ_ASSERT(runtime.nodes.size() < kDeadIndex, "the reactive arena is full");
  const uint32_t index = static_cast<uint32_t>(runtime.nodes.size());
  ReactiveNode& node = runtime.nodes.emplace_back();
  node.generation = runtime.generation_seed;
  node.kind = kind;
  return index;
}

// hang_owned: `ReactiveRuntime::alloc_owned_node`.
[[gnu::always_inline]] inline uint32_t hang_owned(ReactiveRuntime& runtime, NodeKind kind,
                                                  Compute&& compute,
                                                  std::optional<AnyRc>&& initial) {
  const uint32_t index = take_slot(runtime, kind);
  const uint32_t current_owner = runtime.owner;
  ReactiveNode& node = runtime.nodes[index];
  node.compute = std::move(compute);
  if (initial) node.value = std::move(initial);
  node.state = NodeState::Dirty;
  if (current_owner < kDeadIndex) {
    ReactiveNode& parent = runtime.nodes[current_owner];
    node.owner = current_owner;
    if (parent.context != nullptr) node.context = parent.context;
    node.owner_generation = parent.generation;
    parent.children.push_back(index);
  }
  return index;
}

}  // namespace kiz_core::reactive::slot_steps
