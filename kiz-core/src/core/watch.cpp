#include <kiz_core/core/watch.hpp>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/reactive/current_runtime.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::core {

void ComponentTree::note_children_changed(uint32_t slab) {
  const uint32_t id = node(slab).id;
  if (!order_changes.empty() && order_changes.back() == id) return;
  order_changes.push_back(id);
}

namespace watch {
namespace {

using element::watch::FocusState;
using element::watch::FocusWatch;
using element::watch::OrderWatch;
using element::watch::ScrollInfo;
using element::watch::ScrollWatch;
using element::watch::WatchLists;

using reactive::CurrentRuntime;

// items_untracked: the watch's items, read without subscribing the current
// observer to anything.
std::vector<std::optional<uint32_t>> items_untracked(const OrderWatch& watch) {
  reactive::ReactiveRuntime* runtime = *reactive::ReactiveRuntime::runtime_slot();
  if (runtime == nullptr) return (*watch.items)();
  const reactive::ObserverGuard untracked(*runtime);
  return (*watch.items)();
}

// node_untracked: the node a focus or scroll watch names, read without
// subscribing the current observer to anything.
std::optional<uint32_t> node_untracked(const element::watch::NodeGetter& getter) {
  reactive::ReactiveRuntime* runtime = *reactive::ReactiveRuntime::runtime_slot();
  if (runtime == nullptr) return (*getter)();
  const reactive::ObserverGuard untracked(*runtime);
  return (*getter)();
}

// path_less: placed before unplaced; paths by position, a prefix first.
bool path_less(const std::optional<TreePath>& a, const std::optional<TreePath>& b) {
  if (!a || !b) return a.has_value() && !b.has_value();
  return std::lexicographical_compare(a->begin(), a->end(), b->begin(), b->end());
}

}  // namespace

std::optional<TreePath> path_to(const ComponentTree& tree, uint32_t id) {
  // 1.
  const auto slab = tree.lookup(id);
  if (!slab) return std::nullopt;
  // 2.
  const std::optional<uint32_t> root = tree.root();
  TreePath path;
  if (root && *slab == *root) return path;
  // 3. Upwards from the node, one position per step.
  uint32_t at = *slab;
  for (;;) {
    const uint32_t parent = tree.node(at).parent;
    if (parent == kNoIndex) return std::nullopt;
    const std::vector<uint32_t>& siblings = tree.node(parent).children;
    const auto found = std::find(siblings.begin(), siblings.end(), at);
    if (found == siblings.end()) return std::nullopt;
    path.push_back(static_cast<uint32_t>(found - siblings.begin()));
    if (root && parent == *root) break;
    at = parent;
  }
  // 4.
  std::reverse(path.begin(), path.end());
  return path;
}

std::vector<std::size_t> document_order(const std::vector<std::optional<TreePath>>& paths) {
  std::vector<std::size_t> order(paths.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&paths](std::size_t a, std::size_t b) {
    return path_less(paths[a], paths[b]);
  });
  return order;
}

std::optional<uint32_t> common_ancestor(const ComponentTree& tree,
                                        const std::vector<std::optional<TreePath>>& paths) {
  const auto first = std::find_if(paths.begin(), paths.end(),
                                  [](const std::optional<TreePath>& p) { return p.has_value(); });
  if (first == paths.end()) return std::nullopt;
  const TreePath& p = **first;
  std::size_t length = p.size();
  for (auto it = std::next(first); it != paths.end(); ++it) {
    if (!*it) continue;
    const TreePath& q = **it;
    std::size_t common = 0;
    while (common < length && common < q.size() && p[common] == q[common]) ++common;
    length = common;
  }
  const std::optional<uint32_t> root = tree.root();
  if (!root) return std::nullopt;
  uint32_t at = *root;
  for (std::size_t k = 0; k < length; ++k) {
    const std::vector<uint32_t>& children = tree.node(at).children;
    if (p[k] >= children.size()) return std::nullopt;
    at = children[p[k]];
  }
  return tree.node(at).id;
}

