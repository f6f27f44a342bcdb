// The class and style step of a node: class strings, the style-derived
// record, their combination and the restyle of the node.
#include <kiz_core/core/components/classes.hpp>

#include <kiz_core/color/model.hpp>
#include <kiz_core/core/classes/nodes.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/components/build.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core::components {

bool is_blank(std::string_view text) noexcept {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

namespace {

uint16_t states_of(const std::vector<element::StyleRule>& rules) noexcept {
  uint16_t states = 0;
  for (const element::StyleRule& rule : rules) states |= rule.state;
  return states;
}

style::StyleDecl lower(const element::StyleDecl& declaration) {
  struct Visitor {
    style::StyleDecl operator()(const element::decl::Set& d) const {
      return style::decl::Value{d.property, d.value};
    }
    style::StyleDecl operator()(const element::decl::SecondarySet& d) const {
      return style::decl::Value{d.property, d.value};
    }
    style::StyleDecl operator()(const element::decl::Colors& d) const {
      const color::Hsla light{d.colors.light.h, d.colors.light.s, d.colors.light.l, d.colors.light.a};
      return style::decl::Value{d.property, style::StyleValue(style::value::Color{light.to_rgba8()})};
    }
  };
  return std::visit(Visitor{}, declaration);
}

}  // namespace

const StyleRuleRecord* rule_record(const StyleRecord& record) noexcept {
  return static_cast<const StyleRuleRecord*>(record.get());
}

StyleRecord style_rules_for(const element::ElementStyle& style) {
  auto record = std::make_shared<StyleRuleRecord>();
  if (style.rules) record->rules = *style.rules;
  record->group_names = style.group_names;
  for (std::size_t i = 0; i < style.bindings.size(); ++i) {
    const element::StyleBinding binding = style.bindings[i];
    if (!binding) continue;
    element::ElementStyle produced;
    (*binding)(produced);
    if (produced.rules) {
      record->rules.insert(record->rules.end(), produced.rules->begin(), produced.rules->end());
    }
  }
  record->states_read = states_of(record->rules);
  return record;
}

StyleRecord merge_rules(const StyleRecord& first, const StyleRecord& second) {
  auto record = std::make_shared<StyleRuleRecord>();
  for (const StyleRuleRecord* part : {rule_record(first), rule_record(second)}) {
    if (part == nullptr) continue;
    record->rules.insert(record->rules.end(), part->rules.begin(), part->rules.end());
    if (record->group_names.empty()) record->group_names = part->group_names;
  }
  record->states_read = states_of(record->rules);
  return record;
}

uint16_t element_states(uint16_t interaction_states) noexcept {
  uint16_t states = 0;
  if ((interaction_states & 1) != 0) states |= element::state::kPressed | element::state::kActive;
  if ((interaction_states & 2) != 0) states |= element::state::kHover;
  if ((interaction_states & 4) != 0) states |= element::state::kFocus;
  return states;
}

uint8_t tracked_states(uint16_t states_read) noexcept {
  uint8_t tracked = 0;
  if ((states_read & (element::state::kPressed | element::state::kActive)) != 0) tracked |= 1;
  if ((states_read & element::state::kHover) != 0) tracked |= 2;
  if ((states_read & element::state::kFocus) != 0) tracked |= 4;
  return tracked;
}

uint8_t tracked_states_of(const StyleRecord& record) noexcept {
  const StyleRuleRecord* rules = rule_record(record);
  return rules != nullptr ? tracked_states(rules->states_read) : uint8_t{0};
}

std::vector<style::StyleDecl> declarations_for(const StyleRuleRecord* record, uint16_t states) {
  std::vector<style::StyleDecl> out;
  if (record == nullptr) return out;
  out.reserve(record->rules.size());
  // Rules without states first, then the state rules: a state style outranks
  // the plain style of the same property, whatever their order in the list
  // (a bound background must not hide the hover background).
  for (const bool stated : {false, true}) {
    for (const element::StyleRule& rule : record->rules) {
      // FIXME: group states and the dark scheme join with the class machinery
      // that tracks them; such rules do not apply yet.
      if (rule.group != 0 || rule.group_state != 0 || rule.dark != 0) continue;
      if ((rule.state != 0) != stated || (rule.state & states) != rule.state) continue;
      out.push_back(lower(rule.declaration));
    }
  }
  return out;
}

}  // namespace kiz_core::core::components

