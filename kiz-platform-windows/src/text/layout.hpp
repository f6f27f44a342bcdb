// The prepared text of a text view: glyph runs recorded once from a
// DirectWrite layout and moved onto CSS-like line boxes, with font metrics and
// colour-font layers attached, plus the places of inline boxes. Drawing
// replays it every frame without shaping again.
//
// A `TextLayout` is immutable once made; it is shared between the engine
// thread, which prepares it, and the user-interface thread, which draws it.
// The records hold DirectWrite font faces by shared reference (released with
// `IUnknown::Release`); the COM types are only declared here, so the
// assembly logic below is portable and tested on any host.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/core/text_record.hpp>

struct IDWriteFontFace;

namespace kiz_platform_windows::text {

using kiz_core::core::Rgba8;
using kiz_core::core::TextRecord;
using kiz_core::core::TextSpan;

// FaceRef: a shared reference to a DirectWrite font face (null in portable
// tests).
using FaceRef = std::shared_ptr<IDWriteFontFace>;

// Uniform line spacing that every format gets: the baseline of line n of a
// DirectWrite layout sits at kLineBaseline + kLineSpacing * n.
inline constexpr float kLineSpacing = 1024.0f;
inline constexpr float kLineBaseline = 768.0f;
// The layout box used where no width or height limits the text.
inline constexpr float kUnlimitedWidth = 8192.0f;
inline constexpr float kUnlimitedHeight = 1.0e9f;

inline constexpr char16_t kEllipsis = u'\u2026';

// GlyphOffset: DirectWrite's advance offset and ascender offset.
struct GlyphOffset {
  float advance = 0.0f;
  float ascender = 0.0f;
  friend bool operator==(const GlyphOffset&, const GlyphOffset&) = default;
};

// FontFaceMetrics: one face at one em size, in DIPs. Positions are positive
// above the baseline, as DirectWrite gives them.
struct FontFaceMetrics {
  FaceRef face;
  float underline_position = 0.0f;
  float underline_thickness = 0.0f;
  float strikethrough_position = 0.0f;
  float strikethrough_thickness = 0.0f;
  float cap_height = 0.0f;
  float x_height = 0.0f;
  float ascent = 0.0f;
  float descent = 0.0f;
  float em_size = 0.0f;
  bool colour_font = false;
};

// ColourGlyphLayer: one layer of colour glyphs; without its own colour it
// takes the span's text colour.
struct ColourGlyphLayer {
  bool has_own_colour = false;
  Rgba8 colour = 0;
  FaceRef face;
  std::vector<std::uint16_t> glyphs;
  std::vector<float> advances;
  std::vector<GlyphOffset> offsets;
  float em_size = 0.0f;
  float offset_x = 0.0f;  // relative to the run's baseline origin
  float offset_y = 0.0f;
};

// GlyphRun: a run of glyphs of one face on one line.
struct GlyphRun {
  std::shared_ptr<const FontFaceMetrics> metrics;
  std::vector<std::uint16_t> glyphs;
  std::vector<float> advances;
  std::vector<GlyphOffset> offsets;
  // text_positions: per glyph, the UTF-16 offset in the record's text of the
  // first character of its cluster.
  std::vector<std::uint32_t> text_positions;
  std::vector<ColourGlyphLayer> colour_layers;
  float x = 0.0f;           // baseline origin; a right-to-left run's right edge
  float baseline_y = 0.0f;  // line top + line ascent
  std::uint32_t bidi_level = 0;
  bool ellipsis = false;  // drawn by the trimming sign, not by the text

  bool right_to_left() const noexcept { return (bidi_level & 1) != 0; }
  // glyph_count: the glyphs that have both an advance and a text position.
  std::size_t glyph_count() const noexcept {
    return std::min(advances.size(), text_positions.size());
  }
};

// LayoutLine: one visible line.
struct LayoutLine {
  std::string text;  // always empty here
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // without the line's line-break characters
  float x = 0.0f;
  float y = 0.0f;  // top
  float width = 0.0f;
  float height = 0.0f;  // ascent + descent
  float ascent = 0.0f;
  float descent = 0.0f;
  float cap_height = 0.0f;
  float x_height = 0.0f;
  std::uint64_t first_run = 0;  // [first_run, end_run) of `TextLayout::runs`
  std::uint64_t end_run = 0;
};

// InlineFrame: where an inline item's box went.
struct InlineFrame {
  std::uint32_t placed = 0;  // 1 when on a visible line
  float x = 0.0f;
  float y = 0.0f;  // top
  friend bool operator==(const InlineFrame&, const InlineFrame&) = default;
};

// InlineBox: an inline item drawn on a visible line.
struct InlineBox {
  std::uint32_t text_position = 0;
  float x = 0.0f;
  float width = 0.0f;
  friend bool operator==(const InlineBox&, const InlineBox&) = default;
};

// TextLayout: the prepared text. Runs are grouped by line in line order.
struct TextLayout {
  std::vector<GlyphRun> runs;
  std::vector<LayoutLine> lines;
  std::vector<InlineFrame> inline_frames;
  std::vector<InlineBox> inline_boxes;

