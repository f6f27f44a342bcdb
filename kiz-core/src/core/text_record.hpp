// Text records: the styled text of a text view as the engine sends it to the
// user-interface thread with the SetText mount operation, and the interface
// through which the engine thread measures and prepares text.
//
// A `TextRecord` is the text (UTF-8), its styled UTF-16 ranges (`TextSpan`),
// the inline items that stand in the text for child elements, and the
// paragraph options. It is shared and immutable once sent. `TextStyle` holds
// what the view paints around the text (selection colour, where the text
// sits, the prepared layout). Plain data: no platform headers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/color/model.hpp>
#include <kiz_core/core/platform_message.hpp>  // TextLayoutInput

namespace kiz_core::core {

using color::Rgba8;

// Font feature flags of a span: OpenType features switched on with
// parameter 1. Bits 5 to 7 are unused.
inline constexpr std::uint8_t kFontFeatureSmallCaps = 1 << 0;         // "smcp"
inline constexpr std::uint8_t kFontFeatureOldstyleNumerals = 1 << 1;  // "onum"
inline constexpr std::uint8_t kFontFeatureLiningNumerals = 1 << 2;    // "lnum"
inline constexpr std::uint8_t kFontFeatureTabularNumerals = 1 << 3;   // "tnum"
inline constexpr std::uint8_t kFontFeatureProportionalNumerals = 1 << 4;  // "pnum"

// TextDecorationStyle: the line style of underlines and strikethroughs. Any
// other byte draws as solid.
enum class TextDecorationStyle : std::uint8_t {
  Solid = 0,
  Double = 1,
  Dotted = 2,
  Dashed = 3,
  Wavy = 4,
};

// TextOverflow: `textOverflow`, where the ellipsis goes when a line limit
// cuts the text.
enum class TextOverflow : std::uint8_t {
  Ellipsis = 0,
  EllipsisStart = 1,
  EllipsisMiddle = 2,
  Clip = 3,
};

// TextAlign: horizontal alignment of the lines.
enum class TextAlign : std::uint8_t { Auto = 0, Left = 1, Center = 2, Right = 3, Justify = 4 };

// TextDirection: `writingDirection`; auto takes the first strong character.
enum class TextDirection : std::uint8_t { Ltr = 0, Rtl = 1, Auto = 2 };

// SpanBackground: a rounded box behind a span. Neighbouring pieces share
// one box only when colour, radius and key are all equal.
struct SpanBackground {
  Rgba8 color = 0;
  float radius = 0.0f;
  std::uint32_t key = 0;

  friend bool operator==(const SpanBackground&, const SpanBackground&) = default;
};

// TextSpan: one styled UTF-16 range [start, end) of a record's text. The
// default values are the default span, used where no span covers a
// position: opaque black, 14 DIPs, weight 400, the default family.
struct TextSpan {
  // Shaping.
  std::optional<std::uint32_t> font_family;  // interned family list; absent: default family
  Rgba8 color = 0x000000FF;
  float font_size = 14.0f;       // DIPs
  float letter_spacing = 0.0f;   // extra advance after each character, DIPs
  std::uint16_t weight = 400;    // 1 to 1000
  bool italic = false;
  std::uint8_t font_features = 0;  // kFontFeature* bits
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  float line_height = 0.0f;  // DIPs; 0 or less: the font's own ascent and descent

  // Drawing.
  std::optional<Rgba8> decoration_color;  // absent: the text colour
  std::optional<float> decoration_thickness;  // absent: the font's
  std::optional<float> underline_offset;      // DIPs below the baseline; absent: the font's
  std::optional<SpanBackground> background;
  bool underline = false;
  bool strikethrough = false;
  // placeholder: the span's text stands for an inline box; its glyphs are
  // never drawn nor highlighted.
  bool placeholder = false;
  TextDecorationStyle decoration_style = TextDecorationStyle::Solid;
  // link: the span is a link; the pointer over it shows the link cursor.
  bool link = false;

  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

inline constexpr TextSpan kDefaultTextSpan{};

// InlineItem: a box of fixed size that stands in the text for a child
// element, at the UTF-16 offset of the character (U+FFFC) that holds its
// place. Vertical alignment: 0 baseline, 1 text-top, 2 text-bottom, 3 middle.
struct InlineItem {
  std::uint32_t position = 0;
  float width = 0.0f;
  float height = 0.0f;
  std::uint8_t vertical_align = 0;

  friend bool operator==(const InlineItem&, const InlineItem&) = default;
};

// TextShadow: a copy of the glyphs drawn behind them; a blur radius of 0 or
// less is a sharp copy.
struct TextShadow {
  Rgba8 color = 0;
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float blur_radius = 0.0f;

