// State styles as rules: each non-empty state style slot of a node becomes
// one layer-1 rule that requires the slot's state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <kiz_core/core/classes/model.hpp>

namespace kiz_core::core::classes {

// StateSlot: the state a slot requires and the variant kind its rule sorts by.
struct StateSlot {
  uint16_t state;
  uint16_t key_kind;
};

inline constexpr std::array<StateSlot, kStateSlots> kStateSlotTable{{
    {states::kActive, 37},
    {states::kHover, 34},
    {states::kFocus, 35},
    {states::kDisabled, 39},
    {states::kSelected, 32},
    {states::kChecked, 30},
    {states::kIndeterminate, 31},
    {states::kExpanded, 42},
    {states::kPressed, 44},
    {states::kFocusWithin, 33},
    {states::kFocusVisible, 36},
}};

inline constexpr unsigned kDisabledSlot = 3;

// state_style_rule: the rule of one slot; none for an empty slot. A slot
// above 10 stops the program.
std::optional<ClassRule> state_style_rule(unsigned slot, const StyleRuleList& list);

// state_declaration: one inline style entry as a rule declaration: default
// values become early declarations (the current-colour keyword an early
// current colour), every other entry a style rule entry.
StyleDecl state_declaration(const style::StyleDecl& entry);

}  // namespace kiz_core::core::classes
