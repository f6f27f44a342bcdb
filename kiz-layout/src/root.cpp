// The entry points around the layout modes: the standard dispatch, hidden
// subtrees (display: none) and the root of a layout pass.
#include <kiz_layout/layout.hpp>

#include "internal/absolute.hpp"
#include "internal/box.hpp"

namespace kiz_layout {

using namespace internal;

LayoutOutput compute_hidden_layout(TreeView& tree, NodeId node) {
  // Every box of a display: none subtree is empty and at the origin.
  const std::size_t count = tree.child_count(node);
  for (std::size_t i = 0; i < count; ++i) {
    hide_child(tree, tree.child(node, i), static_cast<std::uint32_t>(i));
  }
  return {};
}

LayoutOutput compute_node_layout(TreeView& tree, NodeId node, const LayoutInput& input, MeasureFunction measure) {
  const Style& style = tree.style(node);
  if (input.run_mode == RunMode::PerformHiddenLayout || style.display == Display::None) {
    return compute_hidden_layout(tree, node);
  }
  if (tree.child_count(node) == 0) return compute_leaf_layout(input, style, measure);
  switch (style.display) {
    case Display::Flex: return compute_flexbox_layout(tree, node, input);
    case Display::Grid: return compute_grid_layout(tree, node, input);
    case Display::Block:
    case Display::FlowRoot:
    case Display::None: break;
  }
  return compute_block_layout(tree, node, input);
}

namespace {

// place_deferred: lays out `items` and the fixed boxes nested in them; a
// fixed item, and an absolute one without `positioned`, goes against
// `viewport`.
void place_deferred(TreeView& tree, std::vector<DeferredItem> pending, const ContainingBlock& viewport,
                    const std::optional<ContainingBlock>& positioned) {
  std::vector<DeferredItem> nested;
  while (!pending.empty()) {
    for (const DeferredItem& item : pending) {
      const StaticPosition position{item.static_area_origin, item.static_area_size, item.static_align};
      const ContainingBlock& cb = item.fixed || !positioned ? viewport : *positioned;
      lay_out_absolute_child(tree, item.node, item.order, cb, position, item.parent_origin, nested);
    }
    pending.swap(nested);
    nested.clear();
  }
}

}  // namespace

void compute_root_layout(TreeView& tree, NodeId root, const Size<AvailableSpace>& available_space) {
  const Style& style = tree.style(root);
  const OptionalSize parent{available_space.width.amount(), available_space.height.amount()};
  const BoxModel box = box_model(style, parent);
  const Rect<float> margin = zero_auto(box.margin);
  const Size<float> padding_border = box.padding_border();
  const SizeStyles styles = size_styles(style, parent, padding_border);

  // The root is a block-level box of the initial containing block: an auto
  // width fills the available width (CSS 2.1 section 10.3.3).
  OptionalSize known{clamp_by(styles.size.width, styles.min.width, styles.max.width),
                     clamp_by(styles.size.height, styles.min.height, styles.max.height)};
  known = apply_aspect_ratio(known, style, padding_border);
  if (!known.width && style.size.width.is_auto() && available_space.width.is_definite() && !style.is_out_of_flow()) {
    known.width = clamp_size(*available_space.width.amount() - margin.left - margin.right, styles.min.width,
                             styles.max.width, padding_border.width);
    known = apply_aspect_ratio(known, style, padding_border);
  }
  if (known.width) known.width = std::max(*known.width, padding_border.width);
  if (known.height) known.height = std::max(*known.height, padding_border.height);

  LayoutInput input = perform_input(known, parent, available_space);
  const LayoutOutput out = tree.layout_child(root, input);
  const Point<float> shift = relative_offset(style, parent);
  const Point<float> location{margin.left + shift.x, margin.top + shift.y};
  tree.place_child(root, make_layout(0, location, out, box, margin));

  // What no ancestor took is placed against the viewport: fixed boxes, and
  // absolute ones without a positioned ancestor (the initial containing
  // block). An indefinite viewport axis takes the root's margin box.
  if (out.deferred.empty()) return;
  const ContainingBlock viewport{
      {-location.x, -location.y},
      {available_space.width.amount().value_or(out.size.width + margin.left + margin.right),
       available_space.height.amount().value_or(out.size.height + margin.top + margin.bottom)}};
  place_deferred(tree, out.deferred, viewport, std::nullopt);
}

LayoutOutput compute_subtree_layout(TreeView& tree, NodeId node, const LayoutInput& input,
                                    const Size<AvailableSpace>& available_space) {
  LayoutOutput out = tree.layout_child(node, input);
  // The box stays where it is; its scrollable overflow is its content's.
  if (std::optional<Layout> box = tree.placed_layout(node); box && !(box->content_size == out.content_size)) {
    box->content_size = out.content_size;
    tree.place_child(node, *box);
  }
  if (out.deferred.empty()) return out;

  // Up to the root: `at` is the node's border-box origin in the ancestor's
  // coordinates; the nearest positioned ancestor's padding box is kept in
  // the node's.
  Point<float> at{};
  std::optional<ContainingBlock> positioned;
  NodeId current = node;
  while (const std::optional<NodeId> up = tree.parent(current)) {
    if (const std::optional<Layout> box = tree.placed_layout(current)) {
      at = {at.x + box->location.x, at.y + box->location.y};
    }
    current = *up;
    if (positioned || !is_positioned(tree.style(current))) continue;
    if (const std::optional<Layout> box = tree.placed_layout(current)) {
      ContainingBlock cb = padding_box(box->size, box->border);
      cb.origin = {cb.origin.x - at.x, cb.origin.y - at.y};
      positioned = cb;
    }
  }
  // The viewport, as `compute_root_layout` puts it, in the node's coordinates.
  const std::optional<Layout> root = tree.placed_layout(current);
  const Point<float> root_at = root ? root->location : Point<float>{};
  const Size<float> root_outer =
      root ? Size<float>{root->size.width + root->margin.left + root->margin.right,
                         root->size.height + root->margin.top + root->margin.bottom}
           : out.size;
  const ContainingBlock viewport{{-root_at.x - at.x, -root_at.y - at.y},
                                 {available_space.width.amount().value_or(root_outer.width),
                                  available_space.height.amount().value_or(root_outer.height)}};
  place_deferred(tree, out.deferred, viewport, positioned);
  return out;
}

}  // namespace kiz_layout
