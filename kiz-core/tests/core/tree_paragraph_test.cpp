// Paragraph decisions of text layout construction, and the lines of the
// TextLayout event.
#include <gtest/gtest.h>

#include <cmath>

#include <kiz_core/core/node_paragraph.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {
namespace {

TEST(TreeParagraph, auto_direction_decides_on_the_first_deciding_character) {
  const struct {
    const char* what;
    std::u16string text;
    TextDirection direction;
    bool container_rtl;
    bool rtl;
  } cases[] = {
      {"empty follows the container", u"", TextDirection::Auto, true, true},
      {"empty in a ltr container", u"", TextDirection::Auto, false, false},
      {"digits and a space are skipped", u"12 \u05E9\u05DC\u05D5\u05DD abc", TextDirection::Auto,
       false, true},
      {"latin first", u"abc \u05E9\u05DC", TextDirection::Auto, true, false},
      {"section sign is below U+00AA", u"\u00A7 12", TextDirection::Auto, true, true},
      {"section sign in a ltr container", u"\u00A7 12", TextDirection::Auto, false, false},
      {"arabic-indic digit", u"\u0663 abc", TextDirection::Auto, false, true},
      {"feminine ordinal is a letter", u"\u00AA \u05D0", TextDirection::Auto, true, false},
      {"greek", u"\u03B1", TextDirection::Auto, true, false},
      {"han", u"\u4E2D\u6587", TextDirection::Auto, true, false},
      {"devanagari vowel sign", u"\u093E", TextDirection::Auto, true, false},
      {"circled latin letter", u"\u24B6", TextDirection::Auto, true, false},
      {"combining grave decides nothing", u"\u0300", TextDirection::Auto, true, true},
      {"emoji decides nothing", u"\U0001F600", TextDirection::Auto, true, true},
      {"supplementary rtl script", u"\U00010900", TextDirection::Auto, false, true},
      {"unpaired surrogate is skipped", u"\xD800 \u05D0", TextDirection::Auto, false, true},
      {"ltr is taken", u"\u05D0", TextDirection::Ltr, true, false},
      {"rtl is taken", u"abc", TextDirection::Rtl, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(paragraph_is_rtl(c.text, c.direction, c.container_rtl), c.rtl);
  }
}

TEST(TreeParagraph, alignment) {
  using A = ParagraphAlignment;
  const struct {
    TextAlign align;
    bool rtl;
    bool container_rtl;
    A expected;
  } cases[] = {
      {TextAlign::Auto, false, false, A::Leading},   {TextAlign::Auto, false, true, A::Trailing},
      {TextAlign::Auto, true, false, A::Leading},    {TextAlign::Auto, true, true, A::Leading},
      {TextAlign::Left, false, false, A::Leading},   {TextAlign::Left, true, false, A::Trailing},
      {TextAlign::Right, false, true, A::Trailing},  {TextAlign::Right, true, true, A::Leading},
      {TextAlign::Center, true, false, A::Center},   {TextAlign::Justify, false, true, A::Justified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.align) * 100 + c.rtl * 10 + c.container_rtl);
    EXPECT_EQ(paragraph_alignment(c.align, c.rtl, c.container_rtl), c.expected);
  }
}

TextRecord content(std::string text, uint32_t max_lines, TextOverflow overflow,
                   bool no_wrap = false) {
  TextRecord r;
  r.text = std::move(text);
  r.max_lines = max_lines;
  r.overflow = overflow;
  r.no_wrap = no_wrap;
  return r;
}

TEST(TreeParagraph, trimming_ellipsis_probe_truncation_and_retained_content) {
  const struct {
    const char* what;
    std::u16string utf16;
    TextRecord record;
    bool trims, hard_break, probe, single_line, retain;
  } cases[] = {
      {"empty", u"", content("", 0, TextOverflow::Ellipsis), false, false, false, false, false},
      {"clip keeps everything", u"a\nb", content("a\nb", 2, TextOverflow::Clip), false, true,
       false, false, false},
      {"middle ellipsis on one line", u"short", content("short", 1, TextOverflow::EllipsisMiddle),
       true, false, false, true, true},
      {"start ellipsis without wrapping", u"short",
       content("short", 3, TextOverflow::EllipsisStart, true), true, false, false, true, true},
      {"start ellipsis on wrapped lines", u"short",
       content("short", 3, TextOverflow::EllipsisStart), true, false, false, false, false},
      {"end ellipsis with a line feed", u"a\nb", content("a\nb", 1, TextOverflow::Ellipsis), true,
       true, true, false, true},
      {"middle ellipsis with a hard break", u"a\rb",
       content("a\rb", 1, TextOverflow::EllipsisMiddle), true, true, true, false, true},
      {"paragraph separator breaks", u"a\u2029b", content("", 1, TextOverflow::Ellipsis), true,
       true, true, false, true},
      {"line separator does not", u"a\u2028b", content("", 1, TextOverflow::Ellipsis), true, false,
       false, false, false},
      {"next line does not", u"a\u0085b", content("", 1, TextOverflow::Ellipsis), true, false,
       false, false, false},
      {"no limit", u"a\nb", content("a\nb", 0, TextOverflow::EllipsisMiddle), false, true, false,
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ParagraphPlan plan = plan_paragraph(c.record, c.utf16);
    EXPECT_EQ(plan.trims, c.trims);
    EXPECT_EQ(plan.hard_break, c.hard_break);
    EXPECT_EQ(plan.probe_ellipsis, c.probe);
    EXPECT_EQ(plan.single_line_truncation, c.single_line);
    EXPECT_EQ(plan.retain_content, c.retain);
  }
}

TEST(TreeParagraph, the_format_size_is_at_least_a_tenth) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::optional<float> size;
    float font_size;
    float format_size;
  } cases[] = {{std::nullopt, 14.0f, 14.0f}, {0.0f, 0.0f, 0.1f}, {-3.0f, -3.0f, 0.1f},
               {16.0f, 16.0f, 16.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size.value_or(-1));
    TextRecord r;
    if (c.size) {
      TextSpan span;
      span.font_size = *c.size;
      r.spans.push_back(span);
    }
    const ParagraphPlan plan = plan_paragraph(r, u"");
    EXPECT_EQ(plan.font_size, c.font_size);
    EXPECT_EQ(plan.format_font_size, c.format_size);
  }
  TextRecord r;
  TextSpan span;
  span.font_size = nan;
  r.spans.push_back(span);
  EXPECT_EQ(plan_paragraph(r, u"").format_font_size, 0.1f);
}

