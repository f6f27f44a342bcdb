// The layout step of the update pass: text contents of text leaves, the
// engine run over the layout tree, and the frames of the nodes whose boxes
// changed.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/desktop_windows.hpp>
#include <kiz_core/core/layout_bridge.hpp>
#include <kiz_core/core/list_tree.hpp>
#include <kiz_core/core/resize_anchor.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {
namespace {

namespace kl = kiz_layout;

// append_inline_text: the raw text below a text container, in document
// order, through its spans.
void append_inline_text(const ComponentTree& tree, uint32_t slab, std::string& out) {
  const TreeNode& n = tree.node(slab);
  if (n.kind == TreeNodeKind::TextRun || n.kind == TreeNodeKind::Text) out += n.text;
  for (uint32_t child : n.children) {
    const TreeNode& c = tree.node(child);
    if (c.kind == TreeNodeKind::TextRun || (c.kind == TreeNodeKind::Text && c.inline_text)) {
      append_inline_text(tree, child, out);
    }
  }
}

// inherited_span: the text span of a node: the font properties of the
// nearest node (itself or an ancestor) that sets each.
TextSpan inherited_span(const ComponentTree& tree, uint32_t slab) {
  TextSpan span;
  bool size = false, weight = false, family = false, italic = false, line = false, color = false;
  for (uint32_t at = slab; at != kNoIndex; at = tree.node(at).parent) {
    const style::ComputedStyle* s = tree.node(at).style.get();
    if (s == nullptr) continue;
    if (!size && s->font_size) size = true, span.font_size = *s->font_size;
    if (!weight && s->font_weight) weight = true, span.weight = *s->font_weight;
    if (!family && s->font_family) family = true, span.font_family = *s->font_family;
    if (!italic && s->font_style) italic = true, span.italic = *s->font_style;
    if (!color && s->color) color = true, span.color = *s->color;
    if (!line && s->line_height_px) line = true, span.line_height = *s->line_height_px;
  }
  return span;
}

// plain_text_record: the node's text with its inherited font, one span.
// FIXME: stands in for the text content builder (styled spans, inline
// attachments, paragraph options) until it fills the measure context.
SharedTextRecord plain_text_record(const ComponentTree& tree, uint32_t slab) {
  auto record = std::make_shared<TextRecord>();
  append_inline_text(tree, slab, record->text);
  TextSpan span = inherited_span(tree, slab);
  span.start = 0;
  span.end = utf16_length(record->text);
  record->spans.push_back(span);
  if (const style::ComputedStyle* s = tree.node(slab).style.get(); s && s->number_of_lines) {
    record->max_lines = *s->number_of_lines;
  }
  return record;
}

// refresh_text_content: gives a text leaf the record of its current text
// unless the text content builder gave it one; a change invalidates the
// leaf's measurements and layout.
void refresh_text_content(ComponentTree& tree, uint32_t slab) {
  const TreeNode& n = tree.node(slab);
  if (n.kind != TreeNodeKind::Text || n.inline_text || !n.layout_node) return;
  const uint32_t row = *n.layout_node;
  auto* text = std::get_if<measure::Text>(&tree.layout.context(row));
  if (text == nullptr || !text->context) return;
  TextMeasureContext& context = *text->context;
  if (context.content && context.content != context.plain_record) return;
  SharedTextRecord record = plain_text_record(tree, slab);
  if (context.content && *context.content == *record) return;
  context.content = record;
  context.plain_record = std::move(record);
  context.forget_measurements();
  tree.layout.invalidate(row);
}

// text_context: the text context of a node's layout entry, if any.
TextMeasureContext* text_context(ComponentTree& tree, const TreeNode& n) {
  if (!n.layout_node) return nullptr;
  auto* text = std::get_if<measure::Text>(&tree.layout.context(*n.layout_node));
  return text != nullptr ? text->context.get() : nullptr;
}

// remeasure_visible_text: during a live resize, the texts near the window
// (within one window size around it) take the measurer's new generation,
// and those that answered provisionally are measured again; texts further
// out keep their provisional answers.
void remeasure_visible_text(ComponentTree& tree, uint32_t root_slab) {
  const float w = tree.window_size ? tree.window_size->first : NAN;
  const float h = tree.window_size ? tree.window_size->second : NAN;
  struct At {
    uint32_t slab;
    float x, y;
  };
  std::vector<At> stack{{root_slab, 0.0f, 0.0f}};
  while (!stack.empty()) {
    const At at = stack.back();
    stack.pop_back();
    const TreeNode& n = tree.node(at.slab);
    const float left = at.x + n.frame.x;
    const float top = at.y + n.frame.y;
    if (!std::isnan(left) && !std::isnan(top) && n.frame.width > 0.0f && n.frame.height > 0.0f &&
        (left > 2.0f * w || left + n.frame.width < -w || top > 2.0f * h ||
         top + n.frame.height < -h)) {
      continue;
    }
    if (TextMeasureContext* context = text_context(tree, n)) {
      context->generation = tree.text_generation;
      if (std::exchange(context->remeasure, false)) {
        tree.layout.invalidate(*n.layout_node);
        tree.queue_measure(at.slab);
      }
    }
    const TreeNode& again = tree.node(at.slab);
    float x = left, y = top;
    if (again.scroll) x -= again.scroll->offset_x, y -= again.scroll->offset_y;
    for (auto it = again.children.rbegin(); it != again.children.rend(); ++it) {
      stack.push_back({*it, x, y});
    }
  }
}

// lay_out_list_rows: a list's children laid out one by one at their lane
// across the list's axis and at their max-content along it; only again
// when the list's cross extent changed or the child's layout did.
void lay_out_list_rows(ComponentTree& tree, LayoutView& view, uint32_t slab) {
  const TreeNode& n = tree.node(slab);
  const uint32_t list_row = *n.layout_node;
  tree.layout.set_list_container(list_row);
  ListState& list = *n.list;
  const bool horizontal = list.horizontal;
  // 1 and 2. The cross extent of the snapped box; a list that scrolls with
  // an enclosing view lays out inside its padding and border.
  const auto [width, height] = list_node_size(tree, slab);
  float cross = horizontal ? height : width;
  if (list.parent_viewport) {
    const kl::Layout& box = tree.layout.layout(list_row);
    const float insets = horizontal ? box.padding.top + box.padding.bottom + box.border.top +
                                          box.border.bottom
                                    : box.padding.left + box.padding.right + box.border.left +
                                          box.border.right;
    cross = std::max(cross - insets, 0.0f);
  }
  // 3. The lane width, and the room inside the cross paddings.
  const float lane = list.lane_position(cross, 0, false, 0.0f).second;
  const float before = horizontal ? list.box[0] : list.box[3];
  const float after = horizontal ? list.box[2] : list.box[1];
  const float inner = std::max(cross - before - after, 0.0f);
  const float old_cross = std::exchange(list.cross_extent, cross);
  const bool cross_changed = !(old_cross == cross);
  // 4. The children, read by index: laying one out changes no child list.
  // The header, footer and empty-list nodes span the lanes, as they are
  // placed; an item takes one lane.
  // FIXME: an item that spans the lanes (a span prop) joins with the list
  // props.
  for (std::size_t i = 0; i < tree.node(slab).children.size(); ++i) {
    const uint32_t child_slab = tree.node(slab).children[i];
    const TreeNode& child = tree.node(child_slab);
    if (!child.layout_node || !tree.layout.contains(*child.layout_node)) continue;
    const uint32_t row = *child.layout_node;
    if (tree.layout.list_owner(row) != list_row) tree.layout.set_list_owner(row, list_row);
    if (!cross_changed && !tree.layout.is_cache_empty(row)) continue;
    const ListState& model = *tree.node(slab).list;
    const bool spans = std::any_of(model.fixed_slots.begin(), model.fixed_slots.end(),
                                   [&](const ListFixedSlot& f) { return f.node == child_slab; });
    const kl::AvailableSpace across = kl::AvailableSpace::definite(spans ? inner : lane);
    const kl::AvailableSpace along = kl::AvailableSpace::max_content();
    view.layout_root(row, horizontal ? kl::Size<kl::AvailableSpace>{along, across}
                                     : kl::Size<kl::AvailableSpace>{across, along});
    // The list places the child again at its new size.
    tree.node(slab).list->dirty = true;
  }
}

uint32_t next_generation(uint32_t generation) {
  return generation == UINT32_MAX ? 1 : generation + 1;
}

}  // namespace

