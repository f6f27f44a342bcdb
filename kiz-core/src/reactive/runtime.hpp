// The engine thread's reactive runtime.
//
// One `ReactiveRuntime` per engine thread holds the arena of nodes, the
// queues of the open batch, the current observer and owner, and the small
// stores that component code shares (registry, owner values, outbox). The
// thread reaches it through a thread-local raw pointer that the engine sets
// around component work; the engine's thread main owns the object.
//
// User closures (computations, cleanups, comparators, value destructors) may
// read, write, make and dispose nodes while an operation is in the middle of
// its work. The operations therefore never hold a reference into the arena
// across such a call: they index `nodes` again after it and walk lists by
// position, reading the length each time.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/base/type_id.hpp>
#include <kiz_core/reactive/handles.hpp>
#include <kiz_core/reactive/node.hpp>

// The ambient services that the core keeps in the runtime; their types belong
// to the element and storage layers.
namespace kiz_core::element::task {
class ComponentExecutor;
}
namespace kiz_core::element::ambient {
class TextEngine;
struct AmbientEnvironment;
}  // namespace kiz_core::element::ambient
namespace kiz_core::storage {
class Store;
}

namespace kiz_core::reactive {

inline constexpr std::string_view kNoRuntime =
    "no reactive runtime: signals are used on the engine thread, while components run";
inline constexpr std::string_view kNoValue = "a signal always holds a value";
inline constexpr std::string_view kWrongType = "a handle reads the type it was made with";
inline constexpr std::string_view kLoopReport =
    "potential infinite loop: an effect keeps changing what it reads";

// kRunLimit: the runs one outermost batch may make before it is stopped as a
// probable infinite loop.
inline constexpr uint64_t kRunLimit = 1'000'000;

// Failure: a failure caught while a computation or a cleanup ran: the owner
// index of that moment and the failure's text ("a panic" when it has none).
struct Failure {
  uint32_t owner;
  std::string message;
};

// FailureReport: a `Failure` handed out, its owner index turned into an `Owner`.
struct FailureReport {
  Owner owner;
  std::string message;
};

// OutboxEntry: a message posted to a component-tree node or handler by id.
struct OutboxEntry {
  uint32_t target;
  AnyBox value;
};

class ReactiveRuntime {
 public:
  ReactiveRuntime() = default;
  ReactiveRuntime(const ReactiveRuntime&) = delete;
  ReactiveRuntime& operator=(const ReactiveRuntime&) = delete;
  // ~ReactiveRuntime: releases every node without running cleanups. If the
  // runtime is still this thread's current one, the slot is emptied first.
  ~ReactiveRuntime();

  // --- The runtime record, in its order. ---

  // The arena; a slot's index is its position.
  std::vector<ReactiveNode> nodes;
  // Indexes of Free slots, reused last-in first-out.
  std::vector<uint32_t> free_slots;
  std::vector<Failure> failures;
  std::vector<OutboxEntry> outbox;
  // Set by the engine thread; only held here.
  std::optional<std::filesystem::path> engine_path;
  // One root-level signal per value type, made on first use by its getter.
  std::unordered_map<TypeId, NodeHandle> root_signals;
  // Ambient slots that the core and the engine fill.
  std::shared_ptr<element::task::ComponentExecutor> executor;
  std::shared_ptr<element::ambient::TextEngine> text_engine;
  std::shared_ptr<storage::Store> storage;
  std::shared_ptr<const element::ambient::AmbientEnvironment> environment;
  std::optional<NodeHandle> tokens;
  std::array<std::optional<NodeHandle>, 3> lazy_signals;
  // Per-component shared state by id (filled by the component tree).
  std::unordered_map<uint32_t, AnyRc> registry;
  // A 64-bit value per owner, looked up along the owner chain.
  std::unordered_map<Owner, uint64_t> owner_values;
  // Error signals by the owner that registered them: failures of what is
  // made under that owner are written there (the component pass reads it).
  std::unordered_map<NodeHandle, NodeHandle> error_signals;
  // Set by the infinite-loop report.
  bool loop_detected = false;
  // Memos waiting to be brought up to date; present exactly while a batch is open.
  IndexQueue pending;
  // Bindings and effects waiting to run.
  IndexQueue effects;
  // The flush epoch: one more when a batch opens and at every effect cycle.
  uint64_t epoch = 0;
  // Runs counted in the outermost batch.
  uint64_t runs = 0;
  // The node whose reads are recorded, or `kNoneIndex`.
  uint32_t observer = kNoneIndex;
  // The current owner: a slot index, `kNoneIndex` or `kDeadIndex`.
  uint32_t owner = kNoneIndex;
  // The generation of slots appended to the arena.
  uint32_t generation_seed = 1;

