// Resize anchors (resize_anchor.hpp).
#include <kiz_core/core/resize_anchor.hpp>

#include <algorithm>
#include <cmath>

#include <kiz_core/core/tree.hpp>

namespace kiz_core::core::resize_anchor {
namespace {

constexpr uint8_t kAbsolute = 2;

// candidate: a child that can hold the anchor: it has a height, reaches
// below `rest` (the offset less the accumulated top) and is in the flow.
bool candidate(const ComponentTree& tree, const TreeNode& child, float rest) {
  const Frame& f = child.frame;
  if (!(f.height > 0.0f) || !(rest < f.y + f.height)) return false;
  if (is_overlay_kind(child.kind) || child.overlay || child.position_fixed) return false;
  if (child.layout_node && tree.layout.contains(*child.layout_node) &&
      tree.layout.style(*child.layout_node).position == kAbsolute) {
    return false;
  }
  return true;
}

// content_height: the content height last applied to the view, 0 unknown.
float content_height(const ComponentTree& tree, const TreeNode& view) {
  if (view.scroll && view.scroll->content_known) return view.scroll->content_height;
  if (auto it = tree.content_sizes.find(view.id); it != tree.content_sizes.end()) {
    return it->second.second;
  }
  return 0.0f;
}

}  // namespace

AnchorHit find(const ComponentTree& tree, uint32_t view, float offset) {
  AnchorHit hit;
  float top = 0.0f;
  for (uint32_t at = view;;) {
    const TreeNode& n = tree.node(at);
    const float rest = offset - top;
    auto child = std::find_if(n.children.begin(), n.children.end(), [&](uint32_t c) {
      return candidate(tree, tree.node(c), rest);
    });
    if (child == n.children.end()) return hit;
    const TreeNode& c = tree.node(*child);
    hit = AnchorHit{true, *child, top + c.frame.y};
    if (rest <= c.frame.y || c.scroll) return hit;
    top = hit.top;
    at = *child;
  }
}

std::vector<ResizeAnchor> capture(const ComponentTree& tree) {
  std::vector<ResizeAnchor> anchors;
  for (uint32_t slab = 0; slab < tree.slab_size(); ++slab) {
    if (!tree.is_live(slab)) continue;
    const TreeNode& n = tree.node(slab);
    if (n.kind != TreeNodeKind::ScrollView || !n.scroll || n.list) continue;
    const ScrollState& scroll = *n.scroll;
    if (scroll.horizontal || !(scroll.offset_y > 0.0f) || !scroll.inner_lists.empty()) continue;
    if (const AnchorHit hit = find(tree, slab, scroll.offset_y); hit.found) {
      anchors.push_back(ResizeAnchor{slab, hit.node, hit.top});
    }
  }
  return anchors;
}

void restore(ComponentTree& tree, const std::vector<ResizeAnchor>& anchors) {
  for (const ResizeAnchor& a : anchors) {
    if (!tree.is_live(a.view) || !tree.is_live(a.anchor) || !tree.node(a.view).scroll) continue;
    // The anchor's new top: its frame positions up to the view.
    float top = 0.0f;
    uint32_t at = a.anchor;
    for (; at != a.view && at != kNoIndex; at = tree.node(at).parent) top += tree.node(at).frame.y;
    if (at != a.view || std::isnan(top)) continue;

    TreeNode& view = tree.node(a.view);
    ScrollState& scroll = *view.scroll;
    const float old_offset = scroll.offset_y;
    float offset = old_offset + (top - a.top);
    const float limit = content_height(tree, view) - view.frame.height;
    if (!std::isnan(limit)) offset = std::min(offset, limit);
    offset = std::max(offset, 0.0f);
    const float change = offset - old_offset;
    if (!(std::abs(change) >= 0.01f)) continue;

    scroll.offset_y = offset;
    if (scroll.pending_kind == 0xFF) {
      scroll.pending_kind = 2;
      scroll.pending_delta = change;
      tree.scroll_adjust_views.push_back(a.view);
    } else {
      scroll.pending_delta += change;
    }
    if (view.list) {
      view.list->offset += change;
      view.list->dirty = true;
    }
    tree.mark_viewport_lists_dirty(a.view);
  }
}

}  // namespace kiz_core::core::resize_anchor
