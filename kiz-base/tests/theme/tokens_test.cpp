#include <gtest/gtest.h>

#include <thread>

#include <kiz_base/theme/tokens.hpp>
#include <kiz_core/css/color.hpp>

namespace kiz_base::theme {
namespace {

Hsla hsla_of(std::string_view css) {
  return kiz_core::color::rgba8_to_hsla(*kiz_core::css::parse_color(css));
}

TEST(DefaultTheme, HasItsColoursRadiusAndNoFonts) {
  EXPECT_EQ(kDefaultThemeDocument.size(), 2717u);
  const Tokens& theme = default_theme();
  EXPECT_EQ(theme.colors.size(), 31u);
  EXPECT_EQ(theme.numbers.size(), 1u);
  EXPECT_EQ(theme.number("radius"), 10.0f);
  EXPECT_TRUE(theme.fonts.empty());
  for (std::string_view name : kTokenNames) EXPECT_TRUE(theme.color(name)) << name;
  const ThemeColor background = *theme.color("background");
  EXPECT_EQ(background.light.to_rgba8(), 0xffffffffu);
  EXPECT_LT(background.dark.l, 0.2f);
  const ThemeColor border = *theme.color("border");
  EXPECT_EQ(border.dark.to_rgba8() & 0xffffff00u, 0xffffff00u);
  EXPECT_FLOAT_EQ(border.dark.a, static_cast<float>(0x1a) / 255.0f);

  const ThemeTokens& resolved = default_theme_tokens();
  EXPECT_EQ(resolved.radius, 10.0f);
  EXPECT_FALSE(resolved.font_sans.has_value());
  EXPECT_FALSE(resolved.font_mono.has_value());
  EXPECT_EQ(resolved.sidebar_ring, *theme.color("sidebar-ring"));
  EXPECT_NE(resolved.source.get(), &theme);
  EXPECT_EQ(*resolved.source, theme);
}

TEST(DefaultTheme, ApplyingTheDocumentAgainChangesNothing) {
  Tokens tokens = default_theme();
  auto result = apply_css_vars(tokens, kDefaultThemeDocument);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->empty());
  EXPECT_EQ(tokens, default_theme());
}

TEST(ThemeTokensBuild, FallsBackToTheDefaultTheme) {
  ThemeTokens empty = ThemeTokens::build(std::make_shared<const Tokens>());
  EXPECT_EQ(empty.radius, 10.0f);
  for (std::size_t i = 0; i < kTokenNames.size(); ++i) {
    EXPECT_EQ(empty.color(i), *default_theme().color(kTokenNames[i])) << kTokenNames[i];
  }
  Tokens custom;
  const ThemeColor brand{hsla_of("#ff0000"), hsla_of("#00ff00")};
  custom.set_color("brand", brand);
  custom.set_color("primary", brand);
  custom.set_font("font-sans", "Inter");
  ThemeTokens built = ThemeTokens::build(std::make_shared<const Tokens>(custom));
  EXPECT_EQ(built.primary, brand);
  EXPECT_EQ(built.sidebar_ring, *default_theme().color("sidebar-ring"));
  EXPECT_EQ(built.source->color("brand"), brand);
  ASSERT_TRUE(built.font_sans.has_value());
  EXPECT_EQ(built.font_sans->view(), "Inter");
  EXPECT_FALSE(built.font_mono.has_value());
}

TEST(ThemeTokensBuild, FromCssVarsAppliesOverTheDefault) {
  auto built = ThemeTokens::from_css_vars(R"({"cssVars": {"theme": {"radius": "0.5rem"}}})");
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->first.radius, 8.0f);
  EXPECT_EQ(built->first.background, default_theme_tokens().background);
  EXPECT_TRUE(built->second.empty());
  auto failed = ThemeTokens::from_css_vars("{");
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().text.starts_with("not JSON: "));
}

TEST(ThemeTokensBuild, IntoTokensMovesOrCopiesTheSource) {
  ThemeTokens built = ThemeTokens::build(std::make_shared<const Tokens>(default_theme()));
  SharedTokens held = built.source;
  Tokens copied = ThemeTokens::into_tokens(built);
  EXPECT_EQ(copied, *held);
  EXPECT_EQ(held->colors.size(), 31u);  // still intact: it was shared
  Tokens moved = ThemeTokens::into_tokens(ThemeTokens::build(std::make_shared<const Tokens>(copied)));
  EXPECT_EQ(moved, copied);
}

TEST(ThemeHook, ParseThemeGivesTheDefaultOrTheDocument) {
  auto without = parse_theme(std::nullopt);
  ASSERT_TRUE(without.has_value());
  EXPECT_EQ(without->tokens, default_theme());
  EXPECT_TRUE(without->messages.empty());
  auto with = parse_theme(R"({"cssVars": {"light": {"ring": "#ff0000"}, "dark": {"ring": "1px"}}})");
  ASSERT_TRUE(with.has_value());
  EXPECT_EQ(with->tokens.color("ring")->light, hsla_of("#ff0000"));
  EXPECT_EQ(with->tokens.color("primary"), default_theme().color("primary"));
  EXPECT_EQ(with->messages, (Messages{"`ring`: 1px is no color in the dark appearance"}));
  auto bad = parse_theme("nope");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().text.starts_with("not JSON: "));
}

TEST(CurrentTokens, CachesPerSourceObject) {
  SharedTokens first = std::make_shared<const Tokens>(default_theme());
  auto a = current_tokens(first);
  auto b = current_tokens(first);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->source, first);
  // Equal contents as a new object: one rebuild.
  SharedTokens second = std::make_shared<const Tokens>(default_theme());
  auto c = current_tokens(second);
  EXPECT_NE(c.get(), a.get());
  EXPECT_EQ(c->source, second);
  // Another thread has a cache of its own.
  const ThemeTokens* other = nullptr;
  std::thread([&] {
    other = current_tokens(second).get();
    clear_tokens_cache();
  }).join();
  EXPECT_NE(other, c.get());
  EXPECT_EQ(current_tokens(second).get(), c.get());
  clear_tokens_cache();
}

}  // namespace
}  // namespace kiz_base::theme
