#include <kiz_core/core/watch.hpp>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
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

using element::watch::OrderWatch;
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

}  // namespace watch
}  // namespace kiz_core::core
