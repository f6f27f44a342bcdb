// Resize anchors: a vertically scrolled scroll view keeps the node at the
// top of its visible area in place across a layout that resizes content.
#pragma once

#include <cstdint>
#include <vector>

namespace kiz_core::core {

class ComponentTree;

namespace resize_anchor {

// AnchorHit: what `find` gives; `top` is in the view's content coordinates.
struct AnchorHit {
  bool found = false;
  uint32_t node = 0;
  float top = 0.0f;
};

// ResizeAnchor: a scroll view, its anchor node and the anchor's top before
// the layout.
struct ResizeAnchor {
  uint32_t view = 0;
  uint32_t anchor = 0;
  float top = 0.0f;
};

// find: the node at the top of the visible area of `view` scrolled to
// `offset`: the first child that reaches below the offset, descended into
// until one starts at or below the offset or scrolls itself.
AnchorHit find(const ComponentTree& tree, uint32_t view, float offset);

// capture: an anchor for every vertical scroll view (no list, no list
// scrolling inside it) that is scrolled below its start.
std::vector<ResizeAnchor> capture(const ComponentTree& tree);

// restore: shifts each anchored view's offset by as much as its anchor
// moved, within the view's content, and queues the shift for the platform.
void restore(ComponentTree& tree, const std::vector<ResizeAnchor>& anchors);

}  // namespace resize_anchor
}  // namespace kiz_core::core
