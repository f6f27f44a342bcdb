// Inserting, detaching and removing nodes: the parts the tree operations
// need. Mounting of inserted children, culling and the per-kind clean-ups of
// removal join with the mount and cull passes.
#include <algorithm>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/components/host_layer.hpp>
#include <kiz_core/core/desktop_windows.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {
namespace {

void erase_all(std::vector<uint32_t>& list, uint32_t value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

}  // namespace

TreeResult ComponentTree::insert_child(uint32_t parent_id, uint32_t child_id,
                                       std::optional<uint32_t> anchor_id) {
  auto parent = lookup(parent_id);
  if (!parent) return std::unexpected(parent.error());
  auto child = lookup(child_id);
  if (!child) return std::unexpected(child.error());
  std::optional<uint32_t> anchor;
  if (anchor_id) {
    auto found = lookup(*anchor_id);
    if (!found) return std::unexpected(found.error());
    anchor = *found;
  }

  // The child may not be the root nor an ancestor of (or the same as) the
  // parent.
  if (root_ && *root_ == *child) return std::unexpected(TreeError{tree_error::Cycle{child_id}});
  for (uint32_t at = *parent; at != kNoIndex; at = node(at).parent) {
    if (at == *child) return std::unexpected(TreeError{tree_error::Cycle{child_id}});
  }
  if (anchor && (node(*anchor).parent != *parent || *anchor == *child)) {
    return std::unexpected(TreeError{tree_error::BadAnchor{*anchor_id}});
  }

  // [settle] A move changes the child lists of both parents.
  const uint32_t old_parent = node(*child).parent;
  if (node(*child).parent != kNoIndex) detach_child(*child);

  std::vector<uint32_t>& children = node(*parent).children;
  std::size_t position = children.size();
  if (anchor) {
    position = static_cast<std::size_t>(
        std::find(children.begin(), children.end(), *anchor) - children.begin());
  }
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(position), *child);

  TreeNode& p = node(*parent);
  TreeNode& c = node(*child);
  c.parent = *parent;
  c.inline_text = c.kind != TreeNodeKind::Overlay &&
                  (p.kind == TreeNodeKind::Text || p.inline_text);

  if (c.inline_text && c.kind == TreeNodeKind::Text && c.layout_node) {
    // A span is laid out by its text container: it gives up its layout node
    // and keeps its layout style for when it leaves the text again.
    if (!c.own_layout_style) {
      c.own_layout_style = std::make_unique<style::LayoutStyle>(layout.style(*c.layout_node));
    }
    layout.remove(*c.layout_node);
    c.layout_node.reset();
  }
  if (lays_out_alone(c)) {
    // A window node's content is laid out for its window (tree_window_layout.cpp).
    add_window_root(*this, c.id);
    layout_dirty = true;
  } else if (p.layout_node && c.layout_node && !c.inline_text) {
    // The layout position counts only the earlier siblings in the parent's layout.
    std::size_t layout_position = 0;
    for (std::size_t i = 0; i < position; ++i) {
      const TreeNode& sibling = node(p.children[i]);
      if (sibling.layout_node && !lays_out_alone(sibling)) ++layout_position;
    }
    layout.insert_child_at(*p.layout_node, layout_position, *c.layout_node);
    layout_dirty = true;
  }
  if (p.child_value) mark_dirty(*child, dirty::kViewStyle | dirty::kAnimations);
  if (c.kind == TreeNodeKind::Root11) mark_dirty(*parent, dirty::kPageRoot);
  // A scroll view's content container takes its size from the parent's axis.
  if (c.kind == TreeNodeKind::Kind6) derive_layout_style(*child);

  // Resolve the child's direction against its new parent.
  const TreeNode& placed = node(*child);
  const uint8_t resolved =
      placed.direction == 0 || placed.direction == 1 ? placed.direction : node(*parent).rtl;
  if (resolved != placed.rtl) set_mirrored(*child, resolved != 0);
  propagate_inherited(*child);
  if (node(*child).inline_text) {
    dirty_text_root(*child);
  } else {
    mount_under(*parent, *child);
  }
  // [classes:begin]
  classes::child_inserted(*this, *parent, *child);
  // [classes:end]
  // [settle:begin]
  if (old_parent != kNoIndex) {
    note_children_changed(old_parent);
    note_children_changed(*parent);
  }
  // [settle:end]
  return {};
}

