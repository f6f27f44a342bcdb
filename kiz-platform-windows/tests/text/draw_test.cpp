#include <kiz_platform_windows/text/draw.hpp>

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace kiz_platform_windows::text {
namespace {

using kiz_core::core::TextDecorationStyle;

struct FillRect {
  RectF rect;
  Rgba8 colour;
};
struct FillRounded {
  RectF rect;
  float radius;
  Rgba8 colour;
};
struct Line {
  float x0, y0, x1, y1, width;
  StrokeKind stroke;
  Rgba8 colour;
};
struct Glyphs {
  std::size_t count;
  float x, baseline;
  Rgba8 colour;
};
struct Clip {
  RectF rect;
};
struct PopClip {};
using Call = std::variant<FillRect, FillRounded, Line, Glyphs, Clip, PopClip>;

class RecordingPainter final : public TextPainter {
 public:
  std::vector<Call> calls;

  void fill_rect(const RectF& rect, Rgba8 colour) override { calls.push_back(FillRect{rect, colour}); }
  void fill_rounded_rect(const RectF& rect, float radius, Rgba8 colour) override {
    calls.push_back(FillRounded{rect, radius, colour});
  }
  void draw_line(float x0, float y0, float x1, float y1, float width, StrokeKind stroke,
                 Rgba8 colour) override {
    calls.push_back(Line{x0, y0, x1, y1, width, stroke, colour});
  }
  void draw_glyphs(const GlyphSlice& g, float x, float baseline, Rgba8 colour) override {
    calls.push_back(Glyphs{g.glyphs.size(), x, baseline, colour});
  }
  void push_clip(const RectF& rect) override { calls.push_back(Clip{rect}); }
  void pop_clip() override { calls.push_back(PopClip{}); }

  template <class T>
  std::vector<T> of() const {
    std::vector<T> out;
    for (const Call& c : calls) {
      if (const T* t = std::get_if<T>(&c)) out.push_back(*t);
    }
    return out;
  }
};

TextSpan span(std::uint32_t start, std::uint32_t end, Rgba8 colour = 0x000000FF) {
  TextSpan s;
  s.start = start;
  s.end = end;
  s.color = colour;
  return s;
}

std::shared_ptr<const FontFaceMetrics> metrics(float em = 10.0f) {
  auto m = std::make_shared<FontFaceMetrics>();
  m->em_size = em;
  m->ascent = 8.0f;
  m->descent = 2.0f;
  m->underline_position = -1.0f;
  m->underline_thickness = 1.0f;
  m->strikethrough_position = 3.0f;
  m->strikethrough_thickness = 1.0f;
  return m;
}

// A run of `n` glyphs of advance 10 at positions first, first + 1, ...
GlyphRun run(std::uint32_t first, std::size_t n, float x = 0.0f, float baseline = 8.0f) {
  GlyphRun r;
  r.metrics = metrics();
  for (std::size_t i = 0; i < n; ++i) {
    r.glyphs.push_back(static_cast<std::uint16_t>(i + 1));
    r.advances.push_back(10.0f);
    r.offsets.push_back({});
    r.text_positions.push_back(first + static_cast<std::uint32_t>(i));
  }
  r.x = x;
  r.baseline_y = baseline;
  return r;
}

// One line holding `runs`.
TextLayout one_line(std::vector<GlyphRun> runs, std::uint32_t end) {
  TextLayout layout;
  float width = 0.0f;
  for (const GlyphRun& r : runs) {
    for (float a : r.advances) width += a;
  }
  layout.runs = std::move(runs);
  LayoutLine line;
  line.start = 0;
  line.end = end;
  line.width = width;
  line.height = 10.0f;
  line.ascent = 8.0f;
  line.descent = 2.0f;
  line.end_run = layout.runs.size();
  layout.lines.push_back(line);
  return layout;
}

TEST(DrawGlyphRuns, TextWithoutSpansIsOpaqueBlack) {
  const TextRecord record{.text = "abc"};
  const TextLayout layout = one_line({run(0, 3)}, 3);
  RecordingPainter p;
  draw_glyph_runs(p, record, layout.runs, 5.0f, 1.0f, std::nullopt, 1.0f);
  const auto glyphs = p.of<Glyphs>();
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].count, 3u);
  EXPECT_EQ(glyphs[0].colour, 0x000000FFu);
  EXPECT_FLOAT_EQ(glyphs[0].x, 5.0f);
  EXPECT_FLOAT_EQ(glyphs[0].baseline, 9.0f);
}