void mark_order_watches(ComponentTree& tree, element::watch::WatchRegistry& registry) {
  if (tree.order_changes.empty()) return;
  // 1.
  std::vector<uint32_t> changes = std::exchange(tree.order_changes, {});
  // 2. The affected nodes: each change and its ancestors, every node once.
  std::unordered_set<uint32_t> affected;
  bool cut = false;
  for (const uint32_t id : changes) {
    const auto slab = tree.lookup(id);
    if (!slab) {
      cut = true;
      break;
    }
    for (uint32_t at = *slab;;) {
      if (!affected.insert(at).second) break;
      const uint32_t parent = tree.node(at).parent;
      if (parent == kNoIndex) break;
      at = parent;
    }
  }
  // 3. Only the cells are written: a read borrow suffices.
  registry.read([&](const WatchLists& lists) {
    for (const OrderWatch& watch : lists.order) {
      if (*watch.dirty) continue;
      const std::optional<uint32_t>& ancestor = *watch.common_ancestor;
      bool dirty = cut || !ancestor;
      if (!dirty) {
        const auto slab = tree.lookup(*ancestor);
        dirty = !slab || (!affected.empty() && affected.contains(*slab));
      }
      if (dirty) *watch.dirty = true;
    }
  });
  // The storage goes back for the next cycle's records.
  changes.clear();
  if (tree.order_changes.empty()) tree.order_changes = std::move(changes);
}

bool run_order_watches(ComponentTree& tree, element::watch::WatchRegistry& registry) {
  if (!registry.any_order_dirty()) return false;
  // 1. Copies of the dirty watches; their cells stay shared with the
  // registered ones, so writes reach them even when the list changes.
  std::vector<OrderWatch> copies = registry.read([](const WatchLists& lists) {
    std::vector<OrderWatch> taken;
    for (const OrderWatch& watch : lists.order) {
      if (!*watch.dirty) continue;
      *watch.dirty = false;
      taken.push_back(watch);
    }
    return taken;
  });
  // 2.
  const CurrentRuntime current(tree.runtime);
  bool ran = false;
  // 3. The registry is not borrowed from here on: items and callbacks may
  // add and remove watches, and move nodes; each copy reads the tree anew.
  for (std::size_t i = 0; i < copies.size(); ++i) {
    // 3.8 Each copy goes with its closure handles at the end of its turn.
    const OrderWatch watch = std::move(copies[i]);
    // 3.1, 3.2
    const std::vector<std::optional<uint32_t>> items = items_untracked(watch);
    std::vector<std::optional<TreePath>> paths;
    paths.reserve(items.size());
    for (const std::optional<uint32_t>& id : items) {
      paths.push_back(id ? path_to(tree, *id) : std::nullopt);
    }
    // 3.3
    *watch.common_ancestor = common_ancestor(tree, paths);
    // 3.4 to 3.6
    if (paths.empty()) continue;
    std::vector<std::size_t> order = document_order(paths);
    bool sorted = true;
    for (std::size_t k = 0; k < order.size() && sorted; ++k) sorted = order[k] == k;
    if (sorted) continue;
    // 3.7
    element::watch::OrderCallback callback = watch.callback;
    if (std::optional<std::string> failure =
            base::catch_panic([&] { (*callback)(std::move(order)); })) {
      KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::core::watch", "{}{}", kOrderWatchFailed,
                     *failure);
    }
    tree.flush_deferred_requests();
    ran = true;
  }
  return ran;
}

