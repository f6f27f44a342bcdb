#include <kiz_platform_windows/text/spans.hpp>

#include <gtest/gtest.h>

namespace kiz_platform_windows::text {
namespace {

using kiz_core::core::InlineItem;

TextSpan span(std::uint32_t start, std::uint32_t end) {
  TextSpan s;
  s.start = start;
  s.end = end;
  return s;
}

TEST(FontFeatureTags, FollowBitOrderWithTheFirstLetterInTheLowByte) {
  EXPECT_TRUE(font_feature_tags(0).empty());
  EXPECT_EQ(feature_tag('s', 'm', 'c', 'p'), 0x70636D73u);
  const std::vector<std::uint32_t> tags = font_feature_tags(1 | 8 | 16 | 0xE0);
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0], feature_tag('s', 'm', 'c', 'p'));
  EXPECT_EQ(tags[1], feature_tag('t', 'n', 'u', 'm'));
  EXPECT_EQ(tags[2], feature_tag('p', 'n', 'u', 'm'));
}

TEST(PlanSpanRanges, WholeTextMapsSpansOneToOne) {
  const std::vector<TextSpan> spans{span(0, 3), span(3, 10)};
  const TextMapping whole{0, 10, 0};
  const auto plan = plan_span_ranges(spans, {&whole, 1}, std::nullopt);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].start, 0u);
  EXPECT_EQ(plan[0].length, 3u);
  EXPECT_EQ(plan[0].span, &spans[0]);
  EXPECT_EQ(plan[1].start, 3u);
  EXPECT_EQ(plan[1].length, 7u);
}

TEST(PlanSpanRanges, ElisionDropsRemovedSpansAndCutsSpansAtItsBoundary) {
  // Middle elision of ten characters keeping six: [0,3) "…" [7,10) at 4.
  const std::vector<TextSpan> spans{span(0, 2), span(2, 8), span(4, 6)};
  const std::vector<TextMapping> mappings{{0, 3, 0}, {7, 10, 4}};
  const TextSpan ellipsis_span = span(2, 8);
  const auto plan = plan_span_ranges(spans, mappings, EllipsisStyle{3, &ellipsis_span});
  ASSERT_EQ(plan.size(), 4u);
  // [0,2) in the first piece.
  EXPECT_EQ(plan[0].start, 0u);
  EXPECT_EQ(plan[0].length, 2u);
  // [2,8) cut into [2,3) -> 2 and [7,8) -> 4.
  EXPECT_EQ(plan[1].start, 2u);
  EXPECT_EQ(plan[1].length, 1u);
  EXPECT_EQ(plan[2].start, 4u);
  EXPECT_EQ(plan[2].length, 1u);
  EXPECT_EQ(plan[2].span, &spans[1]);
  // [4,6) lies wholly in removed text: no range. Then the ellipsis.
  EXPECT_EQ(plan[3].start, 3u);
  EXPECT_EQ(plan[3].length, 1u);
  EXPECT_EQ(plan[3].span, &ellipsis_span);
}

TEST(PlanInlineObjects, SkipsItemsInDroppedTextAndExtraItems) {
  const std::vector<InlineItem> items{{1, 5, 5}, {5, 5, 5}, {8, 5, 5}};
  const std::vector<TextMapping> mappings{{0, 3, 0}, {7, 10, 4}};
  const auto plan = plan_inline_objects(items, 3, mappings);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].index, 0u);
  EXPECT_EQ(plan[0].layout_position, 1u);
  EXPECT_EQ(plan[1].index, 2u);
  EXPECT_EQ(plan[1].layout_position, 5u);
  // Only as many as there are objects.
  EXPECT_EQ(plan_inline_objects(items, 1, mappings).size(), 1u);
}

TEST(CharacterOffsets, CountSurrogatePairsAsTwoUnits) {
  const std::vector<std::uint32_t> offsets = character_offsets("a\xF0\x9F\x98\x80" "b");
  EXPECT_EQ(offsets, (std::vector<std::uint32_t>{0, 1, 3, 4}));
  EXPECT_EQ(to_utf16("a\xF0\x9F\x98\x80" "b").size(), 4u);
}

TEST(Elide, MiddleKeepsHeadAndTailAroundTheEllipsis) {
  const std::u16string text = u"abcdefghij";
  const auto offsets = character_offsets("abcdefghij");
  const ElidedText e = elide(text, offsets, ElisionMode::Middle, 6);
  EXPECT_EQ(e.text, u"abc\u2026hij");
  EXPECT_EQ(e.mappings, (std::vector<TextMapping>{{0, 3, 0}, {7, 10, 4}}));
  EXPECT_EQ(e.ellipsis_offset, 3u);
  EXPECT_EQ(e.span_offset, 3u);

  const ElidedText odd = elide(text, offsets, ElisionMode::Middle, 5);
  EXPECT_EQ(odd.text, u"abc\u2026ij");
  EXPECT_EQ(odd.mappings, (std::vector<TextMapping>{{0, 3, 0}, {8, 10, 4}}));
}

TEST(Elide, StartKeepsTheLastCharacters) {
  const std::u16string text = u"abcdefghij";
  const ElidedText e = elide(text, character_offsets("abcdefghij"), ElisionMode::Start, 4);
  EXPECT_EQ(e.text, u"\u2026ghij");
  EXPECT_EQ(e.mappings, (std::vector<TextMapping>{{6, 10, 1}}));
  EXPECT_EQ(e.ellipsis_offset, 0u);
  EXPECT_EQ(e.span_offset, 0u);
  // Keeping nothing leaves only the ellipsis.
  EXPECT_EQ(elide(text, character_offsets("abcdefghij"), ElisionMode::Start, 0).text, u"\u2026");
}

TEST(CutAfterLines, AppendsTheEllipsisAndStylesItLikeTheLastKeptCharacter) {
  const ElidedText e = cut_after_lines(u"a\nb", 1);
  EXPECT_EQ(e.text, u"a\u2026");
  EXPECT_EQ(e.mappings, (std::vector<TextMapping>{{0, 1, 0}}));
  EXPECT_EQ(e.ellipsis_offset, 1u);
  EXPECT_EQ(e.span_offset, 0u);
  EXPECT_EQ(cut_after_lines(u"\nb", 0).span_offset, 0u);
}

TEST(LargestFitting, FindsTheLargestCountThatFits) {
  struct Case {
    std::size_t count;
    std::size_t limit;  // fits(n) is n <= limit
    std::size_t expected;
  };
  for (const Case& c : {Case{10, 6, 6}, Case{10, 100, 9}, Case{10, 0, 0}, Case{1, 0, 0},
                        Case{0, 5, 0}, Case{2, 1, 1}}) {
    SCOPED_TRACE(c.count * 1000 + c.limit);
    int calls = 0;
    EXPECT_EQ(largest_fitting(c.count, [&](std::size_t n) {
                ++calls;
                return n <= c.limit;
              }),
              c.expected);
    EXPECT_LE(calls, 5);
  }
}

}  // namespace
}  // namespace kiz_platform_windows::text
