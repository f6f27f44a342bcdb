// Lists that scroll inside an enclosing scroll view or list along their
// axis: each pass finds every such list's viewport, keeps the viewport's
// list of inner lists, and lays the list out against the viewport's
// geometry, so that only the items near the viewport's visible part are
// bound and placed.
#include <algorithm>
#include <cmath>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/list_tree.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {
namespace {

constexpr uint8_t kFound = 1;
constexpr uint8_t kAtRoot = 0;
constexpr uint8_t kNone = 2;

struct Found {
  uint8_t state = kNone;
  uint32_t viewport = kListNoNode;
  uint32_t distance = 0;
};

// find_viewport: the nearest ancestor that scrolls along the list's axis,
// or the root at which the search stops.
Found find_viewport(const ComponentTree& tree, uint32_t slab) {
  const TreeNode& list_node = tree.node(slab);
  const bool horizontal = list_node.list->horizontal;
  uint32_t distance = 1;
  for (uint32_t at = list_node.parent; at != kNoIndex; at = tree.node(at).parent, ++distance) {
    const TreeNode& n = tree.node(at);
    if ((tree.root() && *tree.root() == at) || is_overlay_kind(n.kind)) {
      return {kAtRoot, at, distance};
    }
    if (n.kind == TreeNodeKind::ScrollView && n.scroll && n.scroll->horizontal == horizontal) {
      return {kFound, at, distance};
    }
    if (n.kind == TreeNodeKind::List && n.list && !n.list->parent_viewport &&
        n.list->horizontal == horizontal) {
      return {kFound, at, distance};
    }
  }
  return {};
}

// update_viewport: stores what `find_viewport` gives and moves the list
// from its old viewport's inner lists to the new one's.
void update_viewport(ComponentTree& tree, uint32_t slab) {
  const Found found = find_viewport(tree, slab);
  ListState& list = *tree.node(slab).list;
  const uint8_t old_state = list.viewport_state;
  const uint32_t old_viewport = list.viewport_link ? list.viewport_link->first : kListNoNode;
  list.viewport_state = found.state;
  list.viewport_link = found.state == kNone
                           ? std::nullopt
                           : std::optional{std::pair{found.viewport, found.distance}};
  if (old_state != kNone ? (found.state != kNone && old_viewport == found.viewport)
                         : found.state == kNone) {
    return;
  }
  list.dirty = true;
  const bool had_placements = !std::exchange(list.sticky_placements, {}).empty();
  if (old_state != kNone && tree.is_live(old_viewport) && tree.node(old_viewport).scroll) {
    std::erase(tree.node(old_viewport).scroll->inner_lists, slab);
    if (had_placements && std::find(tree.sticky_changed_views.begin(),
                                    tree.sticky_changed_views.end(),
                                    old_viewport) == tree.sticky_changed_views.end()) {
      tree.sticky_changed_views.push_back(old_viewport);
    }
  }
  if (found.state == kFound && tree.node(found.viewport).scroll) {
    std::vector<uint32_t>& inner = tree.node(found.viewport).scroll->inner_lists;
    if (std::find(inner.begin(), inner.end(), slab) == inner.end()) inner.push_back(slab);
  }
}

// content_on_axis: the content length last applied to a scroll view.
std::optional<float> content_on_axis(const ComponentTree& tree, const TreeNode& view,
                                     bool horizontal) {
  if (view.scroll && view.scroll->content_known) {
    return horizontal ? view.scroll->content_width : view.scroll->content_height;
  }
  if (auto it = tree.content_sizes.find(view.id); it != tree.content_sizes.end()) {
    return horizontal ? it->second.first : it->second.second;
  }
  return std::nullopt;
}

uint8_t idle_of(const ScrollState& scroll, bool log_empty) {
  return log_empty && scroll.pending_kind == 0xFF ? 1 : 0;
}

// viewport_info: the geometry of the list's viewport as the list sees it;
// nothing when a position or size on the way is not a number.
std::optional<ViewportInfo> viewport_info(const ComponentTree& tree, uint32_t slab) {
  const TreeNode& n = tree.node(slab);
  const ListState& list = *n.list;
  const bool horizontal = list.horizontal;
  const uint32_t viewport = list.viewport_link->first;

  ViewportInfo info;
  info.viewport = viewport;
  // Insets and the cross extent from the list's snapped box.
  const auto [width, height] = list_node_size(tree, slab);
  const auto& box = tree.layout.layout(*n.layout_node);
  const auto& pad = box.padding;
  const auto& border = box.border;
  if (horizontal) {
    info.main_inset = pad.left + border.left;
    info.cross_inset = pad.top + border.top;
    info.cross_extent = std::max(height - pad.top - pad.bottom - border.top - border.bottom, 0.0f);
  } else {
    info.main_inset = pad.top + border.top;
    info.cross_inset = pad.left + border.left;
    info.cross_extent = std::max(width - pad.left - pad.right - border.left - border.right, 0.0f);
  }
  // Origin: where the list's content starts in the viewport's content.
  float origin = info.main_inset;
  if (viewport != slab) {
    uint32_t at = slab;
    for (; at != viewport; at = tree.node(at).parent) {
      if (at == kNoIndex) return std::nullopt;
      const Frame& f = tree.node(at).frame;
      origin += horizontal ? f.x : f.y;
    }
  }
  if (std::isnan(origin)) return std::nullopt;
  info.origin = origin;

  const TreeNode& view = tree.node(viewport);
  if (list.viewport_state == kFound) {
    if (!view.scroll) return std::nullopt;
    const ScrollState& scroll = *view.scroll;
    if (view.list) {
      const ListState& outer = *view.list;
      info.scroll_offset = outer.offset;
      info.main_extent = outer.viewport_extent;
      info.max_offset = std::max(0.0f, outer.content_extent() - outer.viewport_extent);
      info.idle = idle_of(scroll, outer.log.empty());
    } else {
      const float main = horizontal ? view.frame.width : view.frame.height;
      if (std::isnan(main)) return std::nullopt;
      info.main_extent = main;
      info.scroll_offset = scroll.expected_offset();
      info.max_offset =
          std::max(0.0f, content_on_axis(tree, view, horizontal).value_or(main) - main);
      info.idle = idle_of(scroll, scroll.log.empty());
    }
  } else {
    info.scroll_offset = 0.0f;
    info.max_offset = 0.0f;
    info.idle = 1;
    if (tree.root() && *tree.root() == viewport) {
      if (tree.window_size) {
        info.main_extent = horizontal ? tree.window_size->first : tree.window_size->second;
      }
    } else {
      if (!view.layout_node || !tree.layout.contains(*view.layout_node)) return std::nullopt;
      const auto [w, h] = list_node_size(tree, viewport);
      info.main_extent = horizontal ? w : h;
    }
  }
  return info;
}

}  // namespace

