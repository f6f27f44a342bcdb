// One slot of the reactive arena and the small types it is made of.
//
// Signals, memos, bindings, effects and scopes are all `ReactiveNode`s; they
// differ by their `NodeKind`. Links between nodes are slot indexes, never
// pointers, and every dependency link is kept on both sides with the position
// of its partner entry, so that links are dropped by swap-removal without a
// search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/type_id.hpp>
#include <kiz_core/reactive/handles.hpp>

namespace kiz_core::reactive {

using base::AnyBox;
using base::AnyRc;
using base::TypeId;

enum class NodeKind : uint8_t {
  Signal = 0,   // a written value; no computation
  Memo = 1,     // a cached computation whose value others read
  Binding = 2,  // a computation run in the first pass of a flush
  Effect = 3,   // a computation run in the second pass of a flush
  Scope = 4,    // an owner without computation
  Free = 5,     // a vacant slot
};

enum class NodeState : uint8_t {
  Clean = 0,
  Dirty = 1,  // a source changed: the node must rerun
  Check = 2,  // a source further up may have changed: its sources are checked first
};

// is_computation: Memo, Binding or Effect.
constexpr bool is_computation(NodeKind kind) noexcept {
  return static_cast<uint8_t>(static_cast<uint8_t>(kind) - 1) <= 2;  // Memo, Binding, Effect
}

// Link: one side of a dependency: the node at the other end and the position
// of the partner entry in that node's list.
struct Link {
  uint32_t node;
  uint32_t back;
};

// EqualityMode: how a write decides whether the value changed.
enum class EqualityMode : uint64_t {
  SameAllocation = 0,  // unchanged only when the very same allocation is written
  Always = 1,          // every write is a change
  Boolean = 2,         // unchanged when both read as the same boolean
  Comparator = 3,      // the per-type comparator decides
};

// Comparator: a plain function per value type. It tests both values' type
// against its type: both of it, the type's equality decides; neither, they are
// equal; exactly one, they are not. `a` is the value stored in the arena: a
// comparator that runs user code (which may write or dispose the node, or grow
// the arena) copies `a` before it does.
using Comparator = bool (*)(const AnyRc& a, const AnyRc& b);

// compare_as: the comparator of value type T.
template <class T>
bool compare_as(const AnyRc& a, const AnyRc& b) {
  if constexpr (std::is_scalar_v<T>) {
    // The built-in equality runs no user code.
    const T* x = a.try_get<T>();
    const T* y = b.try_get<T>();
    if (x != nullptr && y != nullptr) return *x == *y;
    return (x == nullptr) == (y == nullptr);
  } else {
    const AnyRc held = a;
    const T* x = held.try_get<T>();
    const T* y = b.try_get<T>();
    if (x != nullptr && y != nullptr) return static_cast<bool>(*x == *y);
    return (x == nullptr) == (y == nullptr);
  }
}

// ValueEquality: a node's equality mode and, for mode 3, its comparator.
struct ValueEquality {
  EqualityMode mode = EqualityMode::SameAllocation;
  Comparator comparator = nullptr;

  static constexpr ValueEquality always() noexcept { return {EqualityMode::Always, nullptr}; }
  template <class T>
  static constexpr ValueEquality comparator_of() noexcept {
    return {EqualityMode::Comparator, &compare_as<T>};
  }
  // of<T>: the mode signals of T are made with: the type's own equality when
  // it has one, every write a change otherwise.
  template <class T>
  static constexpr ValueEquality of() noexcept {
    if constexpr (std::equality_comparable<T>) {
      return comparator_of<T>();
    } else {
      return always();
    }
  }

  // unchanged: whether writing `next` over `current` changes nothing.
  // Mode 3 calls the comparator, which is the value type's code.
  bool unchanged(const std::optional<AnyRc>& current, const std::optional<AnyRc>& next) const;
};

// ScalarOps: the operations on a scalar value type T through which a
// closure of that type hands its result over unboxed: T's id and comparator,
// T's equality on two raw values, the boxing of a raw value, and the
// overwriting of a stored value that nothing else references.
struct ScalarOps {
  TypeId type;
  Comparator comparator;
  bool (*equal)(const void* stored, const void* fresh);
  AnyRc (*box)(const void* fresh);
  void (*assign)(void* stored, const void* fresh);
};
// kScalarBytes: the room for an unboxed result.
inline constexpr std::size_t kScalarBytes = 16;

// ComputeFn: the shared compute closure of a memo, binding or effect. It is
// given the previous value (if any) and gives the new one (if any).
class ComputeFn {
 public:
  explicit ComputeFn(bool reads_previous, const ScalarOps* scalar = nullptr) noexcept
      : scalar_(scalar), reads_previous_(reads_previous) {}
  virtual ~ComputeFn() = default;
  virtual std::optional<AnyRc> operator()(const std::optional<AnyRc>& previous) = 0;

  // reads_previous: whether the closure looks at the previous value at all;
  // when it does not, a run does not hold a reference to it for the call.
  bool reads_previous() const noexcept { return reads_previous_; }
  // scalar: for a closure that always gives a value of one scalar type, the
  // operations of that type; `compute_scalar` then gives the result unboxed.
  const ScalarOps* scalar() const noexcept { return scalar_; }
  // compute_scalar: runs the closure and writes its result (a value of the
  // `scalar()` type, without the previous value) to `out`.
  virtual void compute_scalar(void* out) { static_cast<void>(out); }

