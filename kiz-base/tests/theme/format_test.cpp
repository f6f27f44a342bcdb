#include <gtest/gtest.h>

#include <kiz_base/theme/default_theme.hpp>
#include <kiz_base/theme/format.hpp>
#include <kiz_core/css/color.hpp>

namespace kiz_base::theme {
namespace {

std::string doc(std::string_view sections) {
  return fmt::format(R"({{"cssVars": {{{}}}}})", sections);
}

Hsla hsla_of(std::string_view css) {
  return kiz_core::color::rgba8_to_hsla(*kiz_core::css::parse_color(css));
}

TEST(ThemeFormat, NotJsonIsTheOneErrorAndLeavesTokensUnchanged) {
  Tokens tokens;
  tokens.set_number("radius", 3.0f);
  const Tokens before = tokens;
  for (std::string_view text : {"{", "", "{} x", "nope"}) {
    SCOPED_TRACE(text);
    auto result = apply_css_vars(tokens, text);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().text.starts_with("not JSON: ")) << result.error().text;
    EXPECT_EQ(tokens, before);
  }
  EXPECT_EQ(fmt::format("{}", ThemeError{"x"}), "ThemeError(\"x\")");
}

TEST(ThemeFormat, DocumentShapeMessages) {
  struct Case {
    std::string text;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"[]", {"no shadcn `{ \"cssVars\": { ... } }`"}},
      {"{}", {"no shadcn `{ \"cssVars\": { ... } }`"}},
      {R"({"cssVars": 3})", {"cssVars: expected an object"}},
      {doc(R"("theme": [], "light": 1, "dark": {"ring": true, "x": [1,2], "y": null})"),
       {"cssVars.theme: expected an object", "cssVars.light: expected an object",
        "cssVars.dark.ring: expected a CSS value, got true",
        "cssVars.dark.x: expected a CSS value, got [1,2]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Tokens tokens;
    auto result = apply_css_vars(tokens, c.text);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.messages);
    EXPECT_EQ(tokens, Tokens{});
  }
}

TEST(ThemeFormat, NumbersAndLengths) {
  struct Case {
    std::string value;
    std::optional<float> number;
  };
  const Case cases[] = {{R"("0.625rem")", 10.0f}, {R"("12px")", 12.0f}, {R"("1.5")", 1.5f},
                        {"10", 10.0f},            {R"(" 2 rem ")", 32.0f}, {R"("")", std::nullopt},
                        {R"x("calc(1px + 2px)")x", std::nullopt}, {R"("inf")", std::nullopt},
                        {R"("1.5x")", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Tokens tokens;
    auto result = apply_css_vars(tokens, doc(fmt::format(R"("theme": {{"radius": {}}})", c.value)));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->empty());
    EXPECT_EQ(tokens.number("radius"), c.number);
    EXPECT_TRUE(tokens.colors.empty());
  }
}

TEST(ThemeFormat, OneAppearanceColours) {
  Tokens base;
  const ThemeColor base_ring{hsla_of("#000000"), hsla_of("#0000ff")};
  base.set_color("ring", base_ring);
  // Only in "light", not in the base: both halves, no message.
  Tokens tokens;
  auto result = apply_css_vars(tokens, doc(R"("light": {"ring": "#ff0000"})"));
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->empty());
  EXPECT_EQ(tokens.color("ring"), (ThemeColor{hsla_of("#ff0000"), hsla_of("#ff0000")}));
  // The base defines it: the dark half comes from the base.
  tokens = base;
  result = apply_css_vars(tokens, doc(R"("light": {"ring": "#ff0000"})"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(tokens.color("ring"), (ThemeColor{hsla_of("#ff0000"), base_ring.dark}));
  // A length in the other appearance is reported.
  tokens = Tokens{};
  result = apply_css_vars(tokens, doc(R"("light": {"ring": "#ff0000"}, "dark": {"ring": "10px"})"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, (Messages{"`ring`: 10px is no color in the dark appearance"}));
  EXPECT_EQ(tokens.color("ring"), (ThemeColor{hsla_of("#ff0000"), hsla_of("#ff0000")}));
}

TEST(ThemeFormat, VarReferences) {
  Tokens tokens;
  auto result = apply_css_vars(
      tokens, doc(R"x("light": {"primary": "oklch(0.205 0 0)", "ring": "var(--primary)",
                               "fb": "var(--missing, #ff0000)", "none": "var(--missing)"})x"));
  ASSERT_TRUE(result.has_value());
  // A var() without colour or fallback gives no colour, and reads as meant
  // for one.
  EXPECT_EQ(*result, (Messages{"`none`: var(--missing) is no color"}));
  const Hsla primary = hsla_of("oklch(0.205 0 0)");
  const Hsla via_rgba8 = kiz_core::color::rgba8_to_hsla(primary.to_rgba8());
  EXPECT_EQ(tokens.color("ring")->light, via_rgba8);
  EXPECT_EQ(tokens.color("fb")->light, hsla_of("#ff0000"));
  EXPECT_FALSE(tokens.color("none").has_value());
  EXPECT_FALSE(tokens.number("none").has_value());
}

TEST(ThemeFormat, ResolutionFailures) {
  struct Case {
    std::string section;
    Messages messages;
  };
  const Case cases[] = {
      {R"x("a": "var(--b)", "b": "var(--a)")x", {"`a` names itself", "`b` names itself"}},
      {R"x("ring": "var(--x")x", {"`ring`: unclosed var()"}},
      {R"x("ring": "var(x)")x", {"`ring`: var() names no `--` variable"}},
      {R"x("ring": "oklch(0.5 0.1 20")x", {"`ring`: oklch(0.5 0.1 20 is no color"}},
      {R"x("ring": "#zz")x", {"`ring`: #zz is no color"}},
      {R"x("ring": "rgb(1 2 3) inset")x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    Tokens tokens;
    auto result = apply_css_vars(tokens, doc(fmt::format(R"("light": {{{}}})", c.section)));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.messages);
    EXPECT_TRUE(tokens.colors.empty());
  }
}

TEST(ThemeFormat, FontFamilies) {
  struct Case {
    std::string name;
    std::string value;
    std::optional<std::string> family;
  };
  const Case cases[] = {
      {"font-sans", R"("Inter, ui-sans-serif, system-ui")", "Inter"},
      {"font-mono", R"("\"JetBrains Mono\", monospace")", "JetBrains Mono"},
      {"font-sans", R"("ui-sans-serif, system-ui")", std::nullopt},
      {"font-mono", R"("monospace")", "monospace"},
      {"font-x", R"("  ")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Tokens tokens;
    auto result =
        apply_css_vars(tokens, doc(fmt::format(R"("theme": {{"{}": {}}})", c.name, c.value)));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->empty());
    const kiz_core::base::SharedStr* family = tokens.font(c.name);
    if (c.family) {
      ASSERT_NE(family, nullptr);
      EXPECT_EQ(family->view(), *c.family);
    } else {
      EXPECT_EQ(family, nullptr);
    }
  }
}

TEST(ThemeFormat, MessagesComeSectionsFirstThenNamesInByteOrder) {
  Tokens tokens;
  auto result = apply_css_vars(
      tokens, doc(R"("light": {"destructive": "#12", "chart-1": "#34", "z": false})"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, (Messages{"cssVars.light.z: expected a CSS value, got false",
                               "`chart-1`: #34 is no color", "`destructive`: #12 is no color"}));
}

TEST(ThemeFormat, LooksLikeColor) {
  struct Case {
    std::string_view value;
    bool expected;
  };
  const Case cases[] = {{"#abc", true},          {" #", true},          {"calc(1px)", false},
                        {"10px", false},         {"RGB(1 2 3)", true},  {"rgb(1 2", true},
                        {"rgb(1) 2", false},     {"rgb(1) red", false}, {"rgb(1)red", true},
                        {"rgb(1)INSET", false},  {"rgb(1)red(", false}, {"rgb(1)--", false},
                        {"rgb(1)x\\", false},   {"rgb(1)x y", true},   {"rgb(1)9a", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(looks_like_color(c.value), c.expected);
  }
}

}  // namespace
}  // namespace kiz_base::theme
