// The layout algorithms, one entry point per layout mode, and the standard
// dispatch between them.
//
// Each `compute_*_layout` lays out one node whose style says that mode, and
// reaches its children only through the `TreeView`: `TreeView::layout_child`
// to size or lay out a child, `TreeView::place_child` to put it. A caller's
// `layout_child` normally checks the child's `Cache` and then calls
// `compute_node_layout`, which picks the algorithm from the child's display.
#pragma once

#include <kiz_layout/tree.hpp>

namespace kiz_layout {

// compute_block_layout: CSS 2.1 block flow (sections 9.4.1, 10.3.3, 10.6.3)
// with margin collapsing (8.3.1); children are block-level boxes.
LayoutOutput compute_block_layout(TreeView& tree, NodeId node, const LayoutInput& input);

// compute_flexbox_layout: CSS Flexible Box Layout Module Level 1, section 9.
LayoutOutput compute_flexbox_layout(TreeView& tree, NodeId node, const LayoutInput& input);

// compute_grid_layout: CSS Grid Layout Module Level 2, sections 7 to 12.
LayoutOutput compute_grid_layout(TreeView& tree, NodeId node, const LayoutInput& input);

// compute_leaf_layout: a box without children whose content `measure`
// sizes (null: empty content).
LayoutOutput compute_leaf_layout(const LayoutInput& input, const Style& style, MeasureFunction measure);

// compute_hidden_layout: a display: none subtree: every node of it gets an
// all-zero box (through `place_child` and the hidden request).
LayoutOutput compute_hidden_layout(TreeView& tree, NodeId node);

// compute_node_layout: the standard dispatch: hidden for a hidden request or
// display: none, the leaf layout with `measure` for a node without
// children, else the algorithm of the node's display. No caching: the
// caller's `layout_child` wraps it with the node's `Cache`.
LayoutOutput compute_node_layout(TreeView& tree, NodeId node, const LayoutInput& input,
                                 MeasureFunction measure);

// compute_root_layout: lays the tree under `root` out into `available_space`
// and places the root at its margin offset (a block root fills the
// available width, as the initial containing block's child does).
void compute_root_layout(TreeView& tree, NodeId root, const Size<AvailableSpace>& available_space);

// compute_subtree_layout: lays `node` out again on its own under `input`
// (the request of its last full layout, so that its own box stays; only
// its content size is placed anew) and places the out-of-flow descendants
// that it hands up: against the padding
// box of its nearest positioned ancestor, or against the viewport
// `available_space` for fixed boxes and where no ancestor is positioned.
// The ancestors are read through `TreeView::parent` and
// `TreeView::placed_layout`. Their cached answers are not touched: when the
// returned `deferred` differs from the node's last one, the caller must lay
// the ancestors out again, as theirs hold the old list.
LayoutOutput compute_subtree_layout(TreeView& tree, NodeId node, const LayoutInput& input,
                                    const Size<AvailableSpace>& available_space);

}  // namespace kiz_layout
