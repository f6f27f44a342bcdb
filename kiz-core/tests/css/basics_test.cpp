#include <kiz_core/css/basics.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kiz_core::css {
namespace {

using Reader = std::optional<float> (*)(std::string_view);

struct ReaderCase {
  std::string_view text;
  std::optional<float> expected;
};

void expect_reads(Reader reader, const std::vector<ReaderCase>& cases, float tolerance = 0.0f) {
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "text: \"" << c.text << "\"");
    const std::optional<float> got = reader(c.text);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      if (tolerance == 0.0f) {
        EXPECT_EQ(*got, *c.expected);
      } else {
        EXPECT_NEAR(*got, *c.expected, tolerance);
      }
    }
  }
}

TEST(CssBasics, parse_number_reads_the_css_number_syntax_and_refuses_the_rest) {
  expect_reads(parse_number, {
      {"5", 5.0f}, {"5.", 5.0f}, {".5", 0.5f}, {"5.25", 5.25f}, {"+3", 3.0f}, {"-3", -3.0f},
      {"  7  ", 7.0f}, {"1e2", 100.0f}, {"1E+2", 100.0f}, {"25e-1", 2.5f}, {"-0", -0.0f},
      {"1e-60", 0.0f},   // underflows to zero
      {"", std::nullopt}, {".", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
      {"1e", std::nullopt}, {"1e+", std::nullopt}, {"1.2.3", std::nullopt},
      {"--1", std::nullopt}, {"+-1", std::nullopt}, {"0x10", std::nullopt},
      {"1 2", std::nullopt}, {"12px", std::nullopt},
      {"inf", std::nullopt}, {"-Infinity", std::nullopt}, {"NaN", std::nullopt},
      {"nan(1)", std::nullopt}, {"1e39", std::nullopt}, {"1e400", std::nullopt},
      {"-1e999999999999", std::nullopt},
      {"\xEF\xBC\x91", std::nullopt},  // full-width digit one
      {"1\xC2\xA0", 1.0f},             // trailing no-break space is white space
      {"\xFF", std::nullopt}, {"1\xC3", std::nullopt},
  });
  EXPECT_EQ(parse_number("0.1"), 0.1f);  // rounded to the nearest f32
}

TEST(CssBasics, parse_float_reads_infinity_and_nan_but_parse_number_refuses_them) {
  EXPECT_TRUE(std::isinf(*parse_float("inf")));
  EXPECT_LT(*parse_float("-INFINITY"), 0.0f);
  EXPECT_TRUE(std::isnan(*parse_float("nan")));
  EXPECT_TRUE(std::isinf(*parse_float("3e38000")));
  EXPECT_FALSE(parse_float("infinit").has_value());
}

TEST(CssBasics, parse_number_or_percent) {
  expect_reads(parse_number_or_percent, {
      {"50%", 0.5f}, {"50 %", 0.5f}, {"0.5", 0.5f}, {" 25% ", 0.25f},
      {"%", std::nullopt}, {"inf", std::nullopt}, {"nan%", std::nullopt}, {"5%%", std::nullopt},
  });
}

TEST(CssBasics, parse_length_px_by_suffix) {
  expect_reads(parse_length_px, {
      {"12px", 12.0f}, {" 12 px ", 12.0f}, {"9pt", 12.0f}, {"1.5rem", 24.0f}, {"12", 12.0f},
      {"1e2px", 100.0f}, {"-4px", -4.0f},
      {"12em", std::nullopt}, {"px", std::nullopt}, {"rem", std::nullopt}, {"5vh", std::nullopt},
      {"10%", std::nullopt}, {"12PX", std::nullopt}, {"infpx", std::nullopt},
      {"3e38rem", std::nullopt},  // finite number, infinite length
      {"1px2", std::nullopt},
  });
}

TEST(CssBasics, parse_angle_deg_by_unit) {
  expect_reads(parse_angle_deg, {
      {"90deg", 90.0f}, {"1turn", 360.0f}, {"100grad", 90.0f}, {"3.14159rad", 180.0f},
      {"0", 0.0f}, {"-0", 0.0f}, {"0.0", 0.0f},
      {"45", std::nullopt}, {"rad", std::nullopt}, {"deg", std::nullopt},
      {"90DEG", std::nullopt}, {"1e38turn", std::nullopt}, {"nandeg", std::nullopt},
  }, 0.001f);
}

TEST(CssBasics, parse_position_keyword) {
  struct Case {
    std::string_view text;
    PositionValue expected;
  };
  const Case cases[] = {
      {"left", {PositionKind::Left, 0}},     {"right", {PositionKind::Right, 0}},
      {"top", {PositionKind::Top, 0}},       {"bottom", {PositionKind::Bottom, 0}},
      {"center", {PositionKind::Center, 0}}, {"Left", {}},
      {" left", {}},                         {"25%", {PositionKind::Percent, 0.25f}},
      {"10px", {PositionKind::Length, 10}},  {"10", {PositionKind::Length, 10}},
      {"1rem", {PositionKind::Length, 16}},  {"%", {}},
      {"nan%", {}},                          {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_position_keyword(c.text), c.expected);
  }
}

TEST(CssBasics, split_top_level_commas_keeps_brackets_and_empty_pieces) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(split_top_level_commas("in srgb, rgb(1, 2, 3) 20%, blue"),
            (Pieces{"in srgb", "rgb(1, 2, 3) 20%", "blue"}));
  EXPECT_EQ(split_top_level_commas("a, [b, c], d"), (Pieces{"a", "[b, c]", "d"}));
  EXPECT_EQ(split_top_level_commas("a,,b"), (Pieces{"a", "", "b"}));
  EXPECT_EQ(split_top_level_commas(""), (Pieces{""}));
  // Unbalanced brackets: the depth goes negative or stays open; no split, no crash.
  EXPECT_EQ(split_top_level_commas("a), b, c"), (Pieces{"a), b, c"}));
  EXPECT_EQ(split_top_level_commas("f(a, b"), (Pieces{"f(a, b"}));
  EXPECT_EQ(split_top_level_commas("a,"), (Pieces{"a", ""}));
}