 private:
  friend class ReactiveRuntime;

  const ScalarOps* scalar_;
  // Runs of this closure in progress. The runtime keeps a closure whose node
  // goes while it runs (`parked`) until the last of them returns, instead of
  // holding a reference for every run.
  uint32_t active_ = 0;
  bool reads_previous_;
  bool parked_ = false;
};

// ValueAllocator: the allocator of shared values and closures (value_cache.hpp).
template <class T>
struct ValueAllocator;
using Compute = std::shared_ptr<ComputeFn>;

// make_compute: a compute closure from `f`, callable either as
// `f(const std::optional<AnyRc>& previous) -> std::optional<AnyRc>` or, when
// it does not need the previous value, as `f() -> std::optional<AnyRc>`.
template <class F>
Compute make_compute(F f) {
  constexpr bool kWithoutPrevious = std::is_invocable_v<F&>;
  struct Impl final : ComputeFn {
    explicit Impl(F fn) : ComputeFn(!kWithoutPrevious), fn(std::move(fn)) {}
    std::optional<AnyRc> operator()(const std::optional<AnyRc>& previous) override {
      if constexpr (kWithoutPrevious) {
        static_cast<void>(previous);
        return fn();
      } else {
        return fn(previous);
      }
    }
    F fn;
  };
  return std::allocate_shared<Impl>(ValueAllocator<Impl>{}, std::move(f));
}

// ContextEntry: a shared, immutable link of an owner's context chain.
struct ContextEntry {
  std::shared_ptr<const ContextEntry> next;
  TypeId type;
  AnyRc value;
};

// CleanupBox: a boxed run-once cleanup. The address of the boxed closure is
// its identity, by which a `CleanupGuard` finds it again.
using CleanupBox = std::unique_ptr<std::move_only_function<void()>>;

// ReactiveNode: one arena slot. Fields in the order of the runtime's record.
struct ReactiveNode {
  // The flush epoch in which its computation last finished.
  std::optional<uint64_t> ran_epoch;
  ValueEquality equality;
  // Nodes this node read in its last run; partner entries in their `subscribers`.
  std::vector<Link> sources;
  // Nodes that read this node in their last run; partners in their `sources`.
  std::vector<Link> subscribers;
  // Nodes made while this node was the current owner, in order of making
  // (scopes are not listed).
  std::vector<uint32_t> children;
  // In order of registration.
  std::vector<CleanupBox> cleanups;
  std::optional<AnyRc> value;
  Compute compute;
  // Head of the context chain seen from this node.
  std::shared_ptr<const ContextEntry> context;
  uint32_t generation = 0;
  // The owning node, or `kNoneIndex`; `owner_generation` is its generation
  // when this node was hung under it.
  uint32_t owner = 0xFFFFFFFF;
  uint32_t owner_generation = 0;
  bool disposed = false;
  // True while the node's disposal runs.
  bool disposing = false;
  NodeKind kind = NodeKind::Free;
  NodeState state = NodeState::Clean;
  // While a run of the computation is open (`runs_open` > 0), the entries of
  // `sources` from `cursor` on are the previous run's links, kept for reuse:
  // a read of the same source at the same place confirms the entry instead of
  // unlinking and linking again. They are not dependencies: marking and
  // checking pass them over, and the run unlinks those left when it ends.
  uint8_t runs_open = 0;
  uint32_t cursor = 0;

  // live_sources: the entries of `sources` that are dependencies.
  std::size_t live_sources() const noexcept {
    return runs_open != 0 ? cursor : sources.size();
  }
  // tentative: whether `sources[position]` is a kept link of the previous
  // run, not yet read again.
  bool tentative(uint32_t position) const noexcept {
    return runs_open != 0 && position >= cursor;
  }

  // get_as: an untracked read of the node `handle` for value type T that
  // never stops the program: nothing without a runtime, for a stale handle,
  // for a slot without value and for a value of another type.
  template <class T>
  static std::optional<AnyRc> get_as(NodeHandle handle);
};

static_assert(std::is_nothrow_move_constructible_v<ReactiveNode>,
              "the arena moves its slots when it grows");

// IndexQueue: an optional list of slot indexes (the pending and effect
// queues). Absent and present-but-empty differ; the storage is kept while the
// queue is absent so that batches do not allocate.
class IndexQueue {
 public:
  bool has_value() const noexcept { return present_; }
  explicit operator bool() const noexcept { return present_; }
  // emplace: present and empty.
  void emplace() noexcept {
    items_.clear();
    present_ = true;
  }
  // reset: absent.
  void reset() noexcept {
    items_.clear();
    present_ = false;
  }
  // push_back: appending to an absent queue makes it present.
  void push_back(uint32_t index) {
    items_.push_back(index);
    present_ = true;
  }
  // take: the entries, leaving the queue absent (the storage goes with them).
  std::vector<uint32_t> take() noexcept {
    present_ = false;
    return std::exchange(items_, {});
  }
  // adopt: present and empty, using `storage` when the queue has none.
  void adopt(std::vector<uint32_t>&& storage) noexcept {
    if (items_.capacity() == 0) items_ = std::move(storage);
    emplace();
  }

  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  uint32_t operator[](std::size_t i) const noexcept { return items_[i]; }
  const std::vector<uint32_t>& items() const noexcept { return items_; }

 private:
  std::vector<uint32_t> items_;
  bool present_ = false;
};

}  // namespace kiz_core::reactive
