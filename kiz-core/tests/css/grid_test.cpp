#include <kiz_core/css/grid.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kiz_core::css {
namespace {

constexpr Dimension fr(float v) { return Dimension::fraction(v); }
constexpr Dimension px(float v) { return Dimension::length(v); }
constexpr Dimension pct(float v) { return Dimension::percent(v); }
constexpr Dimension auto_() { return Dimension::auto_(); }

TEST(CssGrid, track_sizes) {
  struct Case {
    std::string_view text;
    std::optional<TrackSizing> expected;
  };
  const Case cases[] = {
      {"1fr", TrackSizing{auto_(), fr(1)}},
      {"-1fr", TrackSizing{auto_(), fr(0)}},
      {"minmax(100px, 1fr)", TrackSizing{px(100), fr(1)}},
      {"fit-content(40%)", TrackSizing{auto_(), {DimensionTag::FitContentPercent, 0.4f}}},
      {"fit-content(10rem)", TrackSizing{auto_(), {DimensionTag::FitContentLength, 160}}},
      {"auto", TrackSizing{auto_(), auto_()}},
      {"min-content", TrackSizing{Dimension::min_content(), Dimension::min_content()}},
      {"max-content", TrackSizing{Dimension::max_content(), Dimension::max_content()}},
      {"50%", TrackSizing{pct(0.5f), pct(0.5f)}},
      {"100px", TrackSizing{px(100), px(100)}},
      {"minmax(1fr, 2fr)", std::nullopt}, {"minmax(1px)", std::nullopt},
      {"minmax(1px, 2px, 3px)", std::nullopt}, {"minmax(1px, 2px", std::nullopt},
      {"fit-content()", std::nullopt}, {"fit-content(1fr)", std::nullopt},
      {"fr", std::nullopt}, {"nanfr", std::nullopt}, {"inf%", std::nullopt},
      {"1e39px", std::nullopt}, {"10em", std::nullopt}, {"", std::nullopt},
      {"Auto", std::nullopt}, {"\xC3\xA9", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_track_sizing(c.text), c.expected);
  }
}

TEST(CssGrid, templates_with_line_names) {
  const TrackList named = parse_grid_template("[a] 1fr [b c] 2fr [d]").value();
  ASSERT_EQ(named.entries.size(), 2u);
  EXPECT_EQ(named.line_names, (LineNameGroups{{"a"}, {"b", "c"}, {"d"}}));
  const TrackList plain = parse_grid_template("1fr 2fr").value();
  EXPECT_EQ(plain.entries.size(), 2u);
  EXPECT_TRUE(plain.line_names.empty());
  EXPECT_EQ(parse_grid_template("none"), TrackList{});
  EXPECT_EQ(parse_grid_template("  "), TrackList{});
  EXPECT_TRUE(parse_grid_template("[-a _b \xC3\xA9] 1fr").has_value());
}

TEST(CssGrid, repeat_blocks) {
  const TrackList three = parse_grid_template("repeat(3, 1fr)").value();
  ASSERT_EQ(three.entries.size(), 1u);
  const auto& block = std::get<TrackRepeatBlock>(three.entries[0]);
  EXPECT_EQ(block.repeat, (TrackRepeat{RepeatKind::Count, 3}));
  EXPECT_EQ(block.tracks, (std::vector<TrackSizing>{{auto_(), fr(1)}}));
  EXPECT_TRUE(block.line_names.empty());
  EXPECT_EQ(parse_grid_template("repeat(+3, 1fr)"), three);
  const TrackList fill = parse_grid_template("repeat(auto-fill, minmax(100px, 1fr))").value();
  EXPECT_EQ(std::get<TrackRepeatBlock>(fill.entries[0]).repeat.kind, RepeatKind::AutoFill);
  const TrackList named = parse_grid_template("[x] repeat(2, [a] 10px [b]) 1fr").value();
  EXPECT_EQ(std::get<TrackRepeatBlock>(named.entries[0]).line_names,
            (LineNameGroups{{"a"}, {"b"}}));
  EXPECT_EQ(named.line_names, (LineNameGroups{{"x"}, {}, {}}));
  EXPECT_EQ(std::get<TrackRepeatBlock>(parse_grid_template("repeat(65535, 1px)")->entries[0])
                .repeat.count,
            65535);
}

TEST(CssGrid, malformed_templates_are_refused) {
  for (const char* text :
       {"repeat(0, 1fr)", "repeat(3)", "repeat(3, )", "repeat(auto, 1fr)", "repeat(-2, 1fr)",
        "repeat(70000, 1fr)", "repeat(+, 1fr)", "repeat(, 1fr)", "repeat(3, 1fr",
        "repeat(2, repeat(2, 1fr))", "[a 1fr", "[span] 1fr", "[2col] 1fr", "[-3] 1fr",
        "[-] 1fr", "[auto] 1fr", "[a] bogus", "[a,b] 1fr", "[\xE2\x82\xAC] 1fr",
        "repeat(99999999999999999999, 1px)", "minmax(0,"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_grid_template(text).has_value());
  }
}

TEST(CssGrid, auto_tracks_and_equal_columns) {
  const std::vector<std::string_view> words{"100px", "1fr"};
  EXPECT_EQ(parse_grid_auto_tracks(words)->size(), 2u);
  const std::vector<std::string_view> bad{"100px", "x"};
  EXPECT_FALSE(parse_grid_auto_tracks(bad).has_value());
  EXPECT_EQ(grid_template_equal_columns(4), parse_grid_template("repeat(4, minmax(0px, 1fr))"));
}

}  // namespace
}  // namespace kiz_core::css
