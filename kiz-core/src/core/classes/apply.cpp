#include <kiz_core/core/classes/apply.hpp>

#include <kiz_core/core/classes/composite.hpp>
#include <kiz_core/core/classes/current_color.hpp>
#include <kiz_core/core/classes/declarations.hpp>
#include <kiz_core/core/classes/nodes.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::core::classes {

namespace {

using P = style::StyleProperty;

bool routed_to_part(const ClassRule& rule) noexcept {
  return rule.placeholder != 0 || rule.selection != 0;
}

// The colour a declaration gives property 126, if it sets it: a colour or
// nothing (any other value).
std::optional<std::optional<uint32_t>> color_declaration(const StyleDecl& d, uint8_t dark) {
  const style::StyleValue* value = nullptr;
  if (const auto* x = std::get_if<decl::Property>(&d); x != nullptr && x->code == P::Color) {
    value = &x->value;
  } else if (const auto* x = std::get_if<decl::LightDark>(&d); x != nullptr && x->code == P::Color) {
    value = dark == 1 ? &x->dark : &x->light;
  } else if (const auto* x = std::get_if<decl::Entry>(&d)) {
    if (const auto* v = std::get_if<style::decl::Value>(&x->entry); v != nullptr && v->property == P::Color) {
      value = &v->value;
    }
  }
  if (value == nullptr) return std::nullopt;
  return rgba_color(*value);
}

bool sets_background_color(const StyleDecl& d) {
  if (const auto* x = std::get_if<decl::Property>(&d)) return x->code == P::BackgroundColor;
  if (const auto* x = std::get_if<decl::Entry>(&d)) {
    const auto* v = std::get_if<style::decl::Value>(&x->entry);
    return v != nullptr && v->property == P::BackgroundColor;
  }
  if (const auto* x = std::get_if<decl::LightDark>(&d)) return x->code == P::BackgroundColor;
  if (const auto* x = std::get_if<decl::CurrentColorOpacity>(&d)) {
    return x->code == P::BackgroundColor;
  }
  return false;
}

bool gradient_record(const CompositeRecord& r) noexcept { return r.kind >= 30 && r.kind <= 38; }

bool sets_background_image(const StyleDecl& d) {
  if (const auto* x = std::get_if<decl::Entry>(&d)) {
    const auto* v = std::get_if<style::decl::Value>(&x->entry);
    return v != nullptr && v->property == P::BackgroundImage;
  }
  if (const auto* x = std::get_if<decl::Composite>(&d)) return gradient_record(x->record);
  if (const auto* x = std::get_if<decl::LightDarkComposite>(&d)) {
    return gradient_record(x->light) || gradient_record(x->dark);
  }
  return false;
}

bool interactive(const ClassRule& rule) noexcept {
  return (rule.states & states::kInteractive) != 0 ||
         (rule.group && (rule.group_states & states::kInteractive) != 0);
}

// The passes the node and part walkers share: early and main passes, the
// part pass and the layer-1 pass, with the finishing between them.
template <class FinishMain>
void walk(const ClassStyle& rules, const MatchContext& context, const DataProbe& probe,
          const UtilityClassContext& utility, float zero_width, uint32_t rules_color,
          bool selection_like_placeholder, style::ComputedStyle& style, ContainerStyle& container,
          FinishMain finish_main) {
  CompositeState composite;
  composite.current_color = rules_color;
  composite.zero_width = zero_width;

  // Early pass.
  for (const ClassRule& rule : rules.rules) {
    if (routed_to_part(rule) || !rule.matches(context, probe)) continue;
    for (const StyleDecl& d : rule.declarations) {
      if (const auto* x = std::get_if<decl::EarlyCurrentColor>(&d)) {
        set_color(style, x->code, rules_color);
      } else if (const auto* y = std::get_if<decl::EarlyProperty>(&d)) {
        (void)style.apply(y->code, y->value);
      }
    }
  }

  // Main pass, with the background tracking.
  bool layer1 = false;
  bool hover_bg = false;
  bool hover_image = false;
  for (const ClassRule& rule : rules.rules) {
    if (routed_to_part(rule) || !rule.matches(context, probe)) continue;
    if (rule.layer == 1) layer1 = true;
    bool sets_bg = false;
    bool sets_image = false;
    for (const StyleDecl& d : rule.declarations) {
      apply_declaration(d, context.dark, rule.layer, style, container, composite);
      sets_bg = sets_bg || sets_background_color(d);
      sets_image = sets_image || sets_background_image(d);
    }
    if (interactive(rule)) {
      if (sets_bg) {
        hover_bg = true;
        hover_image = false;
      }
      if (sets_image) hover_image = true;
    } else if (sets_bg) {
      hover_bg = false;
    }
  }
  const uint32_t background = style.background_color;

  // Part pass.
  for (const ClassRule& rule : rules.rules) {
    if (!routed_to_part(rule) || rule.declarations.size() != 1 || !rule.matches(context, probe)) {
      continue;
    }
    const auto* d = std::get_if<decl::Property>(&rule.declarations.front());
    if (d == nullptr) continue;
    const std::optional<uint32_t> color = rgba_color(d->value);
    if (!color) continue;
    if (rule.placeholder != 0) {
      if (d->code == P::Color) container.placeholder_color = *color;
    } else if (selection_like_placeholder ? d->code == P::Color : d->code == P::BackgroundColor) {
      container.selection_color = *color;
    }
  }

  // Finish.
  const auto [vw, vh] = std::pair{context.viewport_width, context.viewport_height};
  composite.finish(style, container, utility, vw, vh, group::kAll);
  finish_main(style);
  if ((rules.flags & flags::kCurrentColor) != 0) resolve_current_color(style, rules_color);

  // Layer-1 pass.
  if (layer1) {
    composite.touched = 0;
    composite.transform_parts = 0;
    composite.viewport_lengths.clear();
    for (const ClassRule& rule : rules.rules) {
      if (rule.layer != 1 || routed_to_part(rule) || !rule.matches(context, probe)) continue;
      for (const StyleDecl& d : rule.declarations) {
        apply_declaration(d, context.dark, 1, style, container, composite);
      }
    }
    composite.finish(style, container, utility, vw, vh, composite.touched);
    if ((rules.flags & flags::kCurrentColor) != 0) resolve_current_color(style, rules_color);
  }

  // Background reset.
  if (hover_bg && !hover_image && style.background_color == background) {
    clear_background_images(style);
  }
}

}  // namespace