  // --- The thread's runtime. ---

  // runtime_slot: the address of this thread's runtime pointer (null when
  // the thread has none).
  static ReactiveRuntime** runtime_slot() noexcept;
  // current: this thread's runtime; stops the program with `kNoRuntime`.
  static ReactiveRuntime& current(std::source_location location = std::source_location::current());
  // swap_current: installs `runtime` and returns the previous pointer.
  static ReactiveRuntime* swap_current(ReactiveRuntime* runtime) noexcept;
  // set_current: installs `runtime` (the pointer `swap_current` returned).
  static void set_current(ReactiveRuntime* runtime) noexcept;
  [[noreturn]] static void no_runtime(std::source_location location);

  // take_outbox: the posted messages in order of posting; the outbox is left empty.
  std::vector<OutboxEntry> take_outbox() noexcept;
  // take_failures: the recorded failures, each owner index turned into an
  // `Owner` (with that slot's current generation); `failures` is left empty.
  std::vector<FailureReport> take_failures();

  // --- Arena (slots, generations, cleaning and disposal). ---

  uint32_t allocate_node(NodeKind kind);
  // clean_node: unlinks the node from its sources, disposes its children
  // (the last made first) and runs its cleanups (the last registered first).
  void clean_node(uint32_t index);
  // dispose_node: cleans the node, unlinks its subscribers and frees the slot.
  void dispose_node(uint32_t index);
  bool is_alive(NodeHandle handle) const noexcept {
    return handle.index < nodes.size() && nodes[handle.index].generation == handle.generation &&
           nodes[handle.index].kind != NodeKind::Free;
  }
  uint32_t checked_index(NodeHandle handle, std::string_view noun,
                         std::source_location location = std::source_location::current()) const {
    if (!is_alive(handle)) [[unlikely]] stale_handle(noun, location);
    return handle.index;
  }
  [[noreturn]] static void stale_handle(std::string_view noun, std::source_location location);

  // --- Dependency tracking, batches and flushing. ---

  // record_read: records a tracked read of `source` by the current observer.
  void record_read(uint32_t source) {
    const uint32_t reader = observer;
    if (reader == kNoneIndex) return;
    link_read(nodes[source], source, reader);
  }
  // open_batch: makes `pending` present when absent, then `begin_batch`.
  bool open_batch();
  // begin_batch: makes `effects` present and counts the epoch; answers
  // whether `effects` was present already (a nested batch).
  bool begin_batch();
  // end_batch: flushes the pending memos and, unless nested, runs the effect
  // cycles until no binding or effect is queued.
  void end_batch(bool nested);
  void mark_subscribers(uint32_t index);
  void mark_check(uint32_t index);
  void flush_pending();
  void update_if_needed(uint32_t index);
  void check_sources(uint32_t index, uint32_t except);
  void run_now(uint32_t index);
  void rerun(uint32_t index, uint64_t epoch);
  void report_infinite_loop();

  // --- Signals, memos and computations. ---

