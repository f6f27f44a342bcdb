// Dependency tracking, batches and flushing.
//
// Push, then pull: a write marks the readers of the changed value (Dirty) and
// the readers further down (Check) and queues them; the end of the outermost
// batch brings the queued memos up to date, then runs the queued bindings and
// effects, cycle after cycle, until nothing is queued or the run limit is hit.
#include <kiz_core/reactive/runtime.hpp>
#include <kiz_core/reactive/slot_steps.hpp>

#include <tuple>

#include <kiz_core/base/log.hpp>

// The steps of a rerun are inlined into the walks that make them.
#define KIZ_INLINE [[gnu::always_inline]] inline

namespace kiz_core::reactive {

KIZ_INLINE uint32_t ReactiveRuntime::prepare_run(uint32_t index) {
  open_run(index);
  const uint32_t generation = nodes[index].generation;
  // The links stay, kept for reuse: nothing marks through them meanwhile.
  if (nodes[index].children.empty() && nodes[index].cleanups.empty()) {
    nodes[index].state = NodeState::Clean;
    return generation;
  }
  dispose_children_and_run_cleanups(index);
  return generation;
}

KIZ_INLINE void ReactiveRuntime::close_run(uint32_t index) {
  ReactiveNode& node = nodes[index];
  // The kept links that were not read again, the last first.
  while (node.sources.size() > node.cursor) {
    const Link link = node.sources.back();
    node.sources.pop_back();
    unlink_subscriber_entry(link.node, link.back);
  }
  --node.runs_open;
}


std::vector<uint32_t> ReactiveRuntime::take_buffer() noexcept {
  if (spare_buffers_.empty()) return {};
  std::vector<uint32_t> buffer = std::move(spare_buffers_.back());
  spare_buffers_.pop_back();
  return buffer;
}

void ReactiveRuntime::give_buffer(std::vector<uint32_t>&& buffer) noexcept {
  if (buffer.capacity() == 0 || spare_buffers_.size() >= 8) return;
  buffer.clear();
  spare_buffers_.push_back(std::move(buffer));
}

bool ReactiveRuntime::open_batch() {
  if (!pending.has_value()) pending.emplace();
  return begin_batch();
}

bool ReactiveRuntime::begin_batch() {
  const bool nested = effects.has_value();
  if (!nested) effects.emplace();
  ++epoch;
  return nested;
}

void ReactiveRuntime::mark_subscribers(uint32_t index) { mark_subscribers_hot(index); }

KIZ_INLINE void ReactiveRuntime::mark_subscribers_hot(uint32_t index) {
  // Marking runs no user code: the lists stay as they are while walked.
  const Link* entry = nodes[index].subscribers.data();
  const Link* const end = entry + nodes[index].subscribers.size();
  while (entry != end) {
    const Link link = *entry++;
    const uint32_t target = link.node;
    ReactiveNode& node = nodes[target];
    if (node.disposed || node.tentative(link.back)) continue;
    if (node.state == NodeState::Clean) {
      queue(target, node.kind);
      if (!node.subscribers.empty()) mark_check(target);
    }
    node.state = NodeState::Dirty;
    // A reader that read the node several times has its entries side by
    // side; the further ones would change nothing.
    while (entry != end && entry->node == target) ++entry;
  }
}

void ReactiveRuntime::mark_check(uint32_t index) {
  // Depth first, each node's subscribers in order, as a recursion would. The
  // frame being walked is kept in locals; a frame is saved on `mark_stack_`
  // only when it has subscribers left to visit after the descent, so long
  // chains need neither machine stack nor scratch room.
  const std::size_t base = mark_stack_.size();
  uint32_t at = index;
  uint32_t position = 0;
  while (true) {
    const Link* const subscribers = nodes[at].subscribers.data();
    const uint32_t size = static_cast<uint32_t>(nodes[at].subscribers.size());
    bool descended = false;
    while (position < size) {
      const Link link = subscribers[position];
      const uint32_t target = link.node;
      ++position;
      ReactiveNode& node = nodes[target];
      if (node.state != NodeState::Clean) {
        // Further entries of the same reader, side by side, change nothing.
        while (position < size && subscribers[position].node == target) ++position;
        continue;
      }
      if (node.disposed || node.tentative(link.back)) continue;
      node.state = NodeState::Check;
      queue(target, node.kind);
      if (!node.subscribers.empty()) {
        if (position < size) mark_stack_.emplace_back(at, position);
        at = target;
        position = 0;
        descended = true;
        break;
      }
    }
    if (descended) continue;
    if (mark_stack_.size() == base) break;
    std::tie(at, position) = mark_stack_.back();
    mark_stack_.pop_back();
  }
}

void ReactiveRuntime::flush_pending() {
  // Entries appended while the walk runs are reached too; `pending` may be
  // swapped out and back by private batches of the code it runs, so it is
  // read again at every step.
  for (std::size_t position = 0; pending.has_value() && position < pending.size(); ++position) {
    const uint32_t index = pending[position];
    ++runs;
    if (runs <= kRunLimit) {
      update_hot(index);
    } else {
      pending.emplace();
      effects.reset();
      report_infinite_loop();
      break;
    }
  }
  pending.reset();
}

namespace {

// flush_if_queued: `flush_pending`, which for an empty queue only makes it
// absent.
[[gnu::always_inline]] inline void flush_if_queued(ReactiveRuntime& runtime) {
  if (runtime.pending.empty()) {
    runtime.pending.reset();
    return;
  }
  runtime.flush_pending();
}

}  // namespace

void ReactiveRuntime::end_batch(bool nested) {
  flush_if_queued(*this);
  if (nested) return;
  while (true) {
    std::vector<uint32_t> taken = effects.take();
    if (taken.empty()) {
      // The queue stays absent, keeping the storage for the next batch.
      effects.adopt(std::move(taken));
      effects.reset();
      break;
    }
    pending.emplace();
    effects.adopt(take_buffer());
    ++epoch;
    // Two passes over the taken list: bindings (every kind but Effect)
    // first, then effects. `taken` is this cycle's own list; what the runs
    // queue goes to the fresh queues and waits for the next cycle. The kind
    // is read when a pass reaches the entry.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t position = 0; position < taken.size(); ++position) {
        const uint32_t index = taken[position];
        const bool is_effect = nodes[index].kind == NodeKind::Effect;
        if (is_effect != (pass == 1)) continue;
        ++runs;
        if (runs <= kRunLimit) {
          update_hot(index);
        } else {
          if (pending.has_value()) pending.emplace();
          effects.reset();
          report_infinite_loop();
        }
      }
    }
    give_buffer(std::move(taken));
    flush_if_queued(*this);
  }
  runs = 0;
}

