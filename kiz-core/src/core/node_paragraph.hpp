// The paragraph decisions of text layout construction that do not depend on
// the text engine: the paragraph's reading direction (from the style or
// the first deciding character), its alignment, wrapping and trimming, the
// hard line breaks, whether the ellipsis advance is probed, whether the
// paragraph is truncated on one line and whether its content is kept for
// truncated variants, and the first line's ascent and descent. The
// platform's text engine lays the paragraph out by these decisions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_core/core/text_record.hpp>

namespace kiz_core::core {

// ParagraphAlignment: the values of DWRITE_TEXT_ALIGNMENT.
enum class ParagraphAlignment : uint8_t { Leading = 0, Trailing = 1, Center = 2, Justified = 3 };

// is_rtl_script: U+0590-U+08FF, U+FB1D-U+FDFF, U+FE70-U+FEFF,
// U+10800-U+10FFF, U+1E800-U+1EFFF (Hebrew, Arabic, Syriac, Thaana, N'Ko
// and their neighbours, and their presentation forms).
bool is_rtl_script(char32_t c) noexcept;

// is_alphabetic: an ASCII letter, or a character at U+00AA or above with
// the Unicode Alphabetic property (letters, letter numbers, spacing vowel
// signs and the circled and squared Latin letters).
bool is_alphabetic(char32_t c) noexcept;

// paragraph_is_rtl: ltr and rtl are taken as they are; auto takes the
// first character that decides (right-to-left scripts are tested first,
// then letters); without one, the container's direction.
bool paragraph_is_rtl(std::u16string_view text, TextDirection direction,
                      bool container_rtl) noexcept;

// paragraph_alignment: left and right are physical whatever the
// paragraph's direction; auto follows the paragraph, and a left-to-right
// paragraph in a right-to-left container is pinned to the trailing edge.
ParagraphAlignment paragraph_alignment(TextAlign align, bool rtl, bool container_rtl) noexcept;

// has_hard_break: U+000A, U+000D or U+2029. U+2028 and U+0085 do not count.
bool has_hard_break(std::u16string_view text) noexcept;

// FirstLine: the first line's ascent and descent.
struct FirstLine {
  float ascent = 0.0f;
  float descent = 0.0f;
  friend bool operator==(const FirstLine&, const FirstLine&) = default;
};

// first_line_metrics: a line height above 0 spreads its difference to the
// font's ascent plus descent evenly over both (CSS 2, section 10.8.1: half
// the leading above, half below; negative when the line is tighter). A
// line height of 0, below 0 or NaN leaves them as they are.
FirstLine first_line_metrics(float ascent, float descent, float line_height) noexcept;

// ParagraphPlan: how a text content is laid out as one paragraph.
struct ParagraphPlan {
  bool rtl = false;
  ParagraphAlignment alignment = ParagraphAlignment::Leading;
  bool no_wrap = false;
  // trims: a line limit and an overflow other than clip: the layout trims
  // with an ellipsis sign at character granularity.
  bool trims = false;
  bool hard_break = false;
  // probe_ellipsis: the advance of U+2026 in the paragraph's format is
  // measured (a trimmed text with a hard break).
  bool probe_ellipsis = false;
  // single_line_truncation: start or middle ellipsis on a single line.
  bool single_line_truncation = false;
  // retain_content: the content is kept to build truncated variants.
  bool retain_content = false;
  // font_size: the first run's size (14 without runs); format_font_size
  // the size the format is made with (at least 0.1, NaN giving 0.1).
  float font_size = 14.0f;
  float format_font_size = 14.0f;
};

// plan_paragraph: the plan of `content`, whose text is `utf16`.
ParagraphPlan plan_paragraph(const TextRecord& content, std::u16string_view utf16) noexcept;

// new_text_content: the empty content a text container or text input
// starts with (auto direction).
SharedTextRecord new_text_content();

// line_texts: fills each line's text from the paragraph's UTF-16 text: the
// slice [start, min(end, length)) when start lies below that bound, with
// unpaired surrogates as U+FFFD; an empty text otherwise.
void line_texts(std::u16string_view utf16, std::vector<TextLayoutLine>& lines);

}  // namespace kiz_core::core