  friend bool operator==(const TextShadow&, const TextShadow&) = default;
};

// InteractiveSpan: the UTF-16 range [start, end) of a span node that handles
// pointer events, with the events it reports (bit k for `EventKind` k).
// Spans nest: an inner span's range lies inside the ranges of the spans
// around it, and the record lists it before them.
struct InteractiveSpan {
  EventMask events;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t node = 0;

  friend bool operator==(const InteractiveSpan&, const InteractiveSpan&) = default;
};

// TextRecord: the styled text of one text view. Spans are sorted by offset
// and do not overlap; a position no span covers takes the last span (the
// default span when there is none).
struct TextRecord {
  std::string text;  // UTF-8; layouts are made from its UTF-16 form
  std::vector<TextSpan> spans;
  std::vector<InlineItem> inline_items;
  // interactive_spans: the spans whose nodes take presses or track hover;
  // pointer input over their text goes to those nodes.
  std::vector<InteractiveSpan> interactive_spans;

  // Paragraph options.
  std::uint32_t max_lines = 0;  // 0: no limit
  bool no_wrap = false;         // every paragraph stays on one line
  bool container_rtl = false;   // the surrounding layout runs right to left
  TextDirection direction = TextDirection::Auto;
  TextOverflow overflow = TextOverflow::Ellipsis;
  TextAlign align = TextAlign::Auto;
  std::optional<TextShadow> shadow;
  // selectable: the text can be selected (the view keeps a selection).
  bool selectable = false;

  // span_at: the span of a UTF-16 position: the first span whose end is
  // above it, clamped to the last span; the default span without spans.
  const TextSpan& span_at(std::uint32_t position) const noexcept {
    if (spans.empty()) return kDefaultTextSpan;
    for (const TextSpan& span : spans) {
      if (span.end > position) return span;
    }
    return spans.back();
  }

  friend bool operator==(const TextRecord&, const TextRecord&) = default;
};

using SharedTextRecord = std::shared_ptr<const TextRecord>;

// utf16_length: the UTF-16 length of UTF-8 text (bytes below 0x80 and lead
// bytes 0xC0-0xEF count 1, lead bytes 0xF0 and above count 2, continuation
// bytes 0).
inline std::uint32_t utf16_length(std::string_view utf8) noexcept {
  std::uint32_t n = 0;
  for (const char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80 || (b >= 0xC0 && b < 0xF0)) {
      n += 1;
    } else if (b >= 0xF0) {
      n += 2;
    }
  }
  return n;
}

// TextStyle: what the view paints with its text besides the spans. The
// SetText operation carries it as a shared record.
struct TextStyle {
  // selection_color: the highlight behind selected text; absent: the
  // system's highlight colour.
  std::optional<Rgba8> selection_color;
  // origin: where the layout's (0, 0) sits in the view, DIPs.
  float origin_x = 0.0f;
  float origin_y = 0.0f;
  // layout: the prepared layout made on the engine thread by
  // `TextMeasurer::prepare` (type-erased; the platform's text code tests its
  // type before use). Absent: the view draws no text until one arrives.
  std::optional<base::AnyRc> layout;
};

// TextMeasurement: the size of a text laid out under a width constraint.
struct TextMeasurement {
  float width = 0.0f;           // widest line, trailing white space excluded
  float height = 0.0f;          // sum of the visible lines' heights
  float first_baseline = 0.0f;  // from the top to the first line's baseline
  std::uint32_t line_count = 0; // visible lines (after the line limit)

  friend bool operator==(const TextMeasurement&, const TextMeasurement&) = default;
};

// TextLayoutLine: one line of a laid-out paragraph, as the TextLayout node
// event reports it: its text, its UTF-16 range and the line measurements
// the text engine gives it (x, y, width, height, ascent, descent, cap
// height, x height).
struct TextLayoutLine {
  std::string text;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::array<float, 8> metrics{};

  friend bool operator==(const TextLayoutLine&, const TextLayoutLine&) = default;
};

// TextMeasurer: the engine thread's text engine. The platform implements it
// (DirectWrite on Windows); the engine's layout calls it for text nodes.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;

  // measure: lays `text` out with at most `max_width` DIPs per line (absent:
  // unconstrained) and reports its size.
  virtual TextMeasurement measure(const TextRecord& text, std::optional<float> max_width) = 0;

  // prepare: the drawable layout of `text` at `width`, to be sent in
  // `TextStyle::layout`; absent when the text engine cannot lay it out.
  virtual std::optional<base::AnyRc> prepare(const SharedTextRecord& text, float width) = 0;

  // lines: the lines of a layout that `prepare` made; empty for a value of
  // any other type. The texts may be left empty: the tree fills them.
  virtual std::vector<TextLayoutLine> lines(const base::AnyRc& /*prepared*/) { return {}; }
};

}  // namespace kiz_core::core