void ReactiveRuntime::update_if_needed(uint32_t index) { update_hot(index); }

KIZ_INLINE void ReactiveRuntime::update_hot(uint32_t index) {
  const ReactiveNode& node = nodes[index];
  if (node.state == NodeState::Clean || node.disposed || !is_computation(node.kind)) return;
  if (node.state == NodeState::Check) {
    check_sources(index, kNoneIndex);
    return;
  }
  // The owners that are not up to date rerun first. The chain follows an
  // owner link only while that slot still holds the node it was hung under,
  // and stops at an owner that already ran in this epoch.
  const uint64_t now = epoch;
  for (uint32_t child = index;;) {
    const uint32_t parent = nodes[child].owner;
    if (parent >= kDeadIndex) break;
    const ReactiveNode& up = nodes[parent];
    if (up.kind == NodeKind::Free || up.generation != nodes[child].owner_generation) break;
    if (up.ran_epoch && *up.ran_epoch >= now) break;
    if (up.state != NodeState::Clean && is_computation(up.kind)) {
      rerun_owners_first(index);
      return;
    }
    child = parent;
  }
  const uint32_t generation = prepare_run(index);
  run_prepared(index, epoch, generation);
}

// The slow path of `update_if_needed`: a Dirty node with owners to rerun.
void ReactiveRuntime::rerun_owners_first(uint32_t index) {
  const uint64_t now = epoch;
  // The node and its owners, innermost first.
  const std::size_t base = owner_chain_.size();
  owner_chain_.push_back(NodeHandle{index, nodes[index].generation});
  for (uint32_t child = index;;) {
    const uint32_t parent = nodes[child].owner;
    if (parent >= kDeadIndex) break;
    const ReactiveNode& up = nodes[parent];
    if (up.kind == NodeKind::Free || up.generation != nodes[child].owner_generation) break;
    if (up.ran_epoch && *up.ran_epoch >= now) break;
    if (up.state != NodeState::Clean && is_computation(up.kind)) {
      owner_chain_.push_back(NodeHandle{parent, up.generation});
    }
    child = parent;
  }
  // Outermost first: rerunning an owner disposes and remakes its children,
  // which can make the inner reruns unnecessary. A node that was disposed by
  // then, or whose slot now holds another node, is skipped.
  while (owner_chain_.size() > base) {
    const NodeHandle entry = owner_chain_.back();
    owner_chain_.pop_back();
    const ReactiveNode& node = nodes[entry.index];
    if (node.disposed || node.generation != entry.generation) continue;
    if (node.state == NodeState::Check) {
      check_sources_private_batch(entry.index, index);
    } else if (node.state == NodeState::Dirty) {
      if (node.kind == NodeKind::Free) continue;
      const uint32_t generation = prepare_run(entry.index);
      run_prepared(entry.index, epoch, generation);
    }
  }
}

