#include <kiz_core/core/classes/state_rules.hpp>

#include <string>

#include <kiz_core/base/panic.hpp>

namespace kiz_core::core::classes {

StyleDecl state_declaration(const style::StyleDecl& entry) {
  if (const auto* d = std::get_if<style::decl::DefaultValue>(&entry)) {
    if (d->value.is<style::value::CurrentColor>()) return decl::EarlyCurrentColor{d->property};
    return decl::EarlyProperty{d->value, d->property};
  }
  return decl::Entry{entry};
}

std::optional<ClassRule> state_style_rule(unsigned slot, const StyleRuleList& list) {
  if (slot >= kStateSlots) {
    base::panic("state style slot " + std::to_string(slot) + " out of range for 11 slots");
  }
  if (!list || list->empty()) return std::nullopt;
  const StateSlot& row = kStateSlotTable[slot];
  ClassRule rule;
  rule.declarations.reserve(list->size());
  for (const style::StyleDecl& entry : *list) rule.declarations.push_back(state_declaration(entry));
  rule.sort_key.push_back(VariantKey{std::nullopt, 0, row.key_kind, 0});
  rule.states = row.state;
  rule.excluded_states = slot == kDisabledSlot ? uint16_t{0} : states::kDisabled;
  rule.layer = 1;
  return rule;
}

}  // namespace kiz_core::core::classes
