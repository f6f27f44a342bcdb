// The items a list node has laid out, for the list tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <kiz_core/core/list_tree.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core::testing {

// The items of the active slots of the list at `slab`, in item order.
inline std::vector<uint32_t> active_list_items(const ComponentTree& tree, uint32_t slab) {
  std::vector<uint32_t> items;
  for (const ListItemSlot& s : tree.node(slab).list->slots) {
    if (s.active()) items.push_back(s.item);
  }
  std::sort(items.begin(), items.end());
  return items;
}

}  // namespace kiz_core::core::testing