// Checks the sources of a Check node inside a batch of its own, with the
// open batch's pending queue set aside meanwhile.
void ReactiveRuntime::check_sources_private_batch(uint32_t index, uint32_t except) {
  IndexQueue saved = std::move(pending);
  pending = IndexQueue{};
  pending.adopt(take_buffer());
  const bool nested = begin_batch();
  struct PutBack {
    ReactiveRuntime& runtime;
    IndexQueue& saved;
    ~PutBack() {
      runtime.give_buffer(runtime.pending.take());
      runtime.pending = std::move(saved);
    }
  } put_back{*this, saved};
  check_sources(index, except);
  end_batch(nested);
}

void ReactiveRuntime::check_sources(uint32_t index, uint32_t except) {
  // A Check source is examined the same way before it is looked at itself.
  // The node being examined is kept in locals; `check_stack_` holds the
  // nodes whose examination waits for a source's, each with that source.
  // Bringing a source up to date runs user code, which may examine nodes in
  // turn above these frames and may change any list: every step indexes
  // the arena again.
  const std::size_t base = check_stack_.size();
  nodes[index].state = NodeState::Clean;
  uint32_t at = index;
  uint32_t position = 0;
  while (true) {
    if (position < nodes[at].live_sources()) {
      const uint32_t source = nodes[at].sources[position].node;
      ++position;
      ReactiveNode& node = nodes[source];
      if (node.kind != NodeKind::Memo) continue;
      if (node.state == NodeState::Check) {
        node.state = NodeState::Clean;
        check_stack_.push_back(CheckFrame{at, position, source});
        at = source;
        position = 0;
        continue;
      }
      bring_source_up_to_date(source, except);
      continue;
    }
    if (check_stack_.size() == base) break;
    const CheckFrame frame = check_stack_.back();
    check_stack_.pop_back();
    at = frame.node;
    position = frame.position;
    bring_source_up_to_date(frame.resume, except);
  }
}

// A Dirty memo source that is not `except` and has not run in this epoch is
// brought up to date; a rerun that changes its value marks the checking node
// Dirty again and queues it.
void ReactiveRuntime::bring_source_up_to_date(uint32_t source, uint32_t except) {
  const ReactiveNode& node = nodes[source];
  if (node.kind != NodeKind::Memo || node.state != NodeState::Dirty || source == except) return;
  if (node.ran_epoch && *node.ran_epoch >= epoch) return;
  update_if_needed(source);
}

void ReactiveRuntime::run_now(uint32_t index) {
  const ReactiveNode& node = nodes[index];
  if (node.disposed || node.kind == NodeKind::Free) return;
  const uint32_t generation = prepare_run(index);
  run_prepared(index, epoch, generation);
}

