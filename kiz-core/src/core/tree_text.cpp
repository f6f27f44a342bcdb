// Text blocks in the node flush: the resolved text style, the text content
// built from spans and raw texts, the inline attachments a block hosts, and
// the classification that keeps measurements when only paint changed.
#include <kiz_core/core/tree_text.hpp>

#include <algorithm>
#include <cmath>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/base/utf8.hpp>
#include <kiz_core/core/layout_bridge.hpp>
#include <kiz_core/core/node_messages.hpp>
#include <kiz_core/core/node_paragraph.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {
namespace {

// U+FFFC OBJECT REPLACEMENT CHARACTER holds an attachment's place.
constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC";

TextAlign align_of(const style::value::TextAlignment& a, uint8_t direction) {
  if (!a.alignment) return TextAlign::Auto;
  const bool rtl = direction == 1 && !a.physical;
  switch (*a.alignment) {
    case 1:
      return rtl ? TextAlign::Right : TextAlign::Left;
    case 2:
      return TextAlign::Center;
    case 3:
      return rtl ? TextAlign::Left : TextAlign::Right;
    case 4:
      return TextAlign::Justify;
    default:
      return TextAlign::Auto;
  }
}

// shaping_equal: the span fields that move glyphs.
bool shaping_equal(const TextSpan& a, const TextSpan& b) {
  return a.font_family == b.font_family && a.font_size == b.font_size &&
         a.letter_spacing == b.letter_spacing && a.weight == b.weight && a.italic == b.italic &&
         a.font_features == b.font_features && a.start == b.start && a.end == b.end &&
         a.line_height == b.line_height && a.placeholder == b.placeholder;
}

// padding_and_border: the left, top, right and bottom insets of a node's
// content box; percentages count 0 here.
std::array<float, 4> content_insets(const TreeNode& n) {
  if (!n.style) return {0, 0, 0, 0};
  const style::ComputedStyle& s = *n.style;
  auto length = [](const style::Dimension& d) {
    return d.tag == css::DimensionTag::Length ? d.value : 0.0f;
  };
  const auto& p = s.layout.padding;
  return {length(p.left) + s.border_widths.left, length(p.top) + s.border_widths.top,
          length(p.right) + s.border_widths.right, length(p.bottom) + s.border_widths.bottom};
}

// span_events: the events a span reports to the platform: its listeners,
// with MouseEnter and MouseLeave when it tracks hover.
EventMask span_events(const TreeNode& n) {
  ListenerSet set = n.listeners;
  if ((n.pointer_tracking & 2u) != 0) {
    set.set(EventKind::MouseEnter, true);
    set.set(EventKind::MouseLeave, true);
  }
  return EventMask{set.words[0], set.words[1]};
}

}  // namespace

bool span_tracks_hover(const ListenerSet& listeners, uint8_t pointer_tracking) noexcept {
  return (pointer_tracking & 2u) != 0 || listeners.has(EventKind::MouseEnter) ||
         listeners.has(EventKind::MouseLeave);
}

bool span_takes_pointer_input(const ListenerSet& listeners, uint8_t pointer_tracking) noexcept {
  return listens_for_press(listeners) || span_tracks_hover(listeners, pointer_tracking);
}

bool has_text_properties(const style::ComputedStyle& s) {
  return s.color || s.font_size || s.font_family || s.font_weight || s.font_style ||
         s.font_variant.bits || s.line_height_fraction || s.line_height_multiplier ||
         s.line_height_px || s.letter_spacing.em || s.letter_spacing.px ||
         s.text_decoration_line.underline || s.text_decoration_line.line_through ||
         s.text_decoration_style || s.text_decoration_color || s.text_decoration_thickness ||
         s.text_underline_offset || s.text_transform || s.selection_color || s.user_select;
}

