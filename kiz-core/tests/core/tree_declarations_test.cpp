// Current-colour dependence of a node's declarations, and the names of the
// environment insets.
#include <gtest/gtest.h>

#include <kiz_core/core/node_env_insets.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::core {
namespace {

using P = style::StyleProperty;
namespace value = style::value;

style::StyleDecl plain(uint8_t property, style::StyleValue v) {
  return style::decl::Value{property, std::move(v)};
}
style::StyleDecl reset(uint8_t property) { return style::decl::ResetMarker{property}; }
style::StyleValue colour() { return value::Color{0x336699FF}; }
style::StyleValue current() { return value::CurrentColor{}; }
style::StyleValue current_text() {
  return value::CurrentColorText{"0 1px 2px currentColor", style::Box<style::StyleValue>(colour())};
}

TEST(TreeDeclarations, current_colour_dependence) {
  const struct {
    const char* what;
    std::vector<style::StyleDecl> list;
    bool dynamic;
  } cases[] = {
      {"empty", {}, false},
      {"color is currentColor", {plain(P::Color, current())}, true},
      {"shadow names currentColor", {plain(P::BoxShadow, current_text())}, true},
      {"ordinary values", {plain(P::Color, colour()), plain(P::BackgroundColor, colour())}, false},
      {"reset text shadow", {plain(P::TextShadow, colour()), reset(P::TextShadow)}, true},
      {"reset box shadow", {reset(P::BoxShadow)}, true},
      {"reset filter", {reset(P::Filter)}, true},
      {"reset outline colour before its value",
       {reset(P::OutlineColor), plain(P::OutlineColor, colour())}, false},
      {"reset outline colour after its value",
       {plain(P::OutlineColor, colour()), reset(P::OutlineColor)}, false},
      {"reset outline colour alone", {reset(P::OutlineColor)}, true},
      {"reset top border colour with borderColor",
       {reset(P::BorderTopColor), plain(P::BorderColor, colour())}, false},
      {"reset top border colour with its own value",
       {plain(P::BorderTopColor, colour()), reset(P::BorderTopColor)}, false},
      {"reset top border colour alone", {reset(P::BorderTopColor)}, true},
      {"reset borderColor with only a top border colour",
       {reset(P::BorderColor), plain(P::BorderTopColor, colour())}, true},
      {"borderColor that is currentColor answers by itself",
       {reset(P::BorderTopColor), plain(P::BorderColor, current())}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(declarations_are_dynamic(c.list), c.dynamic);
  }
}

TEST(TreeDeclarations, a_dynamic_list_is_restyled_instead_of_applied) {
  ComponentTree tree;
  ASSERT_TRUE(tree.apply(op::Create{3, 0}).has_value());
  auto computed = std::make_unique<style::ComputedStyle>();
  computed->opacity = 0.5f;
  std::vector<style::StyleDecl> list;
  list.push_back(plain(P::Color, current()));
  ASSERT_TRUE(tree.apply(op::SetStyle{std::move(list), std::move(computed), 3}).has_value());
  // The precomputed style is not taken as it is.
  EXPECT_EQ(tree.node(*tree.lookup(3)).style, nullptr);
  EXPECT_EQ(tree.node(*tree.lookup(3)).declarations.size(), 1u);
}

TEST(TreeDeclarations, environment_inset_names) {
  const struct {
    std::string_view name;
    uint8_t selector;
  } cases[] = {
      {"safe-area-inset-top", 0},     {"safe-area-inset-right", 1},
      {"safe-area-inset-bottom", 2},  {"safe-area-inset-left", 3},
      {"keyboard-inset-height", 4},   {"Safe-Area-Inset-Top", 255},
      {"keyboard-inset-width", 255},  {" safe-area-inset-top", 255},
      {"", 255},                      {"safe-area-inset", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(env_inset_from_name(c.name), c.selector);
  }
}

}  // namespace
}  // namespace kiz_core::core