void ComponentTree::detach_child(uint32_t slab) {
  TreeNode& c = node(slab);
  if (c.parent == kNoIndex) return;
  const uint32_t parent = c.parent;
  if (c.inline_text) {
    dirty_text_root(parent);
  } else if (c.mounted) {
    // The view leaves its parent's view but stays, to be mounted again.
    platform_messages.emplace_back(mount_op::RemoveChild{c.id});
  }
  erase_all(node(parent).children, slab);
  TreeNode& again = node(slab);
  again.parent = kNoIndex;
  again.inline_text = false;
  if (again.layout_node) {
    layout.detach(*again.layout_node);
    layout_dirty = true;
  } else if (again.kind == TreeNodeKind::Text) {
    // A span that leaves its text becomes a text block with a layout node.
    style::LayoutStyle style = again.own_layout_style ? *again.own_layout_style
                                                      : style::LayoutStyle{};
    again.layout_node = layout.new_leaf(
        std::move(style), measure::Text{std::make_shared<TextMeasureContext>(), 0});
    layout_dirty = true;
  }
  // [classes:begin]
  classes::child_detached(*this, parent, slab);
  // [classes:end]
}

TreeResult ComponentTree::remove_node(uint32_t id) {
  auto slab = lookup(id);
  if (!slab) return std::unexpected(slab.error());
  if (root_ && *root_ == *slab) return {};  // the root is never removed
  detach_child(*slab);
  std::vector<uint32_t> removed;
  if (host_state_ != nullptr) {
    // Views that instances and render targets in the subtree show belong to
    // others: they are detached before the subtree goes. The host layer's
    // other records of the removed nodes go once it is gone.
    collect_subtree_ids(*slab, removed);
    for (const uint32_t node_id : removed) {
      withdraw_render_candidate(node_id);
      remove_instance(node_id, {});
    }
    removed.clear();
    collect_subtree_ids(*slab, removed);
  }
  free_subtree(*slab);
  for (const uint32_t node_id : removed) components::forget_host_tables(*this, node_id);
  return {};
}

void ComponentTree::collect_subtree_ids(uint32_t slab, std::vector<uint32_t>& out) const {
  std::vector<uint32_t> stack{slab};
  while (!stack.empty()) {
    const uint32_t at = stack.back();
    stack.pop_back();
    const TreeNode& n = node(at);
    out.push_back(n.id);
    stack.insert(stack.end(), n.children.begin(), n.children.end());
  }
}

void ComponentTree::free_subtree(uint32_t slab) {
  std::vector<uint32_t> stack{slab};
  while (!stack.empty()) {
    const uint32_t at = stack.back();
    stack.pop_back();
    TreeNode& n = node(at);
    stack.insert(stack.end(), n.children.begin(), n.children.end());
    if (n.mounted) {
      platform_messages.emplace_back(mount_op::DestroyView{n.id});
      --attached_views;
    }
    if (n.layout_node) layout.remove(*n.layout_node);
    ids_.remove(n.id);
    labels.erase(n.id);
    second_labels.erase(n.id);
    env_inset_nodes.erase(n.id);
    content_sizes.erase(n.id);
    erase_all(overlay_nodes, at);
    erase_all(list_nodes, at);
    // A list that scrolled inside a view leaves that view's inner lists.
    if (n.list && n.list->viewport_state == 1 && n.list->viewport_link) {
      const uint32_t view = n.list->viewport_link->first;
      if (is_live(view) && node(view).scroll) erase_all(node(view).scroll->inner_lists, at);
    }
    erase_all(sticky_nodes, at);
    erase_all(scroll_bar_list, at);
    erase_all(followers, at);
    erase_all(attachment_owners, at);
    // The dirty and measure queues skip vacant slots; a reused slot is
    // flushed with its new node's bits.
    slab_[at].node.reset();
    slab_[at].next_free = free_head_;
    free_head_ = at;
    --live_nodes_;
  }
  layout_dirty = true;
}

}  // namespace kiz_core::core
