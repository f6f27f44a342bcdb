#include <kiz_core/core/settle.hpp>

#include <iterator>
#include <utility>
#include <vector>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/core/watch.hpp>
#include <kiz_core/element/task.hpp>
#include <kiz_core/element/watch.hpp>
#include <kiz_core/reactive/current_runtime.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::core {
namespace {

using reactive::CurrentRuntime;

element::task::ComponentExecutor* executor_of(const ComponentTree& tree) {
  return tree.runtime != nullptr ? tree.runtime->executor.get() : nullptr;
}

// watch_registry: the registry of the tree's executor, as a new handle so
// that it outlives a callback that drops the executor's.
std::shared_ptr<element::watch::WatchRegistry> watch_registry(const ComponentTree& tree) {
  element::task::ComponentExecutor* executor = executor_of(tree);
  return executor != nullptr ? executor->watches() : nullptr;
}

}  // namespace

namespace settle {

void run_after_answers(ComponentTree& tree) {
  element::task::ComponentExecutor* executor = executor_of(tree);
  if (executor == nullptr || !executor->has_pending_deferred()) return;
  const CurrentRuntime current(tree.runtime);
  std::vector<element::task::DeferredCallback> entries = executor->take_pending_deferred();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    element::task::DeferredCallback entry = std::move(entries[i]);
    std::move_only_function<void()> callback = std::move(entry.callback);
    if (!entry.owner.is_none()) {
      // 1.1 An owned closure runs under its owner while that lives; a
      // failure leaves the pass.
      if (!entry.owner.is_live()) continue;
      reactive::ReactiveRuntime& runtime = reactive::ReactiveRuntime::current();
      const reactive::OwnerObserverGuard restore(runtime);
      reactive::Owner::set_current(entry.owner.node->index, entry.owner.node->generation);
      if (callback) callback();
    } else if (std::optional<std::string> failure = base::catch_panic([&] {
                 if (callback) callback();
               })) {
      // 1.2 FIXME: the failure goes to the first made component instance
      // without an owning scope once the instance table reports to rows.
      KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::core::components", "{}{}",
                     kAfterAnswerFailed, *failure);
    }
    // 1.3
    tree.flush_deferred_requests();
  }
}

bool apply_pending_list_updates(ComponentTree& tree) {
  if (tree.lists.empty() || tree.pending_list_updates.empty()) return false;
  std::vector<ComponentTree::PendingListUpdate> taken =
      std::exchange(tree.pending_list_updates, {});
  std::vector<ComponentTree::PendingListUpdate> kept;
  bool applied = false;
  for (ComponentTree::PendingListUpdate& entry : taken) {
    if (!tree.lists.contains(entry.node)) {
      kept.push_back(std::move(entry));
      continue;
    }
    for (const auto& [row, value] : entry.pairs) tree.set_list_row(entry.node, row, value);
    applied = true;
  }
  // Updates queued while these applied follow the kept ones.
  kept.insert(kept.end(), std::make_move_iterator(tree.pending_list_updates.begin()),
              std::make_move_iterator(tree.pending_list_updates.end()));
  tree.pending_list_updates = std::move(kept);
  return applied;
}

}  // namespace settle

void ComponentTree::settle_updates() {
  // 1. Closures after the app's answer.
  settle::run_after_answers(*this);
  // 2. First update. FIXME: the per-update counters reset here
  // (`begin_update`) unless the engine turn did, once the tree keeps them.
  run_update();
  // 3. Watch cycles, each followed by an update while anything changed.
  for (uint32_t cycle = 0; cycle < settle::kWatchCycles;) {
    bool ran = false;
    // 3.1 Order watches. The changes are taken also without a registry.
    if (std::shared_ptr<element::watch::WatchRegistry> registry = watch_registry(*this)) {
      watch::mark_order_watches(*this, *registry);
      ran = watch::run_order_watches(*this, *registry);
    } else {
      order_changes.clear();
    }
    // 3.2, 3.3 FIXME: focus and scroll watches join with focus tracking and
    // the scroll reports.
    // 3.4
    const bool applied = settle::apply_pending_list_updates(*this);
    // 3.5 Each flag is cleared only when the test reaches it.
    const bool again = applied || ran || std::exchange(another_pass, false) ||
                       std::exchange(ops_pending, false) || std::exchange(pass_pending, false) ||
                       !scrollbar_moves.empty();
    if (!again) break;
    ++cycle;
    run_update();
  }
}

std::optional<MountBatch> ComponentTree::settle() {
  settle_updates();
  // 4. FIXME: scroll adjustments become operations here, and the batch is
  // reordered and completed, once those stages exist.
  // 5. A batch of nothing but a layout animation is not worth sending.
  const bool only_animation =
      platform_messages.size() == 1 &&
      std::holds_alternative<mount_op::SetLayoutAnimation>(platform_messages.front());
  if (platform_messages.empty() || only_animation) {
    platform_messages.clear();
    return std::nullopt;
  }
  ++batch_count;
  return std::exchange(platform_messages, {});
}

}  // namespace kiz_core::core