namespace kiz_core::core {

using components::StyleRecord;
using components::StyleRecords;

StyleRecords ComponentTree::apply_classes_and_style(uint32_t node, const element::ElementStyle& style,
                                                    const element::ElementStyle& old_style,
                                                    StyleRecords old_records,
                                                    const std::optional<base::SharedStr>& class_string,
                                                    StyleRecord context) {
  if (class_string && !components::is_blank(class_string->view())) {
    const StyleRecord parsed = components::joins::class_context_for(*this, *class_string);
    StyleRecord rules = components::joins::merge_class_context(*this, parsed, context);
    StyleRecords records = style_step(node, style, old_style, std::move(old_records), std::move(rules));
    class_cache.insert_or_assign(node, components::ClassCacheEntry{*class_string, records.first, context});
    return records;
  }
  class_cache.erase(node);
  return style_step(node, style, old_style, std::move(old_records), std::move(context));
}

StyleRecords ComponentTree::style_step(uint32_t node, const element::ElementStyle& style,
                                       const element::ElementStyle& old_style, StyleRecords old_records,
                                       StyleRecord class_rules) {
  StyleRecord derived;
  if (style == old_style) {
    derived = old_records.first;
  } else if (!style.is_empty()) {
    derived = components::style_rules_for(style);
  }
  const bool same = derived == old_records.first && class_rules == old_records.second;
  if (!same) {
    StyleRecord applied;
    if (derived && class_rules) {
      // Class rules first, so that the element's own style wins.
      applied = components::merge_rules(class_rules, derived);
    } else {
      applied = derived ? derived : class_rules;
    }
    if (lookup(node)) restyle_node(node, std::move(applied));
  }
  return StyleRecords{std::move(derived), std::move(class_rules)};
}

void ComponentTree::restyle_node(uint32_t node, StyleRecord record) {
  const components::StyleRuleRecord* rules = components::rule_record(record);
  const uint8_t tracked = components::tracked_states_of(record);
  uint8_t old_tracked = 0;
  if (auto applied = applied_styles.find(node); applied != applied_styles.end()) {
    old_tracked = components::tracked_states_of(applied->second);
  }
  uint16_t states = 0;
  if (auto found = node_states.find(node); found != node_states.end()) {
    // A state the view stops reporting would never be cleared: drop it now.
    found->second = static_cast<uint16_t>(found->second & ~(old_tracked & ~tracked));
    states = found->second;
    if (states == 0) node_states.erase(found);
  }
  std::vector<style::StyleDecl> declarations =
      components::declarations_for(rules, components::element_states(states));
  auto computed = std::make_unique<style::ComputedStyle>();
  for (const style::StyleDecl& declaration : declarations) (void)declaration.apply(*computed);
  if (record) {
    applied_styles.insert_or_assign(node, std::move(record));
  } else {
    applied_styles.erase(node);
  }
  (void)apply(op::SetStyle{std::move(declarations), std::move(computed), node});
  if (tracked != old_tracked) {
    if (auto slab = lookup(node)) classes::send_watched_states(*this, *slab);
  }
}

void ComponentTree::set_interaction_states(uint32_t node, uint16_t states) {
  uint16_t& stored = node_states[node];
  const uint16_t changed = static_cast<uint16_t>(
      components::element_states(stored) ^ components::element_states(states));
  stored = states;
  if (states == 0) node_states.erase(node);
  // Rules of the class core read the same report (1 active, 2 hover, 4
  // focus); nodes without class records have none.
  if (auto slab = lookup(node); slab && classes::node_classes(*this, *slab) != nullptr) {
    classes::set_interaction_states(*this, *slab, static_cast<uint8_t>(states & 0x7));
  }
  auto applied = applied_styles.find(node);
  if (applied == applied_styles.end()) return;
  const components::StyleRuleRecord* rules = components::rule_record(applied->second);
  if (rules == nullptr || (rules->states_read & changed) == 0) return;
  StyleRecord record = applied->second;
  restyle_node(node, std::move(record));
}

}  // namespace kiz_core::core
