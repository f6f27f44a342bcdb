#include <kiz_platform_windows/text/layout.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace kiz_platform_windows::text {
namespace {

TEST(LineBoxMetrics, AddsHalfLeadingOfTheSpanLineHeight) {
  const RunLineBox boxes[] = {{0, 5, 10.0f, 4.0f, 30.0f}};
  const LineBoxSource source{boxes, {}, 1.0f, 1.0f};
  EXPECT_EQ(line_box_metrics(source, 0, 5), (AscentDescent{18.0f, 12.0f}));
}

TEST(LineBoxMetrics, TakesTheLargestAscentAndDescentOfTheSpansOnTheLine) {
  const RunLineBox boxes[] = {{0, 2, 10.0f, 2.0f, 0.0f},
                              {2, 4, 8.0f, 5.0f, 0.0f},
                              {4, 6, NAN, NAN, 0.0f},
                              {6, 9, 30.0f, 30.0f, 0.0f}};
  const LineBoxSource source{boxes, {}, 1.0f, 1.0f};
  EXPECT_EQ(line_box_metrics(source, 0, 6), (AscentDescent{10.0f, 5.0f}));
  EXPECT_EQ(line_box_metrics(source, 1, 3), (AscentDescent{10.0f, 5.0f}));
  EXPECT_EQ(line_box_metrics(source, 6, 9), (AscentDescent{30.0f, 30.0f}));
  // Nothing covers the range: the defaults.
  EXPECT_EQ(line_box_metrics(LineBoxSource{{}, {}, 3.0f, 2.0f}, 0, 4), (AscentDescent{3.0f, 2.0f}));
}

TEST(LineBoxMetrics, ALineOfOnlyAnInlineBoxTakesTheBoxHeight) {
  const RunLineBox boxes[] = {{0, 1, 12.0f, 3.0f, 0.0f}};
  const InlinePlacement items[] = {{0, 20.0f, 30.0f, 30.0f, 30.0f, 0.0f}};
  const LineBoxSource source{boxes, items, 1.0f, 1.0f};
  EXPECT_EQ(line_box_metrics(source, 0, 1), (AscentDescent{30.0f, 0.0f}));
  // With a line height the span's box still counts.
  const RunLineBox tall[] = {{0, 1, 12.0f, 3.0f, 20.0f}};
  EXPECT_EQ(line_box_metrics(LineBoxSource{tall, items, 1.0f, 1.0f}, 0, 1),
            (AscentDescent{30.0f, 5.5f}));
}

TEST(LineBoxMetrics, ACaretTakesTheBoxItTouchesOrTheLast) {
  const RunLineBox boxes[] = {{0, 2, 10.0f, 2.0f, 0.0f}, {2, 4, 8.0f, 5.0f, 0.0f}};
  const LineBoxSource source{boxes, {}, 1.0f, 1.0f};
  EXPECT_EQ(line_box_metrics(source, 2, 2), (AscentDescent{10.0f, 2.0f}));
  EXPECT_EQ(line_box_metrics(source, 3, 3), (AscentDescent{8.0f, 5.0f}));
  EXPECT_EQ(line_box_metrics(source, 9, 9), (AscentDescent{8.0f, 5.0f}));
  EXPECT_EQ(line_box_metrics(LineBoxSource{{}, {}, 3.0f, 2.0f}, 0, 0), (AscentDescent{3.0f, 2.0f}));
}

TEST(MapToSource, MapsPiecesAndGivesTheEllipsisTheEndBeforeIt) {
  const std::vector<TextMapping> middle{{0, 3, 0}, {7, 10, 4}};
  struct Case {
    std::uint32_t layout;
    std::uint32_t source;
  };
  for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{4, 7}, Case{6, 9}, Case{7, 10}}) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(map_to_source(middle, c.layout), c.source);
  }
  const std::vector<TextMapping> start{{6, 10, 1}};
  EXPECT_EQ(map_to_source(start, 0), 0u);
  EXPECT_EQ(map_to_source(start, 1), 6u);
}

