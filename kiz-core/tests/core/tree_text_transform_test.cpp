// Text transforms: case mappings, the final sigma, capitalisation, and the
// transformed text of a styled block.
#include <gtest/gtest.h>

#include <kiz_core/core/tree_text.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using testing::create;
using testing::insert;
using testing::node_of;

TEST(TextTransform, case_mappings_by_mode) {
  const struct {
    const char* name;
    uint8_t mode;
    const char* in;
    const char* out;
  } cases[] = {
      {"ascii upper", kTextUppercase, "Hello, world 42", "HELLO, WORLD 42"},
      {"one letter becomes two", kTextUppercase, "straße", "STRASSE"},
      {"a ligature", kTextUppercase, "\xEF\xAC\x81x", "FIX"},  // U+FB01
      {"accents and cyrillic", kTextUppercase, "àéî жук", "ÀÉÎ ЖУК"},
      {"ascii lower", kTextLowercase, "HeLLo", "hello"},
      {"final sigma", kTextLowercase, "ΟΔΟΣ ΣΑΣ.", "οδος σας."},
      {"a lone sigma", kTextLowercase, "Σ", "σ"},
      {"sigma inside a word", kTextLowercase, "ΑΣΑ", "ασα"},
      {"dotted capital i", kTextLowercase, "İ", "i\xCC\x87"},
      {"words", kTextCapitalize, "hello wORLD", "Hello WORLD"},
      {"punctuation keeps the word open", kTextCapitalize, "'quoted' (x)", "'Quoted' (X)"},
      {"an apostrophe inside a word", kTextCapitalize, "it's", "It's"},
      {"a digit starts a word", kTextCapitalize, "3rd place", "3rd Place"},
      {"other white space", kTextCapitalize, "a\xE3\x80\x80" "b\tc", "A\xE3\x80\x80" "B\tC"},
      {"capitalising takes the full mapping", kTextCapitalize, "ßa", "SSa"},
      {"ill-formed bytes", kTextUppercase, "a\xFF" "b", "A\xEF\xBF\xBD" "B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_transform(c.mode, c.in), c.out);
  }
  EXPECT_FALSE(transforms_text(0));
  EXPECT_FALSE(transforms_text(4));
}

TEST(TextTransform, a_blocks_content_holds_the_transformed_text_of_each_run) {
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 3, 1);
  ASSERT_TRUE(tree.apply(op::CreateText{"straße ", 4}).has_value());
  create(tree, 5, 1);
  ASSERT_TRUE(tree.apply(op::CreateText{"Nur Hier", 6}).has_value());
  insert(tree, 3, 4);
  insert(tree, 5, 6);
  insert(tree, 3, 5);
  insert(tree, 1, 3);
  style::ComputedStyle block;
  block.text_transform = kTextUppercase;
  ASSERT_TRUE(tree.apply(op::SetStyle{{}, std::make_unique<style::ComputedStyle>(block), 3})
                  .has_value());
  style::ComputedStyle span;
  span.text_transform = kTextLowercase;
  ASSERT_TRUE(tree.apply(op::SetStyle{{}, std::make_unique<style::ComputedStyle>(span), 5})
                  .has_value());
  tree.run_pass();

  const TreeNode& n = node_of(tree, 3);
  ASSERT_TRUE(n.layout_node.has_value());
  const auto* text = std::get_if<measure::Text>(&tree.layout.context(*n.layout_node));
  ASSERT_TRUE(text && text->context && text->context->content);
  const TextRecord& r = *text->context->content;
  EXPECT_EQ(r.text, "STRASSE nur hier");
  ASSERT_EQ(r.spans.size(), 2u);
  // Ranges count the transformed text.
  EXPECT_EQ(r.spans[0].end, 8u);
  EXPECT_EQ(r.spans[1].start, 8u);
  EXPECT_EQ(r.spans[1].end, 16u);
}

}  // namespace
}  // namespace kiz_core::core
