#include <kiz_platform_windows/text/draw.hpp>

#include <algorithm>
#include <cmath>
#include <compare>

namespace kiz_platform_windows::text {

namespace {

bool visible(Rgba8 colour) noexcept { return (colour & 0xFF) != 0; }

// The glyph's left edge in its run (run x plus the advances before it; a
// right-to-left run grows leftwards from its right edge).
float glyph_left(const GlyphRun& run, float before, float advance) noexcept {
  return run.right_to_left() ? run.x - before - advance : run.x + before;
}

// A range of glyphs [begin, end) of a run with the span they share.
struct Segment {
  std::size_t begin = 0;
  std::size_t end = 0;
  const TextSpan* span = nullptr;
  float before = 0.0f;  // advances before the segment
  float width = 0.0f;
};

// segments: the run cut where `same` says two neighbouring glyphs' spans
// differ.
template <class Same>
std::vector<Segment> segments(const TextRecord& record, const GlyphRun& run, Same&& same) {
  std::vector<Segment> out;
  const std::size_t n = run.glyph_count();
  float before = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const TextSpan& span = record.span_at(run.text_positions[i]);
    if (out.empty() || !same(*out.back().span, span)) {
      out.push_back({i, i, &span, before, 0.0f});
    }
    out.back().end = i + 1;
    out.back().width += run.advances[i];
    before += run.advances[i];
  }
  return out;
}

GlyphSlice slice(const GlyphRun& run, std::size_t begin, std::size_t end) {
  GlyphSlice s;
  s.face = run.metrics ? run.metrics->face.get() : nullptr;
  s.em_size = run.metrics ? run.metrics->em_size : 0.0f;
  s.glyphs = std::span<const std::uint16_t>(run.glyphs).subspan(begin, end - begin);
  s.advances = std::span<const float>(run.advances).subspan(begin, end - begin);
  s.offsets = std::span<const GlyphOffset>(run.offsets)
                  .subspan(std::min(begin, run.offsets.size()),
                           std::min(end, run.offsets.size()) - std::min(begin, run.offsets.size()));
  s.bidi_level = run.bidi_level;
  return s;
}

void draw_decorations(TextPainter& painter, const TextSpan& span, const FontFaceMetrics& metrics,
                      float baseline, float x, float width, std::optional<Rgba8> override_colour,
                      float px) {
  if (width <= 0.0f || (!span.underline && !span.strikethrough)) return;
  const Rgba8 colour = override_colour.value_or(span.decoration_color.value_or(span.color));
  if (!visible(colour)) return;
  if (span.underline) {
    const float offset = span.underline_offset.value_or(-metrics.underline_position);
    draw_decoration_line(painter, span, baseline + offset, metrics.underline_thickness, x, width,
                         colour, px);
  }
  if (span.strikethrough) {
    draw_decoration_line(painter, span, baseline - metrics.strikethrough_position,
                         metrics.strikethrough_thickness, x, width, colour, px);
  }
}

void draw_colour_layers(TextPainter& painter, const GlyphRun& run, const TextSpan& span, float x,
                        float baseline) {
  for (const ColourGlyphLayer& layer : run.colour_layers) {
    if (layer.glyphs.empty()) continue;
    const Rgba8 colour = layer.has_own_colour ? layer.colour : span.color;
    if (!visible(colour)) continue;
    GlyphSlice s;
    s.face = layer.face.get();
    s.em_size = layer.em_size;
    s.glyphs = layer.glyphs;
    s.advances = layer.advances;
    s.offsets = layer.offsets;
    s.bidi_level = run.bidi_level;
    painter.draw_glyphs(s, x + run.x + layer.offset_x, baseline + layer.offset_y, colour);
  }
}

}  // namespace

bool has_span_backgrounds(const TextRecord& record) noexcept {
  return std::any_of(record.spans.begin(), record.spans.end(),
                     [](const TextSpan& s) { return s.background.has_value(); });
}

bool has_placeholder_spans(const TextRecord& record) noexcept {
  return std::any_of(record.spans.begin(), record.spans.end(),
                     [](const TextSpan& s) { return s.placeholder; });
}

std::optional<SpanBackground> span_background_at(const TextRecord& record,
                                                 std::uint32_t position) noexcept {
  return record.span_at(position).background;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> selection_ranges(const TextRecord& record,
                                                                      std::uint32_t start,
                                                                      std::uint32_t end) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  if (!has_placeholder_spans(record)) {
    out.emplace_back(start, end);
    return out;
  }
  const auto add = [&](std::uint32_t a, std::uint32_t b) {
    if (a >= b) return;
    if (!out.empty() && out.back().second == a) {
      out.back().second = b;
    } else {
      out.emplace_back(a, b);
    }
  };
  std::uint32_t last_end = 0;
  std::uint32_t span_start = 0;
  for (const TextSpan& span : record.spans) {
    span_start = span.start;
    last_end = std::max(last_end, span.end);
    if (span.end <= start) continue;
    if (span_start >= end) break;
    if (!span.placeholder) add(std::max(start, span_start), std::min(span.end, end));
  }
  if (end > last_end) add(std::max(start, last_end), end);
  return out;
}