TEST(LineIndex, FollowsTheUniformLineSpacing) {
  EXPECT_EQ(line_index_of(768.0f), 0u);
  EXPECT_EQ(line_index_of(768.0f + 1024.0f), 1u);
  EXPECT_EQ(line_index_of(768.0f + 3 * 1024.0f + 300.0f), 3u);
  EXPECT_EQ(line_index_of(-5000.0f), 0u);
  EXPECT_EQ(line_index_of(NAN), 0u);
}

RecordedRun run_at(float x, std::uint32_t line, std::vector<std::uint32_t> positions,
                   float advance = 5.0f, float em = 10.0f) {
  RecordedRun r;
  r.x = x;
  r.y = kLineBaseline + kLineSpacing * static_cast<float>(line);
  r.text_positions = std::move(positions);
  r.glyphs.assign(r.text_positions.size(), 7);
  r.advances.assign(r.text_positions.size(), advance);
  r.offsets.assign(r.text_positions.size(), GlyphOffset{});
  r.em_size = em;
  return r;
}

// A fixture over "ab\ncd" laid out on two lines, one 10/4 span.
struct TwoLines {
  std::u16string text = u"ab\ncd";
  std::vector<LineMetric> lines{{3, 0, 1, false}, {2, 0, 0, false}};
  std::vector<RunLineBox> boxes{{0, 5, 10.0f, 4.0f, 0.0f}};
  int metrics_calls = 0;

  AssemblyInput input() {
    AssemblyInput in;
    in.paragraph_lines = lines;
    in.chosen_lines = lines;
    in.chosen_text = text;
    in.line_boxes = LineBoxSource{boxes, {}, 9.0f, 3.0f};
    in.face_metrics = [this](const FaceRef&, float em) {
      ++metrics_calls;
      auto m = std::make_shared<FontFaceMetrics>();
      m->em_size = em;
      m->cap_height = 0.7f * em;
      m->x_height = 0.5f * em;
      m->ascent = em;
      return std::shared_ptr<const FontFaceMetrics>(std::move(m));
    };
    in.position_x = [](std::uint32_t) { return 42.0f; };
    return in;
  }
};

