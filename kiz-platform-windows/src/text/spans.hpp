// Mapping a text record's spans, inline items and elisions onto the text of
// a DirectWrite layout. The plans computed here are applied to a layout by
// the DirectWrite code (context_win.cpp); keeping them apart keeps the
// offset arithmetic testable on any host.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_platform_windows/text/layout.hpp>

namespace kiz_platform_windows::text {

// font_feature_tags: the OpenType feature tags of the span's feature bits, in
// bit order, each as DWRITE_FONT_FEATURE_TAG builds it (first letter in the
// low byte).
std::vector<std::uint32_t> font_feature_tags(std::uint8_t flags);

constexpr std::uint32_t feature_tag(char a, char b, char c, char d) noexcept {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24);
}

// SpanRange: formatting of `span` on layout range [start, start + length).
struct SpanRange {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  const TextSpan* span = nullptr;
};

// EllipsisStyle: the one ellipsis character of an elided layout and the
// span that styles it.
struct EllipsisStyle {
  std::uint32_t layout_offset = 0;
  const TextSpan* span = nullptr;
};

// plan_span_ranges: every span cut by every mapping entry (in span order,
// then mapping order), then the ellipsis character.
std::vector<SpanRange> plan_span_ranges(std::span<const TextSpan> spans,
                                        std::span<const TextMapping> mappings,
                                        const std::optional<EllipsisStyle>& ellipsis);

// InlinePlan: inline object `index` stands at layout offset `layout_position`.
struct InlinePlan {
  std::size_t index = 0;
  std::uint32_t layout_position = 0;
};

// plan_inline_objects: the layout offsets of the first min(items, objects)
// inline items; items in text the mapping dropped get no object.
std::vector<InlinePlan> plan_inline_objects(std::span<const kiz_core::core::InlineItem> items,
                                            std::size_t object_count,
                                            std::span<const TextMapping> mappings);

// to_utf16: UTF-8 to UTF-16; ill-formed bytes become U+FFFD.
std::u16string to_utf16(std::string_view utf8);

// ElidedText: the text of an elided layout, its mappings and the source
// offset whose span styles the ellipsis.
struct ElidedText {
  std::u16string text;
  std::vector<TextMapping> mappings;
  std::uint32_t ellipsis_offset = 0;  // in the layout text
  std::uint32_t span_offset = 0;      // in the source text
};

// ElisionMode: where single-line elision puts the ellipsis.
enum class ElisionMode : std::uint8_t { Start = 1, Middle = 2 };

// character_offsets: the UTF-16 offset of every Unicode scalar value of the
// UTF-8 text, and the total length at the end.
std::vector<std::uint32_t> character_offsets(std::string_view utf8);

// elide: keeps `kept` characters of the text (whose `offsets` come from
// `character_offsets`): the last ones after "…" (start), or the first
// ⌈kept/2⌉, "…" and the last ⌊kept/2⌋ (middle).
ElidedText elide(std::u16string_view text, std::span<const std::uint32_t> offsets,
                 ElisionMode mode, std::size_t kept);

// cut_after_lines: the first `cut` code units followed by "…", with the
// single mapping (0, cut, 0).
ElidedText cut_after_lines(std::u16string_view text, std::uint32_t cut);

// largest_fitting: the largest n in [0, count − 1] with fits(n), by binary
// search assuming fits is monotone; 0 when none fits.
template <class Fits>
std::size_t largest_fitting(std::size_t count, Fits&& fits) {
  if (count == 0) return 0;
  std::size_t lo = 0;
  std::size_t hi = count - 1;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo + 1) / 2;
    if (fits(mid)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

}  // namespace kiz_platform_windows::text
