#include <gtest/gtest.h>

#include <kiz_core/core/classes/model.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using testing::clear_marks;
using testing::create;
using testing::insert;
using testing::node_of;
using testing::slab_of;

TEST(TreeStyle, an_unknown_node_gives_unknown_node) {
  ComponentTree tree;
  EXPECT_EQ(tree.apply_style(7, style::ComputedStyle{}).error().debug(), "UnknownNode(7)");
}

TEST(TreeStyle, applying_the_same_style_twice_marks_nothing_the_second_time) {
  ComponentTree tree;
  create(tree, 2, 0);
  style::ComputedStyle s;
  s.background_color = 0xFF0000FF;
  s.opacity = 0.5f;
  s.layout.size.width = style::Dimension::length(120);
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  EXPECT_NE(node_of(tree, 2).dirty & dirty::kViewStyle, 0u);
  EXPECT_EQ(tree.layout.style(*node_of(tree, 2).layout_node).size.width,
            style::Dimension::length(120));
  clear_marks(tree);
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  EXPECT_TRUE(tree.dirty_queue.empty());
  // The layout style is handed on every time.
  EXPECT_TRUE(tree.layout_dirty);
}

TEST(TreeStyle, set_style_applies_a_precomputed_style_to_a_plain_node) {
  ComponentTree tree;
  create(tree, 2, 0);
  clear_marks(tree);
  auto s = std::make_unique<style::ComputedStyle>();
  s->z_index = 4;
  ASSERT_TRUE(tree.apply(op::SetStyle{{}, std::move(s), 2}).has_value());
  EXPECT_EQ(node_of(tree, 2).z_index, 4);
  EXPECT_EQ(tree.apply(op::SetStyle{{}, std::make_unique<style::ComputedStyle>(), 9})
                .error()
                .debug(),
            "UnknownNode(9)");
}

TEST(TreeStyle, nodes_with_class_state_are_restyled_from_their_classes) {
  struct Classes : TreeServices {
    int restyled = 0;
    void restyle_from_classes(ComponentTree&, uint32_t) override { ++restyled; }
  };
  ComponentTree tree;
  auto classes = std::make_shared<Classes>();
  tree.services = classes;
  create(tree, 2, 0);
  node_of(tree, 2).class_state = std::make_unique<ClassState>();
  auto s = std::make_unique<style::ComputedStyle>();
  s->z_index = 4;
  ASSERT_TRUE(tree.apply(op::SetStyle{{}, std::move(s), 2}).has_value());
  EXPECT_EQ(classes->restyled, 1);
  EXPECT_EQ(node_of(tree, 2).z_index, 0);
}

TEST(TreeStyle, the_root_keeps_its_direction_and_orphans_take_the_roots) {
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 2, 0);
  create(tree, 4, 0);
  insert(tree, 1, 2);
  node_of(tree, 1).direction = 1;
  style::ComputedStyle ltr;
  ltr.direction = false;
  ASSERT_TRUE(tree.apply_style(1, ltr).has_value());
  EXPECT_EQ(node_of(tree, 1).direction, 1);
  EXPECT_EQ(node_of(tree, 1).rtl, 1);
  // The inheriting child follows the root.
  EXPECT_EQ(node_of(tree, 2).rtl, 1);
  // A parentless node that is not the root takes the root's direction.
  ASSERT_TRUE(tree.apply_style(4, style::ComputedStyle{}).has_value());
  EXPECT_EQ(node_of(tree, 4).direction, 2);
  EXPECT_EQ(node_of(tree, 4).rtl, 1);
}

TEST(TreeStyle, logical_sides_resolve_against_the_direction) {
  ComponentTree tree;
  create(tree, 2, 0);
  style::ComputedStyle s;
  s.direction = true;
  s.logical.margin_start = style::Dimension::length(8);
  s.logical.padding_end = style::Dimension::length(3);
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  const style::LayoutStyle& l = tree.layout.style(*node_of(tree, 2).layout_node);
  EXPECT_EQ(l.margin.right, style::Dimension::length(8));
  EXPECT_EQ(l.margin.left, style::Dimension::length(0));
  EXPECT_EQ(l.padding.left, style::Dimension::length(3));
  EXPECT_NE(node_of(tree, 2).logical_sides, nullptr);
  ASSERT_TRUE(tree.apply_style(2, style::ComputedStyle{}).has_value());
  EXPECT_EQ(node_of(tree, 2).logical_sides, nullptr);
}

