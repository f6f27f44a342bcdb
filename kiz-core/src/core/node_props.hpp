// Helpers shared by the prop handlers of node fields and kind records
// (node_props.cpp) and of list nodes (node_list_props.cpp). Private to
// those files: the entry point is `ComponentTree::apply_prop`.
#pragma once

#include <cstdint>
#include <vector>

#include <kiz_core/core/tree.hpp>

namespace kiz_core::core::props {

// store_value: puts `value` into its slot of `list`; false when the slot
// already held an equal value. Float members compare by value, so a NaN
// always counts as a change.
bool store_value(std::vector<StyleValue>& list, StyleValue& value);

// is_list_kind: the kinds handed to the list's own setters (23, 24, 26 to
// 33, 35 and 37 to 40).
constexpr bool is_list_kind(uint8_t kind) noexcept {
  return kind == 23 || kind == 24 || (kind >= 26 && kind <= 33) || kind == 35 ||
         (kind >= 37 && kind <= 40);
}

// apply_list_prop: one list kind on the node at `slab`. Kind 40 reaches the
// list of the node's parent, the others the node's own list; without that
// list the value is dropped. The list marks what it needs; no node flags.
void apply_list_prop(ComponentTree& tree, uint32_t slab, StyleValue& value);

// tell_parent_list: the node at `slab` now stands for slot `index` of kind
// `slot_kind` (0 an item slot, 1 the header, 2 the footer, 3 the empty
// view) of its parent's list; nothing without a parent list.
void tell_parent_list(ComponentTree& tree, uint32_t slab, uint32_t slot_kind, uint32_t index);

// set_list_axis: a list's axis (prop kind 19) and its companion
// right-to-left flag, the axis combined with the node's direction. A new
// axis forgets every measured extent.
void set_list_axis(ListState& list, bool horizontal, bool node_rtl);

}  // namespace kiz_core::core::props
