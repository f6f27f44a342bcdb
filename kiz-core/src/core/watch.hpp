// The tree side of watches: where nodes stand in document order, which
// order watches a structural change may concern, and the evaluation of the
// order, focus and scroll watches.
//
// Document order is the pre-order of the tree: an ancestor comes before its
// descendants, siblings in the order of their parent's child list. The tree
// records the parents whose child list changed by a move
// (`ComponentTree::note_children_changed`); inserted and removed nodes reach
// the watches through their registrants' own dirty flags.
//
// Engine thread only. Log module `kiz_core::core::watch`.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <kiz_core/element/watch.hpp>

namespace kiz_core::core {

class ComponentTree;

namespace watch {

inline constexpr std::string_view kOrderWatchFailed = "an order watch failed: ";
inline constexpr std::string_view kFocusWatchFailed = "a focus watch failed: ";
inline constexpr std::string_view kScrollWatchFailed = "a scroll watch failed: ";

// TreePath: the child positions that lead from the root to a node; the
// root's path is empty.
using TreePath = std::vector<uint32_t>;

// path_to: the path of node `id`; none when the id names no node or the node
// hangs in a detached subtree.
std::optional<TreePath> path_to(const ComponentTree& tree, uint32_t id);

// document_order: the indexes of `paths` in document order (a stable sort:
// placed nodes first, by path; ancestors before descendants; equal and
// unplaced entries keep their order).
std::vector<std::size_t> document_order(const std::vector<std::optional<TreePath>>& paths);

// common_ancestor: the node id of the nearest common ancestor of the placed
// entries of `paths`; none when no entry is placed.
std::optional<uint32_t> common_ancestor(const ComponentTree& tree,
                                        const std::vector<std::optional<TreePath>>& paths);

// mark_order_watches: takes the recorded changes and marks dirty every
// clean order watch whose common ancestor they may concern. Once per settle
// cycle.
void mark_order_watches(ComponentTree& tree, element::watch::WatchRegistry& registry);

// run_order_watches: evaluates the dirty order watches and calls the
// callback of each whose items are not in document order; true when a
// callback ran. A failure in a watch's items leaves it; one in a callback is
// logged.
bool run_order_watches(ComponentTree& tree, element::watch::WatchRegistry& registry);

// run_focus_watches: evaluates the focus watches when the focus-within set
// changed (`ComponentTree::focus_changed`, read and cleared) or a watch has
// not been evaluated yet; the first evaluation only records the value, later
// ones call back on a change. True when a callback ran. A failure in a
// getter leaves it; one in a callback is logged.
bool run_focus_watches(ComponentTree& tree, element::watch::WatchRegistry& registry);

// run_scroll_watches: evaluates every scroll watch and calls back whenever
// the scroll information appears or changes (its disappearance is recorded
// silently). True when a callback ran. Failures as for focus watches.
bool run_scroll_watches(ComponentTree& tree, element::watch::WatchRegistry& registry);

// scroll_info: the scroll information of the mounted scroll view `id`; none
// for an absent id, an unknown or unmounted node, or a node that does not
// scroll.
std::optional<element::watch::ScrollInfo> scroll_info(const ComponentTree& tree,
                                                      std::optional<uint32_t> id);

}  // namespace watch
}  // namespace kiz_core::core
