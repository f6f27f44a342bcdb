// The class and style step of a node: class strings, the style-derived
// record, their combination and the restyle of the node.
#include <kiz_core/core/components/classes.hpp>

#include <algorithm>
#include <iterator>

#include <kiz_core/color/model.hpp>
#include <kiz_core/core/classes/matching.hpp>
#include <kiz_core/core/classes/nodes.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/components/build.hpp>
#include <kiz_core/core/components/view.hpp>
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

style::StyleDecl lower(const element::StyleDecl& declaration, bool dark) {
  struct Visitor {
    bool dark;
    style::StyleDecl operator()(const element::decl::Set& d) const {
      return style::decl::Value{d.property, d.value};
    }
    style::StyleDecl operator()(const element::decl::SecondarySet& d) const {
      return style::decl::Value{d.property, d.value};
    }
    style::StyleDecl operator()(const element::decl::Colors& d) const {
      const element::Hsla& c = dark ? d.colors.dark : d.colors.light;
      const color::Hsla scheme{c.h, c.s, c.l, c.a};
      return style::decl::Value{d.property, style::StyleValue(style::value::Color{scheme.to_rgba8()})};
    }
  };
  return std::visit(Visitor{dark}, declaration);
}

bool has_conditions(const element::StyleRule& rule) noexcept {
  return rule.state != 0 || rule.group_state != 0 || rule.dark != 0;
}

// group_holds: the rule's group is in every state it asks for. A rule
// without a group index tests the unnamed group; an index beyond the names
// never holds.
bool group_holds(const element::StyleRule& rule, const std::vector<std::string_view>& names,
                 const RuleConditions& conditions) {
  if (rule.group_state == 0) return true;
  if (!conditions.group_states) return false;
  std::string_view name;
  if (rule.group != 0) {
    if (rule.group > names.size()) return false;
    name = names[rule.group - 1u];
  }
  return (conditions.group_states(name) & rule.group_state) == rule.group_state;
}

// append_rules: `rules` after the record's own, their group indexes moved
// from `names` onto the record's group names (new names appended).
void append_rules(StyleRuleRecord& record, const std::vector<element::StyleRule>& rules,
                  const std::vector<std::string_view>& names) {
  for (element::StyleRule rule : rules) {
    if (rule.group != 0 && rule.group <= names.size()) {
      const std::string_view name = names[rule.group - 1u];
      auto found = std::find(record.group_names.begin(), record.group_names.end(), name);
      if (found == record.group_names.end()) {
        record.group_names.push_back(name);
        found = std::prev(record.group_names.end());
      }
      rule.group = static_cast<uint8_t>(found - record.group_names.begin() + 1);
    }
    record.rules.push_back(std::move(rule));
  }
}

bool tests_group(const StyleRuleRecord& record) noexcept {
  return std::any_of(record.rules.begin(), record.rules.end(),
                     [](const element::StyleRule& r) { return r.group_state != 0; });
}

bool follows_scheme(const StyleRuleRecord& record) noexcept {
  return std::any_of(record.rules.begin(), record.rules.end(), [](const element::StyleRule& r) {
    return r.dark != 0 || std::holds_alternative<element::decl::Colors>(r.declaration);
  });
}

// restyle_records: restyles the nodes of `ids` with the records they show
// now (a restyle may run component code that changes them).
void restyle_records(ComponentTree& tree, const std::vector<uint32_t>& ids) {
  for (const uint32_t id : ids) {
    auto applied = tree.applied_styles.find(id);
    if (applied == tree.applied_styles.end()) continue;
    StyleRecord record = applied->second;
    tree.restyle_node(id, std::move(record));
  }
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
    if (produced.rules) append_rules(*record, *produced.rules, produced.group_names);
  }
  record->states_read = states_of(record->rules);
  return record;
}