uint32_t rules_current_color(const ClassStyle& style, const MatchContext& context,
                             const DataProbe& probe, std::optional<uint32_t> inherited,
                             std::optional<uint32_t> own) {
  std::optional<uint32_t> by_layer[2];
  for (const ClassRule& rule : style.rules) {
    if (routed_to_part(rule) || !rule.matches(context, probe)) continue;
    for (const StyleDecl& d : rule.declarations) {
      if (const auto set = color_declaration(d, context.dark)) by_layer[rule.layer == 1 ? 1 : 0] = *set;
    }
  }
  if (by_layer[1]) return *by_layer[1];
  if (own) return *own;
  if (by_layer[0]) return *by_layer[0];
  if (inherited) return *inherited;
  return kOpaqueBlack;
}

void apply_rules(const ClassStyle& rules, const MatchContext& context, const DataProbe& probe,
                 const UtilityClassContext& utility, float zero_width, style::ComputedStyle& style,
                 ContainerStyle& container, const ApplyFinish& finish) {
  const uint32_t rules_color =
      (rules.flags & flags::kCurrentColor) != 0 ? finish.current_color : kOpaqueBlack;
  walk(rules, context, probe, utility, zero_width, rules_color, false, style, container,
       [&](style::ComputedStyle& s) {
         if (finish.inline_rules != nullptr) apply_late_inline(*finish.inline_rules, s);
         resolve_current_color(s, finish.current_color);
         if (finish.tree != nullptr) {
           if (const ChildSeparator* sep = takes_separator(*finish.tree, finish.node)) {
             apply_separator(*sep, s, 1, finish.direction);
           }
         }
       });
}

void apply_part_rules(const ClassStyle& rules, const MatchContext& context,
                      const UtilityClassContext& utility, style::ComputedStyle& style,
                      ContainerStyle& container, const std::vector<style::StyleDecl>* part_list,
                      uint32_t part_color) {
  const DataProbe probe;
  const uint32_t rules_color =
      (rules.flags & flags::kCurrentColor) != 0
          ? rules_current_color(rules, context, probe, std::nullopt, std::nullopt)
          : kOpaqueBlack;
  walk(rules, context, probe, utility, 8.0f, rules_color, true, style, container,
       [&](style::ComputedStyle& s) {
         if (part_list == nullptr) return;
         apply_late_inline(*part_list, s);
         resolve_current_color(s, part_color);
       });
}

// --- Separators -------------------------------------------------------------------

const ChildSeparator* takes_separator(const ComponentTree& tree, uint32_t node) {
  const TreeNode& n = tree.node(node);
  if (n.parent == kNoIndex || n.inline_text) return nullptr;
  const NodeClasses* parent = node_classes(tree, n.parent);
  if (parent == nullptr || !parent->container_style || !parent->container_style->separator) {
    return nullptr;
  }
  const std::vector<uint32_t>& children = tree.node(n.parent).children;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!takes_part(tree, *it)) continue;
    if (*it == node) return nullptr;
    return takes_part(tree, node) ? &*parent->container_style->separator : nullptr;
  }
  return nullptr;
}

