// Text under the pointer: the text position of a point from the prepared
// layout's lines and glyph advances (DirectWrite's own hit testing is not
// used: the prepared layout already holds every glyph's place), and the
// interactive span that holds it.
#include <algorithm>

#include <kiz_platform_windows/hit_test.hpp>
#include <kiz_platform_windows/input.hpp>
#include <kiz_platform_windows/text/layout.hpp>

namespace kiz_platform_windows::input {

namespace {

// position_in_layout: the glyph walk of `text_position_at` over a layout,
// the point relative to the layout's origin.
std::optional<uint32_t> position_in_layout(const text::TextLayout& layout, float x, float y) {
  const text::LayoutLine* line = nullptr;
  for (const text::LayoutLine& l : layout.lines) {
    if (l.y <= y && y < l.y + l.height) {
      line = &l;
      break;
    }
  }
  if (line == nullptr) return std::nullopt;
  const uint64_t end_run = std::min<uint64_t>(line->end_run, layout.runs.size());
  for (uint64_t i = line->first_run; i < end_run; ++i) {
    const text::GlyphRun& run = layout.runs[i];
    const bool rtl = run.right_to_left();
    float sum = 0.0f;
    for (std::size_t g = 0; g < run.glyph_count(); ++g) {
      const float advance = run.advances[g];
      const float left = rtl ? run.x - sum - advance : run.x + sum;
      if (left <= x && x < left + advance) return run.text_positions[g];
      sum += advance;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> text_position_at(const ViewRef& view, float x, float y) {
  std::shared_ptr<const text::TextLayout> layout;
  float origin_x = 0.0f, origin_y = 0.0f;
  {
    const auto s = view->state();
    if (!s->text_content || !s->text_content->layout) return std::nullopt;
    layout = s->text_content->layout->layout;
    if (const auto& style = s->text_content->style) {
      origin_x = style->origin_x;
      origin_y = style->origin_y;
    }
  }
  if (!layout) return std::nullopt;
  return position_in_layout(*layout, x - origin_x, y - origin_y);
}

const kiz_core::core::InteractiveSpan* innermost_span(const kiz_core::core::TextRecord& text,
                                                      uint32_t position) {
  const kiz_core::core::InteractiveSpan* best = nullptr;
  for (const kiz_core::core::InteractiveSpan& span : text.interactive_spans) {
    if (position < span.start || position >= span.end) continue;
    if (best == nullptr || span.end - span.start < best->end - best->start) best = &span;
  }
  return best;
}

std::optional<HoveredSpan> span_at(const ViewRef& view, Point window) {
  std::shared_ptr<const kiz_core::core::TextRecord> text;
  {
    const auto s = view->state();
    if (!s->text_content || !s->text_content->text) return std::nullopt;
    if (s->text_content->text->interactive_spans.empty()) return std::nullopt;
    text = s->text_content->text;
  }
  const Point local = local_point(view, window.x, window.y);
  const std::optional<uint32_t> position = text_position_at(view, local.x, local.y);
  if (!position) return std::nullopt;
  const kiz_core::core::InteractiveSpan* span = innermost_span(*text, *position);
  if (span == nullptr) return std::nullopt;
  return HoveredSpan{view, span->node, span->events};
}

}  // namespace kiz_platform_windows::input
