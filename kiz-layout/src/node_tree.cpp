#include <kiz_layout/node_tree.hpp>

#include <algorithm>
#include <stdexcept>

namespace kiz_layout {

NodeTree::Node& NodeTree::at(NodeId node) {
  if (node.value >= nodes_.size() || !nodes_[node.value].in_use) throw std::out_of_range("invalid key");
  return nodes_[node.value];
}

const NodeTree::Node& NodeTree::at(NodeId node) const {
  if (node.value >= nodes_.size() || !nodes_[node.value].in_use) throw std::out_of_range("invalid key");
  return nodes_[node.value];
}

NodeId NodeTree::allocate(Style style) {
  NodeId id;
  if (!free_.empty()) {
    id.value = free_.back();
    free_.pop_back();
    nodes_[id.value] = Node{};
  } else {
    id.value = nodes_.size();
    nodes_.emplace_back();
  }
  Node& node = nodes_[id.value];
  node.style = std::move(style);
  node.parent_size = depends_on_parent_size(node.style) ? Cache::ParentSize::Compared : Cache::ParentSize::Ignored;
  node.in_use = true;
  return id;
}

void NodeTree::renumber(NodeId parent, std::size_t from) {
  const std::vector<NodeId>& children = at(parent).children;
  for (std::size_t i = from; i < children.size(); ++i) at(children[i]).index = static_cast<std::uint32_t>(i);
}

NodeId NodeTree::new_node(Style style, std::span<const NodeId> children) {
  const NodeId id = allocate(std::move(style));
  for (NodeId child : children) at(child).parent = id;
  at(id).children.assign(children.begin(), children.end());
  renumber(id, 0);
  return id;
}

NodeId NodeTree::new_leaf(Style style, Measure measure) {
  const NodeId id = allocate(std::move(style));
  at(id).measure = std::move(measure);
  return id;
}

void NodeTree::remove(NodeId node) {
  Node& n = at(node);
  if (n.parent) remove_child(*n.parent, node);
  for (NodeId child : n.children) at(child).parent.reset();
  n = Node{};
  free_.push_back(node.value);
}

void NodeTree::add_child(NodeId parent, NodeId child) { insert_child(parent, at(parent).children.size(), child); }

void NodeTree::insert_child(NodeId parent, std::size_t index, NodeId child) {
  Node& p = at(parent);
  if (index > p.children.size()) throw std::out_of_range("insertion index out of bounds");
  at(child).parent = parent;
  p.children.insert(p.children.begin() + static_cast<std::ptrdiff_t>(index), child);
  renumber(parent, index);
  mark_dirty(parent);
}

void NodeTree::remove_child(NodeId parent, NodeId child) {
  std::vector<NodeId>& children = at(parent).children;
  children.erase(std::remove(children.begin(), children.end(), child), children.end());
  at(child).parent.reset();
  renumber(parent, 0);
  mark_dirty(parent);
}

void NodeTree::set_children(NodeId parent, std::span<const NodeId> children) {
  for (NodeId old : at(parent).children) at(old).parent.reset();
  for (NodeId child : children) at(child).parent = parent;
  at(parent).children.assign(children.begin(), children.end());
  renumber(parent, 0);
  mark_dirty(parent);
}

std::optional<NodeId> NodeTree::parent(NodeId node) const { return at(node).parent; }

void NodeTree::set_style(NodeId node, Style style) {
  Node& n = at(node);
  n.style = std::move(style);
  n.parent_size = depends_on_parent_size(n.style) ? Cache::ParentSize::Compared : Cache::ParentSize::Ignored;
  mark_dirty(node);
}

void NodeTree::set_measure(NodeId node, Measure measure) {
  at(node).measure = std::move(measure);
  mark_dirty(node);
}

void NodeTree::mark_dirty(NodeId node) {
  // The node itself changed: what its layout kept of its children is void.
  // Up to the root, caches are emptied and each parent logs the child the
  // change came through; a dirty ancestor whose cache is already empty has
  // had its own path emptied, so the walk stops there.
  at(node).retained.reset();
  NodeId current = node;
  for (;;) {
    Node& n = at(current);
    const bool marked = n.dirty && n.cache.is_empty();
    n.dirty = true;
    n.cache.clear();
    if (!n.parent) break;
    const NodeId up = *n.parent;
    at(up).retained.child_changed(n.index);
    if (marked) break;
    current = up;
  }
}

bool NodeTree::is_dirty(NodeId node) const { return at(node).dirty; }

void NodeTree::compute_layout(NodeId root, const Size<AvailableSpace>& available_space) {
  compute_root_layout(*this, root, available_space);
}

const Layout& NodeTree::layout(NodeId node) const { return at(node).layout; }

void NodeTree::keep_grid_detail(NodeId node, bool keep) {
  Node& n = at(node);
  if (keep && !n.grid) {
    n.grid = std::make_unique<GridDetail>();
    mark_dirty(node);
  } else if (!keep) {
    n.grid.reset();
  }
}

const GridDetail* NodeTree::grid_detail_of(NodeId node) const { return at(node).grid.get(); }

std::size_t NodeTree::child_count(NodeId node) const { return at(node).children.size(); }

NodeId NodeTree::child(NodeId node, std::size_t index) const { return at(node).children.at(index); }

const Style& NodeTree::style(NodeId node) const { return at(node).style; }

LayoutOutput NodeTree::layout_child(NodeId child, const LayoutInput& input) {
  Node& n = at(child);
  if (input.run_mode == RunMode::PerformLayout) n.dirty = false;
  if (const LayoutOutput* cached = n.cache.get(input, n.parent_size)) return *cached;
  // The node is looked up again after the algorithm: nothing in it moves the
  // node table, but the reference is not kept across the recursion.
  const LayoutOutput output = [&] {
    if (Measure& measure = n.measure) {
      auto call = [&](const OptionalSize& known, const Size<AvailableSpace>& available) {
        return measure(known, available);
      };
      return compute_node_layout(*this, child, input, call);
    }
    return compute_node_layout(*this, child, input, {});
  }();
  Node& after = at(child);
  if (input.run_mode == RunMode::PerformHiddenLayout) {
    // The children now have empty boxes: no answer kept from an earlier
    // layout may stand for laying them out again once the node is shown.
    after.dirty = false;
    after.cache.clear();
    after.retained.reset();
  } else {
    after.cache.store(input, output);
  }
  return output;
}

void NodeTree::place_child(NodeId child, const Layout& layout) { at(child).layout = layout; }

GridDetail* NodeTree::grid_detail(NodeId container) { return at(container).grid.get(); }

std::optional<Layout> NodeTree::placed_layout(NodeId node) const { return at(node).layout; }

RetainedSlot* NodeTree::retained(NodeId container) { return &at(container).retained; }

}  // namespace kiz_layout
