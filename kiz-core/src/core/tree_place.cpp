// Placing nodes from their layout: device-pixel snapping, the frames of a
// subtree, and the small layout queries of roots.
#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/core/tree_outputs.hpp>

namespace kiz_core::core {
namespace {

constexpr uint8_t kDisplayNone = 4;
constexpr uint8_t kPositionStatic = 0;
constexpr uint8_t kPositionAbsolute = 2;
constexpr uint8_t kPositionFixed = 3;

// places_children: the kinds whose children the placement walk places; a
// list places its items itself and a text block its inline attachments.
bool places_children(TreeNodeKind kind) {
  switch (kind_byte(kind)) {
    case 0: case 4: case 6: case 8: case 9: case 10: case 11: case 12: case 17: case 18:
      return true;
    default:
      return false;
  }
}

// placed_by_parent: overlay roots, nodes out of the flow and built-in bars
// are placed on their own.
// FIXME: other roots (kinds 9 to 12) are placed by their root states once
// roots keep them; until then their parent places them, but never hides
// them.
bool placed_by_parent(const TreeNode& c) {
  return c.kind != TreeNodeKind::Overlay && !c.in_overlay && !c.is_scroll_bar;
}
bool hidden_with_parent(const TreeNode& c) { return !is_overlay_kind(c.kind) && placed_by_parent(c); }

// whole_pixel_move: whether the parent offset moved by whole device pixels
// at an unchanged scale, so that a snapped box keeps its relative frame.
bool whole_pixel_move(const TreeNode& n, float offset_x, float offset_y, float scale) {
  if (n.place_scale_x != scale || n.place_scale_y != scale) return false;
  const float dx = (offset_x - n.place_offset_x) * scale;
  const float dy = (offset_y - n.place_offset_y) * scale;
  return std::isfinite(dx) && std::isfinite(dy) && dx == std::round(dx) && dy == std::round(dy);
}

void send_content_box(ComponentTree& tree, uint32_t slab, const InputContentBox& box) {
  TextInputState& input = *tree.node(slab).text_input;
  input.content_box = std::array{box.left, box.top, box.width, box.height};
  tree.platform_messages.emplace_back(
      mount_op::SetTextInputStyle{base::AnyRc(InputContentBox(box)), tree.node(slab).id});
}

}  // namespace

float snap_to_device(float v, float scale) noexcept {
  // Rounding to 1/64 of a device pixel first keeps values that are a hair
  // below a half pixel (10.25 computed as 10.2499) on the same side.
  return std::floor(std::round(v * scale * 64.0f) / 64.0f + 0.5f);
}

Frame snap_frame(const Frame& box, float base_x, float base_y, float offset_x, float offset_y,
                 float scale_x, float scale_y) noexcept {
  // Each edge is snapped in absolute coordinates; the position is relative
  // to the parent's view, whose origin is the snapped offset.
  const float left = snap_to_device(base_x + box.x, scale_x);
  const float top = snap_to_device(base_y + box.y, scale_y);
  const float right = snap_to_device(base_x + box.x + box.width, scale_x);
  const float bottom = snap_to_device(base_y + box.y + box.height, scale_y);
  return Frame{(left - snap_to_device(offset_x, scale_x)) / scale_x,
               (top - snap_to_device(offset_y, scale_y)) / scale_y, (right - left) / scale_x,
               (bottom - top) / scale_y};
}

std::optional<std::pair<float, float>> ComponentTree::page_host_box(uint32_t slab) const {
  const uint32_t parent = node(slab).parent;
  if (parent == kNoIndex) return std::nullopt;
  const TreeNode& host = node(parent);
  // A host is laid out once it has a frame.
  if (host.kind != TreeNodeKind::Kind8 || !host.layout_node || std::isnan(host.frame.width)) {
    return std::nullopt;
  }
  const auto& box = layout.layout(*host.layout_node);
  // Each edge snapped to device pixels, as the host's view is placed.
  const Frame snapped = snap_frame(Frame{box.location.x, box.location.y, box.size.width,
                                         box.size.height},
                                   0.0f, 0.0f, 0.0f, 0.0f, display_scale, display_scale);
  return std::pair{snapped.width, snapped.height};
}

float ComponentTree::distance_to_window_bottom(uint32_t slab) const {
  float sum = 0.0f;
  for (uint32_t at = slab;;) {
    const TreeNode& n = node(at);
    // 1. The main root.
    if (root_ && *root_ == at) {
      const float height = window_size ? window_size->second : 0.0f;
      return std::max(height - sum, 0.0f);
    }
    // 2. A desktop window root. FIXME: its height comes with its root state.
    if (n.kind == TreeNodeKind::DesktopWindow) return std::max(0.0f - sum, 0.0f);
    // 3. Other roots, overlay roots and nodes out of the flow.
    if (is_overlay_kind(n.kind) || n.in_overlay || n.is_scroll_bar) return std::max(-sum, 0.0f);
    // 4.
    if (!std::isnan(n.frame.y)) sum += n.frame.y;
    if (n.parent == kNoIndex) return 0.0f;
    at = n.parent;
  }
}

std::pair<float, float> ComponentTree::absolute_origin(uint32_t row) const {
  // The layout engine gives every box's location relative to its parent's
  // box, fixed and absolute boxes included: the containing parents are the
  // parents.
  float x = 0.0f;
  float y = 0.0f;
  for (uint32_t at = row; layout.has_parent(at);) {
    at = layout.parent(at);
    const kiz_layout::Layout& box = layout.layout(at);
    x += box.location.x;
    y += box.location.y;
  }
  return {x, y};
}

void ComponentTree::place_node(uint32_t slab, bool hide, float offset_x, float offset_y) {
  // 1. FIXME: culled nodes are placed by the culling step once it is built.
  {
    const TreeNode& n = node(slab);
    if (!n.layout_node || !n.mounted) return;
  }
  const uint32_t row = *node(slab).layout_node;
  // 2. FIXME: the fixed-scale leaves of the layout tree's own pixel grid
  // are hidden with it.
  const bool displayed = !hide && layout.style(row).display != kDisplayNone;
  // 3.
  if (!displayed) {
    layout.clear_dirty(row);
    TreeNode& n = node(slab);
    n.place_cached = false;
    if (n.follow) follow_dirty = true;
    set_frame(slab, Frame{});
    const TreeNode& hidden = node(slab);
    if (hidden.text_input && hidden.text_input->content_box &&
        *hidden.text_input->content_box != std::array{0.0f, 0.0f, 0.0f, 0.0f}) {
      send_content_box(*this, slab, InputContentBox{});
    }
    if (!places_children(node(slab).kind)) return;
    const std::vector<uint32_t> children = node(slab).children;
    for (uint32_t child : children) {
      if (hidden_with_parent(node(child))) place_node(child, true, offset_x, offset_y);
    }
    return;
  }
  const float scale = display_scale;
  // 4. A node that only moved with its parent by whole pixels keeps its frame.
  {
    TreeNode& n = node(slab);
    const bool mirrored_parent = n.parent != kNoIndex && node(n.parent).rtl == 1;
    if (!layout.needs_layout(row) && !n.absolute_placed && !is_overlay_kind(n.kind) &&
        !n.in_overlay && n.scroll_bar_host == kNoIndex && !mirrored_parent && n.place_cached &&
        whole_pixel_move(n, offset_x, offset_y, scale)) {
      n.place_offset_x = offset_x;
      n.place_offset_y = offset_y;
      return;
    }
  }
  // 5. The engine places every box relative to its parent's box, so the
  // base is the parent's offset. A fixed box, or an absolute one whose
  // parent is not positioned, moves when any ancestor does: such nodes and
  // their ancestors take the full path every time.
  layout.clear_dirty(row);
  const uint8_t mode = layout.style(row).position;
  const bool absolute =
      mode == kPositionFixed ||
      (mode == kPositionAbsolute &&
       (!layout.has_parent(row) || layout.style(layout.parent(row)).position == kPositionStatic));
  const float base_x = offset_x;
  const float base_y = offset_y;
  // 6.
  const kiz_layout::Layout box = layout.layout(row);
  Frame frame = snap_frame(Frame{box.location.x, box.location.y, box.size.width, box.size.height},
                           base_x, base_y, offset_x, offset_y, scale, scale);
  // 7. Right-to-left horizontal scroll content is mirrored in its view.
  {
    const TreeNode& n = node(slab);
    if (!n.is_scroll_bar && n.parent != kNoIndex) {
      const TreeNode& p = node(n.parent);
      if (p.kind == TreeNodeKind::ScrollView && p.rtl == 1 && p.scroll && p.scroll->horizontal &&
          p.scroll->content_known) {
        frame.x = p.scroll->content_width - frame.x - frame.width;
      }
    }
    // FIXME: overlay roots and out-of-flow nodes are positioned by the
    // overlay layer once it is built.
    if (n.scroll_bar_host != kNoIndex) frame.x = node(n.scroll_bar_host).frame.x;
  }
  // 8. FIXME: a follower keeps its frame in its follow record once
  // followers are placed (set_frame raises `follow_dirty`).
  set_frame(slab, frame);
  // 9. FIXME: the border-edge mask belongs to the layout tree's own pixel
  // grid.
  // 10.
  const TreeNodeKind kind = node(slab).kind;
  if (kind == TreeNodeKind::TextInput) {
    const TreeNode& n = node(slab);
    if (!n.text_input) base::panic("input state");
    const float left = box.border.left + box.padding.left;
    const float top = box.border.top + box.padding.top;
    const InputContentBox content{
        left, top,
        std::max(frame.width - left - box.border.right - box.padding.right, 0.0f),
        std::max(frame.height - top - box.border.bottom - box.padding.bottom, 0.0f)};
    const auto& sent = n.text_input->content_box;
    if (!sent || *sent != std::array{content.left, content.top, content.width, content.height}) {
      send_content_box(*this, slab, content);
    }
    const TreeNode& again = node(slab);
    if (again.listeners.has(EventKind::ContentSizeChange)) {
      element::payload::Fields fields;
      fields.fields.push_back(
          {"contentSize", element::payload::field::Size{{content.width, frame.height}}});
      node_events.push_back(TreeRequest{EventKind::ContentSizeChange, again.id, std::move(fields)});
    }
  }
  if (kind == TreeNodeKind::ScrollView) {
    set_list_content_size(slab, std::max(box.content_size.width, frame.width),
                          std::max(box.content_size.height, frame.height));
  }
  bool absolute_below = false;
  const float child_x = base_x + box.location.x;
  const float child_y = base_y + box.location.y;
  if (places_children(kind)) {
    const std::vector<uint32_t> children = node(slab).children;
    for (uint32_t child : children) {
      if (!placed_by_parent(node(child))) continue;
      place_node(child, false, child_x, child_y);
      absolute_below = absolute_below || node(child).absolute_placed;
    }
  } else if (kind == TreeNodeKind::List) {
    // The list places its items (list_place.cpp); what lies inside an item
    // is placed here, inside the item's box.
    const std::vector<uint32_t> items = node(slab).children;
    for (uint32_t item : items) {
      const TreeNode& i = node(item);
      if (!placed_by_parent(i) || !i.layout_node || !layout.needs_layout(*i.layout_node)) continue;
      const uint32_t item_row = *i.layout_node;
      layout.clear_dirty(item_row);
      if (!places_children(i.kind)) continue;
      const kiz_layout::Layout& item_box = layout.layout(item_row);
      const float item_x = child_x + item_box.location.x;
      const float item_y = child_y + item_box.location.y;
      const std::vector<uint32_t> inside = node(item).children;
      for (uint32_t child : inside) {
        if (placed_by_parent(node(child))) place_node(child, false, item_x, item_y);
      }
    }
  }
  // 11.
  TreeNode& n = node(slab);
  n.absolute_placed = absolute || absolute_below;
  n.place_cached = true;
  n.place_offset_x = offset_x;
  n.place_offset_y = offset_y;
  n.place_scale_x = scale;
  n.place_scale_y = scale;
}

void ComponentTree::place_from_layout(uint32_t slab) {
  // 1. A node below a hidden ancestor is hidden; other roots, overlay roots
  // and nodes out of the flow stop the walk.
  bool hide = false;
  for (uint32_t at = node(slab).parent; at != kNoIndex; at = node(at).parent) {
    const TreeNode& a = node(at);
    if (is_overlay_kind(a.kind) || a.in_overlay || a.is_scroll_bar) break;
    if (a.layout_node && layout.style(*a.layout_node).display == kDisplayNone) {
      hide = true;
      break;
    }
  }
  // 2.
  float x = 0.0f;
  float y = 0.0f;
  if (const auto& row = node(slab).layout_node; row && layout.has_parent(*row)) {
    const uint32_t parent = layout.parent(*row);
    std::tie(x, y) = absolute_origin(parent);
    const kiz_layout::Layout& box = layout.layout(parent);
    x += box.location.x;
    y += box.location.y;
  }
  // 3.
  place_node(slab, hide, x, y);
}

}  // namespace kiz_core::core