  NodeHandle create_signal(AnyRc initial, EqualityMode mode, Comparator comparator);
  uint32_t create_memo(Compute compute, std::optional<AnyRc> initial, EqualityMode mode,
                       Comparator comparator);
  // create_computation: a Binding or an Effect under the current owner. An
  // Effect made inside a batch is queued; anything else runs at once.
  uint32_t create_computation(NodeKind kind, Compute compute,
                              std::optional<AnyRc> initial = std::nullopt);
  // set_value: the comparing write; marks the subscribers on a change and
  // flushes them unless a batch is open.
  void set_value(uint32_t index, AnyRc value);
  // store_changed: the write of `set_value` once the value is known to have
  // changed: stores it, then marks and flushes.
  void store_changed(uint32_t index, AnyRc value);
  // set_scalar: `set_value` of a new value holding `value`, for a scalar T.
  // A node compared by T's own comparator is compared unboxed, and a change
  // overwrites the stored value when no other reference to it exists.
  template <class T>
    requires std::is_scalar_v<T>
  void set_scalar(uint32_t index, T value);
  // notify_changed: the marking and flushing of `store_changed` for a value
  // that was changed where it is stored.
  void notify_changed(uint32_t index);
  // read_value: a new reference to the node's value. With `track`, a memo
  // is brought up to date first and the read is recorded for the observer.
  AnyRc read_value(uint32_t index, bool track, TypeId type);
  // read_checked: `checked_index` and a tracked `read_value_ref` in one step
  // (the typed accessors' read).
  [[gnu::always_inline]] const AnyRc& read_checked(NodeHandle handle, std::string_view noun,
                                                   TypeId type, std::source_location location) {
    // The bounds check in bytes, against the offset the slot is found at
    // (the slot count would cost a division).
    const std::size_t offset = std::size_t{handle.index} * sizeof(ReactiveNode);
    const auto* first = reinterpret_cast<const char*>(nodes.data());
    const auto* last = reinterpret_cast<const char*>(std::to_address(nodes.end()));
    if (offset >= static_cast<std::size_t>(last - first)) [[unlikely]] stale_handle(noun, location);
    ReactiveNode* node = &nodes[handle.index];
    if (node->generation != handle.generation || node->kind == NodeKind::Free) [[unlikely]] {
      stale_handle(noun, location);
    }
    if (node->kind == NodeKind::Memo && node->state != NodeState::Clean && !node->disposed)
        [[unlikely]] {
      refresh_memo(handle.index);
      node = &nodes[handle.index];
    }
    if (const uint32_t reader = observer; reader != kNoneIndex) {
      link_read(*node, handle.index, reader);
    }
    if (!node->value || node->value->type() != type) [[unlikely]] bad_read(handle.index, type);
    return *node->value;
  }

  // read_value_ref: `read_value` without the new reference. The reference is
  // valid only until user code runs (for values copied without user code).
  const AnyRc& read_value_ref(uint32_t index, bool track, TypeId type) {
    if (track) {
      const ReactiveNode& node = nodes[index];
      if (node.kind == NodeKind::Memo && node.state != NodeState::Clean && !node.disposed)
          [[unlikely]] {
        refresh_memo(index);
      }
      record_read(index);
    }
    const std::optional<AnyRc>& value = nodes[index].value;
    if (!value || value->type() != type) [[unlikely]] bad_read(index, type);
    return *value;
  }

  // --- Owners, scopes, cleanups and context. ---

  uint32_t alloc_owned_node(NodeKind kind, Compute compute, std::optional<AnyRc> initial);
  // create_scope: a Scope under the current owner (not listed among its
  // children), or `kDeadIndex` and nothing made under the dead owner.
  uint32_t create_scope();
  // on_cleanup: registers with the current owner; runs at once under the
  // dead owner; dropped unrun without owner.
  void on_cleanup(std::move_only_function<void()> cleanup);
  template <class F>
  CleanupGuard on_cleanup_guarded(F cleanup);
  // remove_cleanup: the drop of a guard (needs no runtime).
  static void remove_cleanup(CleanupGuard& guard) noexcept;
  // with_owner_batched: runs `f` under `owner` with no observer, inside a
  // batch that it opens when none is open. Owner and observer are restored
  // (an owner that went away meanwhile as dead), then a failure of `f`
  // continues.
  template <class F>
  std::invoke_result_t<F&> with_owner_batched(Owner owner, F&& f);

