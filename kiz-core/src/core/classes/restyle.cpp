// Restyle of one node, zero widths, separators between siblings and the
// container record.
#include <cmath>

#include <kiz_core/core/classes/apply.hpp>
#include <kiz_core/core/classes/nodes.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/text_record.hpp>

namespace kiz_core::core::classes {

namespace {

// A zero width given in zero widths can keep changing the font it is
// measured in; the fixpoint gives up after this many rounds and keeps the
// last measurement.
constexpr int kZeroWidthRounds = 4;

FontKey own_font(const FontKey& inherited, const style::ComputedStyle& s) {
  FontKey key = inherited;
  if (s.font_family) key.family = s.font_family;
  if (s.font_weight) key.weight = *s.font_weight;
  if (s.font_size) key.size = *s.font_size;
  if (s.font_style) key.style = *s.font_style ? 1 : 0;
  if (s.line_height_px) {
    key.line_height_px = s.line_height_px;
  } else if (s.line_height_multiplier) {
    key.line_height_px = *s.line_height_multiplier * key.size;
  }
  if (s.letter_spacing.px) {
    key.letter_spacing = *s.letter_spacing.px;
  } else if (s.letter_spacing.em) {
    key.letter_spacing = *s.letter_spacing.em * key.size;
  }
  return key;
}

}  // namespace

std::optional<FontKey> node_font_key(ComponentTree& tree, uint32_t node) {
  TreeClasses& t = tree_classes(tree);
  if (t.font_key) return t.font_key(node);
  // Without a text engine nothing can be measured in the font.
  if (!tree.text_measurer) return std::nullopt;
  FontKey key;
  bool size = false, weight = false, family = false, italic = false, line = false, spacing = false;
  for (uint32_t at = tree.node(node).parent; at != kNoIndex; at = tree.node(at).parent) {
    const style::ComputedStyle* s = tree.node(at).style.get();
    if (s == nullptr) continue;
    if (!size && s->font_size) size = true, key.size = *s->font_size;
    if (!weight && s->font_weight) weight = true, key.weight = *s->font_weight;
    if (!family && s->font_family) family = true, key.family = s->font_family;
    if (!italic && s->font_style) italic = true, key.style = *s->font_style ? 1 : 0;
    if (!line && s->line_height_px) line = true, key.line_height_px = s->line_height_px;
    if (!spacing && s->letter_spacing.px) spacing = true, key.letter_spacing = *s->letter_spacing.px;
  }
  return key;
}

float measure_zero_width(ComponentTree& tree, const FontKey& font) {
  TreeClasses& t = tree_classes(tree);
  if (const std::optional<float> hit = t.zero_width_cache.find(font)) return *hit;
  float width = 8.0f;
  if (t.measure_zero) {
    width = t.measure_zero(font);
  } else if (const std::shared_ptr<TextMeasurer> measurer = tree.text_measurer) {
    // The run "0" in the font, laid out without a width limit.
    TextRecord run;
    run.text = "0";
    TextSpan span;
    span.font_family = font.family;
    span.font_size = font.size;
    span.weight = font.weight;
    span.italic = font.style != 0;
    span.letter_spacing = font.letter_spacing;
    span.line_height = font.line_height_px.value_or(0.0f);
    span.start = 0;
    span.end = 1;
    run.spans.push_back(span);
    const float measured = measurer->measure(run, std::nullopt).width;
    if (std::isfinite(measured) && measured > 0.0f) width = measured;
  }
  tree_classes(tree).zero_width_cache.store(font, width);
  return width;
}

void restyle_node(ComponentTree& tree, uint32_t node) {
  style::ComputedStyle base;
  const ChildSeparator* separator = takes_separator(tree, node);
  if (separator != nullptr) apply_separator(*separator, base, 0, resolved_direction(tree, node));
  const bool separated = separator != nullptr;
  const std::optional<uint32_t> inherited = inherited_color(tree, node);
  const bool needs = (class_flags(tree, node) & flags::kZeroWidth) != 0;
  // Nodes that neither have class records nor take a separator get none.
  if (NodeClasses* c = separated ? &ensure_node_classes(tree, node) : node_classes(tree, node)) {
    c->separator_applied = separated ? 1 : 0;
    c->applied_inherited_color = inherited;
    if (needs != (c->needs_zero_width != 0)) {
      c->needs_zero_width = needs ? 1 : 0;
      TreeClasses& t = tree_classes(tree);
      t.zero_width_count = needs ? t.zero_width_count + 1 : t.zero_width_count - 1;
    }
  }

  style::ComputedStyle result;
  ContainerStyle container;
  float used = 8.0f;
  std::optional<FontKey> font;
  if (needs) font = node_font_key(tree, node);
  if (font) {
    float zw = measure_zero_width(tree, *font);
    for (int round = 0;; ++round) {
      result = base;
      container = ContainerStyle{};
      resolve_node_style(tree, node, zw, result, container);
      used = zw;
      const float next = measure_zero_width(tree, own_font(*font, result));
      if (next == zw || round + 1 >= kZeroWidthRounds) break;
      zw = next;
    }
  } else {
    result = base;
    resolve_node_style(tree, node, 8.0f, result, container);
  }
  if (needs) {
    ensure_node_classes(tree, node).zero_width = used;
    tree_classes(tree).zero_width_queue.push_back({node, tree.node(node).id});
  }
  install_container_style(tree, node, std::move(container));
  const uint32_t id = tree.node(node).id;
  (void)tree.apply_style(id, std::move(result));
}

void restyle_separator_neighbours(ComponentTree& tree, uint32_t parent,
                                  std::optional<uint32_t> child) {
  const NodeClasses* p = node_classes(tree, parent);
  const bool has = p != nullptr && p->container_style && p->container_style->separator;
  auto applied = [&](uint32_t n) {
    const NodeClasses* c = node_classes(tree, n);
    return c != nullptr && c->separator_applied != 0;
  };
  if (!has && (!child || !applied(*child))) return;
  std::optional<uint32_t> last;
  std::optional<uint32_t> before;
  {
    const std::vector<uint32_t>& children = tree.node(parent).children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (!takes_part(tree, *it)) continue;
      if (!last) {
        last = *it;
      } else {
        before = *it;
        break;
      }
    }
  }
  if (child && (takes_separator(tree, *child) != nullptr || applied(*child))) {
    restyle_node(tree, *child);
  }
  for (const std::optional<uint32_t>& n : {last, before}) {
    if (!n || n == child) continue;
    if (!tree.is_live(*n) || tree.node(*n).parent != parent) continue;
    if ((takes_separator(tree, *n) != nullptr) != applied(*n)) restyle_node(tree, *n);
  }
}

