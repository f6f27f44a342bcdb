// Attaching nodes to the platform's view tree: creating their views, mounting
// children in paint order, and the direction flag that views mirror by.
#include <algorithm>
#include <cmath>
#include <limits>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {
namespace {

// kViewClass: the platform view class of each node kind.
constexpr uint8_t kViewClass[19] = {0, 1, 0, 2, 3, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 13, 12, 0, 0};

// view_class: a list that skips the pass (it scrolls with a parent's
// viewport) is a plain container.
uint8_t view_class(const TreeNode& n) {
  if (n.list && n.list->parent_viewport) return 0;
  const uint8_t k = kind_byte(n.kind);
  return k < std::size(kViewClass) ? kViewClass[k] : 0;
}

// PaintKey: the stacking key of a child among its siblings: z-index first,
// then sticky (false before true).
struct PaintKey {
  int32_t z = 0;
  bool sticky = false;
  friend constexpr auto operator<=>(const PaintKey&, const PaintKey&) = default;
};

// is_unowned_bar: the built-in bar of a scroll view or list; it paints over
// all its siblings.
bool is_unowned_bar(const TreeNode& n) { return n.is_scroll_bar && n.scroll_bar_host == kNoIndex; }

PaintKey paint_key(const TreeNode& n) {
  if (is_unowned_bar(n)) return {std::numeric_limits<int32_t>::max(), true};
  return {n.z_index, n.sticky_insets != nullptr};
}

// mounts_children: the kinds whose children get views of their own; a text
// block hosts its inline attachments itself (the node flush mounts them).
bool mounts_children(TreeNodeKind kind) {
  switch (kind_byte(kind)) {
    case 0: case 4: case 5: case 6: case 8: case 9: case 10: case 11: case 12: case 17: case 18:
      return true;
    default:
      return false;
  }
}

// takes_own_view: a child that is mounted under its parent's view.
bool takes_own_view(const TreeNode& c) {
  return c.layout_node.has_value() && c.kind != TreeNodeKind::Overlay && !c.in_overlay &&
         !c.inline_text;
}

}  // namespace

void ComponentTree::attach_view(uint32_t slab) {
  // 1.
  {
    const TreeNode& n = node(slab);
    if (!n.layout_node || n.mounted) return;
  }
  // 2.
  TreeNode& n = node(slab);
  n.mounted = true;
  ++attached_views;
  const bool frame_known = !std::isnan(n.frame.x) && !n.culled;
  const Frame known = n.frame;
  n.culled = false;
  views_changed = true;
  // 3. A text measured without shaping is measured again with it.
  if (n.kind == TreeNodeKind::Text) {
    if (auto* text = std::get_if<measure::Text>(&layout.context(*n.layout_node))) {
      if (text->context) text->context->simple_text = false;
    }
  }
  // 4. A new view knows no content size: the next placement or list layout
  // sends it again.
  if (ScrollState* scroll = node(slab).scroll.get()) {
    scroll->content_known = false;
    content_sizes.erase(node(slab).id);
  }
  // 5.
  uint32_t word = full_change_word(slab);
  {
    TreeNode& again = node(slab);
    if (again.kind == TreeNodeKind::Text &&
        std::find(attachment_owners.begin(), attachment_owners.end(), slab) !=
            attachment_owners.end()) {
      again.attachments.clear();
      word |= dirty::kTextLayout;
    }
  }
  const TreeNode& a = node(slab);
  const uint32_t id = a.id;
  // 6. The root's view is the surface's own.
  if (id != kRootId) platform_messages.emplace_back(mount_op::CreateView{id, view_class(a)});
  // 7. FIXME: native elements carry no component name yet.
  // 8. [classes] The kind's own states and those the node's rules read.
  if (const uint16_t watched = classes::watched_states(*this, slab); watched != 0) {
    platform_messages.emplace_back(mount_op::SetWatchedStates{id, watched});
  }
  // 9.
  if (frame_known) {
    set_frame(slab, known);
    // A content size given before the view existed is sent now.
    if (ScrollState* scroll = node(slab).scroll.get(); scroll && scroll->content_pending) {
      scroll->content_pending = false;
      set_list_content_size(slab, scroll->content_width, scroll->content_height);
    }
    const TreeNodeKind kind = node(slab).kind;
    // Their content size and text box follow from the frame.
    if (kind == TreeNodeKind::ScrollView || kind == TreeNodeKind::TextInput) {
      place_from_layout(slab);
    }
    const TreeNode& placed = node(slab);
    if (placed.kind == TreeNodeKind::Canvas && placed.canvas) waiting_canvases.push_back(slab);
  }
  // 10. The second view code has no platform message here.
  // 11.
  if (word != 0) mark_dirty(slab, word);

  // 12. Children in paint order; the child list stays in document order.
  if (!mounts_children(node(slab).kind)) return;
  std::vector<uint32_t> order = node(slab).children;
  if (order.size() > 1) {
    const bool reorder = std::any_of(order.begin(), order.end(), [&](uint32_t c) {
      const TreeNode& child = node(c);
      return child.z_index != 0 || child.sticky_insets || is_unowned_bar(child);
    });
    if (reorder) {
      std::stable_sort(order.begin(), order.end(), [&](uint32_t l, uint32_t r) {
        return paint_key(node(l)) < paint_key(node(r));
      });
    }
  }
  for (uint32_t child : order) {
    // FIXME: the culling test keeps children of culled scroll content out
    // once culling is built.
    if (!takes_own_view(node(child))) continue;
    attach_view(child);
    platform_messages.emplace_back(mount_op::InsertChild{std::nullopt, id, node(child).id});
  }
}