  // resolve_owner: `Owner::resolve_index` on this runtime.
  uint32_t resolve_owner(const Owner& owner) const noexcept;
  // owner_from_index: `Owner::from_index` on this runtime.
  Owner owner_from_index(uint32_t index) const;
  // restore_owner: `Owner::set_current` on this runtime.
  void restore_owner(uint32_t index, uint32_t generation) noexcept {
    if (index >= kDeadIndex) {
      owner = index;
      return;
    }
    const bool same = index < nodes.size() && nodes[index].generation == generation &&
                      !nodes[index].disposed;
    owner = same ? index : kDeadIndex;
  }
  // generation_of: the generation of a real slot, 0 for none and dead.
  uint32_t generation_of(uint32_t index) const noexcept {
    return index < nodes.size() ? nodes[index].generation : 0;
  }
  // record_failure: the failure being handled, with the current owner.
  void record_current_failure();

  // --- Registry, owner values and outbox. ---

  void post(uint32_t target, AnyBox value);
  // with_registered: calls `f` once with the value registered under `id`
  // and returns its result; nothing (the result type's empty value) and `f`
  // uncalled when the id has no entry.
  template <class F>
  auto with_registered(uint32_t id, F&& f);
  void unregister(uint32_t id);
  std::optional<uint64_t> find_owner_value(const Owner& owner) const;
  std::optional<uint64_t> remove_owner_value(const Owner& owner);

 private:
  void unlink_source_entry(uint32_t index, std::size_t position);
  void unlink_subscriber_entry(uint32_t index, std::size_t position);
  // link_read: the recording step of `record_read` for a present observer.
  // Only the last recorded entry is compared: reading A, B, A records A
  // twice. During a run, a read that the previous run made at the same place
  // confirms the kept link. The two cases of a running observer that change
  // no list are decided here; `link_read_slow` does the rest.
  [[gnu::always_inline]] void link_read(ReactiveNode& read, uint32_t source, uint32_t reader) {
    ReactiveNode& observed = nodes[reader];
    if (observed.runs_open != 0) [[likely]] {
      // A running node is a computation, and not disposed while it has
      // sources; its cursor never passes the end of its sources.
      const Link* sources = observed.sources.data();
      const uint32_t at = observed.cursor;
      if (at != 0 && sources[at - 1].node == source) return;
      if (at < observed.sources.size() && sources[at].node == source && !read.disposed) {
        observed.cursor = at + 1;
        return;
      }
    }
    link_read_slow(read, source, reader);
  }
  void link_read_slow(ReactiveNode& read, uint32_t source, uint32_t reader);
  // link_at_cursor: confirms the kept link `found` of a running node, a
  // little after its cursor `at`, by swapping it into the cursor's place.
  void link_at_cursor(uint32_t reader, uint32_t at, uint32_t found);
  void move_source_entry(uint32_t index, std::size_t from, std::size_t to);
  // open_run / close_run: bracket a run of a computation. Opening keeps the
  // node's links for reuse; closing unlinks those the run did not read.
  void open_run(uint32_t index) {
    ReactiveNode& node = nodes[index];
    KIZ_ASSERT(node.runs_open != 0xFF, "runs of one computation nest too deeply");
    ++node.runs_open;
    node.cursor = 0;
  }
  void close_run(uint32_t index);
  // prepare_run: `clean_node` for a rerun that follows at once: the links
  // stay (see `open_run`), the children are disposed and the cleanups run.
  // Answers the node's generation before the user code ran.
  uint32_t prepare_run(uint32_t index);
  // run_prepared: `rerun` of a node that `prepare_run` (of `generation`)
  // or `open_run` prepared.
  void run_prepared(uint32_t index, uint64_t epoch, uint32_t generation);
  void release_parked(ComputeFn* fn) noexcept;
  // The bodies of `update_if_needed`, `store_changed` and
  // `mark_subscribers`, inlined into the flush.
  void update_hot(uint32_t index);
  void store_hot(uint32_t index, AnyRc&& value);
  void notify_hot(uint32_t index);
  void mark_subscribers_hot(uint32_t index);
  template <class F>
  bool run_user(uint32_t index, F&& call);
  void run_scalar(uint32_t index, uint64_t epoch, uint32_t generation, ComputeFn& compute,
                  const ScalarOps& scalar);
  void run_boxed(uint32_t index, uint64_t epoch, uint32_t generation, ComputeFn& compute);
  // store_result: stores a run's result (when it gave one) as the node's
  // value; answers false when the comparing write failed.
  bool store_result(uint32_t index, uint64_t epoch, std::optional<AnyRc> result);
  // finish_failed: a failed run: a memo is left Dirty without what the run
  // made, and the node does not run again in this epoch.
  void finish_failed(uint32_t index, uint64_t epoch, uint32_t generation);
  void queue(uint32_t index, NodeKind kind) {
    if (kind == NodeKind::Memo) {
      pending.push_back(index);
    } else {
      effects.push_back(index);
    }
  }
  // refresh_memo: brings a Dirty or Check memo up to date for a tracked read.
  void refresh_memo(uint32_t index);
  [[noreturn]] void bad_read(uint32_t index, TypeId type) const;
  void rerun_owners_first(uint32_t index);
  void bring_source_up_to_date(uint32_t source, uint32_t except);
  void dispose_child(uint32_t owner_index, uint32_t child);
  void dispose_children_and_run_cleanups(uint32_t index);
  void run_cleanup(CleanupBox cleanup);
  void check_sources_private_batch(uint32_t index, uint32_t except);
  std::vector<uint32_t> take_buffer() noexcept;
  void give_buffer(std::vector<uint32_t>&& buffer) noexcept;

