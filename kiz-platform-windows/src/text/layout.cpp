#include <kiz_platform_windows/text/layout.hpp>

#include <algorithm>
#include <cmath>

namespace kiz_platform_windows::text {

namespace {

constexpr std::uint32_t kNoEnd = std::numeric_limits<std::uint32_t>::max();

// Keeps the larger of `into` and `value`; NaN values do not count.
void raise(std::optional<float>& into, float value) noexcept {
  if (std::isnan(value)) return;
  if (!into || value > *into) into = value;
}

AscentDescent with_half_leading(const RunLineBox& box) noexcept {
  AscentDescent r{box.ascent, box.descent};
  if (box.line_height > 0.0f) {
    // CSS 2 §10.8.1: the leading L = line-height − (A + D) is split in half
    // above and below the glyphs.
    const float half = (box.line_height - box.ascent - box.descent) * 0.5f;
    r.ascent += half;
    r.descent += half;
  }
  return r;
}

// Line ends of the recorded layout: where the content (without trailing
// white space) and the line (without its line break) stop.
struct LineEnds {
  std::uint32_t content_end = kNoEnd;
  std::uint32_t break_end = kNoEnd;
};

// A run placed on a line, with its horizontal extent.
struct PlacedRun {
  std::uint32_t line = 0;
  GlyphRun run;
  bool has_extent = false;
  float left = 0.0f;
  float right = 0.0f;
};

struct PlacedInline {
  std::uint32_t line = 0;
  float left = 0.0f;
  float right = 0.0f;
};

}  // namespace

float TextLayout::width() const noexcept {
  float w = 0.0f;
  for (const LayoutLine& line : lines) w = std::max(w, line.width);
  return w;
}

float TextLayout::height() const noexcept {
  float h = 0.0f;
  for (const LayoutLine& line : lines) h += line.height;
  return h;
}

float TextLayout::first_baseline() const noexcept {
  return lines.empty() ? 0.0f : lines.front().y + lines.front().ascent;
}

std::vector<kiz_core::core::TextLayoutLine> layout_lines(const kiz_core::base::AnyRc& value) {
  std::vector<kiz_core::core::TextLayoutLine> out;
  const TextLayout* layout = as_text_layout(value);
  if (layout == nullptr) return out;
  out.reserve(layout->lines.size());
  for (const LayoutLine& line : layout->lines) {
    out.push_back({std::string{}, line.start, line.end,
                   {line.x, line.y, line.width, line.height, line.ascent, line.descent,
                    line.cap_height, line.x_height}});
  }
  return out;
}

std::uint32_t line_index_of(float y) noexcept {
  const float t = std::round((y - kLineBaseline) / kLineSpacing);
  if (!(t > 0.0f)) return 0;  // negative and NaN: the first line
  if (t >= 4294967295.0f) return kNoEnd;
  return static_cast<std::uint32_t>(t);
}

AscentDescent line_box_metrics(const LineBoxSource& source, std::uint32_t start,
                               std::uint32_t end) {
  const std::span<const RunLineBox> boxes = source.run_boxes;
  if (start >= end) {
    // A caret position: the box it touches, else the last one.
    if (boxes.empty()) return {source.default_ascent, source.default_descent};
    const auto it = std::find_if(boxes.begin(), boxes.end(),
                                 [&](const RunLineBox& b) { return b.end >= start; });
    return with_half_leading(it != boxes.end() ? *it : boxes.back());
  }

  std::optional<float> ascent;
  std::optional<float> descent;
  const auto first = std::find_if(boxes.begin(), boxes.end(),
                                  [&](const RunLineBox& b) { return b.end > start; });
  for (auto it = first; it != boxes.end() && it->start < end; ++it) {
    const RunLineBox& box = *it;
    if (box.line_height <= 0.0f) {
      // Text that is only the stand-in characters of inline boxes gives the
      // line no strut of its own: the boxes alone decide its height.
      const std::uint32_t a = std::max(box.start, start);
      const std::uint32_t b = std::min(box.end, end);
      if (b > a) {
        std::uint64_t covered = 0;
        for (const InlinePlacement& p : source.placements) {
          if (p.position >= a && p.position < b) ++covered;
        }
        if (covered >= b - a) continue;
      }
    }
    const AscentDescent m = with_half_leading(box);
    raise(ascent, m.ascent);
    raise(descent, m.descent);
  }
  for (const InlinePlacement& p : source.placements) {
    if (p.position >= start && p.position < end) {
      raise(ascent, p.ascent);
      raise(descent, p.descent);
    }
  }
  if (!ascent && !descent) return {source.default_ascent, source.default_descent};
  return {ascent.value_or(source.default_ascent), descent.value_or(source.default_descent)};
}

std::uint32_t map_to_source(std::span<const TextMapping> mappings, std::uint32_t position) noexcept {
  std::uint32_t before = 0;
  for (const TextMapping& m : mappings) {
    if (position < m.layout_start) return before;
    const std::uint32_t length = m.source_end - m.source_start;
    if (position - m.layout_start < length) return m.source_start + (position - m.layout_start);
    before = m.source_end;
  }
  return before;
}

TextLayout assemble_text_layout(const AssemblyInput& input, Recording recording) {
  const std::size_t visible = input.paragraph_lines.size();

  // Line ends of the recorded layout.
  std::vector<LineEnds> ends;
  ends.reserve(input.chosen_lines.size());
  std::uint32_t e = 0;
  for (const LineMetric& m : input.chosen_lines) {
    e += m.length;
    ends.push_back({e - m.trailing_whitespace, e - m.newline});
  }
  const auto ends_of = [&](std::uint32_t line) {
    return line < ends.size() ? ends[line] : LineEnds{};
  };

  // Line boxes of the visible lines of the paragraph.
  struct Box {
    std::uint32_t start, end;
    float top;
    AscentDescent metrics;
  };
  std::vector<Box> boxes;
  boxes.reserve(visible);
  std::uint32_t s = 0;
  float top = 0.0f;
  for (const LineMetric& m : input.paragraph_lines) {
    const AscentDescent metrics = line_box_metrics(input.line_boxes, s, s + m.length);
    boxes.push_back({s, s + m.length - m.newline, top, metrics});
    top += metrics.ascent + metrics.descent;
    s += m.length;
  }

  // Runs onto lines.
  std::vector<PlacedRun> placed;
  placed.reserve(recording.runs.size());
  for (RecordedRun& rec : recording.runs) {
    const std::uint32_t t = line_index_of(rec.y);
    if (t >= visible) continue;
    const LineEnds line_ends = ends_of(t);
    std::size_t count = std::min(rec.glyphs.size(), rec.text_positions.size());
    if (!rec.ellipsis) {
      while (count > 0) {
        const std::uint32_t p = rec.text_positions[count - 1];
        const bool past_end = p >= line_ends.break_end;
        const bool at_break = p < input.chosen_text.size() && is_line_break(input.chosen_text[p]);
        if (!past_end && !at_break) break;
        --count;
      }
    }
    if (count == 0) continue;
    rec.glyphs.resize(count);
    rec.text_positions.resize(count);
    rec.advances.resize(count, 0.0f);
    rec.offsets.resize(count);

    PlacedRun out;
    out.line = t;
    GlyphRun& run = out.run;
    if (input.face_metrics) run.metrics = input.face_metrics(rec.face, rec.em_size);
    if (!run.metrics) {
      auto fallback = std::make_shared<FontFaceMetrics>();
      fallback->face = rec.face;
      fallback->em_size = rec.em_size;
      run.metrics = std::move(fallback);
    }
    if (run.metrics->colour_font && input.colour_layers) run.colour_layers = input.colour_layers(rec);

    // Horizontal extent, trailing white space left out.
    const bool rtl = (rec.bidi_level & 1) != 0;
    float advanced = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
      const float w = rec.advances[i];
      if (rec.ellipsis || rec.text_positions[i] < line_ends.content_end) {
        const float left = rtl ? rec.x - advanced - w : rec.x + advanced;
        const float right = left + w;
        if (!out.has_extent) {
          out.left = left;
          out.right = right;
          out.has_extent = true;
        } else {
          out.left = std::min(out.left, left);
          out.right = std::max(out.right, right);
        }
      }
      advanced += w;
    }

    if (!input.mappings.empty()) {
      for (std::uint32_t& p : rec.text_positions) p = map_to_source(input.mappings, p);
    }
    run.glyphs = std::move(rec.glyphs);
    run.advances = std::move(rec.advances);
    run.offsets = std::move(rec.offsets);
    run.text_positions = std::move(rec.text_positions);
    run.x = rec.x;
    run.baseline_y = boxes[t].top + boxes[t].metrics.ascent;
    run.bidi_level = rec.bidi_level;
    run.ellipsis = rec.ellipsis;
    placed.push_back(std::move(out));
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const PlacedRun& a, const PlacedRun& b) { return a.line < b.line; });

  TextLayout layout;

  // Inline items.
  const std::span<const InlinePlacement> placements = input.line_boxes.placements;
  layout.inline_frames.resize(placements.size());
  std::vector<PlacedInline> inlines;
  for (const RecordedInline& draw : recording.inlines) {
    if (draw.index >= placements.size()) continue;
    const InlinePlacement& p = placements[draw.index];
    const std::uint32_t t = line_index_of(draw.y + p.height);
    if (t >= visible) continue;
    layout.inline_frames[draw.index] =
        InlineFrame{1, draw.x, boxes[t].top + boxes[t].metrics.ascent - p.baseline};
    layout.inline_boxes.push_back({p.position, draw.x, p.width});
    inlines.push_back({t, draw.x, draw.x + p.width});
  }

  // Lines.
  layout.runs.reserve(placed.size());
  layout.lines.reserve(visible);
  std::size_t next = 0;
  for (std::uint32_t t = 0; t < visible; ++t) {
    const Box& box = boxes[t];
    LayoutLine line;
    line.start = box.start;
    line.end = box.end;
    line.y = box.top;
    line.ascent = box.metrics.ascent;
    line.descent = box.metrics.descent;
    line.height = box.metrics.ascent + box.metrics.descent;
    line.first_run = layout.runs.size();

    bool has_extent = false;
    float left = 0.0f;
    float right = 0.0f;
    const auto extend = [&](float l, float r) {
      if (!has_extent) {
        left = l;
        right = r;
        has_extent = true;
      } else {
        left = std::min(left, l);
        right = std::max(right, r);
      }
    };
    const GlyphRun* largest = nullptr;
    for (; next < placed.size() && placed[next].line == t; ++next) {
      PlacedRun& pr = placed[next];
      if (pr.has_extent) extend(pr.left, pr.right);
      layout.runs.push_back(std::move(pr.run));
      const GlyphRun& run = layout.runs.back();
      if (!largest || run.metrics->em_size > largest->metrics->em_size) largest = &run;
    }
    for (const PlacedInline& item : inlines) {
      if (item.line == t) extend(item.left, item.right);
    }
    line.end_run = layout.runs.size();
    if (largest) {
      line.cap_height = largest->metrics->cap_height;
      line.x_height = largest->metrics->x_height;
    } else {
      line.cap_height = 0.7f * input.base_font_size;
      line.x_height = 0.5f * input.base_font_size;
    }
    if (!has_extent) {
      left = right = input.position_x ? input.position_x(line.start) : 0.0f;
    }
    line.x = left;
    line.width = right - left;
    layout.lines.push_back(std::move(line));
  }
  return layout;
}

}  // namespace kiz_platform_windows::text
