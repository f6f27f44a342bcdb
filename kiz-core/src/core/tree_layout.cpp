// The layout step of the update pass: text contents of text leaves, the
// engine run over the layout tree, and the frames of the nodes whose boxes
// changed.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/desktop_windows.hpp>
#include <kiz_core/core/layout_bridge.hpp>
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

// frame_of: a laid-out box as a frame relative to the parent's box.
Frame frame_of(const kl::Layout& box) {
  return Frame{box.location.x, box.location.y, box.size.width, box.size.height};
}

bool is_scroll_kind(TreeNodeKind kind) {
  return kind == TreeNodeKind::ScrollView || kind == TreeNodeKind::List;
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
  // resize moves it.
  // FIXME: also while the text measurer defers its answers during a live
  // resize (with 2., the re-measure of provisional answers), once the
  // measurer has that mode.
  std::vector<resize_anchor::ResizeAnchor> anchors;
  if (resized) anchors = resize_anchor::capture(*this);

  if (!root()) return;
  const uint32_t root_slab = *root();
  if (!node(root_slab).layout_node) base::panic("root layout");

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

  LayoutView view(layout, MeasureServices{text_measurer.get(), display_scale});
  // 3. Relayout roots, each with the request of its last layout.
  for (uint32_t row : layout.take_relayout_roots()) {
    if (layout.contains(row)) view.relayout(row);
  }
  // 4. The root view into the window: with a window, an axis that its style
  // leaves automatic takes the window's size, so that its children can fill it.
  if (window_size) {
    const uint32_t root_row = *node(root_slab).layout_node;
    const style::Dimension full = style::Dimension::percent(1.0f);
    const style::LayoutStyle& current = layout.style(root_row);
    const bool auto_width = current.size.width == style::Dimension::auto_();
    const bool auto_height = current.size.height == style::Dimension::auto_();
    if (auto_width || auto_height) {
      style::LayoutStyle sized = current;
      if (auto_width) sized.size.width = full;
      if (auto_height) sized.size.height = full;
      layout.set_style(root_row, std::move(sized));
    }
  }
  const kl::Size<kl::AvailableSpace> available =
      window_size ? kl::Size<kl::AvailableSpace>{kl::AvailableSpace::definite(window_size->first),
                                                 kl::AvailableSpace::definite(window_size->second)}
                  : kl::Size<kl::AvailableSpace>{kl::AvailableSpace::max_content(),
                                                 kl::AvailableSpace::max_content()};
  view.layout_root(*node(root_slab).layout_node, available);
  layout_window_roots(*this, view, window_roots);

  // 7. Placement: the nodes whose boxes changed take them as frames; an
  // unchanged node has an unchanged subtree.
  stack.push_back(root_slab);
  stack.insert(stack.end(), window_roots.begin(), window_roots.end());
  while (!stack.empty()) {
    const uint32_t slab = stack.back();
    stack.pop_back();
    const TreeNode& n = node(slab);
    if (!n.layout_node || n.inline_text) continue;
    const uint32_t row = *n.layout_node;
    if (!layout.needs_layout(row)) continue;
    layout.clear_dirty(row);
    const kl::Layout box = layout.layout(row);
    set_frame(slab, frame_of(box));
    // A scroll view reports how far its content reaches.
    const TreeNode& placed = node(slab);
    // [lists] A list takes its content size from its list model (list_layout.cpp).
    if (is_scroll_kind(placed.kind) && !placed.list) {
      const std::pair<float, float> extent{box.content_size.width, box.content_size.height};
      auto [it, inserted] = content_sizes.try_emplace(placed.id, extent);
      if (inserted || it->second != extent) {
        it->second = extent;
        platform_messages.emplace_back(mount_op::SetContentSize{extent.first, extent.second, placed.id});
      }
    }
    stack.insert(stack.end(), placed.children.begin(), placed.children.end());
  }

  // 8. Scroll anchoring: each anchored view follows its anchor.
  resize_anchor::restore(*this, anchors);
  // 9. Placeholder sizes of nodes whose mount is deferred.
  // FIXME: deferred mounts are not built; with them come `deferred_sizes`
  // and the sizes taken from the siblings' average.
}

}  // namespace kiz_core::core