  // Size of the prepared text: widest line and summed line heights.
  float width() const noexcept;
  float height() const noexcept;
  // first_baseline: the first line's top + ascent (0 without lines).
  float first_baseline() const noexcept;
};

// CachedLayout: a text content's prepared layout and the width it was made at.
struct CachedLayout {
  std::shared_ptr<const TextLayout> layout;
  std::optional<float> width;
};

// as_text_layout: the layout inside a type-erased value, or null when it
// holds something else.
inline const TextLayout* as_text_layout(const kiz_core::base::AnyRc& value) noexcept {
  return value.try_get<TextLayout>();
}

// layout_lines: the lines of the layout inside a type-erased value as the
// TextLayout event reports them (texts left empty: the tree fills them from
// the block's text); none when the value holds something else.
std::vector<kiz_core::core::TextLayoutLine> layout_lines(const kiz_core::base::AnyRc& value);

// ---------------------------------------------------------------------------
// Inputs of the assembly, as the paragraph's DirectWrite objects give them.

// TextMapping: places source range [source_start, source_end) of the text
// at layout_start of a layout's text (UTF-16 offsets).
struct TextMapping {
  std::uint32_t source_start = 0;
  std::uint32_t source_end = 0;
  std::uint32_t layout_start = 0;
  friend bool operator==(const TextMapping&, const TextMapping&) = default;
};

// LineMetric: the fields of DWRITE_LINE_METRICS read here.
struct LineMetric {
  std::uint32_t length = 0;
  std::uint32_t trailing_whitespace = 0;
  std::uint32_t newline = 0;
  bool trimmed = false;
};

// RunLineBox: a span range with its font's ascent and descent at its size
// and its line height (0: none).
struct RunLineBox {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  float ascent = 0.0f;
  float descent = 0.0f;
  float line_height = 0.0f;
};

// InlinePlacement: an inline item with its vertical placement; `baseline`
// is the distance from the box's top to its baseline.
struct InlinePlacement {
  std::uint32_t position = 0;
  float width = 0.0f;
  float height = 0.0f;
  float baseline = 0.0f;
  float ascent = 0.0f;
  float descent = 0.0f;
};

// LineBoxSource: what line box metrics are computed from.
struct LineBoxSource {
  std::span<const RunLineBox> run_boxes;  // sorted by offset
  std::span<const InlinePlacement> placements;
  float default_ascent = 0.0f;
  float default_descent = 0.0f;
};

struct AscentDescent {
  float ascent = 0.0f;
  float descent = 0.0f;
  friend bool operator==(const AscentDescent&, const AscentDescent&) = default;
};

// line_box_metrics: the ascent and descent of the line box over [start,
// end) (CSS 2 §10.8: half-leading added on both sides of each span's box;
// inline boxes raise the line to their own extent). An empty range is a
// caret position and takes the box it touches.
AscentDescent line_box_metrics(const LineBoxSource& source, std::uint32_t start,
                               std::uint32_t end);

// RecordedRun: a glyph run as the recorder copied it; text positions are
// offsets in the recorded layout's text.
struct RecordedRun {
  std::vector<std::uint16_t> glyphs;
  std::vector<float> advances;
  std::vector<GlyphOffset> offsets;
  std::vector<std::uint32_t> text_positions;
  FaceRef face;
  float em_size = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  std::uint32_t bidi_level = 0;
  bool ellipsis = false;
};

// RecordedInline: an inline object drawn at (x, y) (its top-left corner).
struct RecordedInline {
  std::uint64_t index = 0;
  float x = 0.0f;
  float y = 0.0f;
};

struct Recording {
  std::vector<RecordedRun> runs;
  std::vector<RecordedInline> inlines;
  std::uint32_t text_end = 0;
};

// AssemblyInput: everything `assemble_text_layout` reads. The callbacks reach
// the font system: metrics of a face at an em size, the colour layers of a
// trimmed run of a colour face, and the x of a text position in the
// paragraph's layout (for lines without glyphs).
struct AssemblyInput {
  std::span<const LineMetric> paragraph_lines;  // the v visible lines
  std::span<const LineMetric> chosen_lines;     // all lines of the recorded layout
  std::u16string_view chosen_text;              // the recorded layout's text
  std::span<const TextMapping> mappings;        // empty: positions are source offsets
  LineBoxSource line_boxes;
  float base_font_size = 14.0f;
  std::function<std::shared_ptr<const FontFaceMetrics>(const FaceRef&, float)> face_metrics;
  std::function<std::vector<ColourGlyphLayer>(const RecordedRun&)> colour_layers;
  std::function<float(std::uint32_t)> position_x;
};

// assemble_text_layout: places the recorded runs and inline draws on the
// visible lines (trimming what falls past a line's end) and builds the lines.
TextLayout assemble_text_layout(const AssemblyInput& input, Recording recording);

// map_to_source: a position of an elided layout's text as an offset in the
// source text (the ellipsis takes the end of the piece before it).
std::uint32_t map_to_source(std::span<const TextMapping> mappings, std::uint32_t position) noexcept;

// is_line_break: U+000A to U+000D, U+0085, U+2028, U+2029.
constexpr bool is_line_break(char32_t c) noexcept {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// line_index_of: the DirectWrite line a baseline (or inline bottom) at y
// belongs to under the uniform line spacing.
std::uint32_t line_index_of(float y) noexcept;

}  // namespace kiz_platform_windows::text
