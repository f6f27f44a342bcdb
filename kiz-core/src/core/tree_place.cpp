// Device-pixel snapping of frames and the small layout queries of roots.
#include <algorithm>
#include <cmath>

#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {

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

}  // namespace kiz_core::core
