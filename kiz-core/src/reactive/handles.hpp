// Handles into the engine thread's reactive arena.
//
// Every reactive node lives in one slot of the runtime's arena and is named by
// a `NodeHandle`: the slot index and the slot's generation. A slot that is
// disposed and reused gets a new generation, so a handle that outlives its node
// is detected rather than followed. `Owner` is the handle form of an owning
// node, with the two special owners "none" and "dead".
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string_view>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/type_id.hpp>

namespace kiz_core::reactive {

class ReactiveRuntime;

// kNoneIndex: an owner or observer index that names no node.
inline constexpr uint32_t kNoneIndex = 0xFFFFFFFF;
// kNoneAltIndex: read as none where an index is turned into an `Owner`.
inline constexpr uint32_t kNoneAltIndex = 0xFFFFFFFE;
// kDeadIndex: the dead owner. Whatever is made under it is undone at once.
inline constexpr uint32_t kDeadIndex = 0xFFFFFFFD;

// kStaleHandle: the tail of the message of a check on a stale handle; the
// handle kind's noun ("a signal", "a memo", "a prop") and a blank precede it.
inline constexpr std::string_view kStaleHandle = "read or written after its owner was disposed";

// NodeHandle: a slot index and the generation the slot had when the node was
// made. Plain data, copied freely.
struct NodeHandle {
  uint32_t index = 0;
  uint32_t generation = 0;

  friend constexpr bool operator==(NodeHandle, NodeHandle) noexcept = default;

  // is_alive: the index is inside the arena, the generation matches and the
  // slot is not Free. Never stops the program for a stale handle (it does stop
  // it when the thread has no runtime).
  bool is_alive() const;

  // checked_index: the slot index of a live handle. A stale handle stops the
  // program with `noun`, a blank and `kStaleHandle`, naming `location`.
  uint32_t checked_index(std::string_view noun,
                         std::source_location location = std::source_location::current()) const;

  // dispose: disposes the node when `handle` is present and alive, with the
  // observer set to none meanwhile. A stale or absent handle does nothing.
  static void dispose(std::optional<NodeHandle> handle);

  // dispose_and_resume_unwind: on the failure path of code that was making
  // the node `handle`: disposes it when it is alive (observer none meanwhile),
  // then continues `failure`. When disposing fails, that failure continues
  // instead.
  [[noreturn]] static void dispose_and_resume_unwind(std::optional<NodeHandle> handle,
                                                     std::exception_ptr failure);
};

// Owner: the owner of reactive state, as a handle: none (no node), a node, or
// the dead owner (index `kDeadIndex`, generation 0).
struct Owner {
  std::optional<NodeHandle> node;

  static constexpr Owner none() noexcept { return Owner{}; }
  static constexpr Owner dead() noexcept { return Owner{NodeHandle{kDeadIndex, 0}}; }
  static constexpr Owner of(NodeHandle handle) noexcept { return Owner{handle}; }

  constexpr bool is_none() const noexcept { return !node.has_value(); }
  constexpr bool is_dead() const noexcept { return node.has_value() && node->index == kDeadIndex; }

  friend constexpr bool operator==(const Owner&, const Owner&) noexcept = default;

  // current: the current owner. Without a runtime, none. An index of
  // `kNoneAltIndex` or above gives none, `kDeadIndex` gives dead, any other
  // index that slot with its current generation.
  static Owner current();
  // current_checked: as `current`, but stops the program without a runtime.
  static Owner current_checked();
  // from_index: the same conversion for a given index (needs a runtime).
  static Owner from_index(uint32_t index);
  // set_current: makes (index, generation) the current owner. An index of
  // `kDeadIndex` or above is taken as it is; otherwise the owner becomes dead
  // unless the generation matches and the node is not disposed.
  static void set_current(uint32_t index, uint32_t generation);

  // resolve_index: none gives `kNoneIndex`; a stale or disposed node (and
  // the dead owner) gives `kDeadIndex`; a live node its index.
  uint32_t resolve_index() const;
  // is_live: present, alive and not disposed.
  bool is_live() const;
  // parent: the owner this node was hung under. Nothing for none, for a
  // stale node and for a node without owner; the dead owner for a dead link.
  std::optional<Owner> parent() const;

  // provide_context: pushes (type, value) on the current owner's context
  // chain. Under no owner or the dead owner nothing is stored and the value is
  // handed back.
  static std::optional<base::AnyRc> provide_context(base::TypeId type, base::AnyRc value);
  template <class T>
  static std::optional<base::AnyRc> provide_context(T value) {
    return provide_context(base::type_id<T>(), base::AnyRc(std::move(value)));
  }
  // context: a copy of the nearest value of type T on the current owner's
  // context chain, or nothing. (Defined in runtime.hpp.)
  template <class T>
  static std::optional<T> context();
};

// CleanupGuard: the result of `ReactiveRuntime::on_cleanup_guarded`.
// Releasing it while its cleanup is still registered takes the cleanup back
// from the owner unrun; after the cleanup ran it does nothing.
class CleanupGuard {
 public:
  CleanupGuard() noexcept = default;
  CleanupGuard(CleanupGuard&& other) noexcept;
  CleanupGuard& operator=(CleanupGuard&& other) noexcept;
  CleanupGuard(const CleanupGuard&) = delete;
  CleanupGuard& operator=(const CleanupGuard&) = delete;
  // ~CleanupGuard: the drop of the guard (`ReactiveRuntime::remove_cleanup`).
  ~CleanupGuard();

  // armed: the cleanup is registered and has not run or been removed.
  bool armed() const noexcept { return armed_ != nullptr && *armed_; }
  // registered: the guard holds a registration (an owner took the cleanup).
  bool registered() const noexcept { return owner_.has_value(); }

  // register_task: registers with the current owner the cleanup that cancels
  // task `task_id` of `executor` (through `Executor::cancel`) when the owner is
  // cleaned or disposed; an executor that is gone by then is left alone.
  template <class Executor>
  static CleanupGuard register_task(std::weak_ptr<Executor> executor, uint64_t task_id);

 private:
  friend class ReactiveRuntime;

  CleanupGuard(std::shared_ptr<bool> armed, const void* identity,
               std::optional<NodeHandle> owner) noexcept
      : armed_(std::move(armed)), identity_(identity), owner_(owner) {}

  std::shared_ptr<bool> armed_;
  const void* identity_ = nullptr;
  // The owner the cleanup was registered with; nothing when none took it.
  std::optional<NodeHandle> owner_;
};

}  // namespace kiz_core::reactive

template <>
struct std::hash<kiz_core::reactive::NodeHandle> {
  std::size_t operator()(kiz_core::reactive::NodeHandle handle) const noexcept {
    const uint64_t word = (uint64_t{handle.index} << 32) | handle.generation;
    return std::hash<uint64_t>{}(word * 0x9E3779B97F4A7C15ull);
  }
};

template <>
struct std::hash<kiz_core::reactive::Owner> {
  std::size_t operator()(const kiz_core::reactive::Owner& owner) const noexcept {
    return owner.node ? std::hash<kiz_core::reactive::NodeHandle>{}(*owner.node) : 0x51ED27u;
  }
};
