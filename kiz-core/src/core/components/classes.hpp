// Style rule records: what a node shows, made from an element's style and
// its class rules, and turned into the declarations and computed style that
// the node tree takes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <kiz_core/core/components/entry.hpp>
#include <kiz_core/element/style.hpp>
#include <kiz_core/style/computed.hpp>
#include <kiz_core/style/decl.hpp>

namespace kiz_core::core {
class ComponentTree;
}

namespace kiz_core::core::components {

// StyleRuleRecord: resolved rules (bindings have run) with the group names
// they refer to, and the union of the state bits the rules read.
struct StyleRuleRecord {
  std::vector<element::StyleRule> rules;
  std::vector<std::string_view> group_names;
  uint16_t states_read = 0;
};

// tracked_states: the interaction states (1 pressed, 2 hovered, 4 focused)
// the platform must report for rules that read the state bits `states_read`.
uint8_t tracked_states(uint16_t states_read) noexcept;
// tracked_states_of: those of a style record (0 for none).
uint8_t tracked_states_of(const StyleRecord& record) noexcept;

// is_blank: only white space (or nothing).
bool is_blank(std::string_view text) noexcept;

// rule_record: the typed record behind a style record (null for none).
const StyleRuleRecord* rule_record(const StyleRecord& record) noexcept;

// style_rules_for: `style` resolved into a new record: its rules, then what
// each of its bindings produces, in order.
StyleRecord style_rules_for(const element::ElementStyle& style);

// merge_rules: a new record holding `first`'s rules, then `second`'s.
StyleRecord merge_rules(const StyleRecord& first, const StyleRecord& second);

// element_states: the rule state bits that the node's interaction states
// (1 pressed, 2 hovered, 4 focused) satisfy.
uint16_t element_states(uint16_t interaction_states) noexcept;

// RuleConditions: what the group and scheme conditions of rules are tested
// against: the dark scheme, and the state word of the group of a name
// around the node (none: no group is in any state).
struct RuleConditions {
  bool dark = false;
  std::function<uint16_t(std::string_view)> group_states;
};

// rule_conditions: what the rules of `node` are tested against now: the
// tree's colour scheme and the states of the groups around the node.
RuleConditions rule_conditions(const ComponentTree& tree, uint32_t node);

// declarations_for: the declarations of `record` that apply with the
// element states `states` under `conditions`: those of rules without
// conditions, then those of rules with states, group states or the dark
// scheme, each in rule order. Colour pairs give their colour of the scheme.
std::vector<style::StyleDecl> declarations_for(const StyleRuleRecord* record, uint16_t states,
                                               const RuleConditions& conditions = {});

// lower_declarations: the element layer's declarations as the node tree
// takes them; colour pairs give their colour of the scheme.
std::vector<style::StyleDecl> lower_declarations(std::span<const element::StyleDecl> declarations,
                                                 bool dark);

// restyle_group_styles: restyles the nodes below `slab` whose style rules
// test the states of a group, after the states of `slab` changed.
void restyle_group_styles(ComponentTree& tree, uint32_t slab);
// restyle_scheme_styles: restyles every node whose style rules depend on
// the colour scheme, after it changed.
void restyle_scheme_styles(ComponentTree& tree);

}  // namespace kiz_core::core::components