namespace {

void set_zero(style::ComputedStyle& style, uint8_t code) {
  const style::StyleParseResult zero = style::parse_number_property(code, 0.0f);
  if (zero) (void)style.apply(code, *zero);
}

}  // namespace

void apply_separator(const ChildSeparator& sep, style::ComputedStyle& style, uint8_t pass,
                     uint8_t direction) {
  if (sep.x && sep.x_pass == pass) {
    const uint8_t near = direction == 1 ? P::MarginLeft : P::MarginRight;
    const uint8_t far = direction == 1 ? P::MarginRight : P::MarginLeft;
    if (sep.x_reverse == 0) {
      set_zero(style, far);
      (void)style.apply(near, *sep.x);
    } else {
      set_zero(style, near);
      (void)style.apply(far, *sep.x);
    }
  }
  if (sep.y && sep.y_pass == pass) {
    if (sep.y_reverse == 0) {
      set_zero(style, P::MarginTop);
      (void)style.apply(P::MarginBottom, *sep.y);
    } else {
      set_zero(style, P::MarginBottom);
      (void)style.apply(P::MarginTop, *sep.y);
    }
  }
}

// --- Entry points -----------------------------------------------------------------

void resolve_node_style(ComponentTree& tree, uint32_t node, float zero_width,
                        style::ComputedStyle& style, ContainerStyle& container) {
  const NodeClasses* record = node_classes(tree, node);
  const std::vector<style::StyleDecl>& inline_list = inline_rules(tree, node);
  const std::optional<uint32_t> inherited = inherited_color(tree, node);
  const auto [own_rgba, own_color] = inline_color(inline_list);
  const std::optional<uint32_t> own = own_rgba ? std::optional<uint32_t>(own_color) : std::nullopt;
  const uint8_t direction = resolved_direction(tree, node);

  if (record == nullptr || !record->class_style) {
    const uint32_t current = own ? *own : inherited.value_or(kOpaqueBlack);
    apply_early_inline(inline_list, style);
    apply_late_inline(inline_list, style);
    resolve_current_color(style, current);
    if (const ChildSeparator* sep = takes_separator(tree, node)) {
      apply_separator(*sep, style, 1, direction);
    }
    return;
  }

  // Held for the call: a restyle below may replace the node's rules.
  const SharedClassStyle rules = record->class_style;
  uint8_t structure = 0;
  const uint32_t parent = tree.node(node).parent;
  const bool structural = (rules->flags & flags::kStructure) != 0;
  if (structural) structure = sibling_structure(tree, node);
  const auto [context, probe] = MatchContext::for_node(tree, node, structure, direction);
  const uint32_t current = rules_current_color(*rules, context, probe, inherited, own);
  apply_early_inline(inline_list, style);
  ApplyFinish finish{&inline_list, current, &tree, node, direction};
  apply_rules(*rules, context, probe, tree_classes(tree).utility, zero_width, style, container,
              finish);
  if (structural && parent != kNoIndex) ensure_node_classes(tree, parent).structural_children = 1;
}

std::optional<style::ComputedStyle> resolve_part_style(ComponentTree& tree, uint32_t node,
                                                       uint8_t part) {
  const NodeClasses* record = node_classes(tree, node);
  if (record == nullptr || !record->style_slots) return std::nullopt;
  const StyleSlots& slots = *record->style_slots;
  SharedClassStyle classes;
  for (const auto& [key, style] : slots.part_classes) {
    if (key == part) {
      classes = style;
      break;
    }
  }
  StyleRuleList list;
  for (const auto& [key, entries] : slots.part_styles) {
    if (key == part) {
      list = entries;
      break;
    }
  }
  if (!list && !classes) return std::nullopt;
  style::ComputedStyle style;
  uint32_t part_color = kOpaqueBlack;
  if (list) {
    const auto [rgba, color] = inline_color(*list);
    if (rgba) part_color = color;
    apply_early_inline(*list, style);
    if (!classes) {
      apply_late_inline(*list, style);
      resolve_current_color(style, part_color);
      return style;
    }
  }
  const auto [context, probe] = MatchContext::for_part(tree, node);
  (void)probe;
  ContainerStyle scratch;
  apply_part_rules(*classes, context, tree_classes(tree).utility, style, scratch,
                   list ? list.get() : nullptr, part_color);
  return style;
}

}  // namespace kiz_core::core::classes
