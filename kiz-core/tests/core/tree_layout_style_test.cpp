// The layout style that scroll views, their content containers, overlays
// and overlay-layer nodes hand to the layout tree.
#include <gtest/gtest.h>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using testing::create;
using testing::flag;
using testing::insert;
using testing::node_of;

constexpr uint8_t kViewCode = 0;
constexpr uint8_t kScrollCode = 3;
constexpr uint8_t kContentCode = 5;
constexpr uint8_t kOverlayCode = 16;

const style::LayoutStyle& layout_style_of(ComponentTree& tree, uint32_t id) {
  return tree.layout.style(*node_of(tree, id).layout_node);
}

TEST(DerivedLayoutStyle, a_horizontal_right_to_left_scroll_view_lays_out_left_to_right) {
  ComponentTree tree;
  create(tree, 2, kScrollCode);
  ASSERT_TRUE(tree.apply_prop(2, flag(19, true)).has_value());
  style::ComputedStyle s;
  s.direction = true;
  s.layout.padding.left = style::Dimension::length(4);
  s.layout.padding.right = style::Dimension::length(9);
  s.layout.border.left = style::Dimension::length(1);
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  ASSERT_EQ(node_of(tree, 2).rtl, 1);

  const style::LayoutStyle& derived = layout_style_of(tree, 2);
  EXPECT_EQ(derived.flex_direction, 0);  // row
  EXPECT_EQ(derived.direction, 0);
  EXPECT_EQ(derived.padding.left, style::Dimension::length(9));
  EXPECT_EQ(derived.padding.right, style::Dimension::length(4));
  EXPECT_EQ(derived.border.right, style::Dimension::length(1));
  // The node keeps the style it was given.
  EXPECT_EQ(node_of(tree, 2).own_layout_style->padding.left, style::Dimension::length(4));
}

TEST(DerivedLayoutStyle, content_containers_fill_the_cross_axis_of_their_scroll_view) {
  ComponentTree tree;
  create(tree, 2, kScrollCode);
  create(tree, 3, kContentCode);
  insert(tree, 2, 3);
  EXPECT_EQ(layout_style_of(tree, 3).size.width, style::Dimension::percent(1.0f));
  EXPECT_EQ(layout_style_of(tree, 3).size.height, style::Dimension::auto_());
  EXPECT_EQ(layout_style_of(tree, 2).flex_direction, 1);  // column

  // Turning the view horizontal derives both again.
  ASSERT_TRUE(tree.apply_prop(2, flag(19, true)).has_value());
  EXPECT_EQ(layout_style_of(tree, 2).flex_direction, 0);
  EXPECT_EQ(layout_style_of(tree, 3).size.height, style::Dimension::percent(1.0f));
  EXPECT_EQ(layout_style_of(tree, 3).size.width, style::Dimension::auto_());
}

TEST(DerivedLayoutStyle, overlays_are_absolute_and_overlay_layer_nodes_fixed) {
  ComponentTree tree;
  create(tree, 2, kOverlayCode);
  EXPECT_EQ(layout_style_of(tree, 2).position, 2);
  node_of(tree, 2).in_overlay = true;
  ASSERT_TRUE(tree.apply_style(2, style::ComputedStyle{}).has_value());
  EXPECT_EQ(layout_style_of(tree, 2).position, 3);
  // Other kinds take their style as given.
  create(tree, 3, kViewCode);
  style::ComputedStyle s;
  s.layout.position = 2;
  ASSERT_TRUE(tree.apply_style(3, s).has_value());
  EXPECT_EQ(layout_style_of(tree, 3).position, 2);
}

TEST(DerivedLayoutStyle, overflow_follows_the_view_and_scroll_views_scroll_on_their_axis) {
  constexpr uint8_t kListCode = 4;
  using Pair = std::array<uint8_t, 2>;
  ComponentTree tree;
  create(tree, 2, kViewCode);
  create(tree, 3, kScrollCode);
  create(tree, 4, kListCode);
  style::ComputedStyle hidden;
  hidden.overflow_hidden = true;

  ASSERT_TRUE(tree.apply_style(2, hidden).has_value());
  EXPECT_EQ(layout_style_of(tree, 2).overflow, (Pair{2, 2}));
  const kiz_layout::Style& engine = tree.layout.engine_style(*node_of(tree, 2).layout_node);
  EXPECT_EQ(engine.overflow.x, kiz_layout::Overflow::Hidden);
  EXPECT_EQ(engine.overflow.y, kiz_layout::Overflow::Hidden);
  ASSERT_TRUE(tree.apply_style(2, style::ComputedStyle{}).has_value());
  EXPECT_EQ(layout_style_of(tree, 2).overflow, (Pair{0, 0}));

  // A vertical scroll view scrolls along y, a horizontal one along x; the
  // other axis keeps the view's own overflow.
  ASSERT_TRUE(tree.apply_style(3, hidden).has_value());
  EXPECT_EQ(layout_style_of(tree, 3).overflow, (Pair{2, 3}));
  ASSERT_TRUE(tree.apply_prop(3, flag(19, true)).has_value());
  EXPECT_EQ(layout_style_of(tree, 3).overflow, (Pair{3, 2}));
  EXPECT_EQ(tree.layout.engine_style(*node_of(tree, 3).layout_node).overflow.x,
            kiz_layout::Overflow::Scroll);

  // Lists clip both axes whatever their view says.
  ASSERT_TRUE(tree.apply_style(4, style::ComputedStyle{}).has_value());
  EXPECT_EQ(layout_style_of(tree, 4).overflow, (Pair{2, 2}));
}

}  // namespace
}  // namespace kiz_core::core