// Making a memo or a computation (values.cpp has the rest of that part);
// here the first run of the fresh node is inlined.
uint32_t ReactiveRuntime::create_memo(Compute compute, std::optional<AnyRc> initial,
                                      EqualityMode mode, Comparator comparator) {
  const uint32_t current_owner = owner;
  const uint32_t index =
      slot_steps::hang_owned(*this, NodeKind::Memo, std::move(compute), std::move(initial));
  nodes[index].equality = ValueEquality{mode, comparator};
  if (current_owner == kDeadIndex) {
    dispose_node(index);
  } else {
    const uint32_t generation = prepare_run(index);
    run_prepared(index, epoch, generation);
  }
  return index;
}

uint32_t ReactiveRuntime::create_computation(NodeKind kind, Compute compute,
                                             std::optional<AnyRc> initial) {
  KIZ_ASSERT(kind == NodeKind::Binding || kind == NodeKind::Effect,
             "a computation is a binding or an effect");
  const uint32_t current_owner = owner;
  const uint32_t index =
      slot_steps::hang_owned(*this, kind, std::move(compute), std::move(initial));
  if (current_owner == kDeadIndex) {
    dispose_node(index);
  } else if (kind == NodeKind::Effect && effects.has_value()) {
    effects.push_back(index);
  } else {
    const uint32_t generation = prepare_run(index);
    run_prepared(index, epoch, generation);
  }
  return index;
}

void ReactiveRuntime::rerun(uint32_t index, uint64_t run_epoch) {
  open_run(index);
  run_prepared(index, run_epoch, nodes[index].generation);
}

void ReactiveRuntime::store_changed(uint32_t index, AnyRc value) {
  store_hot(index, std::move(value));
}

void ReactiveRuntime::notify_changed(uint32_t index) { notify_hot(index); }

KIZ_INLINE void ReactiveRuntime::store_hot(uint32_t index, AnyRc&& value) {
  {
    // The old value is released once the slot holds the new one.
    std::optional<AnyRc>& slot = nodes[index].value;
    if (slot) {
      AnyRc old = std::exchange(*slot, std::move(value));
    } else {
      slot.emplace(std::move(value));
    }
  }
  notify_hot(index);
}

KIZ_INLINE void ReactiveRuntime::notify_hot(uint32_t index) {
  if (nodes[index].subscribers.empty()) return;
  if (pending.has_value()) {
    mark_subscribers_hot(index);
    return;
  }
  const bool nested = open_batch();
  mark_subscribers_hot(index);
  end_batch(nested);
}

KIZ_INLINE void ReactiveRuntime::run_prepared(uint32_t index, uint64_t run_epoch, uint32_t generation) {
  // The node may dispose itself, and its slot may be reused, while its
  // closure runs: the slot is recognised afterwards by its generation, and a
  // closure whose node goes meanwhile is parked until the run returns
  // (`dispose_node`).
  if (nodes[index].generation != generation) [[unlikely]] {
    // The user code of the preparation gave the slot to another node.
    generation = nodes[index].generation;
    open_run(index);
  }
  ComputeFn* const compute = nodes[index].compute.get();
  if (compute == nullptr) [[unlikely]] {
    if (!nodes[index].disposed) close_run(index);
    return;
  }
  ++compute->active_;
  if (const ScalarOps* scalar = compute->scalar()) {
    run_scalar(index, run_epoch, generation, *compute, *scalar);
  } else {
    run_boxed(index, run_epoch, generation, *compute);
  }
  if (--compute->active_ == 0 && compute->parked_) [[unlikely]] release_parked(compute);
}

// Runs `compute` as the observer and owner; a failure is caught and recorded.
// Answers whether it returned.
template <class F>
KIZ_INLINE bool ReactiveRuntime::run_user(uint32_t index, F&& call) {
  OwnerObserverGuard restore(*this);
  observer = index;
  owner = index;
  try {
    call();
    return true;
  } catch (...) {
    record_current_failure();
    return false;
  }
}

