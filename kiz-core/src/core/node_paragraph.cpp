#include <kiz_core/core/node_paragraph.hpp>
#include <kiz_core/base/utf8.hpp>

#include <algorithm>
#include <cmath>

#include <utf8proc.h>

namespace kiz_core::core {

namespace {

// next_code_point: the code point at `at` (a surrogate pair as one, an
// unpaired surrogate as itself), advancing `at`.
char32_t next_code_point(std::u16string_view text, std::size_t& at) noexcept {
  const char32_t c = text[at++];
  if (c >= 0xD800 && c <= 0xDBFF && at < text.size()) {
    const char32_t low = text[at];
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++at;
      return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return c;
}

using kiz_core::base::append_utf8;

}  // namespace

bool is_rtl_script(char32_t c) noexcept {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF);
}

bool is_alphabetic(char32_t c) noexcept {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (c < 0xAA || c > 0x10FFFF) return false;
  // Unicode's derived Alphabetic property: Lu, Ll, Lt, Lm, Lo and Nl, plus
  // Other_Alphabetic, whose spacing members are the Mc vowel signs and the
  // enclosed Latin letters (UAX #44, DerivedCoreProperties.txt).
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_MC:
      return true;
    default:
      break;
  }
  return (c >= 0x24B6 && c <= 0x24E9) || (c >= 0x1F130 && c <= 0x1F149) ||
         (c >= 0x1F150 && c <= 0x1F169) || (c >= 0x1F170 && c <= 0x1F189);
}

bool paragraph_is_rtl(std::u16string_view text, TextDirection direction,
                      bool container_rtl) noexcept {
  if (direction == TextDirection::Ltr) return false;
  if (direction == TextDirection::Rtl) return true;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_code_point(text, at);
    // The script ranges first: they hold digits (U+0660) that decide too.
    if (is_rtl_script(c)) return true;
    if (is_alphabetic(c)) return false;
  }
  return container_rtl;
}

ParagraphAlignment paragraph_alignment(TextAlign align, bool rtl, bool container_rtl) noexcept {
  switch (align) {
    case TextAlign::Left:
      return rtl ? ParagraphAlignment::Trailing : ParagraphAlignment::Leading;
    case TextAlign::Right:
      return rtl ? ParagraphAlignment::Leading : ParagraphAlignment::Trailing;
    case TextAlign::Center:
      return ParagraphAlignment::Center;
    case TextAlign::Justify:
      return ParagraphAlignment::Justified;
    case TextAlign::Auto:
    default:
      return !rtl && container_rtl ? ParagraphAlignment::Trailing : ParagraphAlignment::Leading;
  }
}

bool has_hard_break(std::u16string_view text) noexcept {
  return std::any_of(text.begin(), text.end(),
                     [](char16_t c) { return c == 0x000A || c == 0x000D || c == 0x2029; });
}

FirstLine first_line_metrics(float ascent, float descent, float line_height) noexcept {
  if (!(line_height > 0.0f)) return {ascent, descent};
  const float extra = (line_height - ascent - descent) * 0.5f;
  return {ascent + extra, descent + extra};
}

ParagraphPlan plan_paragraph(const TextRecord& content, std::u16string_view utf16) noexcept {
  ParagraphPlan plan;
  plan.rtl = paragraph_is_rtl(utf16, content.direction, content.container_rtl);
  plan.alignment = paragraph_alignment(content.align, plan.rtl, content.container_rtl);
  plan.no_wrap = content.no_wrap;
  const bool limited = content.max_lines != 0;
  plan.trims = limited && content.overflow != TextOverflow::Clip;
  plan.hard_break = has_hard_break(utf16);
  plan.probe_ellipsis = plan.trims && plan.hard_break;
  plan.single_line_truncation =
      (content.overflow == TextOverflow::EllipsisStart ||
       content.overflow == TextOverflow::EllipsisMiddle) &&
      limited && !plan.hard_break && (content.max_lines == 1 || content.no_wrap);
  plan.retain_content = plan.single_line_truncation || plan.probe_ellipsis;
  plan.font_size = content.spans.empty() ? kDefaultTextSpan.font_size : content.spans.front().font_size;
  // max() with the NaN second keeps 0.1.
  plan.format_font_size = std::max(plan.font_size, 0.1f);
  if (std::isnan(plan.format_font_size)) plan.format_font_size = 0.1f;
  return plan;
}

SharedTextRecord new_text_content() {
  auto content = std::make_shared<TextRecord>();
  content->direction = TextDirection::Auto;
  return content;
}

void line_texts(std::u16string_view utf16, std::vector<TextLayoutLine>& lines) {
  for (TextLayoutLine& line : lines) {
    line.text.clear();
    const std::size_t end = std::min<std::size_t>(line.end, utf16.size());
    if (line.start >= end) continue;
    const std::u16string_view slice = utf16.substr(line.start, end - line.start);
    for (std::size_t at = 0; at < slice.size();) {
      const char32_t c = next_code_point(slice, at);
      append_utf8(line.text, c >= 0xD800 && c <= 0xDFFF ? char32_t{0xFFFD} : c);
    }
  }
}

}  // namespace kiz_core::core
