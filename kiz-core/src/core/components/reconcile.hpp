// The build state of one list of child elements and the result of its
// reconciliation.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <kiz_core/core/components/entry.hpp>

namespace kiz_core::core::components {

struct ViewRecord;

// ListBuild: the state `ComponentTree::build_element` reads and changes
// while one list is built. Old entries sit in a working array whose taken
// positions are empty and never looked at again.
struct ListBuild {
  uint32_t parent = 0;
  uint32_t view_id = 0;
  ViewRecord* view = nullptr;
  std::vector<std::optional<ComponentChildEntry>> old;
  std::vector<ComponentChildEntry> out;
  bool placed = false;
  uint64_t position = 0;
  std::size_t cursor = 0;
};

// Reconciled: the new entries of a list and whether (and at which index)
// the list placed the view's own children.
struct Reconciled {
  std::vector<ComponentChildEntry> entries;
  bool placed = false;
  uint64_t position = 0;
};

}  // namespace kiz_core::core::components
