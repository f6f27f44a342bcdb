// Child entries made by hand, as a build leaves them: lists of entries,
// content references and fills.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include <kiz_core/core/components/entry.hpp>

namespace kiz_core::core::testing {

template <class... Entries>
std::vector<components::ComponentChildEntry> entries(Entries... e) {
  std::vector<components::ComponentChildEntry> out;
  (out.push_back(std::move(e)), ...);
  return out;
}

inline components::ComponentChildEntry ref(std::string_view name) {
  return components::ComponentChildEntry::new_(0, components::child_kind::ContentRef{name});
}

inline components::ComponentChildEntry fill(std::string_view name,
                                            std::vector<components::ComponentChildEntry> children) {
  components::ComponentChildEntry entry =
      components::ComponentChildEntry::new_(0, components::child_kind::Fragment{name});
  entry.children = std::move(children);
  return entry;
}

}  // namespace kiz_core::core::testing