TEST(TreeParagraph, first_line_metrics) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float line_height;
    FirstLine expected;
  } cases[] = {{10.0f, {9.0f, 1.0f}}, {24.0f, {16.0f, 8.0f}}, {0.0f, {12.0f, 4.0f}},
               {-5.0f, {12.0f, 4.0f}}, {nan, {12.0f, 4.0f}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line_height);
    EXPECT_EQ(first_line_metrics(12.0f, 4.0f, c.line_height), c.expected);
  }
}

TEST(TreeParagraph, new_content_is_empty_with_auto_direction) {
  const SharedTextRecord c = new_text_content();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->text.empty());
  EXPECT_TRUE(c->spans.empty());
  EXPECT_EQ(c->direction, TextDirection::Auto);
  EXPECT_EQ(c->max_lines, 0u);
  EXPECT_EQ(c->overflow, TextOverflow::Ellipsis);
  EXPECT_EQ(c->align, TextAlign::Auto);
  EXPECT_NE(c, new_text_content());
}

TEST(TreeParagraph, line_texts_come_from_the_utf16_text) {
  const std::u16string text = u"ab\U0001F600c\xD800z";  // a b (pair) c lone z
  std::vector<TextLayoutLine> lines(5);
  lines[0].start = 0, lines[0].end = 2;
  lines[1].start = 2, lines[1].end = 5;
  lines[2].start = 5, lines[2].end = 99;   // past the end: clamped
  lines[3].start = 9, lines[3].end = 12;   // starts past the end
  lines[4].start = 3, lines[4].end = 3;    // empty
  lines[3].text = "stale";
  line_texts(text, lines);
  EXPECT_EQ(lines[0].text, "ab");
  EXPECT_EQ(lines[1].text, "\xF0\x9F\x98\x80" "c");
  EXPECT_EQ(lines[2].text, "\xEF\xBF\xBDz");
  EXPECT_EQ(lines[3].text, "");
  EXPECT_EQ(lines[4].text, "");
}

TEST(TreeParagraph, the_text_layout_event_carries_the_lines) {
  ComponentTree tree;
  TextLayoutLine line;
  line.start = 0;
  line.end = 5;
  line.metrics = {1, 2, 30, 16, 12, 4, 9, 7};
  TextLayoutLine second;
  second.start = 6;
  second.end = 11;
  tree.queue_text_layout_event(9, "hello world", {line, second});
  ASSERT_EQ(tree.node_events.size(), 1u);
  const TreeRequest& event = tree.node_events[0];
  EXPECT_EQ(event.kind, EventKind::TextLayout);
  EXPECT_EQ(event.node, 9u);
  const auto& native = std::get<element::payload::NativeEvent>(event.payload);
  const nlohmann::json& lines = native.value.at("lines");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("text"), "hello");
  EXPECT_EQ(lines[1].at("text"), "world");
  EXPECT_EQ(lines[0].at("width"), 30.0);
  EXPECT_EQ(lines[1].at("start"), 6);
}

}  // namespace
}  // namespace kiz_core::core