KIZ_INLINE void ReactiveRuntime::run_scalar(uint32_t index, uint64_t run_epoch, uint32_t generation,
                                 ComputeFn& compute, const ScalarOps& scalar) {
  alignas(std::max_align_t) unsigned char raw[kScalarBytes];
  bool failed = !run_user(index, [&] { compute.compute_scalar(raw); });
  ReactiveNode& node = nodes[index];
  if (node.generation != generation || node.disposed) return;
  close_run(index);
  if (!failed) {
    // A later run of a memo compared by the type's own comparator is
    // compared unboxed, and boxed only when it changed.
    if (node.ran_epoch && *node.ran_epoch <= run_epoch && node.kind == NodeKind::Memo &&
        node.equality.mode == EqualityMode::Comparator &&
        node.equality.comparator == scalar.comparator && node.value &&
        node.value->type() == scalar.type) [[likely]] {
      node.ran_epoch = run_epoch;
      if (scalar.equal(node.value->data(), raw)) return;
      try {
        if (node.value->is_only_reference()) {
          // Nothing else sees the stored value: it is overwritten in place.
          scalar.assign(const_cast<void*>(node.value->data()), raw);
          notify_hot(index);
        } else {
          store_hot(index, scalar.box(raw));
        }
        return;
      } catch (...) {
        record_current_failure();
      }
    } else {
      std::optional<AnyRc> result;
      try {
        result = scalar.box(raw);
      } catch (...) {
        record_current_failure();
        failed = true;
      }
      if (!failed) {
        store_result(index, run_epoch, std::move(result));
        return;
      }
    }
  }
  finish_failed(index, run_epoch, generation);
}

KIZ_INLINE void ReactiveRuntime::run_boxed(uint32_t index, uint64_t run_epoch,
                                           uint32_t generation, ComputeFn& compute) {
  std::optional<AnyRc> previous;
  if (compute.reads_previous()) previous = nodes[index].value;
  std::optional<AnyRc> result;
  const bool returned = run_user(index, [&] { result = compute(previous); });
  {
    const ReactiveNode& node = nodes[index];
    if (node.generation != generation || node.disposed) return;
  }
  close_run(index);
  // A run that gave no value (an effect's, as a rule) has nothing to store.
  if (returned && (!result || store_result(index, run_epoch, std::move(result)))) return;
  finish_failed(index, run_epoch, generation);
}

bool ReactiveRuntime::store_result(uint32_t index, uint64_t run_epoch,
                                   std::optional<AnyRc> result) {
  if (!result) return true;
  ReactiveNode& node = nodes[index];
  if (!node.ran_epoch) {
    node.ran_epoch = run_epoch;
    node.value.swap(result);  // the old value (if any) goes with `result`
  } else if (*node.ran_epoch <= run_epoch) {  // a later run that already finished wins
    node.ran_epoch = run_epoch;
    if (node.kind == NodeKind::Memo) {
      // The comparing write calls the value type's comparator; a failure
      // there counts as a failure of the run.
      try {
        set_value(index, std::move(*result));
      } catch (...) {
        record_current_failure();
        return false;
      }
    } else {
      node.value.swap(result);
    }
  }
  return true;
}

void ReactiveRuntime::finish_failed(uint32_t index, uint64_t run_epoch, uint32_t generation) {
  const auto same_node = [this, index, generation] {
    const ReactiveNode& node = nodes[index];
    return node.generation == generation && !node.disposed;
  };
  if (!same_node()) return;
  if (nodes[index].kind == NodeKind::Memo) {
    nodes[index].state = NodeState::Dirty;
    // What the failed run made goes, in order of making.
    const std::vector<uint32_t> made = std::exchange(nodes[index].children, {});
    for (const uint32_t child : made) dispose_child(index, child);
  }
  if (same_node()) nodes[index].ran_epoch = run_epoch + 1;
}

void ReactiveRuntime::report_infinite_loop() {
  loop_detected = true;
  if (base::log_enabled(base::Level::Error, "js")) {
    base::detail::log(base::Level::Error, "js", "kiz_core::element::reactive",
                      "kiz-core/src/element/reactive.cpp", 259, "{}", kLoopReport);
  }
}

}  // namespace kiz_core::reactive