  // Scratch stacks of the walks that do not run user code, and of those
  // that do (used as stacks: a nested walk works above the frames of the
  // walk it interrupted).
  struct CheckFrame {
    uint32_t node;
    uint32_t position;
    uint32_t resume;  // the Check source whose examination this frame waits for
  };
  std::vector<std::pair<uint32_t, uint32_t>> mark_stack_;
  std::vector<CheckFrame> check_stack_;
  std::vector<NodeHandle> owner_chain_;
  std::vector<std::vector<uint32_t>> spare_buffers_;
  // Compute closures of nodes disposed while a run of them was in progress.
  std::vector<Compute> parked_computes_;
};

// ObserverGuard: sets the observer to none for its lifetime and restores the
// saved one on every exit, also while a failure passes through.
class ObserverGuard {
 public:
  explicit ObserverGuard(ReactiveRuntime& runtime) noexcept
      : runtime_(runtime), saved_(runtime.observer) {
    runtime.observer = kNoneIndex;
  }
  ObserverGuard(const ObserverGuard&) = delete;
  ObserverGuard& operator=(const ObserverGuard&) = delete;
  ~ObserverGuard() { runtime_.observer = saved_; }

 private:
  ReactiveRuntime& runtime_;
  uint32_t saved_;
};

// OwnerObserverGuard: saves the owner (with its generation) and the
// observer, and restores both on every exit; an owner that was disposed or
// whose slot was reused meanwhile comes back as the dead owner.
class OwnerObserverGuard {
 public:
  explicit OwnerObserverGuard(ReactiveRuntime& runtime) noexcept
      : runtime_(runtime),
        owner_(runtime.owner),
        owner_generation_(runtime.generation_of(runtime.owner)),
        observer_(runtime.observer) {}
  OwnerObserverGuard(const OwnerObserverGuard&) = delete;
  OwnerObserverGuard& operator=(const OwnerObserverGuard&) = delete;
  ~OwnerObserverGuard() {
    runtime_.observer = observer_;
    runtime_.restore_owner(owner_, owner_generation_);
  }