bool run_focus_watches(ComponentTree& tree, element::watch::WatchRegistry& registry) {
  // 1.
  const bool changed = std::exchange(tree.focus_changed, false);
  const bool any = registry.read([](const WatchLists& lists) { return !lists.focus.empty(); });
  if (!any) return false;
  if (!changed && !registry.any_focus_unevaluated()) return false;
  // 2. Copies keep the id and the state they had.
  std::vector<FocusWatch> copies = registry.read([changed](const WatchLists& lists) {
    std::vector<FocusWatch> taken;
    for (const FocusWatch& watch : lists.focus) {
      if (changed || watch.last == FocusState::Unevaluated) taken.push_back(watch);
    }
    return taken;
  });
  const CurrentRuntime current(tree.runtime);
  bool ran = false;
  // 3. The registry is not borrowed while a closure runs: getters and
  // callbacks may add and remove watches; each copy is stored back by id.
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const FocusWatch watch = std::move(copies[i]);
    // 3.1, 3.2 A getter that names no node leaves an unevaluated watch as
    // it is, to be tried again in the next cycle.
    const std::optional<uint32_t> id = node_untracked(watch.node);
    if (!id && watch.last == FocusState::Unevaluated) continue;
    bool value = false;
    if (id) {
      if (const auto slab = tree.lookup(*id)) value = classes::focus_within(tree, *slab);
    }
    const FocusState state = value ? FocusState::Focused : FocusState::NotFocused;
    // 3.3
    registry.write([&](WatchLists& lists) {
      for (FocusWatch& registered : lists.focus) {
        if (registered.id != watch.id) continue;
        registered.last = state;
        break;
      }
    });
    // 3.4, 3.5
    if (watch.last == FocusState::Unevaluated || watch.last == state) continue;
    element::watch::FocusCallback callback = watch.callback;
    if (std::optional<std::string> failure = base::catch_panic([&] { (*callback)(value); })) {
      KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::core::watch", "{}{}", kFocusWatchFailed,
                     *failure);
    }
    tree.flush_deferred_requests();
    ran = true;
  }
  return ran;
}

bool run_scroll_watches(ComponentTree& tree, element::watch::WatchRegistry& registry) {
  // No gate: every watch is compared every cycle.
  std::vector<ScrollWatch> copies =
      registry.read([](const WatchLists& lists) { return lists.scroll; });
  if (copies.empty()) return false;
  const CurrentRuntime current(tree.runtime);
  bool ran = false;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const ScrollWatch watch = std::move(copies[i]);
    // 2.1
    const std::optional<ScrollInfo> info = scroll_info(tree, node_untracked(watch.node));
    // 2.2 Information that went away is forgotten silently, so that its
    // return calls back even with equal values.
    if (!info) {
      if (!watch.last) continue;
      registry.write([&](WatchLists& lists) {
        for (ScrollWatch& registered : lists.scroll) {
          if (registered.id != watch.id) continue;
          registered.last.reset();
          break;
        }
      });
      continue;
    }
    // 2.3 Exact comparison: a NaN counts as a change every cycle.
    if (watch.last && *watch.last == *info) continue;
    // 2.4 The callback runs also when the watch was removed meanwhile.
    registry.write([&](WatchLists& lists) {
      for (ScrollWatch& registered : lists.scroll) {
        if (registered.id != watch.id) continue;
        registered.last = info;
        break;
      }
    });
    element::watch::ScrollCallback callback = watch.callback;
    if (std::optional<std::string> failure = base::catch_panic([&] { (*callback)(*info); })) {
      KIZ_LOG_MODULE(base::Level::Error, "js", "kiz_core::core::watch", "{}{}", kScrollWatchFailed,
                     *failure);
    }
    tree.flush_deferred_requests();
    ran = true;
  }
  return ran;
}

std::optional<ScrollInfo> scroll_info(const ComponentTree& tree, std::optional<uint32_t> id) {
  if (!id) return std::nullopt;
  const auto slab = tree.lookup(*id);
  if (!slab) return std::nullopt;
  const TreeNode& n = tree.node(*slab);
  if (!n.mounted || !n.scroll) return std::nullopt;
  // FIXME: a node that carries its own built-in scroll bar reports the
  // scroll bar's record once those records exist.
  // 3.2 The content size is the one the view was given, else the laid-out
  // size; both in zoomed units.
  const ScrollState& scroll = *n.scroll;
  ScrollInfo info;
  info.offset_x = scroll.offset_x;
  info.offset_y = scroll.offset_y;
  info.width = n.frame.width;
  info.height = n.frame.height;
  info.content_width = (scroll.content_known ? scroll.content_width : n.frame.width) * scroll.zoom;
  info.content_height =
      (scroll.content_known ? scroll.content_height : n.frame.height) * scroll.zoom;
  info.zoom_scale = scroll.zoom;
  return info;
}

}  // namespace watch
}  // namespace kiz_core::core