ResolvedTextStyle resolve_span_style(const style::ComputedStyle* own,
                                     const ResolvedTextStyle& inherited) {
  ResolvedTextStyle out = inherited;
  if (own == nullptr) {
    // A carried factor follows the span's own font size.
    return out;
  }
  const style::ComputedStyle& s = *own;
  if (s.color) out.color = *s.color;
  if (s.font_size) out.font_size = *s.font_size;
  if (s.font_family) out.font_family = s.font_family;
  if (s.font_weight) out.weight = *s.font_weight;
  if (s.font_style) out.italic = *s.font_style;
  if (s.font_variant.bits) out.font_features = *s.font_variant.bits & 0x1F;
  // Line height, in order of preference: relative to the span's own font
  // size, a factor carried on to spans inside, an absolute height, the
  // inherited factor, the inherited height.
  if (s.line_height_fraction) {
    out.line_height = *s.line_height_fraction * out.font_size;
    out.line_height_factor = 0.0f;
  } else if (s.line_height_multiplier) {
    out.line_height_factor = *s.line_height_multiplier;
    out.line_height = out.line_height_factor * out.font_size;
  } else if (s.line_height_px) {
    out.line_height = *s.line_height_px;
    out.line_height_factor = 0.0f;
  } else if (inherited.line_height_factor > 0.0f) {
    out.line_height = inherited.line_height_factor * out.font_size;
  }
  if (s.letter_spacing.em) {
    out.letter_spacing = *s.letter_spacing.em * out.font_size;
  } else if (s.letter_spacing.px) {
    out.letter_spacing = *s.letter_spacing.px;
  }
  if (s.text_decoration_line.underline) out.underline = *s.text_decoration_line.underline;
  if (s.text_decoration_line.underline || s.text_decoration_line.line_through) {
    out.strikethrough = s.text_decoration_line.line_through;
  }
  if (s.text_decoration_style) out.decoration_style = *s.text_decoration_style;
  if (s.text_decoration_color) out.decoration_color = s.text_decoration_color;
  if (s.text_decoration_thickness) out.decoration_thickness = s.text_decoration_thickness;
  if (s.text_underline_offset) out.underline_offset = s.text_underline_offset;
  if (s.text_transform) out.text_transform = *s.text_transform;
  if (s.selection_color) out.selection_color = s.selection_color;
  if (s.user_select) out.selectable = *s.user_select;
  return out;
}

TextSpan span_of(const ResolvedTextStyle& style, uint32_t start, uint32_t end) {
  TextSpan span;
  span.font_family = style.font_family;
  span.color = style.color;
  span.font_size = style.font_size;
  span.letter_spacing = style.letter_spacing;
  span.weight = style.weight;
  span.italic = style.italic;
  span.font_features = style.font_features;
  span.start = start;
  span.end = end;
  span.line_height = style.line_height;
  span.decoration_color = style.decoration_color;
  span.decoration_thickness = style.decoration_thickness;
  span.underline_offset = style.underline_offset;
  span.background = style.background;
  span.underline = style.underline;
  span.strikethrough = style.strikethrough;
  span.decoration_style = style.decoration_style <= 4
                              ? static_cast<TextDecorationStyle>(style.decoration_style)
                              : TextDecorationStyle::Solid;
  return span;
}

TextChange classify_text_change(const TextRecord* old_content, const TextRecord& new_content) {
  if (old_content == nullptr) return TextChange::Full;
  if (*old_content == new_content) return TextChange::Unchanged;
  const TextRecord& a = *old_content;
  const TextRecord& b = new_content;
  const bool paragraphs_equal = a.text == b.text && a.inline_items == b.inline_items &&
                                a.max_lines == b.max_lines && a.no_wrap == b.no_wrap &&
                                a.container_rtl == b.container_rtl && a.direction == b.direction &&
                                a.overflow == b.overflow && a.align == b.align &&
                                a.spans.size() == b.spans.size();
  if (!paragraphs_equal) return TextChange::Full;
  for (std::size_t i = 0; i < a.spans.size(); ++i) {
    if (!shaping_equal(a.spans[i], b.spans[i])) return TextChange::Full;
  }
  return TextChange::PaintOnly;
}

// --- ComponentTree ------------------------------------------------------------

void ComponentTree::queue_text_layout_event(uint32_t id, std::string_view text,
                                            std::vector<TextLayoutLine> lines) {
  line_texts(base::utf8_to_utf16(text), lines);
  nlohmann::json list = nlohmann::json::array();
  for (const TextLayoutLine& line : lines) {
    const auto& m = line.metrics;
    list.push_back({{"text", line.text}, {"start", line.start}, {"end", line.end},
                    {"x", m[0]}, {"y", m[1]}, {"width", m[2]}, {"height", m[3]},
                    {"ascent", m[4]}, {"descent", m[5]}, {"capHeight", m[6]},
                    {"xHeight", m[7]}});
  }
  node_events.push_back(TreeRequest{
      EventKind::TextLayout, id,
      element::payload::NativeEvent{base::SharedStr::from_static("lines"),
                                    nlohmann::json{{"lines", std::move(list)}}}});
}

