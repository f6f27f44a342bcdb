// Intrinsic sizes (CSS Box Sizing 3, sections 4 and 5): the min-content,
// max-content and fit-content sizes of a node, asked of the node's own
// algorithm through the tree, so that its cache answers repeated questions.
#pragma once

#include <kiz_layout/tree.hpp>

#include "box.hpp"

namespace kiz_layout::internal {

// fit_content_size: the fit-content size of `node` in `axis` for a border
// box of at most `available` (CSS Box Sizing 3, section 5.1):
// min(max-content, max(min-content, available)). `input` is the node's own
// request; its known size in `axis` is ignored.
float fit_content_size(TreeView& tree, NodeId node, const LayoutInput& input, AbsoluteAxis axis,
                       float available);

// intrinsic_size: the node's min-content or max-content border-box size in
// `axis` (`constraint` says which), its own size styles ignored.
float intrinsic_size(TreeView& tree, NodeId node, const LayoutInput& input, AbsoluteAxis axis,
                     AvailableSpace constraint);

// resolve_size_keywords: a request in which a width given as min-content,
// max-content or fit-content (CSS Box Sizing 3, section 3.2) is replaced by
// the size it stands for, as a known width. In the block axis these keywords
// behave as auto, so heights are left alone.
LayoutInput resolve_size_keywords(TreeView& tree, NodeId node, const Style& style, const LayoutInput& input);

// ContainerStart: how every container's run() begins (CSS Sizing 3, section
// 5): the input with its size keywords resolved, the box model, the size
// styles, and the node's border-box size where its styles fix it. `answer` is
// set when a size-only request already knows both axes.
struct ContainerStart {
  LayoutInput input;
  BoxModel box;
  SizeStyles styles;
  OptionalSize node_size;
  std::optional<Size<float>> answer;
};
ContainerStart start_container(TreeView& tree, NodeId node, const Style& style, const LayoutInput& input);

}  // namespace kiz_layout::internal
