// Node traits: the small record of facts about a node that the layout
// tree's passes read (interactive, label length, kinds, blank text).
#include <algorithm>
#include <string_view>

#include <utf8proc.h>

#include <kiz_core/core/node_messages.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/css/utf8.hpp>

namespace kiz_core::core {
namespace {

// is_trait_space: white space as the traits count it.
constexpr bool is_trait_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// is_word_character: an ASCII letter or digit, or a Unicode letter or number.
bool is_word_character(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

struct TextFacts {
  bool disclosure = false;
  bool visible = false;
  bool word = false;
};

TextFacts text_facts(std::string_view text) {
  TextFacts facts;
  bool leading = true;
  for (std::size_t at = 0; at < text.size();) {
    const css::Utf8Char ch = css::decode_utf8(text, at);
    at += ch.length;
    const bool space = is_trait_space(ch.code_point);
    if (leading && !space) {
      leading = false;
      const char32_t c = ch.code_point;
      facts.disclosure = c == 0x25B8 || c == 0x25B9 || c == 0x25BE || c == 0x25BF;
    }
    if (!space) facts.visible = true;
    if (!facts.word && is_word_character(ch.code_point)) facts.word = true;
  }
  return facts;
}

// label_length: Unicode scalar values after trimming white space, at most
// 65535.
uint16_t label_length(std::string_view label) {
  std::vector<char32_t> chars;
  for (std::size_t at = 0; at < label.size();) {
    const css::Utf8Char ch = css::decode_utf8(label, at);
    at += ch.length;
    chars.push_back(ch.code_point);
  }
  auto first = std::find_if_not(chars.begin(), chars.end(), is_trait_space);
  auto last = std::find_if_not(chars.rbegin(), chars.rend(), is_trait_space).base();
  const std::ptrdiff_t n = first < last ? last - first : 0;
  return static_cast<uint16_t>(std::min<std::ptrdiff_t>(n, 65535));
}

bool has_press(const ListenerSet& set) { return listens_for_press(set); }

}  // namespace

void ComponentTree::refresh_node_traits(uint32_t slab) {
  const TreeNode& n = node(slab);
  if (!n.layout_node) return;
  const uint8_t k = kind_byte(n.kind);
  NodeTraits t;

  // 1 and 2. Interactive, and the label of an interactive node.
  // FIXME: view-style roles and the label's optional flag join with the
  // view style record; the accessible label (prop kind 1) stands for it.
  t.interactive = n.kind == TreeNodeKind::TextInput || (!n.inline_text && has_press(n.listeners));
  if (t.interactive) {
    if (auto it = labels.find(n.id); it != labels.end()) t.label_length = label_length(it->second.view());
  }

  // 4. The other fields.
  if (const style::ComputedStyle* s = n.style.get()) {
    auto corner = [&](const std::optional<float>& r) { return std::max(r.value_or(s->border_radius), 0.0f); };
    t.largest_radius = std::max({corner(s->radius_top_left), corner(s->radius_top_right),
                                 corner(s->radius_bottom_right), corner(s->radius_bottom_left)});
    const float widths[4] = {s->border_widths.top, s->border_widths.right, s->border_widths.bottom,
                             s->border_widths.left};
    const style::Rgba8 colors[4] = {s->border_colors.top, s->border_colors.right,
                                    s->border_colors.bottom, s->border_colors.left};
    for (int i = 0; i < 4; ++i) {
      if (widths[i] > 0.0f) {
        t.first_border_color = colors[i];
        break;
      }
    }
  }
  if (n.scroll) t.scroll_mode = static_cast<uint8_t>((n.scroll->horizontal ? 1 : 0) + 1);
  t.input_or_text = k == 7 || k == 1;
  t.scroll_view = k == 4 || k == 5;
  t.tree_root = root_ && *root_ == slab;
  t.window_root = k == 9 || k == 10;
  t.container_kind = k == 3 || k == 5 || k == 14 || k == 15 || k == 16 || k == 18;
  t.text_input = k == 7;
  t.animates_property_1 = std::any_of(n.animations.begin(), n.animations.end(),
                                      [](const AnimationEntry& e) { return e.kind == 1; });
  t.gesture_handlers = has_press(n.listeners);
  for (EventKind kind : {EventKind::PanStart, EventKind::PanEnd, EventKind::PinchStart,
                         EventKind::PinchEnd, EventKind::RotationStart, EventKind::RotationEnd,
                         EventKind::Touch}) {
    t.gesture_handlers = t.gesture_handlers || n.listeners.has(kind);
  }
  t.leaf_kind = k == 3 || k == 13 || k == 14 || k == 15 || k == 18;
  t.overlay_root = k == 17;

  // 3. The text of a text block's content.
  if (n.kind == TreeNodeKind::Text) {
    if (const auto* text = std::get_if<measure::Text>(&layout.context(*n.layout_node));
        text != nullptr && text->context && text->context->content) {
      const TextFacts facts = text_facts(text->context->content->text);
      t.disclosure_mark = facts.disclosure;
      t.has_visible_text = facts.visible;
      t.has_word_characters = facts.word;
      t.text_wraps = !text->context->content->no_wrap;
    }
  }

  // The setter: a change lays the tree out again.
  TreeNode& again = node(slab);
  if (again.traits == t) return;
  again.traits = t;
  layout_dirty = true;
}

}  // namespace kiz_core::core
