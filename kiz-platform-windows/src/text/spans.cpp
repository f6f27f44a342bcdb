#include <kiz_platform_windows/text/spans.hpp>

#include <algorithm>

#include <kiz_core/base/utf8.hpp>
#include <kiz_core/css/utf8.hpp>

namespace kiz_platform_windows::text {

std::vector<std::uint32_t> font_feature_tags(std::uint8_t flags) {
  static constexpr std::uint32_t kTags[] = {
      feature_tag('s', 'm', 'c', 'p'), feature_tag('o', 'n', 'u', 'm'),
      feature_tag('l', 'n', 'u', 'm'), feature_tag('t', 'n', 'u', 'm'),
      feature_tag('p', 'n', 'u', 'm'),
  };
  std::vector<std::uint32_t> tags;
  for (std::size_t bit = 0; bit < std::size(kTags); ++bit) {
    if ((flags >> bit) & 1u) tags.push_back(kTags[bit]);
  }
  return tags;
}

std::vector<SpanRange> plan_span_ranges(std::span<const TextSpan> spans,
                                        std::span<const TextMapping> mappings,
                                        const std::optional<EllipsisStyle>& ellipsis) {
  std::vector<SpanRange> out;
  out.reserve(spans.size() * mappings.size() + 1);
  for (const TextSpan& span : spans) {
    for (const TextMapping& m : mappings) {
      const std::uint32_t a = std::max(span.start, m.source_start);
      const std::uint32_t b = std::min(span.end, m.source_end);
      if (a >= b) continue;
      out.push_back({a - m.source_start + m.layout_start, b - a, &span});
    }
  }
  if (ellipsis && ellipsis->span) out.push_back({ellipsis->layout_offset, 1, ellipsis->span});
  return out;
}

std::vector<InlinePlan> plan_inline_objects(std::span<const kiz_core::core::InlineItem> items,
                                            std::size_t object_count,
                                            std::span<const TextMapping> mappings) {
  std::vector<InlinePlan> out;
  const std::size_t n = std::min(items.size(), object_count);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t p = items[i].position;
    const auto m = std::find_if(mappings.begin(), mappings.end(), [&](const TextMapping& e) {
      return p >= e.source_start && p < e.source_end;
    });
    if (m == mappings.end()) continue;
    out.push_back({i, p - m->source_start + m->layout_start});
  }
  return out;
}

std::u16string to_utf16(std::string_view utf8) { return kiz_core::base::utf8_to_utf16(utf8); }

std::vector<std::uint32_t> character_offsets(std::string_view utf8) {
  std::vector<std::uint32_t> offsets;
  offsets.reserve(utf8.size() + 1);
  std::uint32_t at = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const kiz_core::css::Utf8Char ch = kiz_core::css::decode_utf8(utf8, i);
    offsets.push_back(at);
    at += ch.code_point >= 0x10000 ? 2 : 1;
    i += ch.length;
  }
  offsets.push_back(at);
  return offsets;
}

ElidedText elide(std::u16string_view text, std::span<const std::uint32_t> offsets,
                 ElisionMode mode, std::size_t kept) {
  ElidedText out;
  const std::size_t chars = offsets.empty() ? 0 : offsets.size() - 1;
  kept = std::min(kept, chars);
  const std::uint32_t total = offsets.empty() ? 0 : offsets.back();
  // Offsets past the real text (a table longer than the text) are clamped.
  const auto clamp = [&](std::uint32_t o) {
    return std::min<std::uint32_t>(o, static_cast<std::uint32_t>(text.size()));
  };
  if (mode == ElisionMode::Start) {
    const std::uint32_t from = clamp(offsets[chars - kept]);
    out.text.push_back(kEllipsis);
    out.text.append(text.substr(from, clamp(total) - from));
    out.mappings.push_back({from, total, 1});
    out.ellipsis_offset = 0;
    out.span_offset = 0;
    return out;
  }
  const std::size_t head = (kept + 1) / 2;
  const std::size_t tail = kept / 2;
  const std::uint32_t h = clamp(offsets[head]);
  const std::uint32_t from = clamp(offsets[chars - tail]);
  out.text.append(text.substr(0, h));
  out.text.push_back(kEllipsis);
  out.text.append(text.substr(from, clamp(total) - from));
  out.mappings.push_back({0, h, 0});
  out.mappings.push_back({from, total, h + 1});
  out.ellipsis_offset = h;
  out.span_offset = h;
  return out;
}

ElidedText cut_after_lines(std::u16string_view text, std::uint32_t cut) {
  ElidedText out;
  cut = std::min<std::uint32_t>(cut, static_cast<std::uint32_t>(text.size()));
  out.text.assign(text.substr(0, cut));
  out.text.push_back(kEllipsis);
  out.mappings.push_back({0, cut, 0});
  out.ellipsis_offset = cut;
  out.span_offset = cut == 0 ? 0 : cut - 1;
  return out;
}

}  // namespace kiz_platform_windows::text
