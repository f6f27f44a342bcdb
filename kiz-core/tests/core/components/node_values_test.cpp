// Node values for the tree core: the selector-state bits of a state record
// and the layout style of a view's root node.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include <kiz_core/core/classes/nodes.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/components/node_values.hpp>
#include <kiz_core/core/layout_tree.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/style.hpp>

#include "view_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

using components::node_state_bits;
using Record = std::array<uint8_t, 8>;

TEST(NodeStateBits, each_source_byte_sets_its_bit) {
  struct Case {
    const char* what;
    Record record;
    uint16_t expected;
  };
  const Case cases[] = {
      {"all zero", {0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"byte 0 is not read", {1, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"byte 3 is not read", {0, 0, 0, 1, 0, 0, 0, 0}, 0},
      {"byte 1: selected", {0, 1, 0, 0, 0, 0, 0, 0}, 0x0020},
      {"byte 6 = 1: checked", {0, 0, 0, 0, 0, 0, 1, 0}, 0x0040},
      {"byte 6 = 2: mixed", {0, 0, 0, 0, 0, 0, 2, 0}, 0x0080},
      {"byte 6 = 3: nothing", {0, 0, 0, 0, 0, 0, 3, 0}, 0},
      {"byte 5 lowest bit: expanded", {0, 0, 0, 0, 0, 1, 0, 0}, 0x0100},
      {"byte 5 = 2: only the lowest bit counts", {0, 0, 0, 0, 0, 2, 0, 0}, 0},
      {"byte 5 = 3", {0, 0, 0, 0, 0, 3, 0, 0}, 0x0100},
      {"byte 5 = 255: unset, not expanded", {0, 0, 0, 0, 0, 255, 0, 0}, 0},
      {"byte 7 = 1: pressed", {0, 0, 0, 0, 0, 0, 0, 1}, 0x0200},
      {"byte 7 = 2: nothing", {0, 0, 0, 0, 0, 0, 0, 2}, 0},
      {"byte 2: busy", {0, 0, 1, 0, 0, 0, 0, 0}, 0x0400},
      {"byte 4: invalid", {0, 0, 0, 0, 1, 0, 0, 0}, 0x1000},
      {"byte 6 = 2 and byte 7 = 1", {0, 0, 0, 0, 0, 0, 2, 1}, 0x0280},
      {"everything", {1, 1, 1, 1, 1, 1, 1, 1}, 0x1760},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(node_state_bits(c.record), c.expected);
  }
}

class NodeStateWord : public ViewTreeTest {};

TEST_F(NodeStateWord, the_record_replaces_only_its_bits_of_the_word) {
  create(3);
  const uint32_t slab = *tree.lookup(3);
  // Every kept bit set, and app bits that the record no longer holds.
  const uint16_t old = components::kStateWordKept | 0x0020 | 0x0400;
  classes::ensure_node_classes(tree, slab).states = old;
  classes::set_app_states(tree, slab, node_state_bits(Record{0, 0, 0, 0, 0, 1, 2, 1}));
  EXPECT_EQ(classes::node_classes(tree, slab)->states, components::kStateWordKept | 0x0380);
}

TEST_F(NodeStateWord, a_plain_record_sets_no_state_and_kept_bits_stay) {
  create(3);
  const uint32_t slab = *tree.lookup(3);
  classes::ensure_node_classes(tree, slab).states = components::kStateWordKept;
  // Byte 4 unset (2) lands on bit 13, byte 5 unset (255) has its lowest bit
  // set: neither is a state of the node.
  const element::ElementAttrs plain;
  classes::set_app_states(tree, slab, node_state_bits(plain.state_bytes));
  EXPECT_EQ(classes::node_classes(tree, slab)->states, components::kStateWordKept);
}

TEST_F(NodeStateWord, attribute_updates_carry_the_record_into_the_word) {
  create(3);
  const uint32_t slab = *tree.lookup(3);
  const uint16_t kept = element::state::kHover | element::state::kFocus;
  classes::ensure_node_classes(tree, slab).states = kept;
  const element::ElementAttrs plain;
  element::ElementAttrs set = plain;
  set.state_bytes[1] = 1;  // selected
  set.state_bytes[5] = 1;  // expanded
  set.state_bytes[6] = 2;  // mixed
  tree.apply_attributes(3, set, plain);
  EXPECT_EQ(classes::node_classes(tree, slab)->states, kept | 0x01A0);
  tree.apply_attributes(3, plain, set);
  EXPECT_EQ(classes::node_classes(tree, slab)->states, kept);
}

TEST(RootLayoutStyle, the_default_style_with_a_fixed_size) {
  kiz_layout::Style expected = LayoutTree().default_style();
  expected.size.width = kiz_layout::Dimension::length(320.5f);
  expected.size.height = kiz_layout::Dimension::length(200.0f);
  EXPECT_EQ(to_engine_style(components::root_layout_style(320.5f, 200.0f)), expected);
}

}  // namespace
}  // namespace kiz_core::core::testing
