// NodeTree: a ready-made tree of layout nodes for callers that have no tree
// of their own: nodes with styles, children and measure callbacks, a cache
// per node, dirty marking, and the laid-out box of every node.
//
// A change (style, children, measure callback, or `mark_dirty` for content
// the callback reads) empties the caches of the node and its ancestors, so
// the next `compute_layout` lays out only the changed paths; every unchanged
// subtree answers from its cache.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <kiz_layout/cache.hpp>
#include <kiz_layout/layout.hpp>

namespace kiz_layout {

class NodeTree final : public TreeView {
 public:
  // Measure: a leaf's measure callback (see `MeasureFunction`).
  using Measure = std::move_only_function<ContentMeasure(const OptionalSize& known_dimensions,
                                                         const Size<AvailableSpace>& available_space)>;

  NodeTree() = default;
  NodeTree(const NodeTree&) = delete;
  NodeTree& operator=(const NodeTree&) = delete;

  // new_node: a node with `children` (each gets it as parent). Ids of
  // removed nodes are reused.
  NodeId new_node(Style style, std::span<const NodeId> children = {});
  // new_leaf: a node whose content `measure` sizes.
  NodeId new_leaf(Style style, Measure measure);
  // remove: takes the node out of its parent; its children become roots.
  void remove(NodeId node);

  void add_child(NodeId parent, NodeId child);
  void insert_child(NodeId parent, std::size_t index, NodeId child);
  void remove_child(NodeId parent, NodeId child);
  void set_children(NodeId parent, std::span<const NodeId> children);
  std::optional<NodeId> parent(NodeId node) const override;

  void set_style(NodeId node, Style style);
  void set_measure(NodeId node, Measure measure);
  // mark_dirty: the node's content changed (what its measure callback
  // reads); its cache and its ancestors' are emptied.
  void mark_dirty(NodeId node);
  // is_dirty: changed since it was last laid out.
  bool is_dirty(NodeId node) const;

  // compute_layout: lays out the tree under `root`.
  void compute_layout(NodeId root, const Size<AvailableSpace>& available_space);
  // layout: the node's box, relative to its parent (the root's to the origin).
  const Layout& layout(NodeId node) const;
  // keep_grid_detail: whether the grid algorithm records `grid_detail_of`
  // for this grid container.
  void keep_grid_detail(NodeId node, bool keep);
  const GridDetail* grid_detail_of(NodeId node) const;

  // TreeView
  std::size_t child_count(NodeId node) const override;
  NodeId child(NodeId node, std::size_t index) const override;
  const Style& style(NodeId node) const override;
  LayoutOutput layout_child(NodeId child, const LayoutInput& input) override;
  void place_child(NodeId child, const Layout& layout) override;
  GridDetail* grid_detail(NodeId container) override;
  std::optional<Layout> placed_layout(NodeId node) const override;
  RetainedSlot* retained(NodeId container) override;

 private:
  struct Node {
    Style style;
    std::vector<NodeId> children;
    std::optional<NodeId> parent;
    Measure measure;
    Cache cache;
    Layout layout;
    std::unique_ptr<GridDetail> grid;
    RetainedSlot retained;
    std::uint32_t index = 0;  // in the parent's children
    bool dirty = true;
    bool in_use = false;
    Cache::ParentSize parent_size = Cache::ParentSize::Ignored;  // from the style
  };

  Node& at(NodeId node);
  const Node& at(NodeId node) const;
  NodeId allocate(Style style);
  // renumber: the children's `index` from `from` on.
  void renumber(NodeId parent, std::size_t from);

  std::vector<Node> nodes_;
  std::vector<std::uint64_t> free_;
};

}  // namespace kiz_layout