ResolvedTextStyle ComponentTree::inherited_text_style(uint32_t slab) const {
  // 1. The ancestors that contribute, the parent first. A text container
  // hands down only its colour; other nodes their whole text style.
  std::vector<uint32_t> kept;
  for (uint32_t at = node(slab).parent; at != kNoIndex; at = node(at).parent) {
    const TreeNode& a = node(at);
    if (!a.style) continue;
    if (a.kind == TreeNodeKind::Text ? a.style->color.has_value() : has_text_properties(*a.style)) {
      kept.push_back(at);
    }
  }
  // 2. The defaults.
  ResolvedTextStyle style;
  style.font_family = default_font_family;
  // 3. From the outermost inwards.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    const TreeNode& a = node(*it);
    if (a.kind == TreeNodeKind::Text) {
      style.color = *a.style->color;
    } else {
      style = resolve_span_style(a.style.get(), style);
    }
  }
  return style;
}

ResolvedTextStyle ComponentTree::resolved_text_style(uint32_t slab) const {
  // The node's own text properties over the inherited ones.
  ResolvedTextStyle style = resolve_span_style(node(slab).style.get(), inherited_text_style(slab));
  const TreeNode& n = node(slab);
  style.direction = n.rtl;
  // Paragraph properties belong to the block itself.
  if (n.style) {
    const style::ComputedStyle& s = *n.style;
    style.align = align_of(s.text_align, n.rtl);
    style.overflow = s.text_overflow && *s.text_overflow <= 3
                         ? static_cast<TextOverflow>(*s.text_overflow)
                         : TextOverflow::Ellipsis;
    style.max_lines = s.number_of_lines.value_or(0);
    if (s.text_shadow_color) {
      const auto offset = s.text_shadow_offset.value_or(std::pair{0.0f, 0.0f});
      style.shadow =
          TextShadow{*s.text_shadow_color, offset.first, offset.second, s.text_shadow_blur.value_or(0.0f)};
    }
  }
  return style;
}

TextRecord ComponentTree::build_text_content(
    uint32_t slab, const ResolvedTextStyle& style,
    std::vector<std::pair<uint32_t, uint8_t>>& slots) const {
  TextRecord record;
  uint32_t position = 0;  // UTF-16
  std::string transformed;
  auto append = [&](std::string_view text, const ResolvedTextStyle& in, bool placeholder) {
    if (text.empty()) return;
    if (!placeholder && transforms_text(in.text_transform)) {
      transformed = text_transform(in.text_transform, text);
      text = transformed;
    }
    const uint32_t length = utf16_length(text);
    record.text.append(text);
    TextSpan span = span_of(in, position, position + length);
    span.placeholder = placeholder;
    // One span per run, so that a paint change keeps the run list.
    record.spans.push_back(span);
    position += length;
  };

  // Depth first in document order: (slot, style of its content, whether it
  // lies inside a pressable or an inert span). A span that records an
  // interactive span leaves a closing entry under its children, which ends
  // the span's range once they are appended.
  struct Pending {
    uint32_t slab;
    ResolvedTextStyle style;
    bool in_pressable = false;
    bool inert = false;
    std::optional<InteractiveSpan> closes;
  };
  std::vector<Pending> stack;
  append(node(slab).text, style, false);
  {
    const auto& children = node(slab).children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, style});
  }
  while (!stack.empty()) {
    Pending at = std::move(stack.back());
    stack.pop_back();
    if (at.closes) {
      at.closes->end = position;
      record.interactive_spans.push_back(*at.closes);
      continue;
    }
    const TreeNode& c = node(at.slab);
    if (c.kind == TreeNodeKind::Overlay || c.in_overlay) continue;
    if (c.kind == TreeNodeKind::TextRun) {
      append(c.text, at.style, false);
    } else if (c.kind == TreeNodeKind::Text) {
      ResolvedTextStyle inner = resolve_span_style(c.style.get(), at.style);
      if (c.style && c.style->background_color != 0) {
        inner.background = SpanBackground{c.style->background_color,
                                          std::max(c.style->border_radius, 0.0f), c.id};
      }
      // A pressable span always records its range; a span that only tracks
      // hover does so outside pressable spans. Inert spans record nothing,
      // nor do the spans inside them.
      const bool inert = at.inert || c.input_off;
      const bool pressable = listens_for_press(c.listeners);
      const bool hover = span_tracks_hover(c.listeners, c.pointer_tracking);
      const uint32_t start = position;
      append(c.text, inner, false);
      if (!inert && (pressable || (hover && !at.in_pressable))) {
        stack.push_back({at.slab, {}, false, false, InteractiveSpan{span_events(c), start, 0, c.id}});
      }
      const bool in_pressable = at.in_pressable || pressable;
      for (auto it = c.children.rbegin(); it != c.children.rend(); ++it) {
        stack.push_back({*it, inner, in_pressable, inert, std::nullopt});
      }
    } else if (c.layout_node) {
      const uint32_t at_position = position;
      append(kObjectReplacement, at.style, true);
      const float width = std::isnan(c.frame.width) ? 0.0f : c.frame.width;
      const float height = std::isnan(c.frame.height) ? 0.0f : c.frame.height;
      record.inline_items.push_back(InlineItem{at_position, width, height, c.vertical_align});
      slots.emplace_back(c.id, uint8_t{1});
    }
  }
  // FIXME: breaking long runs needs a line-breaking facility.
  record.max_lines = style.max_lines;
  // `writingDirection` sets the paragraph's direction; without it the first
  // deciding character does, and then the surrounding layout.
  const TreeNode& block = node(slab);
  const std::optional<bool> writing =
      block.style ? block.style->writing_direction : std::optional<bool>{};
  record.direction = !writing ? TextDirection::Auto : *writing ? TextDirection::Rtl : TextDirection::Ltr;
  record.container_rtl = style.direction == 1;
  record.overflow = style.overflow;
  record.align = style.align;
  record.shadow = style.shadow;
  record.selectable = style.selectable;
  return record;
}