TEST(DrawGlyphRuns, OneDrawPerSpanAndNoneForPlaceholdersOrClearColours) {
  TextRecord record{.text = "abcdef"};
  record.spans = {span(0, 2, 0xFF0000FF), span(2, 4, 0x00FF0000), span(4, 5), span(5, 6, 0x0000FFFF)};
  record.spans[2].placeholder = true;
  const TextLayout layout = one_line({run(0, 6)}, 6);
  RecordingPainter p;
  draw_glyph_runs(p, record, layout.runs, 0.0f, 0.0f, std::nullopt, 1.0f);
  const auto glyphs = p.of<Glyphs>();
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].colour, 0xFF0000FFu);
  EXPECT_EQ(glyphs[0].count, 2u);
  EXPECT_EQ(glyphs[1].colour, 0x0000FFFFu);
  EXPECT_FLOAT_EQ(glyphs[1].x, 50.0f);
}

TEST(DrawGlyphRuns, OverrideColourPaintsEverything) {
  TextRecord record{.text = "ab"};
  record.spans = {span(0, 1, 0xFF0000FF), span(1, 2, 0x00FF00FF)};
  record.spans[1].underline = true;
  const TextLayout layout = one_line({run(0, 2)}, 2);
  RecordingPainter p;
  draw_glyph_runs(p, record, layout.runs, 0.0f, 0.0f, Rgba8{0x123456FF}, 1.0f);
  for (const Glyphs& g : p.of<Glyphs>()) EXPECT_EQ(g.colour, 0x123456FFu);
  const auto rects = p.of<FillRect>();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].colour, 0x123456FFu);
}

TEST(DrawGlyphRuns, RightToLeftSegmentsGrowLeftFromTheRunOrigin) {
  TextRecord record{.text = "ab"};
  record.spans = {span(0, 1, 0xFF0000FF), span(1, 2, 0x00FF00FF)};
  record.spans[1].underline = true;
  GlyphRun r = run(0, 2, 100.0f);
  r.bidi_level = 1;
  const TextLayout layout = one_line({r}, 2);
  RecordingPainter p;
  draw_glyph_runs(p, record, layout.runs, 0.0f, 0.0f, std::nullopt, 1.0f);
  const auto glyphs = p.of<Glyphs>();
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(glyphs[0].x, 100.0f);
  EXPECT_FLOAT_EQ(glyphs[1].x, 90.0f);
  const auto rects = p.of<FillRect>();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_FLOAT_EQ(rects[0].rect.left, 80.0f);
  EXPECT_FLOAT_EQ(rects[0].rect.right, 90.0f);
}

TEST(DrawGlyphRuns, ColourLayersUseTheirOwnColourOrTheSpanColour) {
  TextRecord record{.text = "e"};
  record.spans = {span(0, 1, 0x445566FF)};
  GlyphRun r = run(0, 1, 3.0f);
  ColourGlyphLayer own;
  own.has_own_colour = true;
  own.colour = 0xFF0000FF;
  own.glyphs = {1};
  own.advances = {10};
  own.offsets = {{}};
  own.offset_x = 1.0f;
  ColourGlyphLayer text = own;
  text.has_own_colour = false;
  ColourGlyphLayer empty;
  r.colour_layers = {own, text, empty};
  const TextLayout layout = one_line({r}, 1);
  RecordingPainter p;
  draw_glyph_runs(p, record, layout.runs, 10.0f, 0.0f, std::nullopt, 1.0f);
  const auto glyphs = p.of<Glyphs>();
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].colour, 0xFF0000FFu);
  EXPECT_EQ(glyphs[1].colour, 0x445566FFu);
  EXPECT_FLOAT_EQ(glyphs[0].x, 14.0f);
  // With the override the plain path draws the run itself.
  RecordingPainter q;
  draw_glyph_runs(q, record, layout.runs, 0.0f, 0.0f, Rgba8{0x000000FF}, 1.0f);
  ASSERT_EQ(q.of<Glyphs>().size(), 1u);
  EXPECT_EQ(q.of<Glyphs>()[0].count, 1u);
}