TEST(AssembleTextLayout, PutsRunsOnLineBoxesAndTrimsLineBreaks) {
  TwoLines f;
  Recording rec;
  rec.runs.push_back(run_at(0.0f, 0, {0, 1, 2}));
  rec.runs.push_back(run_at(0.0f, 1, {3, 4}));
  const TextLayout layout = assemble_text_layout(f.input(), std::move(rec));

  ASSERT_EQ(layout.lines.size(), 2u);
  ASSERT_EQ(layout.runs.size(), 2u);
  // The line feed's glyph is gone.
  EXPECT_EQ(layout.runs[0].text_positions, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(layout.runs[0].glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(layout.runs[0].baseline_y, 10.0f);
  EXPECT_FLOAT_EQ(layout.runs[1].baseline_y, 24.0f);

  const LayoutLine& first = layout.lines[0];
  EXPECT_EQ(first.start, 0u);
  EXPECT_EQ(first.end, 2u);
  EXPECT_FLOAT_EQ(first.y, 0.0f);
  EXPECT_FLOAT_EQ(first.height, 14.0f);
  EXPECT_FLOAT_EQ(first.width, 10.0f);
  EXPECT_EQ(first.first_run, 0u);
  EXPECT_EQ(first.end_run, 1u);
  const LayoutLine& second = layout.lines[1];
  EXPECT_EQ(second.start, 3u);
  EXPECT_EQ(second.end, 5u);
  EXPECT_FLOAT_EQ(second.y, 14.0f);
  EXPECT_EQ(second.first_run, 1u);
  EXPECT_EQ(second.end_run, 2u);

  EXPECT_FLOAT_EQ(layout.height(), 28.0f);
  EXPECT_FLOAT_EQ(layout.width(), 10.0f);
  EXPECT_FLOAT_EQ(layout.first_baseline(), 10.0f);
  // Metrics are asked once per run.
  EXPECT_EQ(f.metrics_calls, 2);
}

TEST(AssembleTextLayout, DropsRunsOfHiddenLinesAndSortsByLine) {
  TwoLines f;
  f.lines.resize(1);  // one visible line
  std::vector<LineMetric> all{{3, 0, 1, false}, {2, 0, 0, false}};
  AssemblyInput in = f.input();
  in.chosen_lines = all;
  Recording rec;
  rec.runs.push_back(run_at(0.0f, 1, {3, 4}));
  rec.runs.push_back(run_at(0.0f, 0, {0, 1}));
  const TextLayout layout = assemble_text_layout(in, std::move(rec));
  ASSERT_EQ(layout.lines.size(), 1u);
  ASSERT_EQ(layout.runs.size(), 1u);
  EXPECT_EQ(layout.runs[0].text_positions.front(), 0u);
}

TEST(AssembleTextLayout, TrailingWhiteSpaceIsLeftOutOfTheLineWidth) {
  TwoLines f;
  f.text = u"ab  cd";
  f.lines = {{4, 2, 0, false}, {2, 0, 0, false}};
  Recording rec;
  rec.runs.push_back(run_at(3.0f, 0, {0, 1, 2, 3}));
  const TextLayout layout = assemble_text_layout(f.input(), std::move(rec));
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_FLOAT_EQ(layout.lines[0].x, 3.0f);
  EXPECT_FLOAT_EQ(layout.lines[0].width, 10.0f);
  // The spaces' glyphs stay (they are drawn, just not measured).
  EXPECT_EQ(layout.runs[0].glyphs.size(), 4u);
}

TEST(AssembleTextLayout, RightToLeftRunsExtendLeftFromTheirOrigin) {
  TwoLines f;
  Recording rec;
  RecordedRun r = run_at(100.0f, 0, {0, 1});
  r.bidi_level = 1;
  rec.runs.push_back(std::move(r));
  const TextLayout layout = assemble_text_layout(f.input(), std::move(rec));
  EXPECT_FLOAT_EQ(layout.lines[0].x, 90.0f);
  EXPECT_FLOAT_EQ(layout.lines[0].width, 10.0f);
}

TEST(AssembleTextLayout, ALineWithoutGlyphsTakesItsXFromTheLayout) {
  TwoLines f;
  f.text = u"a\n\nb";
  f.lines = {{2, 0, 1, false}, {1, 0, 1, false}, {1, 0, 0, false}};
  f.boxes = {{0, 4, 10.0f, 4.0f, 0.0f}};
  Recording rec;
  rec.runs.push_back(run_at(0.0f, 0, {0, 1}));
  rec.runs.push_back(run_at(0.0f, 1, {2}));  // only the line feed
  rec.runs.push_back(run_at(0.0f, 2, {3}));
  const TextLayout layout = assemble_text_layout(f.input(), std::move(rec));
  ASSERT_EQ(layout.lines.size(), 3u);
  EXPECT_EQ(layout.runs.size(), 2u);
  EXPECT_FLOAT_EQ(layout.lines[1].x, 42.0f);
  EXPECT_FLOAT_EQ(layout.lines[1].width, 0.0f);
  EXPECT_EQ(layout.lines[1].first_run, layout.lines[1].end_run);
  // Without runs the cap and x heights come from the base font size.
  EXPECT_FLOAT_EQ(layout.lines[1].cap_height, 0.7f * 14.0f);
  EXPECT_FLOAT_EQ(layout.lines[1].x_height, 0.5f * 14.0f);
}

TEST(AssembleTextLayout, EllipsisGlyphsMapBackThroughTheMappings) {
  // "a\nb" limited to one line: the recorded text is "a…".
  TwoLines f;
  f.text = u"a\u2026";
  f.lines = {{2, 0, 1, false}};
  std::vector<LineMetric> chosen{{2, 0, 0, false}};
  const std::vector<TextMapping> mappings{{0, 1, 0}};
  AssemblyInput in = f.input();
  in.chosen_lines = chosen;
  in.mappings = mappings;
  Recording rec;
  rec.runs.push_back(run_at(0.0f, 0, {0, 1}));
  const TextLayout layout = assemble_text_layout(in, std::move(rec));
  ASSERT_EQ(layout.runs.size(), 1u);
  EXPECT_EQ(layout.runs[0].text_positions, (std::vector<std::uint32_t>{0, 1}));
}

TEST(AssembleTextLayout, TrimmingSignRunsKeepTheirGlyphsPastTheLineEnd) {
  TwoLines f;
  f.lines = {{3, 0, 1, true}};
  Recording rec;
  RecordedRun sign = run_at(10.0f, 0, {5});
  sign.ellipsis = true;
  rec.runs.push_back(run_at(0.0f, 0, {0, 1}));
  rec.runs.push_back(std::move(sign));
  const TextLayout layout = assemble_text_layout(f.input(), std::move(rec));
  ASSERT_EQ(layout.runs.size(), 2u);
  EXPECT_TRUE(layout.runs[1].ellipsis);
  EXPECT_FLOAT_EQ(layout.lines[0].width, 15.0f);
}

TEST(AssembleTextLayout, CapHeightComesFromTheLargestRun) {
  TwoLines f;
  Recording rec;
  rec.runs.push_back(run_at(0.0f, 0, {0}, 5.0f, 10.0f));
  rec.runs.push_back(run_at(5.0f, 0, {1}, 5.0f, 20.0f));
  rec.runs.push_back(run_at(10.0f, 0, {2}, 5.0f, 20.0f));
  const TextLayout layout = assemble_text_layout(f.input(), std::move(rec));
  EXPECT_FLOAT_EQ(layout.lines[0].cap_height, 14.0f);
  EXPECT_FLOAT_EQ(layout.lines[0].x_height, 10.0f);
}

TEST(AssembleTextLayout, PlacesInlineItemsOnTheirLines) {
  TwoLines f;
  f.text = u"a\uFFFCb\ncd";
  f.lines = {{4, 0, 1, false}, {2, 0, 0, false}};
  f.boxes = {{0, 6, 10.0f, 4.0f, 0.0f}};
  const std::vector<InlinePlacement> placements{{1, 20.0f, 30.0f, 30.0f, 30.0f, 0.0f},
                                                {4, 8.0f, 8.0f, 8.0f, 8.0f, 0.0f}};
  AssemblyInput in = f.input();
  in.line_boxes.placements = placements;
  Recording rec;
  rec.runs.push_back(run_at(0.0f, 0, {0}));
  rec.inlines.push_back({0, 5.0f, kLineBaseline - 30.0f});
  rec.inlines.push_back({1, 0.0f, kLineBaseline + 2 * kLineSpacing - 8.0f});  // a hidden line
  rec.inlines.push_back({7, 0.0f, 0.0f});  // not an item
  const TextLayout layout = assemble_text_layout(in, std::move(rec));
  ASSERT_EQ(layout.inline_frames.size(), 2u);
  // The line's ascent is raised to the box's 30.
  EXPECT_EQ(layout.inline_frames[0], (InlineFrame{1, 5.0f, 0.0f}));
  EXPECT_EQ(layout.inline_frames[1], (InlineFrame{}));
  ASSERT_EQ(layout.inline_boxes.size(), 1u);
  EXPECT_EQ(layout.inline_boxes[0], (InlineBox{1, 5.0f, 20.0f}));
  EXPECT_FLOAT_EQ(layout.lines[0].ascent, 30.0f);
  EXPECT_FLOAT_EQ(layout.lines[0].width, 25.0f);
}

TEST(LayoutLines, CopyTheRangesAndMeasurementsOfAPreparedLayout) {
  auto layout = std::make_shared<TextLayout>();
  LayoutLine first;
  first.start = 0;
  first.end = 5;
  first.x = 1;
  first.y = 0;
  first.width = 40;
  first.height = 16;
  first.ascent = 12;
  first.descent = 4;
  first.cap_height = 9;
  first.x_height = 6;
  LayoutLine second = first;
  second.start = 6;
  second.end = 9;
  second.y = 16;
  layout->lines = {first, second};
  const std::vector<kiz_core::core::TextLayoutLine> lines =
      layout_lines(kiz_core::base::AnyRc(std::shared_ptr<TextLayout>(layout)));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (kiz_core::core::TextLayoutLine{"", 0, 5, {1, 0, 40, 16, 12, 4, 9, 6}}));
  EXPECT_EQ(lines[1].start, 6u);
  EXPECT_EQ(lines[1].end, 9u);
  EXPECT_EQ(lines[1].metrics[1], 16.0f);
  // Any other value has no lines.
  EXPECT_TRUE(layout_lines(kiz_core::base::AnyRc(std::make_shared<int>(3))).empty());
}

}  // namespace
}  // namespace kiz_platform_windows::text