std::vector<BackgroundBox> background_boxes(std::span<const BackgroundPiece> pieces,
                                            float line_left, float line_right,
                                            float first_baseline, float origin_x,
                                            float origin_y) {
  std::vector<BackgroundBox> out;
  std::optional<BackgroundPiece> open;
  const auto close = [&]() {
    if (!open || !open->background) return;
    const float left = std::max(open->x, line_left);
    const float right = std::min(open->x + open->width, line_right);
    const float width = right - left;
    const float height = open->ascent + open->descent;
    if (!(width > 0.0f) || !(height > 0.0f)) return;
    BackgroundBox box;
    box.rect.left = left + origin_x;
    box.rect.top = first_baseline - open->ascent + origin_y;
    box.rect.right = box.rect.left + width;
    box.rect.bottom = box.rect.top + height;
    box.radius = std::max(0.0f, std::min({open->background->radius, width * 0.5f, height * 0.5f}));
    box.colour = open->background->color;
    out.push_back(box);
  };
  for (const BackgroundPiece& piece : pieces) {
    if (open && open->background && piece.background && *open->background == *piece.background) {
      open->width = std::max(open->x + open->width, piece.x + piece.width) - open->x;
      open->ascent = std::max(open->ascent, piece.ascent);
      open->descent = std::max(open->descent, piece.descent);
      continue;
    }
    close();
    open = piece;
  }
  close();
  return out;
}

std::vector<RectF> selection_rects(const TextLayout& layout, const TextRecord& record,
                                   std::uint32_t start, std::uint32_t end, float origin_x,
                                   float origin_y) {
  std::vector<RectF> out;
  std::vector<std::pair<float, float>> intervals;
  for (const auto& [a, b] : selection_ranges(record, start, end)) {
    for (const LayoutLine& line : layout.lines) {
      intervals.clear();
      for (std::uint64_t r = line.first_run; r < line.end_run && r < layout.runs.size(); ++r) {
        const GlyphRun& run = layout.runs[r];
        if (run.ellipsis) continue;
        float before = 0.0f;
        for (std::size_t i = 0; i < run.glyph_count(); ++i) {
          const float w = run.advances[i];
          const std::uint32_t p = run.text_positions[i];
          if (p >= a && p < b) {
            const float x = glyph_left(run, before, w);
            intervals.emplace_back(x, x + w);
          }
          before += w;
        }
      }
      for (const InlineBox& box : layout.inline_boxes) {
        const std::uint32_t p = box.text_position;
        if (p >= line.start && p < line.end && p >= a && p < b) {
          intervals.emplace_back(box.x, box.x + box.width);
        }
      }
      std::sort(intervals.begin(), intervals.end(), [](const auto& l, const auto& r) {
        return std::strong_order(l.first, r.first) < 0;
      });
      std::optional<std::pair<float, float>> current;
      const auto fill = [&]() {
        if (!current) return;
        const float left = current->first + origin_x;
        const float top = origin_y + line.y;
        out.push_back({left, top, left + (current->second - current->first), top + line.height});
      };
      for (const auto& interval : intervals) {
        if (current && interval.first <= current->second + 0.5f) {
          current->second = std::max(current->second, interval.second);
        } else {
          fill();
          current = interval;
        }
      }
      fill();
    }
  }
  return out;
}

void draw_backgrounds_and_selection(TextPainter& painter, const TextLayout& layout,
                                    const TextRecord& record, const TextDrawOptions& options) {
  // 1. Span backgrounds, line by line.
  if (has_span_backgrounds(record)) {
    std::vector<BackgroundPiece> pieces;
    for (const LayoutLine& line : layout.lines) {
      pieces.clear();
      for (std::uint64_t r = line.first_run; r < line.end_run && r < layout.runs.size(); ++r) {
        const GlyphRun& run = layout.runs[r];
        const float ascent = run.metrics ? run.metrics->ascent : 0.0f;
        const float descent = run.metrics ? run.metrics->descent : 0.0f;
        float before = 0.0f;
        for (std::size_t i = 0; i < run.glyph_count(); ++i) {
          const float w = run.advances[i];
          pieces.push_back({span_background_at(record, run.text_positions[i]),
                            glyph_left(run, before, w), w, ascent, descent});
          before += w;
        }
      }
      std::sort(pieces.begin(), pieces.end(), [](const BackgroundPiece& a, const BackgroundPiece& b) {
        return std::strong_order(a.x, b.x) < 0;
      });
      const float baseline = line.first_run < line.end_run && line.first_run < layout.runs.size()
                                 ? layout.runs[line.first_run].baseline_y
                                 : line.y + line.ascent;
      for (const BackgroundBox& box : background_boxes(pieces, line.x, line.x + line.width,
                                                       baseline, options.origin_x,
                                                       options.origin_y)) {
        painter.fill_rounded_rect(box.rect, box.radius, box.colour);
      }
    }
  }
  // 2. The selection highlight.
  if (options.selection) {
    const Rgba8 colour = selection_highlight(options.selection_colour);
    for (const RectF& rect : selection_rects(layout, record, options.selection->first,
                                             options.selection->second, options.origin_x,
                                             options.origin_y)) {
      painter.fill_rect(rect, colour);
    }
  }
}