TEST(DrawGlyphRuns, ColourLayersAroundPlaceholdersAreClippedPerSegment) {
  TextRecord record{.text = "abc"};
  record.spans = {span(0, 1), span(1, 2), span(2, 3)};
  record.spans[1].placeholder = true;
  GlyphRun r = run(0, 3);
  ColourGlyphLayer layer;
  layer.glyphs = {1, 2, 3};
  layer.advances = {10, 10, 10};
  layer.offsets = {{}, {}, {}};
  r.colour_layers = {layer};
  const TextLayout layout = one_line({r}, 3);
  RecordingPainter p;
  draw_glyph_runs(p, record, layout.runs, 0.0f, 0.0f, std::nullopt, 1.0f);
  const auto clips = p.of<Clip>();
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_FLOAT_EQ(clips[0].rect.left, 0.0f);
  EXPECT_FLOAT_EQ(clips[0].rect.right, 10.0f);
  EXPECT_FLOAT_EQ(clips[1].rect.left, 20.0f);
  EXPECT_FLOAT_EQ(clips[1].rect.top, 8.0f - 20.0f);
  EXPECT_EQ(p.of<PopClip>().size(), 2u);
}

TEST(DecorationLine, SnapsToTheDevicePixelGrid) {
  // Scale 2: a 1-DIP underline at y = 10.3 is drawn 1 DIP thick from 10.5.
  RecordingPainter p;
  draw_decoration_line(p, TextSpan{}, 10.3f, 1.0f, 0.0f, 20.0f, 0x000000FF, pixel_size(2.0f));
  const auto rects = p.of<FillRect>();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_FLOAT_EQ(rects[0].rect.top, 10.5f);
  EXPECT_FLOAT_EQ(rects[0].rect.bottom, 11.5f);
  // A thickness below one pixel becomes one pixel; the span's own wins.
  RecordingPainter q;
  TextSpan thick;
  thick.decoration_thickness = 3.2f;
  draw_decoration_line(q, TextSpan{}, 0.0f, 0.1f, 0.0f, 5.0f, 0x000000FF, 1.0f);
  draw_decoration_line(q, thick, 0.0f, 0.1f, 0.0f, 5.0f, 0x000000FF, 1.0f);
  ASSERT_EQ(q.of<FillRect>().size(), 2u);
  EXPECT_FLOAT_EQ(q.of<FillRect>()[0].rect.bottom, 1.0f);
  EXPECT_FLOAT_EQ(q.of<FillRect>()[1].rect.bottom, 3.0f);
}

TEST(DecorationLine, StylesDrawTheirShapes) {
  struct Case {
    TextDecorationStyle style;
    float thickness;
    std::size_t rects;
    std::optional<StrokeKind> stroke;
  };
  for (const Case& c : {Case{TextDecorationStyle::Solid, 1.0f, 1, std::nullopt},
                        Case{TextDecorationStyle::Double, 1.0f, 2, std::nullopt},
                        Case{TextDecorationStyle::Dotted, 3.0f, 0, StrokeKind::RoundDot},
                        Case{TextDecorationStyle::Dotted, 2.0f, 0, StrokeKind::SquareDot},
                        Case{TextDecorationStyle::Dashed, 1.0f, 0, StrokeKind::Dashed},
                        Case{TextDecorationStyle::Wavy, 1.0f, 0, StrokeKind::SolidRound}}) {
    SCOPED_TRACE(static_cast<int>(c.style) * 10 + static_cast<int>(c.thickness));
    TextSpan s;
    s.decoration_style = c.style;
    RecordingPainter p;
    draw_decoration_line(p, s, 10.0f, c.thickness, 0.0f, 20.0f, 0x000000FF, 1.0f);
    EXPECT_EQ(p.of<FillRect>().size(), c.rects);
    if (c.stroke) {
      ASSERT_FALSE(p.of<Line>().empty());
      EXPECT_EQ(p.of<Line>()[0].stroke, *c.stroke);
    }
  }
}