void ComponentTree::refresh_text_block(uint32_t slab, uint32_t& word) {
  // 1. FIXME: the culling test decides the simple-text flag once culling is
  // built; until then every text is shaped.
  const bool simple_text = false;
  // 2 to 5. The resolved text style. FIXME: the system font scale applies
  // once nodes carry their scaling settings.
  const ResolvedTextStyle style = resolved_text_style(slab);

  // 6. The inline attachments now, and which are new.
  std::vector<uint32_t> found;
  collect_inline_attachments(slab, found);

  // 7.
  std::vector<std::pair<uint32_t, uint8_t>> slots;
  TextRecord content = build_text_content(slab, style, slots);

  // 9.
  const std::optional<uint32_t> layout_index = node(slab).layout_node;
  if (!layout_index) base::panic("text block has layout");
  auto* text = std::get_if<measure::Text>(&layout.context(*layout_index));
  if (text == nullptr || !text->context) {
    base::panic("internal error: entered unreachable code: text block without text context");
  }
  const std::shared_ptr<TextMeasureContext> context = text->context;
  context->simple_text = simple_text;

  // Inline attachments (step 4).
  bool mounted_attachment = false;
  const bool attached = node(slab).mounted;
  const uint32_t block_id = node(slab).id;
  for (uint32_t attachment : found) {
    const uint32_t attachment_id = node(attachment).id;
    const std::vector<uint32_t>& known = node(slab).attachments;
    const bool is_new = std::find(known.begin(), known.end(), attachment_id) == known.end();
    if (!node(attachment).layout_node) base::panic("attachment layout");
    if (is_new && attached) {
      attach_view(attachment);
      platform_messages.emplace_back(mount_op::InsertChild{std::nullopt, block_id, attachment_id});
      mounted_attachment = true;
    }
    // An attachment sits in the text flow at its max-content size; its
    // children are placed inside it as the layout step would.
    const uint32_t row = *node(attachment).layout_node;
    bool laid_out = false;
    if (layout.is_cache_empty(row)) {
      LayoutView view(layout, MeasureServices{text_measurer.get(), display_scale, text_deferred,
                                               text_generation});
      view.layout_root(row, {kiz_layout::AvailableSpace::max_content(),
                             kiz_layout::AvailableSpace::max_content()});
      laid_out = true;
    }
    if (attached && (laid_out || is_new)) {
      const std::vector<uint32_t> children = node(attachment).children;
      for (uint32_t child : children) place_from_layout(child);
    }
  }
  std::vector<uint32_t> ids;
  ids.reserve(found.size());
  for (uint32_t attachment : found) ids.push_back(node(attachment).id);
  for (uint32_t old_id : node(slab).attachments) {
    if (std::find(ids.begin(), ids.end(), old_id) != ids.end()) continue;
    const std::optional<uint32_t> old_slab = ids_.get(old_id);
    if (!old_slab || !is_live(*old_slab)) continue;
    const TreeNode& o = node(*old_slab);
    if (!o.mounted) continue;
    bool unhosted;
    if (!o.inline_text && o.parent != kNoIndex) {
      unhosted = !node(o.parent).mounted;
    } else {
      unhosted = true;
      if (o.inline_text && o.layout_node && o.kind != TreeNodeKind::Text) {
        uint32_t at = o.parent;
        while (at != kNoIndex && node(at).inline_text) at = node(at).parent;
        unhosted = at == kNoIndex || node(at).kind != TreeNodeKind::Text;
      }
    }
    if (unhosted) platform_messages.emplace_back(mount_op::RemoveChild{old_id});
  }
  const bool has_attachments = !ids.empty();
  node(slab).attachments = std::move(ids);
  const auto listed = std::find(attachment_owners.begin(), attachment_owners.end(), slab);
  if (has_attachments && listed == attachment_owners.end()) {
    attachment_owners.push_back(slab);
  } else if (!has_attachments) {
    attachment_owners.erase(std::remove(attachment_owners.begin(), attachment_owners.end(), slab),
                            attachment_owners.end());
  }

  // 10. Classify and store (step 5).
  const bool slots_same = context->attachment_slots == slots;
  const TextChange change =
      slots_same ? classify_text_change(context->content.get(), content) : TextChange::Full;
  switch (change) {
    case TextChange::Unchanged:
      break;
    case TextChange::PaintOnly:
      context->content = std::make_shared<const TextRecord>(std::move(content));
      context->paint_only = true;
      break;
    case TextChange::Full: {
      const bool had_attachments = !context->attachment_slots.empty() || !slots.empty();
      context->paint_only = false;
      context->attachment_slots = std::move(slots);
      context->content = std::make_shared<const TextRecord>(std::move(content));
      context->forget_measurements();
      // A block of fixed size keeps its box whatever its text.
      const style::LayoutStyle& ls = layout.style(*layout_index);
      const bool fixed = ls.display != 0 && ls.size.width.tag == css::DimensionTag::Length &&
                         ls.size.height.tag == css::DimensionTag::Length;
      if (had_attachments || !fixed) {
        layout.invalidate(*layout_index);
        layout_dirty = true;
      }
      break;
    }
  }
  (void)mounted_attachment;  // the measure bit below covers a mounted one

  // 11. The block also waits for step 23, whatever the layout step makes
  // of the measure queue.
  word |= dirty::kMeasure;
  text_measure_queue.push_back(slab);
  refresh_node_traits(slab);
}