TEST(CssBasics, split_top_level_whitespace_keeps_bracketed_groups_whole) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(split_top_level_whitespace("  a   b  "), (Words{"a", "b"}));
  EXPECT_EQ(split_top_level_whitespace("minmax(10px, 1fr) 2fr"),
            (Words{"minmax(10px, 1fr)", "2fr"}));
  EXPECT_EQ(split_top_level_whitespace("rgb(1 2 3) 10%"), (Words{"rgb(1 2 3)", "10%"}));
  EXPECT_EQ(split_top_level_whitespace(""), Words{});
  EXPECT_EQ(split_top_level_whitespace("a\xE3\x80\x80" "b"), (Words{"a", "b"}));  // U+3000
  EXPECT_EQ(split_top_level_whitespace("\xC3\xA9t\xC3\xA9 x"), (Words{"\xC3\xA9t\xC3\xA9", "x"}));
  EXPECT_EQ(split_top_level_whitespace("f(a b"), (Words{"f(a b"}));
  EXPECT_EQ(split_top_level_whitespace("\xE3\x80"), (Words{"\xE3\x80"}));  // truncated UTF-8
}

TEST(CssBasics, trim_removes_unicode_white_space_only) {
  EXPECT_EQ(trim("\t\n a b \r"), "a b");
  EXPECT_EQ(trim("\xC2\xA0x\xE2\x80\x83"), "x");  // U+00A0, U+2003
  EXPECT_EQ(trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // U+200B is not White_Space
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim("\x80 "), "\x80");  // a stray continuation byte is kept
  EXPECT_EQ(trim(" \xE2\x80"), "\xE2\x80");
}

}  // namespace
}  // namespace kiz_core::css
