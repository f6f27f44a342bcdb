#include <kiz_core/core/settle.hpp>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/list_state.hpp>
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

// unowned_instance: the first component instance of the instance table
// whose component object is made and that no scope owns.
std::optional<uint32_t> unowned_instance(const ComponentTree& tree) {
  const components::ViewState* state = tree.find_view_state();
  if (state == nullptr) return std::nullopt;
  for (const auto& [id, entry] : state->instances) {
    if (entry.object && entry.scope.is_none()) return id;
  }
  return std::nullopt;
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
      // 1.2 The failure goes to a made component instance that no scope
      // owns, else to the log.
      if (const std::optional<uint32_t> instance = unowned_instance(tree)) {
        tree.report_component_error(*instance, std::move(*failure));
      } else {
        KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::core::components", "{}{}",
                       kAfterAnswerFailed, *failure);
      }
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
    if (std::shared_ptr<element::watch::WatchRegistry> registry = watch_registry(*this)) {
      // 3.1 Order watches.
      watch::mark_order_watches(*this, *registry);
      ran = watch::run_order_watches(*this, *registry);
      // 3.2 Focus watches.
      ran = watch::run_focus_watches(*this, *registry) || ran;
      // 3.3 Scroll watches.
      ran = watch::run_scroll_watches(*this, *registry) || ran;
    } else {
      // The changes are taken also without a registry.
      order_changes.clear();
      focus_changed = false;
    }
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
  // 4. Finishing.
  flush_scroll_adjustments();
  finish_ops();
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

void ComponentTree::flush_scroll_adjustments() {
  if (scroll_adjust_views.empty()) return;
  const std::vector<uint32_t> taken = std::exchange(scroll_adjust_views, {});
  for (const uint32_t slab : taken) {
    // 1.1 A node removed meanwhile is skipped.
    if (is_live(slab)) take_pending_scroll(slab);
  }
}

void ComponentTree::take_pending_scroll(uint32_t slab) {
  if (!node(slab).scroll) return;
  // 1.2 A view listed twice finds nothing pending the second time.
  ScrollState& scroll = *node(slab).scroll;
  const float shift = scroll.pending_delta;
  const float jump = scroll.pending_target;
  const uint8_t kind = std::exchange(scroll.pending_kind, uint8_t{0xFF});
  if (kind == 0xFF) return;
  const uint32_t id = node(slab).id;
  const bool horizontal = node(slab).list ? node(slab).list->horizontal : scroll.horizontal;
  // 1.4 Jump.
  if (kind == 0 || kind == 1) {
    if (node(slab).list) {
      node(slab).list->log_target(jump);
    } else {
      scroll.log_change(kScrollTarget, jump);
    }
    platform_messages.emplace_back(mount_op::NodeRequest{
        request::ScrollTo{horizontal ? jump : 0.0f, horizontal ? 0.0f : jump, kind == 1}, id});
  }
  // 1.5 Shift; a NaN counts as one.
  if (shift == 0.0f) return;
  TreeNode& n = node(slab);
  if (n.list) {
    n.list->log_correction(shift);
  } else {
    n.scroll->log_change(kScrollCorrection, shift);
  }
  const mount_op::ScrollBy scroll_by{id, horizontal ? shift : 0.0f, horizontal ? 0.0f : shift};
  // 1.5.3 A backward shift goes before the content size queued for the
  // view in this batch, so that the platform does not clamp it into the
  // new, smaller range first.
  auto content_size = platform_messages.end();
  if (shift < 0.0f) {
    for (auto it = platform_messages.begin(); it != platform_messages.end(); ++it) {
      const auto* size = std::get_if<mount_op::SetContentSize>(&*it);
      if (size != nullptr && size->node == id) content_size = it;
    }
  }
  if (content_size != platform_messages.end()) {
    platform_messages.insert(content_size, scroll_by);
  } else {
    platform_messages.emplace_back(scroll_by);
  }
}

namespace {

// ScopeRecord: a layout scope of this batch: its node, its transition and
// its ancestors from the parent up to the root.
struct ScopeRecord {
  uint32_t node = 0;
  LayoutTransition transition;
  std::vector<uint32_t> ancestors;
};

// scope_contains: whether `node` lies inside the scope: the scope node's
// subtree, every child of one of its ancestors, and every descendant of
// such a child whose ancestors up to that child all changed size.
bool scope_contains(const ComponentTree& tree, const ScopeRecord& scope, uint32_t node,
                    const std::vector<uint32_t>& resized) {
  if (node == scope.node) return true;
  bool all_resized = true;
  for (uint32_t at = tree.node(node).parent; at != kNoIndex; at = tree.node(at).parent) {
    if (at == scope.node) return true;
    if (all_resized &&
        std::find(scope.ancestors.begin(), scope.ancestors.end(), at) != scope.ancestors.end()) {
      return true;
    }
    all_resized = all_resized && std::binary_search(resized.begin(), resized.end(), at);
  }
  return false;
}

}  // namespace

void ComponentTree::finish_ops() {
  // 1. Layout scopes.
  if (!pending_layout_animations.empty()) {
    const bool animated = std::any_of(
        platform_messages.begin(), platform_messages.end(), [](const PlatformMessage& m) {
          return std::holds_alternative<mount_op::SetLayoutAnimation>(m);
        });
    std::vector<PendingLayoutAnimation> requests = std::exchange(pending_layout_animations, {});
    std::vector<uint32_t> resized = std::exchange(resized_nodes, {});
    // An animation the update already put into the batch covers it whole.
    if (!animated) {
      // 1.1
      std::vector<ScopeRecord> scopes;
      for (const PendingLayoutAnimation& request : requests) {
        const auto slab = lookup(request.node);
        if (!slab) continue;
        ScopeRecord scope{*slab, request.transition, {}};
        for (uint32_t at = node(*slab).parent; at != kNoIndex; at = node(at).parent) {
          scope.ancestors.push_back(at);
        }
        scopes.push_back(std::move(scope));
      }
      // 1.2
      std::sort(resized.begin(), resized.end());
      resized.erase(std::unique(resized.begin(), resized.end()), resized.end());
      // 1.3 Each run of frames with one transition is opened by its
      // animation; frames outside every scope after a scoped run get an
      // animation without transitions.
      if (!scopes.empty()) {
        MountBatch ops;
        ops.reserve(platform_messages.size() + 1);
        std::optional<LayoutTransition> current;
        for (PlatformMessage& m : platform_messages) {
          if (const auto* frame = std::get_if<mount_op::SetFrame>(&m)) {
            std::optional<LayoutTransition> transition;
            if (const auto slab = lookup(frame->node)) {
              for (const ScopeRecord& scope : scopes) {
                if (!scope_contains(*this, scope, *slab, resized)) continue;
                transition = scope.transition;
                break;
              }
            }
            if (transition != current) {
              LayoutAnimation animation;
              animation.update = transition;
              ops.emplace_back(mount_op::SetLayoutAnimation{base::AnyRc(std::move(animation))});
              current = transition;
            }
          }
          ops.push_back(std::move(m));
        }
        platform_messages = std::move(ops);
      }
    }
  }
  // 2. Shader refreshes. 3. Leading operations. 4. Overlay flow anchors.
  // 5. Mounted order.
  // FIXME: the tree keeps no shader programs, leading operations, overlay
  // flow anchors or view-order mark yet.
}

}  // namespace kiz_core::core