TEST(TreeStyle, sticky_nodes_are_listed_once_and_their_insets_leave_the_layout) {
  ComponentTree tree;
  create(tree, 2, 0);
  style::ComputedStyle s;
  s.sticky_position = true;
  s.layout.inset.top = style::Dimension::length(10);
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  EXPECT_EQ(tree.sticky_nodes, std::vector<uint32_t>{slab_of(tree, 2)});
  ASSERT_NE(node_of(tree, 2).sticky_insets, nullptr);
  EXPECT_EQ(node_of(tree, 2).sticky_insets->insets.top, style::Dimension::length(10));
  EXPECT_EQ(tree.layout.style(*node_of(tree, 2).layout_node).inset.top,
            style::Dimension::auto_());
  tree.sticky_nodes.push_back(slab_of(tree, 2));  // a stray second entry
  ASSERT_TRUE(tree.apply_style(2, style::ComputedStyle{}).has_value());
  EXPECT_TRUE(tree.sticky_nodes.empty());
  EXPECT_EQ(node_of(tree, 2).sticky_insets, nullptr);
}

TEST(TreeStyle, insets_shift_lengths_and_leave_percentages) {
  struct Insets : TreeServices {
    std::array<float, 4> resolve_env_insets(ComponentTree&, uint32_t,
                                            std::array<uint8_t, 4> selectors) override {
      return {selectors[0] == 255 ? 0.0f : 20.0f, 0, 0, 0};
    }
  };
  ComponentTree tree;
  tree.services = std::make_shared<Insets>();
  create(tree, 2, 0);
  style::ComputedStyle s;
  s.padding_env_insets.top = style::EnvInset::SafeAreaInsetTop;
  s.layout.padding.top = style::Dimension::length(4);
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  EXPECT_EQ(tree.layout.style(*node_of(tree, 2).layout_node).padding.top,
            style::Dimension::length(24));
  EXPECT_TRUE(tree.env_inset_nodes.contains(2));

  s.layout.padding.top = style::Dimension::percent(0.1f);
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  EXPECT_EQ(tree.layout.style(*node_of(tree, 2).layout_node).padding.top,
            style::Dimension::percent(0.1f));

  ASSERT_TRUE(tree.apply_style(2, style::ComputedStyle{}).has_value());
  EXPECT_FALSE(tree.env_inset_nodes.contains(2));
  EXPECT_EQ(node_of(tree, 2).env_insets, nullptr);
}

TEST(TreeStyle, object_position_alone_marks_an_image_with_image_props) {
  ComponentTree tree;
  create(tree, 2, 2);
  ASSERT_TRUE(tree.apply_style(2, style::ComputedStyle{}).has_value());
  clear_marks(tree);
  style::ComputedStyle s;
  s.object_position.x = {style::StyleLength::percent(0.0f), false};
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  EXPECT_EQ(node_of(tree, 2).dirty, dirty::kImageProps);
}

TEST(TreeStyle, object_fit_reaches_images_and_embeds) {
  ComponentTree tree;
  create(tree, 2, 2);
  create(tree, 4, 14);
  clear_marks(tree);
  style::ComputedStyle s;
  s.object_fit = 3;
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  ASSERT_TRUE(tree.apply_style(4, s).has_value());
  EXPECT_EQ(node_of(tree, 2).object_fit, 3);
  EXPECT_NE(node_of(tree, 2).dirty & dirty::kImageProps, 0u);
  EXPECT_NE(node_of(tree, 4).dirty & dirty::kEmbedProps, 0u);
  EXPECT_EQ(std::get<VideoState>(node_of(tree, 4).embed->state).object_fit, 3);
  ASSERT_TRUE(tree.apply_style(4, style::ComputedStyle{}).has_value());
  EXPECT_EQ(std::get<VideoState>(node_of(tree, 4).embed->state).object_fit, 1);
}