StyleRecord merge_rules(const StyleRecord& first, const StyleRecord& second) {
  auto record = std::make_shared<StyleRuleRecord>();
  for (const StyleRuleRecord* part : {rule_record(first), rule_record(second)}) {
    if (part != nullptr) append_rules(*record, part->rules, part->group_names);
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

std::vector<style::StyleDecl> declarations_for(const StyleRuleRecord* record, uint16_t states,
                                               const RuleConditions& conditions) {
  std::vector<style::StyleDecl> out;
  if (record == nullptr) return out;
  out.reserve(record->rules.size());
  // Rules without conditions first, then the conditional ones: a state or
  // scheme style outranks the plain style of the same property, whatever
  // their order in the list (a bound background must not hide the hover
  // background).
  for (const bool conditional : {false, true}) {
    for (const element::StyleRule& rule : record->rules) {
      if (has_conditions(rule) != conditional || (rule.state & states) != rule.state) continue;
      if (rule.dark != 0 && !conditions.dark) continue;
      if (!group_holds(rule, record->group_names, conditions)) continue;
      out.push_back(lower(rule.declaration, conditions.dark));
    }
  }
  return out;
}

RuleConditions rule_conditions(const ComponentTree& tree, uint32_t node) {
  RuleConditions conditions;
  if (const classes::TreeClasses* t = classes::find_tree_classes(tree)) {
    conditions.dark = t->environment.dark != 0;
  }
  if (const auto slab = tree.lookup(node)) {
    conditions.group_states = [tree = &tree, at = *slab](std::string_view name) {
      return classes::GroupProbe(tree, at)(name);
    };
  }
  return conditions;
}

std::vector<style::StyleDecl> lower_declarations(std::span<const element::StyleDecl> declarations,
                                                 bool dark) {
  std::vector<style::StyleDecl> out;
  out.reserve(declarations.size());
  for (const element::StyleDecl& declaration : declarations) out.push_back(lower(declaration, dark));
  return out;
}

void restyle_group_styles(ComponentTree& tree, uint32_t slab) {
  if (tree.applied_styles.empty()) return;
  std::vector<uint32_t> ids;
  std::vector<uint32_t> stack = tree.node(slab).children;
  while (!stack.empty()) {
    const uint32_t at = stack.back();
    stack.pop_back();
    if (!tree.is_live(at)) continue;
    const TreeNode& n = tree.node(at);
    if (auto applied = tree.applied_styles.find(n.id); applied != tree.applied_styles.end()) {
      const StyleRuleRecord* rules = rule_record(applied->second);
      if (rules != nullptr && tests_group(*rules)) ids.push_back(n.id);
    }
    stack.insert(stack.end(), n.children.begin(), n.children.end());
  }
  restyle_records(tree, ids);
}

void restyle_scheme_styles(ComponentTree& tree) {
  std::vector<uint32_t> ids;
  for (const auto& [id, record] : tree.applied_styles) {
    const StyleRuleRecord* rules = rule_record(record);
    if (rules != nullptr && follows_scheme(*rules)) ids.push_back(id);
  }
  // The map's order is no order: restyle by id, so that runs repeat.
  std::sort(ids.begin(), ids.end());
  restyle_records(tree, ids);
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
    // The utility classes of the text are the node's class rules.
    classes::set_class_text(*this, node, class_string->view());
    return records;
  }
  class_cache.erase(node);
  StyleRecords records = style_step(node, style, old_style, std::move(old_records), std::move(context));
  classes::set_class_text(*this, node, {});
  return records;
}

StyleRecords ComponentTree::style_step(uint32_t node, const element::ElementStyle& style,
                                       const element::ElementStyle& old_style, StyleRecords old_records,
                                       StyleRecord class_rules) {
  StyleRecord derived;
  if (style == old_style) {
    derived = old_records.first;
  } else if (!style.is_empty()) {
    derived = view_state().style_cache.rules_for(style);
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
  const components::RuleConditions conditions = components::rule_conditions(*this, node);
  std::vector<style::StyleDecl> declarations =
      components::declarations_for(rules, components::element_states(states), conditions);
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
  const uint16_t before = stored;
  const uint16_t changed = static_cast<uint16_t>(
      components::element_states(stored) ^ components::element_states(states));
  stored = states;
  if (states == 0) node_states.erase(node);
  // Rules of the class core read the same report (1 active, 2 hover, 4
  // focus); nodes without class records have none, but their focus still
  // moves the tree's focus.
  if (auto slab = lookup(node)) {
    if (classes::node_classes(*this, *slab) != nullptr) {
      classes::set_interaction_states(*this, *slab, static_cast<uint8_t>(states & 0x7));
    } else if (((before ^ states) & classes::states::kFocus) != 0) {
      classes::report_focus(*this, *slab, (states & classes::states::kFocus) != 0);
    }
  }
  auto applied = applied_styles.find(node);
  if (applied == applied_styles.end()) return;
  const components::StyleRuleRecord* rules = components::rule_record(applied->second);
  if (rules == nullptr || (rules->states_read & changed) == 0) return;
  StyleRecord record = applied->second;
  restyle_node(node, std::move(record));
}

}  // namespace kiz_core::core
