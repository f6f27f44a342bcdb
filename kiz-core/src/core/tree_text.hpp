// The text of text blocks as the node flush builds it: the resolved text
// style of a block (its own text properties over the inherited ones), the
// text content built from its spans and raw texts, and the classification of
// a new content against the stored one.
//
// A text block is a text node (kind 1) with a layout node; its spans (kind 1
// nodes without one) and raw texts (kind 2) lie in its flow, and any other
// child with a layout node is an inline attachment that stands in the text
// as U+FFFC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <kiz_core/core/text_record.hpp>
#include <kiz_core/style/computed.hpp>

namespace kiz_core::core {

struct ListenerSet;

// ResolvedTextStyle: every text property of a node with its inherited
// fallbacks applied. `line_height_factor` is carried so that spans inside
// apply it to their own font size.
struct ResolvedTextStyle {
  Rgba8 color = kDefaultTextSpan.color;
  float font_size = kDefaultTextSpan.font_size;
  std::optional<uint32_t> font_family;
  uint16_t weight = kDefaultTextSpan.weight;
  bool italic = false;
  uint8_t font_features = 0;
  float letter_spacing = 0.0f;
  float line_height = 0.0f;  // 0: the font's own
  float line_height_factor = 0.0f;
  bool underline = false;
  bool strikethrough = false;
  uint8_t decoration_style = 0;
  std::optional<Rgba8> decoration_color;
  std::optional<float> decoration_thickness;
  std::optional<float> underline_offset;
  std::optional<SpanBackground> background;
  uint8_t text_transform = 0;  // none, upper, lower, capitalize
  // Paragraph properties (read from the block only).
  TextAlign align = TextAlign::Auto;
  TextOverflow overflow = TextOverflow::Ellipsis;
  uint32_t max_lines = 0;
  uint8_t direction = 0;  // 0 left-to-right, 1 right-to-left
  std::optional<TextShadow> shadow;
  std::optional<Rgba8> selection_color;
  bool selectable = false;

  friend bool operator==(const ResolvedTextStyle&, const ResolvedTextStyle&) = default;
};

// Text transform modes of `ResolvedTextStyle::text_transform`.
inline constexpr uint8_t kTextUppercase = 1;
inline constexpr uint8_t kTextLowercase = 2;
inline constexpr uint8_t kTextCapitalize = 3;
constexpr bool transforms_text(uint8_t mode) noexcept { return mode >= 1 && mode <= 3; }

// text_transform: `text` under a transform mode (1 to 3): the full Unicode
// upper- or lowercase mapping (with the final-sigma rule), or each word's
// first letter or digit in uppercase, a word starting after white space.
std::string text_transform(uint8_t mode, std::string_view text);

// resolve_span_style: `own` (absent: nothing set) over `inherited`, by the
// text rules: a relative line height is multiplied by the span's font size,
// a line-height factor is carried on, an em letter spacing is multiplied by
// the font size.
ResolvedTextStyle resolve_span_style(const style::ComputedStyle* own,
                                     const ResolvedTextStyle& inherited);

// has_text_properties: whether the style sets any text property that
// `resolve_span_style` hands down.
bool has_text_properties(const style::ComputedStyle& style);

// span_of: the TextSpan of a run in `style` over UTF-16 [start, end).
TextSpan span_of(const ResolvedTextStyle& style, uint32_t start, uint32_t end);

// span_tracks_hover: whether a span with these listeners and pointer-
// tracking bits tracks hover (the tracking bit, MouseEnter or MouseLeave).
bool span_tracks_hover(const ListenerSet& listeners, uint8_t pointer_tracking) noexcept;
// span_takes_pointer_input: whether such a span takes presses or tracks
// hover, so that its block's text record may list it
// (`TextRecord::interactive_spans`).
bool span_takes_pointer_input(const ListenerSet& listeners, uint8_t pointer_tracking) noexcept;

// TextChange: how a new text content differs from the stored one.
enum class TextChange : uint8_t {
  Unchanged = 0,
  // Only what is painted changed (colours, decoration colours, background):
  // measurements stay.
  PaintOnly = 1,
  // Anything that can move glyphs.
  Full = 2,
};

// classify_text_change: compares two contents; a missing old content is a
// full change.
TextChange classify_text_change(const TextRecord* old_content, const TextRecord& new_content);

}  // namespace kiz_core::core
