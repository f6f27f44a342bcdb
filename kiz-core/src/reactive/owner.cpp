// Owners, scopes, cleanups and context.
#include <kiz_core/reactive/runtime.hpp>
#include <kiz_core/reactive/slot_steps.hpp>

#include <algorithm>

#include <kiz_core/base/panic.hpp>

namespace kiz_core::reactive {

uint32_t ReactiveRuntime::alloc_owned_node(NodeKind kind, Compute compute,
                                           std::optional<AnyRc> initial) {
  return slot_steps::hang_owned(*this, kind, std::move(compute), std::move(initial));
}

uint32_t ReactiveRuntime::create_scope() {
  const uint32_t current_owner = owner;
  if (current_owner == kDeadIndex) return kDeadIndex;
  const uint32_t index = slot_steps::take_slot(*this, NodeKind::Scope);
  if (current_owner < kDeadIndex) {
    ReactiveNode& node = nodes[index];
    node.owner = current_owner;
    node.context = nodes[current_owner].context;
    node.owner_generation = nodes[current_owner].generation;
  }
  return index;
}

void ReactiveRuntime::on_cleanup(std::move_only_function<void()> cleanup) {
  const uint32_t current_owner = owner;
  if (current_owner < kDeadIndex) {
    nodes[current_owner].cleanups.push_back(
        std::make_unique<std::move_only_function<void()>>(std::move(cleanup)));
  } else if (current_owner == kDeadIndex) {
    run_cleanup(std::make_unique<std::move_only_function<void()>>(std::move(cleanup)));
  }
  // Without an owner the cleanup is dropped unrun.
}

void ReactiveRuntime::remove_cleanup(CleanupGuard& guard) noexcept {
  std::optional<NodeHandle> registered = std::exchange(guard.owner_, std::nullopt);
  std::shared_ptr<bool> armed = std::move(guard.armed_);
  if (!registered || armed == nullptr || !*armed) return;
  ReactiveRuntime* runtime = *runtime_slot();
  if (runtime == nullptr || !runtime->is_alive(*registered)) return;
  ReactiveNode& node = runtime->nodes[registered->index];
  if (node.disposed) return;
  auto found = std::find_if(node.cleanups.begin(), node.cleanups.end(),
                            [&](const CleanupBox& box) { return box.get() == guard.identity_; });
  if (found == node.cleanups.end()) return;
  CleanupBox removed = std::move(*found);
  node.cleanups.erase(found);
  // `removed` is dropped unrun here, after the list is whole again.
}

CleanupGuard::CleanupGuard(CleanupGuard&& other) noexcept
    : armed_(std::move(other.armed_)),
      identity_(other.identity_),
      owner_(std::exchange(other.owner_, std::nullopt)) {}

CleanupGuard& CleanupGuard::operator=(CleanupGuard&& other) noexcept {
  if (this != &other) {
    ReactiveRuntime::remove_cleanup(*this);
    armed_ = std::move(other.armed_);
    identity_ = other.identity_;
    owner_ = std::exchange(other.owner_, std::nullopt);
  }
  return *this;
}

CleanupGuard::~CleanupGuard() { ReactiveRuntime::remove_cleanup(*this); }

// --- Owner ---

uint32_t ReactiveRuntime::resolve_owner(const Owner& target) const noexcept {
  if (!target.node) return kNoneIndex;
  const NodeHandle handle = *target.node;
  if (!is_alive(handle) || nodes[handle.index].disposed) return kDeadIndex;
  return handle.index;
}

Owner ReactiveRuntime::owner_from_index(uint32_t index) const {
  if (index >= kNoneAltIndex) return Owner::none();
  if (index == kDeadIndex) return Owner::dead();
  KIZ_ASSERT(index < nodes.size(), "an owner index is outside the reactive arena");
  return Owner::of(NodeHandle{index, nodes[index].generation});
}

Owner Owner::current() {
  ReactiveRuntime* runtime = *ReactiveRuntime::runtime_slot();
  if (runtime == nullptr) return Owner::none();
  return runtime->owner_from_index(runtime->owner);
}

Owner Owner::current_checked() {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  return runtime.owner_from_index(runtime.owner);
}

Owner Owner::from_index(uint32_t index) {
  return ReactiveRuntime::current().owner_from_index(index);
}

void Owner::set_current(uint32_t index, uint32_t generation) {
  ReactiveRuntime::current().restore_owner(index, generation);
}

uint32_t Owner::resolve_index() const { return ReactiveRuntime::current().resolve_owner(*this); }

bool Owner::is_live() const {
  if (!node) return false;
  const ReactiveRuntime& runtime = ReactiveRuntime::current();
  return runtime.is_alive(*node) && !runtime.nodes[node->index].disposed;
}

std::optional<Owner> Owner::parent() const {
  if (!node) return std::nullopt;
  const ReactiveRuntime& runtime = ReactiveRuntime::current();
  if (!runtime.is_alive(*node)) return std::nullopt;
  const uint32_t up = runtime.nodes[node->index].owner;
  if (up == kDeadIndex) return Owner::dead();
  if (up >= kNoneAltIndex) return std::nullopt;
  return Owner::of(NodeHandle{up, runtime.nodes[up].generation});
}

std::optional<base::AnyRc> Owner::provide_context(base::TypeId type, base::AnyRc value) {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  const uint32_t index = runtime.owner;
  if (index >= kDeadIndex) return value;
  ReactiveNode& node = runtime.nodes[index];
  node.context = std::make_shared<const ContextEntry>(
      ContextEntry{std::move(node.context), type, std::move(value)});
  return std::nullopt;
}

}  // namespace kiz_core::reactive
