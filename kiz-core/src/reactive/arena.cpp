// The arena: the thread's runtime slot, slot allocation and generations,
// handle checks, cleaning and disposal of nodes.
#include <kiz_core/reactive/runtime.hpp>
#include <kiz_core/reactive/slot_steps.hpp>

#include <algorithm>
#include <string>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/reactive/value_cache.hpp>

namespace kiz_core::reactive {

ReactiveRuntime::~ReactiveRuntime() {
  // Values, closures and cleanups are released without running; their
  // destructors may look for a runtime, so this one is no longer offered and
  // the arena they would search is already empty.
  if (*runtime_slot() == this) *runtime_slot() = nullptr;
  std::vector<ReactiveNode> arena = std::move(nodes);
  nodes.clear();
  arena.clear();
  release_value_cache();
}

void ReactiveRuntime::no_runtime(std::source_location location) {
  base::panic(std::string(kNoRuntime), location);
}

void ReactiveRuntime::stale_handle(std::string_view noun, std::source_location location) {
  std::string message;
  message.reserve(noun.size() + 1 + kStaleHandle.size());
  message.append(noun).append(" ").append(kStaleHandle);
  base::panic(std::move(message), location);
}

ReactiveRuntime* ReactiveRuntime::swap_current(ReactiveRuntime* runtime) noexcept {
  ReactiveRuntime** slot = runtime_slot();
  ReactiveRuntime* previous = *slot;
  *slot = runtime;
  return previous;
}

void ReactiveRuntime::set_current(ReactiveRuntime* runtime) noexcept { *runtime_slot() = runtime; }

std::vector<OutboxEntry> ReactiveRuntime::take_outbox() noexcept { return std::exchange(outbox, {}); }

std::vector<FailureReport> ReactiveRuntime::take_failures() {
  ReactiveRuntime* previous = swap_current(this);
  struct Reinstall {
    ReactiveRuntime* previous;
    ~Reinstall() { set_current(previous); }
  } reinstall{previous};
  std::vector<Failure> taken = std::exchange(failures, {});
  std::vector<FailureReport> reports;
  reports.reserve(taken.size());
  for (Failure& failure : taken) {
    reports.push_back(FailureReport{owner_from_index(failure.owner), std::move(failure.message)});
  }
  return reports;
}

uint32_t ReactiveRuntime::allocate_node(NodeKind kind) { return slot_steps::take_slot(*this, kind); }

namespace {

// Swap-removes entry `position` of node `index`'s subscribers, and points the
// partner of the entry moved into the gap at its new position.
[[gnu::always_inline]] inline void drop_subscriber(std::vector<ReactiveNode>& nodes, uint32_t index,
                                                   uint32_t position) {
  std::vector<Link>& subscribers = nodes[index].subscribers;
  const uint32_t last = static_cast<uint32_t>(subscribers.size()) - 1;
  if (position != last) {
    const Link moved = subscribers[last];
    subscribers[position] = moved;
    nodes[moved.node].sources[moved.back].back = position;
  }
  subscribers.pop_back();
}

// Unlinks node `index` from its sources, the last first (no user code runs).
[[gnu::always_inline]] inline void drop_sources(std::vector<ReactiveNode>& nodes, uint32_t index) {
  std::vector<Link>& sources = nodes[index].sources;
  while (!sources.empty()) {
    const Link link = sources.back();
    sources.pop_back();
    drop_subscriber(nodes, link.node, link.back);
  }
}

}  // namespace

void ReactiveRuntime::unlink_subscriber_entry(uint32_t index, std::size_t position) {
  drop_subscriber(nodes, index, static_cast<uint32_t>(position));
}

// Moves entry `from` of node `index`'s sources to `to` (overwriting it) and
// points its partner there.
void ReactiveRuntime::move_source_entry(uint32_t index, std::size_t from, std::size_t to) {
  std::vector<Link>& sources = nodes[index].sources;
  const Link moved = sources[from];
  sources[to] = moved;
  nodes[moved.node].subscribers[moved.back].back = static_cast<uint32_t>(to);
}

// The same for entry `position` of node `index`'s sources. In a running
// node the dependencies stay in front of the kept links: a dependency's gap
// takes the last dependency, whose place takes the last entry.
void ReactiveRuntime::unlink_source_entry(uint32_t index, std::size_t position) {
  ReactiveNode& node = nodes[index];
  const std::size_t last = node.sources.size() - 1;
  if (node.runs_open != 0 && position < node.cursor) {
    const std::size_t last_live = node.cursor - 1;
    if (position != last_live) move_source_entry(index, last_live, position);
    if (last_live != last) move_source_entry(index, last, last_live);
    --node.cursor;
  } else if (position != last) {
    move_source_entry(index, last, position);
  }
  node.sources.pop_back();
}

// Swaps the kept entry `found` into the cursor's place `at` (`found` names
// the source being read), and points both partners at their new places.
void ReactiveRuntime::link_at_cursor(uint32_t reader, uint32_t at, uint32_t found) {
  std::vector<Link>& sources = nodes[reader].sources;
  const Link entry = sources[found];
  move_source_entry(reader, at, found);
  sources[at] = entry;
  nodes[entry.node].subscribers[entry.back].back = at;
  nodes[reader].cursor = at + 1;
}

namespace {

[[gnu::noinline]] void append_growing(std::vector<Link>& list, Link link) { list.push_back(link); }

// append: `push_back` with the growth out of line, so that the linking steps
// keep few registers.
[[gnu::always_inline]] inline void append(std::vector<Link>& list, Link link) {
  if (list.size() == list.capacity()) [[unlikely]] {
    append_growing(list, link);
    return;
  }
  list.push_back(link);
}

// A read by an observer that is not running (the recording rule as it
// stands, without kept links).
[[gnu::noinline]] void link_outside_run(ReactiveRuntime& runtime, ReactiveNode& read,
                                        uint32_t source, uint32_t reader) {
  ReactiveNode& observed = runtime.nodes[reader];
  std::vector<Link>& sources = observed.sources;
  const uint32_t size = static_cast<uint32_t>(sources.size());
  if (size != 0 && sources[size - 1].node == source) return;
  if (observed.disposed || !is_computation(observed.kind)) return;
  sources.push_back(Link{source, static_cast<uint32_t>(read.subscribers.size())});
  read.subscribers.push_back(Link{reader, size});
}

}  // namespace

void ReactiveRuntime::link_read_slow(ReactiveNode& read, uint32_t source, uint32_t reader) {
  if (read.disposed) [[unlikely]] return;
  ReactiveNode& observed = nodes[reader];
  if (observed.runs_open == 0) [[unlikely]] {
    link_outside_run(*this, read, source, reader);
    return;
  }
  // A running node is a computation and not disposed, and `link_read` found
  // that neither the entry before its cursor nor the one at it names `source`.
  std::vector<Link>& sources = observed.sources;
  std::vector<Link>& subscribers = read.subscribers;
  Link* const entries = sources.data();
  const Link* const end = std::to_address(sources.end());
  const uint32_t at = observed.cursor;
  observed.cursor = at + 1;
  Link* const here = entries + at;
  if (here >= end) {
    append(sources, Link{source, static_cast<uint32_t>(subscribers.size())});
    append(subscribers, Link{reader, at});
    return;
  }
  // Looked for a little further on (two entries): a read order that changed
  // a little keeps its links.
  if (here + 1 != end) {
    if (here[1].node == source) [[unlikely]] {
      link_at_cursor(reader, at, at + 1);
      return;
    }
    if (here + 2 != end && here[2].node == source) [[unlikely]] {
      link_at_cursor(reader, at, at + 2);
      return;
    }
  }
  // The kept link here goes (swap-removed from its source's subscribers)
  // and the place links the new source.
  const Link old = *here;
  std::vector<Link>& gone = nodes[old.node].subscribers;
  Link* const gone_last = std::to_address(gone.end()) - 1;
  Link* const gap = gone.data() + old.back;
  if (gap != gone_last) {
    const Link moved = *gone_last;
    *gap = moved;
    nodes[moved.node].sources[moved.back].back = old.back;
  }
  gone.pop_back();
  *here = Link{source, static_cast<uint32_t>(subscribers.size())};
  append(subscribers, Link{reader, at});
}

void ReactiveRuntime::release_parked(ComputeFn* fn) noexcept {
  fn->parked_ = false;
  while (true) {
    auto found = std::find_if(parked_computes_.begin(), parked_computes_.end(),
                              [fn](const Compute& parked) { return parked.get() == fn; });
    if (found == parked_computes_.end()) return;
    Compute released = std::move(*found);
    *found = std::move(parked_computes_.back());
    parked_computes_.pop_back();
    // Released with the list whole: the closure's destructor is user code.
    released.reset();
  }
}

void ReactiveRuntime::record_current_failure() {
  failures.push_back(Failure{owner, base::describe_current_exception()});
}

void ReactiveRuntime::run_cleanup(CleanupBox cleanup) {
  try {
    (*cleanup)();
  } catch (...) {
    record_current_failure();
  }
}

// Disposes a child listed by `owner_index`. The list holds indexes only, and
// a child that was disposed on its own may have left its slot to a node of
// another owner since; such an entry is skipped.
void ReactiveRuntime::dispose_child(uint32_t owner_index, uint32_t child) {
  const ReactiveNode& node = nodes[child];
  if (node.owner != owner_index || node.owner_generation != nodes[owner_index].generation) return;
  dispose_node(child);
}

void ReactiveRuntime::clean_node(uint32_t index) {
  nodes[index].cursor = 0;
  // 1. Unlink from the sources, the last first.
  drop_sources(nodes, index);
  const ReactiveNode& node = nodes[index];
  if (node.children.empty() && node.cleanups.empty()) {
    // No user code runs.
    nodes[index].state = NodeState::Clean;
    return;
  }
  dispose_children_and_run_cleanups(index);
}

// Flattened: the disposal of each child is inlined into the walk (scopes and
// components dispose their children in bulk).
[[gnu::flatten]] void ReactiveRuntime::dispose_children_and_run_cleanups(uint32_t index) {
  // 2. Dispose the children, the one made last first. Disposal runs
  //    cleanups (user code), so the list is indexed again every time.
  while (!nodes[index].children.empty()) {
    const uint32_t child = nodes[index].children.back();
    nodes[index].children.pop_back();
    dispose_child(index, child);
  }
  // 3. Run the cleanups, the one registered last first. Each is moved out
  //    of the list before it runs and freed after; a failure is recorded and
  //    the others still run.
  while (!nodes[index].cleanups.empty()) {
    CleanupBox cleanup = std::move(nodes[index].cleanups.back());
    nodes[index].cleanups.pop_back();
    run_cleanup(std::move(cleanup));
  }
  nodes[index].state = NodeState::Clean;
}

void ReactiveRuntime::dispose_node(uint32_t index) {
  if (index >= kDeadIndex) return;
  KIZ_ASSERT(index < nodes.size(), "a node index is outside the reactive arena");
  if (nodes[index].disposed) return;
  nodes[index].disposed = true;
  nodes[index].disposing = true;
  // What the still-running code of this owner makes from now on is undone
  // at once, and what it still reads is recorded for nobody: its slot may be
  // reused by the time it reads.
  if (owner == index) owner = kDeadIndex;
  if (observer == index) observer = kNoneIndex;

  // `clean_node`, inline.
  nodes[index].cursor = 0;
  drop_sources(nodes, index);
  if (!nodes[index].children.empty() || !nodes[index].cleanups.empty()) {
    dispose_children_and_run_cleanups(index);
  }

  {
    std::vector<Link>& subscribers = nodes[index].subscribers;
    while (!subscribers.empty()) {
      const Link link = subscribers.back();
      subscribers.pop_back();
      unlink_source_entry(link.node, link.back);
    }
  }

  ReactiveNode& node = nodes[index];
  node.disposing = false;
  node.state = NodeState::Clean;
  node.runs_open = 0;
  node.cursor = 0;
  node.equality = ValueEquality{};
  std::shared_ptr<const ContextEntry> context = std::move(node.context);
  std::optional<AnyRc> value;
  value.swap(node.value);
  Compute compute = std::move(node.compute);
  node.context.reset();
  node.compute.reset();
  node.kind = NodeKind::Free;
  free_slots.push_back(index);
  // Released last, in this order: their destructors are user code. A
  // closure that is running goes when its last run returns.
  value.reset();
  if (compute != nullptr && compute->active_ != 0) {
    compute->parked_ = true;
    parked_computes_.push_back(std::move(compute));
  }
  compute.reset();
  context.reset();
}

// --- Handles ---

bool NodeHandle::is_alive() const { return ReactiveRuntime::current().is_alive(*this); }

uint32_t NodeHandle::checked_index(std::string_view noun, std::source_location location) const {
  return ReactiveRuntime::current(location).checked_index(*this, noun, location);
}

void NodeHandle::dispose(std::optional<NodeHandle> handle) {
  if (!handle) return;
  ReactiveRuntime& runtime = ReactiveRuntime::current();
  if (!runtime.is_alive(*handle)) return;
  ObserverGuard untracked(runtime);
  runtime.dispose_node(handle->index);
}

void NodeHandle::dispose_and_resume_unwind(std::optional<NodeHandle> handle,
                                           std::exception_ptr failure) {
  if (handle) {
    // A failure raised here (no runtime, or inside the disposal) replaces
    // `failure`, which is released as it unwinds.
    ReactiveRuntime& runtime = ReactiveRuntime::current();
    if (runtime.is_alive(*handle)) {
      ObserverGuard untracked(runtime);
      runtime.dispose_node(handle->index);
    }
  }
  std::rethrow_exception(std::move(failure));
}

}  // namespace kiz_core::reactive
