#include <kiz_core/core/text_record.hpp>

#include <gtest/gtest.h>

namespace kiz_core::core {
namespace {

TEST(TextRecord, SpanAtTakesTheFirstSpanEndingAfterThePositionClampedToTheLast) {
  TextRecord record;
  EXPECT_EQ(&record.span_at(3), &kDefaultTextSpan);
  record.spans.resize(2);
  record.spans[0].start = 0;
  record.spans[0].end = 2;
  record.spans[1].start = 2;
  record.spans[1].end = 4;
  EXPECT_EQ(&record.span_at(0), &record.spans[0]);
  EXPECT_EQ(&record.span_at(2), &record.spans[1]);
  EXPECT_EQ(&record.span_at(99), &record.spans[1]);
}

TEST(TextRecord, DefaultSpanIsOpaqueBlackFourteenRegular) {
  EXPECT_EQ(kDefaultTextSpan.color, 0x000000FFu);
  EXPECT_FLOAT_EQ(kDefaultTextSpan.font_size, 14.0f);
  EXPECT_EQ(kDefaultTextSpan.weight, 400);
  EXPECT_FALSE(kDefaultTextSpan.font_family.has_value());
}

TEST(Utf16Length, CountsUtf16CodeUnitsOfUtf8) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("\xE6\x89\x93\xE5\xBC\x80"), 2u);  // 打开
  EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80"), 2u);          // one emoji, a surrogate pair
  EXPECT_EQ(utf16_length("\xC3\xA9"), 1u);
}

}  // namespace
}  // namespace kiz_core::core