 private:
  ReactiveRuntime& runtime_;
  uint32_t owner_;
  uint32_t owner_generation_;
  uint32_t observer_;
};

// --- Inline and template definitions. ---

inline ReactiveRuntime** ReactiveRuntime::runtime_slot() noexcept {
  // A raw pointer only: the thread's main owns the runtime object.
  static thread_local ReactiveRuntime* slot = nullptr;
  return &slot;
}

inline ReactiveRuntime& ReactiveRuntime::current(std::source_location location) {
  ReactiveRuntime* runtime = *runtime_slot();
  if (runtime == nullptr) [[unlikely]] no_runtime(location);
  return *runtime;
}

template <class F>
CleanupGuard ReactiveRuntime::on_cleanup_guarded(F cleanup) {
  auto armed = std::make_shared<bool>(true);
  auto box = std::make_unique<std::move_only_function<void()>>(
      [cell = armed, f = std::move(cleanup)]() mutable {
        *cell = false;
        cell.reset();
        f();
      });
  const void* identity = box.get();
  const uint32_t current_owner = owner;
  if (current_owner < kDeadIndex) {
    const uint32_t generation = nodes[current_owner].generation;
    nodes[current_owner].cleanups.push_back(std::move(box));
    return CleanupGuard(std::move(armed), identity, NodeHandle{current_owner, generation});
  }
  // Nothing stays registered: the guard keeps no identity.
  if (current_owner == kDeadIndex) {
    run_cleanup(std::move(box));
    return CleanupGuard(std::move(armed), nullptr, std::nullopt);
  }
  *armed = false;
  box.reset();
  return CleanupGuard(std::move(armed), nullptr, std::nullopt);
}

template <class F>
std::invoke_result_t<F&> ReactiveRuntime::with_owner_batched(Owner target, F&& f) {
  using R = std::invoke_result_t<F&>;
  static_assert(!std::is_reference_v<R>, "an owner-batched call returns a value");
  const uint32_t index = resolve_owner(target);
  OwnerObserverGuard restore(*this);
  owner = index;
  observer = kNoneIndex;
  const bool opens = !pending.has_value();
  const bool nested = opens ? open_batch() : false;
  std::exception_ptr failure;
  if constexpr (std::is_void_v<R>) {
    try {
      f();
    } catch (...) {
      failure = std::current_exception();
    }
    if (opens) end_batch(nested);
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<R> result;
    try {
      result.emplace(f());
    } catch (...) {
      failure = std::current_exception();
    }
    if (opens) end_batch(nested);
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

template <class F>
auto ReactiveRuntime::with_registered(uint32_t id, F&& f) {
  using R = std::invoke_result_t<F&&, const AnyRc&>;
  auto found = registry.find(id);
  if constexpr (std::is_void_v<R>) {
    if (found == registry.end()) return;
    const AnyRc value = found->second;
    std::invoke(std::forward<F>(f), value);
  } else if constexpr (detail::is_optional<R>::value) {
    if (found == registry.end()) return R{};
    const AnyRc value = found->second;
    return R(std::invoke(std::forward<F>(f), value));
  } else {
    if (found == registry.end()) return std::optional<R>{};
    const AnyRc value = found->second;
    return std::optional<R>(std::invoke(std::forward<F>(f), value));
  }
}

template <class T>
std::optional<T> Owner::context() {
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  const uint32_t index = runtime.owner;
  if (index >= kDeadIndex) return std::nullopt;
  std::shared_ptr<const ContextEntry> entry = runtime.nodes[index].context;
  const TypeId wanted = base::type_id<T>();
  while (entry != nullptr) {
    if (entry->type == wanted) {
      if (const T* value = entry->value.try_get<T>()) return *value;
      return std::nullopt;
    }
    entry = entry->next;
  }
  return std::nullopt;
}

template <class T>
std::optional<AnyRc> ReactiveNode::get_as(NodeHandle handle) {
  ReactiveRuntime* runtime = *ReactiveRuntime::runtime_slot();
  if (runtime == nullptr || !runtime->is_alive(handle)) return std::nullopt;
  const std::optional<AnyRc>& value = runtime->nodes[handle.index].value;
  if (!value || !value->is<T>()) return std::nullopt;
  return *value;
}

// TaskCancelCleanup: the cleanup that cancels a component task when its
// owner goes: it holds a weak link to the executor and the task's id.
template <class Executor>
struct TaskCancelCleanup {
  std::weak_ptr<Executor> executor;
  uint64_t task_id;

  void operator()() {
    if (std::shared_ptr<Executor> live = executor.lock()) {
      live->cancel(task_id);
    }
    executor.reset();
  }
};

template <class Executor>
CleanupGuard CleanupGuard::register_task(std::weak_ptr<Executor> executor, uint64_t task_id) {
  return ReactiveRuntime::current().on_cleanup_guarded(
      TaskCancelCleanup<Executor>{std::move(executor), task_id});
}

}  // namespace kiz_core::reactive

// The allocator of shared values and closures (`make_value`, `make_compute`).
#include <kiz_core/reactive/value_cache.hpp>