void ComponentTree::set_text_measurer(std::shared_ptr<TextMeasurer> measurer) {
  text_measurer = std::move(measurer);
  // Every text answer came from the old measurer.
  for (uint32_t slab = 0; slab < slab_size(); ++slab) {
    if (!is_live(slab) || !node(slab).layout_node) continue;
    const uint32_t row = *node(slab).layout_node;
    if (auto* text = std::get_if<measure::Text>(&layout.context(row)); text && text->context) {
      text->context->forget_measurements();
      layout.invalidate(row);
      layout_dirty = true;
    }
  }
}

void ComponentTree::set_window_size(float width, float height) {
  if (window_size && window_size->first == width && window_size->second == height) return;
  window_size = std::pair{width, height};
  viewport_resized = true;
  layout_dirty = true;
}

void ComponentTree::set_live_resize(bool on) {
  if (on == text_deferred) return;
  if (on) {
    layout_generation = next_generation(layout_generation);
    text_generation = layout_generation;
    text_deferred = true;
    return;
  }
  text_deferred = false;
  // Every provisional answer is replaced by a real one.
  for (uint32_t slab = 0; slab < slab_size(); ++slab) {
    if (!is_live(slab)) continue;
    TextMeasureContext* context = text_context(*this, node(slab));
    if (context == nullptr || !std::exchange(context->remeasure, false)) continue;
    layout.invalidate(*node(slab).layout_node);
    layout_dirty = true;
    viewport_resized = true;
    queue_measure(slab);
  }
}