void ComponentTree::measure_text() {
  // Each queued block's content goes out with the box it is laid out in and
  // its layout shaped at the box's width; a block that listens for
  // TextLayout hears that layout's lines. FIXME: fitting the box to the
  // shaped text joins with the text measurement of leaves.
  std::vector<uint32_t> queued = std::exchange(measure_nodes, {});
  {
    std::vector<uint32_t> framed = std::exchange(text_measure_queue, {});
    queued.insert(queued.end(), framed.begin(), framed.end());
  }
  // A block may be listed by its refresh and by its placement: once each.
  std::sort(queued.begin(), queued.end());
  queued.erase(std::unique(queued.begin(), queued.end()), queued.end());
  for (uint32_t slab : queued) {
    if (!is_live(slab)) continue;
    TreeNode& n = node(slab);
    n.measure_queued = false;
    if (!n.layout_node || !n.mounted || n.kind != TreeNodeKind::Text) continue;
    // Not laid out yet: placement queues the block again.
    if (std::isnan(n.frame.width) || std::isnan(n.frame.height)) continue;
    const auto* text = std::get_if<measure::Text>(&layout.context(*n.layout_node));
    if (text == nullptr || !text->context || !text->context->content) continue;
    const SharedTextRecord content = text->context->content;

    const std::array<float, 4> insets = content_insets(n);
    TextLayoutInput input;
    input.max_width = std::max(n.frame.width - insets[0] - insets[2], 0.0f);
    input.max_height = std::max(n.frame.height - insets[1] - insets[3], 0.0f);
    input.max_lines = content->max_lines;

    auto style = std::make_shared<TextStyle>();
    style->origin_x = insets[0];
    style->origin_y = insets[1];
    if (n.style) style->selection_color = n.style->selection_color;
    const uint32_t id = n.id;
    const bool reports_lines = n.listeners.has(EventKind::TextLayout);
    if (text_measurer) style->layout = text_measurer->prepare(content, input.max_width);
    if (reports_lines && text_measurer && style->layout) {
      queue_text_layout_event(id, content->text, text_measurer->lines(*style->layout));
    }
    platform_messages.emplace_back(
        mount_op::SetText{content, std::shared_ptr<const TextStyle>(std::move(style)), 0, input, id});
  }
}

}  // namespace kiz_core::core