TEST(DecorationLine, WavyHalfWavesAlternateStartingUpwards) {
  TextSpan s;
  s.decoration_style = TextDecorationStyle::Wavy;
  RecordingPainter p;
  // t = 1, amplitude = 2, half-waves 4 wide: 8 DIPs give two of them.
  draw_decoration_line(p, s, 10.0f, 1.0f, 0.0f, 8.0f, 0x000000FF, 1.0f);
  const auto lines = p.of<Line>();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_FLOAT_EQ(lines[0].y0, 10.5f);
  EXPECT_FLOAT_EQ(lines[1].y1, 10.5f - 2.0f);
  EXPECT_FLOAT_EQ(lines[5].y1, 10.5f + 2.0f);
  EXPECT_FLOAT_EQ(lines[7].x1, 8.0f);
}

TEST(SelectionRanges, CutOutPlaceholderSpans) {
  TextRecord record{.text = "abcdef"};
  EXPECT_EQ(selection_ranges(record, 1, 4), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 4}}));
  record.spans = {span(0, 2), span(2, 3), span(3, 5)};
  record.spans[1].placeholder = true;
  EXPECT_EQ(selection_ranges(record, 1, 6),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 2}, {3, 6}}));
  EXPECT_TRUE(selection_ranges(record, 2, 3).empty());
}

TEST(SelectionRects, MergeIntervalsCloserThanHalfADip) {
  TextRecord record{.text = "abcd"};
  GlyphRun r = run(0, 4);
  r.advances = {10.0f, 10.0f, 10.0f, 10.0f};
  // Glyph 2 starts 0.4 after glyph 1 ends; glyph 3 starts 0.6 after glyph 2.
  GlyphRun a = run(0, 2, 0.0f);
  GlyphRun b = run(2, 1, 20.4f);
  GlyphRun c = run(3, 1, 31.0f);
  const TextLayout layout = one_line({a, b, c}, 4);
  const auto rects = selection_rects(layout, record, 0, 4, 1.0f, 2.0f);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (RectF{1.0f, 2.0f, 31.4f, 12.0f}));
  EXPECT_EQ(rects[1], (RectF{32.0f, 2.0f, 42.0f, 12.0f}));
}

TEST(SelectionRects, EllipsisGlyphsAreNeverHighlighted) {
  TextRecord record{.text = "abc"};
  GlyphRun sign = run(2, 1, 20.0f);
  sign.ellipsis = true;
  const TextLayout layout = one_line({run(0, 2), sign}, 3);
  const auto rects = selection_rects(layout, record, 0, 3, 0.0f, 0.0f);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_FLOAT_EQ(rects[0].right, 20.0f);
}

TEST(SelectionRects, APlaceholderHighlightsItsInlineBoxNotItsGlyph) {
  TextRecord record{.text = "a\xEF\xBF\xBC" "b"};
  record.spans = {span(0, 1), span(1, 2), span(2, 3)};
  record.spans[1].placeholder = true;
  TextLayout layout = one_line({run(0, 1), run(1, 1, 10.0f), run(2, 1, 30.0f)}, 3);
  layout.inline_boxes.push_back({1, 10.0f, 20.0f});
  // Only the placeholder selected: the box, through the inline boxes.
  const auto rects = selection_rects(layout, record, 1, 2, 0.0f, 0.0f);
  EXPECT_TRUE(rects.empty());  // the placeholder range is cut out entirely
  const auto all = selection_rects(layout, record, 0, 3, 0.0f, 0.0f);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], (RectF{0.0f, 0.0f, 10.0f, 10.0f}));
  EXPECT_EQ(all[1], (RectF{30.0f, 0.0f, 40.0f, 10.0f}));
}

TEST(SelectionHighlight, ScalesOnlyTheAlpha) {
  EXPECT_EQ(selection_highlight(0x3399FFFF), 0x3399FF4Du);
  EXPECT_EQ(selection_highlight(0x11223300), 0x11223300u);
}

BackgroundPiece piece(float x, std::optional<SpanBackground> bg, float ascent = 8.0f,
                      float descent = 2.0f) {
  return BackgroundPiece{bg, x, 10.0f, ascent, descent};
}