void ComponentTree::run_layout_step() {
  // Text leaves whose text changed wait in `measure_nodes`.
  // FIXME: the text measurement step takes this queue once it is built;
  // until then the layout step refreshes the text content of its nodes.
  if (!layout_dirty && measure_nodes.empty()) return;
  std::vector<uint32_t> measured = std::exchange(measure_nodes, {});
  for (uint32_t slab : measured) {
    if (!is_live(slab)) continue;
    node(slab).measure_queued = false;
    refresh_text_content(*this, slab);
  }
  layout_dirty = false;
  const bool resized = std::exchange(viewport_resized, false);
  // 1. Resize anchors: what each scrolled view shows at its top before the
  // resize (or the live resize) moves it.
  std::vector<resize_anchor::ResizeAnchor> anchors;
  if (resized || text_deferred) anchors = resize_anchor::capture(*this);

  if (!root()) return;
  const uint32_t root_slab = *root();
  if (!node(root_slab).layout_node) base::panic("root layout");

  // 2. Live resize: a new generation for the texts near the window.
  if (text_deferred) {
    layout_generation = next_generation(layout_generation);
    text_generation = layout_generation;
    remeasure_visible_text(*this, root_slab);
  }

  // Owners and text contents along the changed paths: a new or moved node
  // has its changed flag set, and so have its ancestors.
  // Window nodes are roots of their own (tree_window_layout.cpp).
  const std::vector<uint32_t> window_roots = window_root_slabs(*this);
  std::vector<uint32_t> stack{root_slab};
  stack.insert(stack.end(), window_roots.begin(), window_roots.end());
  while (!stack.empty()) {
    const uint32_t slab = stack.back();
    stack.pop_back();
    const TreeNode& n = node(slab);
    if (!n.layout_node || n.inline_text || !layout.needs_layout(*n.layout_node)) continue;
    layout.set_owner(*n.layout_node, slab);
    if (n.kind == TreeNodeKind::Text) refresh_text_content(*this, slab);
    const TreeNode& again = node(slab);
    stack.insert(stack.end(), again.children.begin(), again.children.end());
  }

  LayoutView view(layout, MeasureServices{text_measurer.get(), display_scale, text_deferred,
                                           text_generation});
  // 3. Relayout roots, each with the request of its last layout.
  for (uint32_t row : layout.take_relayout_roots()) {
    if (layout.contains(row)) view.relayout(row);
  }
  // 4. The root view into the window: with a window, an axis that its style
  // leaves automatic takes the window's size, so that its children can fill
  // it; an axis along which the main window follows its content is laid out
  // at max-content instead.
  const uint32_t root_row = *node(root_slab).layout_node;
  const element::SizeToContent fit =
      size_to_content_of(*this, node(root_slab).id).value_or(element::SizeToContent::Off);
  const bool fit_width = fit == element::SizeToContent::Both || fit == element::SizeToContent::Width;
  const bool fit_height =
      fit == element::SizeToContent::Both || fit == element::SizeToContent::Height;
  if (window_size) {
    const style::Dimension full = style::Dimension::percent(1.0f);
    const style::LayoutStyle& current = layout.style(root_row);
    const bool auto_width = !fit_width && current.size.width == style::Dimension::auto_();
    const bool auto_height = !fit_height && current.size.height == style::Dimension::auto_();
    if (auto_width || auto_height) {
      style::LayoutStyle sized = current;
      if (auto_width) sized.size.width = full;
      if (auto_height) sized.size.height = full;
      layout.set_style(root_row, std::move(sized));
    }
  }
  const auto axis = [&](bool fits, float window) {
    return window_size && !fits ? kl::AvailableSpace::definite(window)
                                : kl::AvailableSpace::max_content();
  };
  const kl::Size<kl::AvailableSpace> available{
      axis(fit_width, window_size ? window_size->first : 0.0f),
      axis(fit_height, window_size ? window_size->second : 0.0f)};
  view.layout_root(root_row, available);
  push_content_size(*this, root_slab);
  layout_window_roots(*this, view, window_roots);

  // 5. Root states. FIXME: roots keep no root state yet.
  // 6. Lists, in registry order: their children at their lanes.
  for (std::size_t i = 0; i < list_nodes.size(); ++i) {
    const uint32_t slab = list_nodes[i];
    if (!is_live(slab) || !node(slab).layout_node || !layout.contains(*node(slab).layout_node)) {
      continue;
    }
    if (!node(slab).list) base::panic("list");
    lay_out_list_rows(*this, view, slab);
  }

  // 7. Placement: the nodes whose boxes changed take them as frames, snapped
  // to device pixels; a subtree that only moved by whole pixels keeps them.
  stack.push_back(root_slab);
  stack.insert(stack.end(), window_roots.begin(), window_roots.end());
  while (!stack.empty()) {
    const uint32_t slab = stack.back();
    stack.pop_back();
    place_node(slab, false, 0.0f, 0.0f);
  }

  // 8. Scroll anchoring: each anchored view follows its anchor.
  resize_anchor::restore(*this, anchors);
  // 9. Placeholder sizes of nodes whose mount is deferred.
  // FIXME: deferred mounts are not built; with them come `deferred_sizes`
  // and the sizes taken from the siblings' average.
  // 10. Culling: FIXME, joins with the culling step.
}

}  // namespace kiz_core::core