std::optional<uint32_t> ComponentTree::insertion_anchor(uint32_t parent, uint32_t child) const {
  const std::vector<uint32_t>& siblings = node(parent).children;
  const PaintKey key = paint_key(node(child));
  const auto self = std::find(siblings.begin(), siblings.end(), child);
  const std::ptrdiff_t self_at = self - siblings.begin();
  std::optional<std::pair<PaintKey, std::ptrdiff_t>> best;
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(siblings.size()); ++i) {
    if (i == self_at) continue;
    const TreeNode& s = node(siblings[static_cast<std::size_t>(i)]);
    if (!s.layout_node || !s.mounted || s.kind == TreeNodeKind::Overlay || s.in_overlay) continue;
    const PaintKey k = paint_key(s);
    const bool after = key < k || (k == key && i > self_at);
    if (!after) continue;
    // The smallest key; among equal keys the earliest.
    if (!best || k < best->first) best = std::pair{k, i};
  }
  if (best) return node(siblings[static_cast<std::size_t>(best->second)]).id;
  // FIXME: content goes below the overlays that the parent hosts once
  // overlay layers are built.
  return std::nullopt;
}

void ComponentTree::mount_under(uint32_t parent, uint32_t child) {
  if (!node(parent).mounted) {
    // The root is attached with the first child that needs it; attaching
    // mounts that child as well.
    if (root_ && *root_ == parent && node(parent).layout_node) attach_view(parent);
    return;
  }
  if (!takes_own_view(node(child)) || !mounts_children(node(parent).kind)) return;
  attach_view(child);
  const std::optional<uint32_t> anchor = insertion_anchor(parent, child);
  platform_messages.emplace_back(mount_op::InsertChild{anchor, node(parent).id, node(child).id});
  views_changed = true;
}

void ComponentTree::announce_child(uint32_t slab) {
  const TreeNode& c = node(slab);
  if (c.parent == kNoIndex || !c.layout_node || !c.mounted || c.inline_text ||
      c.kind == TreeNodeKind::Overlay || c.in_overlay) {
    return;
  }
  const TreeNode& p = node(c.parent);
  if (!p.mounted || p.list) return;
  // Inserting the mounted view again moves it to its paint-order place.
  const std::optional<uint32_t> anchor = insertion_anchor(c.parent, slab);
  platform_messages.emplace_back(mount_op::InsertChild{anchor, p.id, c.id});
}

void ComponentTree::set_mirrored(uint32_t slab, bool mirrored) {
  // 1, 3 to 5: the flag, the layout direction, the transform and the
  // direction-dependent classes.
  apply_direction(slab, mirrored ? 1 : 0);
  // 2. A list learns its direction; only a horizontal one is mirrored.
  if (ListState* list = node(slab).list.get()) {
    list->set_right_to_left(mirrored && list->horizontal);
  }
  // 6.
  TreeNode& n = node(slab);
  if (n.scroll && n.list && n.list->horizontal && !n.list->parent_viewport) {
    n.scroll->content_known = false;
    if (!mirrored) {
      remove_scroll_requests(n.id);
      platform_requests.emplace_back(n.id, request::ScrollTo{0.0f, 0.0f, false});
    }
    mark_dirty(slab, dirty::kScroll);
  }
  // 7.
  const TreeNodeKind kind = node(slab).kind;
  if (kind == TreeNodeKind::TextInput) {
    // FIXME: the input's text is laid out again with the text input layout.
    mark_dirty(slab, dirty::kTextInput);
  } else if (kind == TreeNodeKind::Text) {
    refresh_enclosing_text(slab);
  }
}

void ComponentTree::refresh_enclosing_text(uint32_t slab) { dirty_text_root(slab); }

}  // namespace kiz_core::core