TEST(BackgroundBoxes, EqualNeighboursShareOneBox) {
  const SpanBackground red{0xFF0000FF, 2.0f, 1};
  const std::vector<BackgroundPiece> pieces{piece(0, red), piece(10, red, 9.0f), piece(20, red)};
  const auto boxes = background_boxes(pieces, 0.0f, 100.0f, 8.0f, 1.0f, 1.0f);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rect, (RectF{1.0f, 0.0f, 31.0f, 11.0f}));
  EXPECT_FLOAT_EQ(boxes[0].radius, 2.0f);
}

TEST(BackgroundBoxes, ADifferentRadiusKeyOrGapSplitsTheBox) {
  const SpanBackground a{0xFF0000FF, 2.0f, 1};
  SpanBackground b = a;
  b.radius = 3.0f;
  SpanBackground c = a;
  c.key = 2;
  const std::vector<BackgroundPiece> pieces{piece(0, a), piece(10, b), piece(20, c),
                                            piece(30, std::nullopt), piece(40, c)};
  EXPECT_EQ(background_boxes(pieces, 0.0f, 100.0f, 8.0f, 0.0f, 0.0f).size(), 4u);
}

TEST(BackgroundBoxes, RadiusIsAtMostHalfTheSmallerSideAndBoxesAreClipped) {
  const SpanBackground round{0x00FF00FF, 50.0f, 0};
  const std::vector<BackgroundPiece> pieces{piece(-5, round)};
  const auto boxes = background_boxes(pieces, 0.0f, 100.0f, 8.0f, 0.0f, 0.0f);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FLOAT_EQ(boxes[0].rect.left, 0.0f);
  EXPECT_FLOAT_EQ(boxes[0].rect.right, 5.0f);
  EXPECT_FLOAT_EQ(boxes[0].radius, 2.5f);
  // Fully outside the line: nothing.
  const std::vector<BackgroundPiece> outside{piece(200, round)};
  EXPECT_TRUE(background_boxes(outside, 0.0f, 100.0f, 8.0f, 0.0f, 0.0f).empty());
}

TEST(DrawTextPasses, BackgroundsSelectionSharpShadowThenGlyphs) {
  TextRecord record{.text = "ab"};
  record.spans = {span(0, 2, 0x101010FF)};
  record.spans[0].background = SpanBackground{0xFFFF00FF, 0.0f, 0};
  record.shadow = kiz_core::core::TextShadow{0x00000080, 2.0f, 3.0f, 0.0f};
  const TextLayout layout = one_line({run(0, 2)}, 2);
  TextDrawOptions options;
  options.selection = std::pair<std::uint32_t, std::uint32_t>{0, 1};
  RecordingPainter p;
  bool blurred = false;
  draw_text_passes(p, layout, record, options, [&](const TextShadow&) { blurred = true; });
  EXPECT_FALSE(blurred);
  ASSERT_EQ(p.calls.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<FillRounded>(p.calls[0]));
  EXPECT_TRUE(std::holds_alternative<FillRect>(p.calls[1]));
  const Glyphs shadow = std::get<Glyphs>(p.calls[2]);
  EXPECT_EQ(shadow.colour, 0x00000080u);
  EXPECT_FLOAT_EQ(shadow.x, 2.0f);
  EXPECT_FLOAT_EQ(shadow.baseline, 11.0f);
  EXPECT_EQ(std::get<Glyphs>(p.calls[3]).colour, 0x101010FFu);
}

TEST(DrawTextPasses, ClearShadowsAreSkippedAndBlurredOnesHandedOn) {
  TextRecord record{.text = "ab"};
  record.shadow = kiz_core::core::TextShadow{0x00000000, 2.0f, 3.0f, 0.0f};
  const TextLayout layout = one_line({run(0, 2)}, 2);
  RecordingPainter p;
  int blurred = 0;
  draw_text_passes(p, layout, record, TextDrawOptions{}, [&](const TextShadow&) { ++blurred; });
  EXPECT_EQ(p.of<Glyphs>().size(), 1u);
  record.shadow->color = 0x000000FF;
  record.shadow->blur_radius = 4.0f;
  draw_text_passes(p, layout, record, TextDrawOptions{}, [&](const TextShadow&) { ++blurred; });
  EXPECT_EQ(blurred, 1);
}

}  // namespace
}  // namespace kiz_platform_windows::text