TEST(TreeStyle, a_changed_child_value_marks_every_child) {
  ComponentTree tree;
  create(tree, 2, 0);
  create(tree, 4, 0);
  create(tree, 6, 0);
  insert(tree, 2, 4);
  insert(tree, 2, 6);
  clear_marks(tree);
  style::ComputedStyle s;
  s.child_value = 0.5f;
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  for (uint32_t id : {4u, 6u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(node_of(tree, id).dirty, dirty::kViewStyle | dirty::kAnimations);
  }
}

TEST(TreeStyle, a_colour_change_marks_canvases_and_following_images_below) {
  ComponentTree tree;
  create(tree, 2, 0);
  create(tree, 4, 12);  // canvas with a drawing
  create(tree, 6, 2);   // image following the colour
  create(tree, 8, 1);   // text container
  create(tree, 10, 12);  // canvas under the text container
  insert(tree, 2, 4);
  insert(tree, 2, 6);
  insert(tree, 2, 8);
  insert(tree, 8, 10);
  auto drawing = std::make_unique<canvas::CanvasDrawing>();
  drawing->commands.push_back({9, {}, {}});
  ASSERT_TRUE(tree.apply(op::SetCanvas{std::move(drawing), 4}).has_value());
  node_of(tree, 6).image->option_c = 1;
  node_of(tree, 10).canvas = node_of(tree, 4).canvas;
  clear_marks(tree);
  style::ComputedStyle s;
  s.color = 0x112233FF;
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  EXPECT_EQ(node_of(tree, 4).dirty, dirty::kCanvas);
  EXPECT_EQ(node_of(tree, 6).dirty, dirty::kImageProps);
  EXPECT_EQ(node_of(tree, 10).dirty, 0u);
  EXPECT_EQ(node_of(tree, 8).dirty, dirty::kTextLayout);  // a text root below
  EXPECT_EQ(node_of(tree, 8).inherited_color, 0x112233FFu);
}

TEST(TreeStyle, a_colour_change_reaches_the_subtree_up_to_nodes_with_their_own_colour) {
  ComponentTree tree;
  for (uint32_t id : {2u, 4u, 6u, 8u, 10u}) create(tree, id, 0);
  insert(tree, 2, 4);
  insert(tree, 4, 6);
  insert(tree, 2, 8);
  insert(tree, 8, 10);
  style::ComputedStyle own;
  own.color = 0x445566FF;
  ASSERT_TRUE(tree.apply_style(8, own).has_value());
  node_of(tree, 6).declarations = {style::decl::Value{108, style::value::CurrentColor{}}};
  style::ComputedStyle s;
  s.color = 0x112233FF;
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  EXPECT_EQ(node_of(tree, 4).inherited_color, 0x112233FFu);
  EXPECT_EQ(node_of(tree, 6).inherited_color, 0x112233FFu);
  EXPECT_EQ(node_of(tree, 8).inherited_color, 0x112233FFu);
  EXPECT_EQ(node_of(tree, 10).inherited_color, 0x445566FFu) << "8 hands down its own colour";
  // The node whose style follows the colour waits for its restyle.
  ASSERT_NE(tree.class_core, nullptr);
  ASSERT_EQ(tree.class_core->color_queue.size(), 1u);
  EXPECT_EQ(tree.class_core->color_queue[0].id, 6u);
}

TEST(TreeStyle, layout_styles_go_to_the_box_of_kinds_that_lay_out_their_content) {
  ComponentTree tree;
  create(tree, 2, 3);  // scroll view
  style::ComputedStyle s;
  s.layout.flex_grow = 2;
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  ASSERT_NE(node_of(tree, 2).own_layout_style, nullptr);
  EXPECT_EQ(node_of(tree, 2).own_layout_style->flex_grow, 2);
  // Outside grid an unset alignContent becomes (0, 3).
  s.layout.align_content = 0;
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  EXPECT_EQ(node_of(tree, 2).own_layout_style->align_content, 3);
}

}  // namespace
}  // namespace kiz_core::core
