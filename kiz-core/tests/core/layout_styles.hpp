// Layout styles for the node tree tests: a computed style made by editing its
// layout part, and setting one on a node.
#pragma once

#include <gtest/gtest.h>

#include <kiz_core/core/tree.hpp>

namespace kiz_core::core::testing {

inline style::ComputedStyle styled(auto&& edit) {
  style::ComputedStyle s;
  edit(s.layout);
  return s;
}

inline void set_layout(ComponentTree& tree, uint32_t id, auto&& edit) {
  ASSERT_TRUE(tree.apply_style(id, styled(edit)).has_value()) << "style " << id;
}

}  // namespace kiz_core::core::testing