void layout_viewport_lists(ComponentTree& tree, bool force) {
  std::vector<uint32_t> lists;
  for (uint32_t slab : tree.list_nodes) {
    if (!tree.is_live(slab)) continue;
    const TreeNode& n = tree.node(slab);
    if (n.kind != TreeNodeKind::List) continue;
    if (!n.list) base::panic("list");
    if (n.list->parent_viewport) lists.push_back(slab);
  }
  if (lists.empty()) return;
  // 1. Viewports, found again each pass: a move of the list or of one of
  // its ancestors needs no notice.
  for (uint32_t slab : lists) update_viewport(tree, slab);
  // Outer lists first: an inner list reads the offset its viewport settled.
  auto distance = [&tree](uint32_t slab) -> uint32_t {
    const ListState& list = *tree.node(slab).list;
    return list.viewport_state == kNone || !list.viewport_link ? 0 : list.viewport_link->second;
  };
  std::stable_sort(lists.begin(), lists.end(),
                   [&](uint32_t a, uint32_t b) { return distance(a) < distance(b); });
  // 2. Layout against the viewport.
  for (uint32_t slab : lists) {
    if (!tree.is_attached(slab)) continue;
    const TreeNode& n = tree.node(slab);
    if (!n.layout_node || !tree.layout.contains(*n.layout_node)) continue;
    if (n.list->viewport_state == kNone) continue;
    if (const std::optional<ViewportInfo> info = viewport_info(tree, slab)) {
      tree.layout_list(slab, force, *info);
    }
  }
}

}  // namespace kiz_core::core