void draw_decoration_line(TextPainter& painter, const TextSpan& span, float y, float thickness,
                          float x, float width, Rgba8 colour, float px) {
  const float given = span.decoration_thickness.value_or(thickness);
  const float t = std::max(std::round(given / px), 1.0f) * px;
  const float y0 = std::round(y / px) * px;
  const float c = y0 + t / 2.0f;
  using kiz_core::core::TextDecorationStyle;
  switch (span.decoration_style) {
    case TextDecorationStyle::Double:
      painter.fill_rect({x, y0 - t, x + width, y0}, colour);
      painter.fill_rect({x, y0 + t, x + width, y0 + 2.0f * t}, colour);
      return;
    case TextDecorationStyle::Dotted:
      painter.draw_line(x, c, x + width, c, t,
                        t >= 3.0f * px ? StrokeKind::RoundDot : StrokeKind::SquareDot, colour);
      return;
    case TextDecorationStyle::Dashed:
      painter.draw_line(x, c, x + width, c, t, StrokeKind::Dashed, colour);
      return;
    case TextDecorationStyle::Wavy: {
      const float a = std::max(std::round(std::max(1.5f * t, 2.0f * px) / px), 1.0f) * px;
      static const float kSines[5] = {0.0f, 0.70710677f, 1.0f, 0.70710677f,
                                      std::sin(3.14159265358979f)};
      const float end = x + width;
      float sign = -1.0f;  // the first half-wave goes up
      for (float x0 = x; x0 < end; x0 += 2.0f * a, sign = -sign) {
        const float span_width = std::min(2.0f * a, end - x0);
        float px0 = x0;
        float py0 = c + sign * a * kSines[0];
        for (int k = 1; k <= 4; ++k) {
          const float px1 = x0 + span_width * static_cast<float>(k) / 4.0f;
          const float py1 = c + sign * a * kSines[k];
          painter.draw_line(px0, py0, px1, py1, t, StrokeKind::SolidRound, colour);
          px0 = px1;
          py0 = py1;
        }
      }
      return;
    }
    case TextDecorationStyle::Solid:
    default:
      painter.fill_rect({x, y0, x + width, y0 + t}, colour);
      return;
  }
}

void draw_glyph_runs(TextPainter& painter, const TextRecord& record,
                     std::span<const GlyphRun> runs, float x, float y,
                     std::optional<Rgba8> override_colour, float px) {
  const bool placeholders = has_placeholder_spans(record);
  static const FontFaceMetrics kNoMetrics{};
  for (const GlyphRun& run : runs) {
    const float baseline = run.baseline_y + y;
    const bool rtl = run.right_to_left();
    const FontFaceMetrics& metrics = run.metrics ? *run.metrics : kNoMetrics;
    const std::size_t n = run.glyph_count();
    if (n == 0) continue;

    if (!override_colour && !run.colour_layers.empty()) {
      // Colour-layer path.
      bool any_placeholder = false;
      if (placeholders) {
        for (std::size_t i = 0; i < n && !any_placeholder; ++i) {
          any_placeholder = record.span_at(run.text_positions[i]).placeholder;
        }
      }
      if (!any_placeholder) {
        const TextSpan& span = record.span_at(run.text_positions[0]);
        draw_colour_layers(painter, run, span, x, baseline);
        float total = 0.0f;
        for (std::size_t i = 0; i < n; ++i) total += run.advances[i];
        draw_decorations(painter, span, metrics, baseline, (rtl ? run.x - total : run.x) + x, total,
                         std::nullopt, px);
        continue;
      }
      const auto same_flag = [](const TextSpan& a, const TextSpan& b) {
        return a.placeholder == b.placeholder;
      };
      for (const Segment& seg : segments(record, run, same_flag)) {
        if (seg.span->placeholder) continue;
        const float left = glyph_left(run, seg.before, seg.width) + x;
        const float em = metrics.em_size;
        painter.push_clip({left, baseline - 2.0f * em, left + seg.width, baseline + 2.0f * em});
        draw_colour_layers(painter, run, *seg.span, x, baseline);
        painter.pop_clip();
        draw_decorations(painter, *seg.span, metrics, baseline, left, seg.width, std::nullopt, px);
      }
      continue;
    }

    // Plain path: one draw per span.
    const auto same_span = [](const TextSpan& a, const TextSpan& b) { return &a == &b; };
    for (const Segment& seg : segments(record, run, same_span)) {
      if (seg.span->placeholder) continue;
      const Rgba8 colour = override_colour.value_or(seg.span->color);
      if (seg.end > seg.begin && visible(colour)) {
        const float origin = rtl ? run.x - seg.before : run.x + seg.before;
        painter.draw_glyphs(slice(run, seg.begin, seg.end), origin + x, baseline, colour);
      }
      const float left = (rtl ? run.x - seg.before - seg.width : run.x + seg.before) + x;
      draw_decorations(painter, *seg.span, metrics, baseline, left, seg.width, override_colour, px);
    }
  }
}

}  // namespace kiz_platform_windows::text