namespace {

// The nearest node at or above `node` that is not inline in a text.
uint32_t text_host(const ComponentTree& tree, uint32_t node) {
  uint32_t at = node;
  while (tree.node(at).inline_text && tree.node(at).parent != kNoIndex) at = tree.node(at).parent;
  return at;
}

}  // namespace

void install_container_style(ComponentTree& tree, uint32_t node, ContainerStyle next) {
  if (node_classes(tree, node) == nullptr && next.is_default()) return;
  NodeClasses& c = ensure_node_classes(tree, node);
  const ContainerStyle old = c.container_style ? *c.container_style : ContainerStyle{};
  if (same_container(old, next)) {
    if (next.is_default()) {
      c.container_style.reset();
    } else if (!c.container_style) {
      c.container_style = std::make_unique<ContainerStyle>(std::move(next));
    }
    return;
  }
  const bool text_group = old.style_value != next.style_value ||
                          old.separator_style != next.separator_style ||
                          old.code_a != next.code_a || old.code_b != next.code_b;
  const bool code = old.container_code != next.container_code;
  const bool separator = !same_separator(old.separator, next.separator);
  const bool selection = old.selection_color != next.selection_color;
  const bool colors = old.placeholder_color != next.placeholder_color || selection ||
                      old.separator_color != next.separator_color;
  const bool separator_style_changed = old.separator_style != next.separator_style;
  const bool code_a_changed = old.code_a != next.code_a;
  if (code) {
    TreeClasses& t = tree_classes(tree);
    if (next.container_code == 1 && old.container_code != 1) ++t.code_one_count;
    if (old.container_code == 1 && next.container_code != 1) --t.code_one_count;
  }
  if (next.is_default()) {
    c.container_style.reset();
  } else {
    c.container_style = std::make_unique<ContainerStyle>(std::move(next));
  }

  const TreeNodeKind kind = tree.node(node).kind;
  auto mark_text_host = [&] {
    const uint32_t host = text_host(tree, node);
    if (tree.node(host).kind == TreeNodeKind::Text) tree.mark_dirty(host, dirty::kTextLayout);
  };
  if (text_group && kind == TreeNodeKind::Text) mark_text_host();
  if (kind != TreeNodeKind::Text && (separator_style_changed || code_a_changed || selection)) {
    tree.mark_text_roots(node);
  }
  if (code) {
    std::optional<uint32_t> remembered;
    uint32_t at = node;
    while (at != kNoIndex) {
      const NodeClasses* r = node_classes(tree, at);
      const uint8_t value =
          r != nullptr && r->container_style ? r->container_style->container_code : uint8_t{255};
      if (value == 1) {
        remembered = at;
      } else if (value != 255 && remembered) {
        break;
      }
      at = tree.node(at).parent;
    }
    tree_classes(tree).code_changes.push_back(remembered.value_or(node));
  }
  if (kind == TreeNodeKind::Text && selection) mark_text_host();
  if (kind == TreeNodeKind::TextInput && colors) tree.mark_dirty(node, dirty::kTextInput);
  if (separator) {
    const std::vector<uint32_t> children = tree.node(node).children;
    for (const uint32_t child : children) {
      if (!tree.is_live(child) || tree.node(child).parent != node) continue;
      if (takes_part(tree, child) && !tree.node(child).inline_text) restyle_node(tree, child);
    }
  }
}

bool mark_code_overrides(ComponentTree& tree, uint32_t node, uint8_t inherited) {
  const NodeClasses* r = node_classes(tree, node);
  const uint8_t code =
      r != nullptr && r->container_style ? r->container_style->container_code : uint8_t{255};
  const uint8_t passed = code == 255 ? inherited : code;
  const uint8_t to_children = passed == 2 || passed == 3 ? uint8_t{0} : passed;
  bool below = false;
  const std::vector<uint32_t> children = tree.node(node).children;
  for (const uint32_t child : children) below = mark_code_overrides(tree, child, to_children) || below;
  if (below || r != nullptr) ensure_node_classes(tree, node).code_override_below = below ? 1 : 0;
  return below || (inherited == 1 && code != 1 && code != 255);
}

void ClassServices::restyle_from_classes(ComponentTree& tree, uint32_t slab) {
  restyle_node(tree, slab);
}

void ClassServices::reapply_classes(ComponentTree& tree, uint32_t slab) { restyle_node(tree, slab); }

}  // namespace kiz_core::core::classes
