// Inherited text style: what a node's ancestors hand down to its text.
#include <gtest/gtest.h>

#include <cmath>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using testing::create;
using testing::insert;
using testing::slab_of;

void set_style(ComponentTree& tree, uint32_t id, style::ComputedStyle style) {
  ASSERT_TRUE(
      tree.apply(op::SetStyle{{}, std::make_unique<style::ComputedStyle>(std::move(style)), id})
          .has_value());
}

// Root view 1, view 3, view 5 inside it, text 7 inside that.
struct Chain {
  ComponentTree tree;
  Chain(uint8_t outer_code = 0) {
    create(tree, 1, 0);
    create(tree, 3, outer_code);
    create(tree, 5, 0);
    create(tree, 7, 1);
    insert(tree, 1, 3);
    insert(tree, 3, 5);
    insert(tree, 5, 7);
  }
  ResolvedTextStyle text() const { return tree.inherited_text_style(slab_of(tree, 7)); }
};

TEST(TreeInherit, ancestors_that_set_nothing_give_the_defaults) {
  Chain c;
  c.tree.default_font_family = 12;
  const ResolvedTextStyle s = c.text();
  EXPECT_EQ(s.font_size, 14.0f);
  EXPECT_EQ(s.weight, 400);
  EXPECT_EQ(s.color, 0x000000FFu);
  EXPECT_EQ(s.line_height, 0.0f);
  EXPECT_EQ(s.font_family, 12u);
}

TEST(TreeInherit, a_factor_follows_each_font_size_and_an_em_height_is_fixed) {
  const struct {
    const char* what;
    std::optional<float> factor;
    std::optional<float> em;
    std::optional<float> px;
    float inner_line_height;
  } cases[] = {
      {"factor", 1.5f, std::nullopt, std::nullopt, 15.0f},
      {"em", std::nullopt, 1.5f, std::nullopt, 30.0f},
      {"pixels", std::nullopt, std::nullopt, 22.0f, 22.0f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Chain c;
    style::ComputedStyle outer;
    outer.font_size = 20.0f;
    outer.line_height_multiplier = k.factor;
    outer.line_height_fraction = k.em;
    outer.line_height_px = k.px;
    set_style(c.tree, 3, outer);
    style::ComputedStyle inner;
    inner.font_size = 10.0f;
    set_style(c.tree, 5, inner);
    const ResolvedTextStyle s = c.text();
    EXPECT_EQ(s.font_size, 10.0f);
    EXPECT_EQ(s.line_height, k.inner_line_height);
  }
}

TEST(TreeInherit, letter_spacing_in_em_is_fixed_where_it_is_declared) {
  Chain c;
  style::ComputedStyle outer;
  outer.font_size = 20.0f;
  outer.letter_spacing.em = 0.1f;
  set_style(c.tree, 3, outer);
  style::ComputedStyle inner;
  inner.font_size = 10.0f;
  inner.font_weight = 700;
  set_style(c.tree, 5, inner);
  const ResolvedTextStyle s = c.text();
  EXPECT_FLOAT_EQ(s.letter_spacing, 2.0f);
  EXPECT_EQ(s.weight, 700);
}

TEST(TreeInherit, a_text_container_hands_down_only_its_colour) {
  {
    Chain c(1);  // 3 is a text container
    style::ComputedStyle outer;
    outer.font_size = 30.0f;
    set_style(c.tree, 3, outer);
    EXPECT_EQ(c.text().font_size, 14.0f);
  }
  {
    Chain c(1);
    style::ComputedStyle outer;
    outer.font_size = 30.0f;
    outer.color = 0xFF0000FFu;
    set_style(c.tree, 3, outer);
    const ResolvedTextStyle s = c.text();
    EXPECT_EQ(s.color, 0xFF0000FFu);
    EXPECT_EQ(s.font_size, 14.0f);
  }
}

TEST(TreeInherit, the_nearest_ancestor_wins_and_the_node_itself_never_counts) {
  Chain c;
  style::ComputedStyle outer;
  outer.color = 0x112233FFu;
  outer.font_style = true;
  set_style(c.tree, 3, outer);
  style::ComputedStyle inner;
  inner.color = 0x445566FFu;
  set_style(c.tree, 5, inner);
  style::ComputedStyle own;
  own.color = 0x778899FFu;
  own.font_size = 40.0f;
  set_style(c.tree, 7, own);
  const ResolvedTextStyle s = c.text();
  EXPECT_EQ(s.color, 0x445566FFu);
  EXPECT_TRUE(s.italic);
  EXPECT_EQ(s.font_size, 14.0f);
  // The block's resolved style puts its own properties on top.
  EXPECT_EQ(c.tree.resolved_text_style(slab_of(c.tree, 7)).font_size, 40.0f);
}

TEST(TreeInherit, a_nan_font_size_counts_as_contributing) {
  Chain c;
  style::ComputedStyle outer;
  outer.font_size = std::numeric_limits<float>::quiet_NaN();
  set_style(c.tree, 3, outer);
  EXPECT_TRUE(std::isnan(c.text().font_size));
}

}  // namespace
}  // namespace kiz_core::core
