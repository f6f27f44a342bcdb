// Class resolution and installation: class texts through the cache, state
// styles as layer-1 rules, part classes and styles, data state names.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <kiz_core/base/log.hpp>
#include <kiz_core/core/classes/apply.hpp>
#include <kiz_core/core/classes/nodes.hpp>
#include <kiz_core/core/classes/state_rules.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/tailwind/class_list.hpp>

namespace kiz_core::core::classes {

namespace {

bool blank(std::string_view text) noexcept {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

StyleSlots& ensure_slots(ComponentTree& tree, uint32_t node) {
  NodeClasses& c = ensure_node_classes(tree, node);
  if (!c.style_slots) {
    c.style_slots = std::make_unique<StyleSlots>();
    c.style_slots->own = c.class_style;
  }
  return *c.style_slots;
}

bool same_lists(const StyleRuleList& a, const StyleRuleList& b) {
  if (!a || !b) return !a && !b;
  if (a == b) return true;
  if (a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i) {
    const style::StyleDecl& x = (*a)[i];
    const style::StyleDecl& y = (*b)[i];
    if (x.index() != y.index()) return false;
    const auto* vx = std::get_if<style::decl::Value>(&x);
    const auto* vy = std::get_if<style::decl::Value>(&y);
    if (vx != nullptr) {
      if (vx->property != vy->property || !values_equal(vx->value, vy->value)) return false;
      continue;
    }
    const auto* dx = std::get_if<style::decl::DefaultValue>(&x);
    const auto* dy = std::get_if<style::decl::DefaultValue>(&y);
    if (dx != nullptr) {
      if (dx->property != dy->property || !values_equal(dx->value, dy->value)) return false;
      continue;
    }
    // Other entries count as different unless they are the same list.
    return false;
  }
  return true;
}

}  // namespace

void set_classes(ComponentTree& tree, uint32_t node, std::optional<std::string> text,
                 std::optional<std::vector<std::string>> extra) {
  NodeClasses& c = ensure_node_classes(tree, node);
  if (!c.class_list) c.class_list = std::make_unique<ClassList>();
  if (text) c.class_list->text = std::move(*text);
  if (extra) c.class_list->extra = std::move(*extra);
  const std::string key = c.class_list->key();
  SharedClassStyle own;
  if (!blank(key)) {
    TreeClasses& t = tree_classes(tree);
    auto [style, fresh] = t.utility.cache.resolve(t.utility.parser, key);
    if (fresh && !style->unknown.empty() && t.warnings_enabled) {
      KIZ_LOG(base::Level::Warn, "kiz_core::core::classes", "unknown classes: {}",
              fmt::join(style->unknown, " "));
    }
    own = std::move(style);
  }
  install_class_style(tree, node, std::move(own));
}

void set_class_text(ComponentTree& tree, uint32_t id, std::string_view text) {
  const auto slab = tree.lookup(id);
  if (!slab) return;
  if (blank(text)) {
    const NodeClasses* c = node_classes(tree, *slab);
    if (c == nullptr || !c->class_list) return;
  }
  set_classes(tree, *slab, std::string(text), std::nullopt);
}

void set_theme_variables(ComponentTree& tree, std::shared_ptr<const components::Tokens> tokens) {
  TreeClasses& t = tree_classes(tree);
  const auto* current = t.utility.parser.target<tailwind::ThemedParser>();
  // A parser of another kind reads no theme variables.
  if (current == nullptr) return;
  const components::Tokens& old =
      current->theme->variables ? *current->theme->variables : *tailwind::default_theme_variables();
  const components::Tokens& next = tokens ? *tokens : *tailwind::default_theme_variables();
  if (old == next) return;
  auto theme = std::make_shared<tailwind::UtilityTheme>(*current->theme);
  theme->variables = std::move(tokens);
  t.utility.parser = tailwind::utility_parser(std::move(theme));
  t.utility.cache.clear();
  for (uint32_t i = 0; i < tree.slab_size(); ++i) {
    if (!tree.is_live(i)) continue;
    const NodeClasses* c = node_classes(tree, i);
    if (c == nullptr) continue;
    std::vector<std::pair<uint32_t, std::string>> parts;
    if (c->style_slots) parts = c->style_slots->part_texts;
    if (c->class_list) set_classes(tree, i, std::nullopt, std::nullopt);
    for (const auto& [key, text] : parts) {
      if (tree.is_live(i)) set_part_classes(tree, i, static_cast<uint8_t>(key), text);
    }
  }
}

void install_class_style(ComponentTree& tree, uint32_t node, SharedClassStyle own) {
  NodeClasses& c = ensure_node_classes(tree, node);
  SharedClassStyle effective;
  if (c.style_slots) {
    c.style_slots->own = own;
    const SharedClassStyle& state = c.style_slots->state_style;
    if (own && state) {
      effective = std::make_shared<ClassStyle>(ClassStyle::merge(*own, *state));
    } else if (own) {
      effective = own;
    } else {
      effective = state;
    }
  } else {
    effective = std::move(own);
  }
  const bool old_groups = c.class_style && !c.class_style->group_names.empty();
  const bool new_groups = effective && !effective->group_names.empty();
  c.class_style = effective;
  {
    ClassState& state = *tree.node(node).class_state;
    state.flags = effective && (effective->flags & flags::kDirection) != 0
                      ? kClassDependsOnDirection
                      : uint8_t{0};
  }
  const uint8_t tracked = effective ? static_cast<uint8_t>(effective->tracked & 0x7) : uint8_t{0};
  if (tracked != c.tracked_states) {
    c.tracked_states = tracked;
    send_watched_states(tree, node);
    const uint16_t held = c.states & (states::kActive | states::kHover);
    if ((held & ~tracked) != 0) {
      set_interaction_states(tree, node, static_cast<uint8_t>(c.states & (tracked | states::kFocus)));
    }
  }
  restyle_node(tree, node);
  if (old_groups || new_groups) restyle_group_members(tree, node);
}

void set_state_style(ComponentTree& tree, uint32_t node, uint8_t slot, StyleRuleList list) {
  StyleSlots& slots = ensure_slots(tree, node);
  if (list && list->empty()) list.reset();
  if (slot >= kStateSlots) {
    auto found = std::find_if(slots.part_styles.begin(), slots.part_styles.end(),
                              [slot](const auto& e) { return e.first == slot; });
    if (found != slots.part_styles.end()) {
      if (list) {
        found->second = std::move(list);
      } else {
        slots.part_styles.erase(found);
      }
    } else {
      if (!list) return;
      slots.part_styles.emplace_back(slot, std::move(list));
    }
    restyle_part(tree, node, slot);
    return;
  }
  if (same_lists(slots.state_styles[slot], list)) return;
  slots.state_styles[slot] = std::move(list);
  std::vector<ClassRule> rules;
  for (unsigned i = 0; i < kStateSlots; ++i) {
    if (std::optional<ClassRule> rule = state_style_rule(i, slots.state_styles[i])) {
      rules.push_back(std::move(*rule));
    }
  }
  slots.state_style =
      rules.empty() ? nullptr
                    : std::make_shared<ClassStyle>(ClassStyle::from_rules(std::move(rules), {}));
  SharedClassStyle own = slots.own;
  install_class_style(tree, node, std::move(own));
}

void set_part_classes(ComponentTree& tree, uint32_t node, uint8_t key, const std::string& text) {
  if (blank(text)) {
    set_part_class_style(tree, node, key, nullptr);
    return;
  }
  TreeClasses& t = tree_classes(tree);
  SharedClassStyle style = t.utility.cache.resolve(t.utility.parser, text).first;
  set_part_class_style(tree, node, key, std::move(style));
  NodeClasses* c = node_classes(tree, node);
  if (c != nullptr && c->style_slots) c->style_slots->part_texts.emplace_back(key, text);
}

void set_part_class_style(ComponentTree& tree, uint32_t node, uint8_t key, SharedClassStyle style) {
  StyleSlots& slots = ensure_slots(tree, node);
  std::erase_if(slots.part_texts, [key](const auto& e) { return e.first == key; });
  auto found = std::find_if(slots.part_classes.begin(), slots.part_classes.end(),
                            [key](const auto& e) { return e.first == key; });
  if (found != slots.part_classes.end()) {
    if (style) {
      found->second = std::move(style);
    } else {
      slots.part_classes.erase(found);
    }
  } else {
    if (!style) return;
    slots.part_classes.emplace_back(key, std::move(style));
  }
  restyle_part(tree, node, key);
}

void restyle_part(ComponentTree& tree, uint32_t node, uint8_t key) {
  if (key == kPlaceholderPart) {
    if (tree.node(node).kind == TreeNodeKind::Page) tree.mark_dirty(node, dirty::kPageRoot);
    return;
  }
  // The list insets part (key 12) hands its lengths to the list state,
  // which keeps no class insets in this tree; other keys do nothing.
}

void set_state_names(ComponentTree& tree, uint32_t node, std::vector<std::string> names) {
  NodeClasses& c = ensure_node_classes(tree, node);
  if (c.state_names == names) return;
  c.state_names = std::move(names);
  if (!c.class_style) return;
  const SharedClassStyle rules = c.class_style;
  if ((rules->flags & flags::kDataStates) != 0) restyle_node(tree, node);
  if (!rules->group_names.empty()) restyle_group_members(tree, node);
}

}  // namespace kiz_core::core::classes
