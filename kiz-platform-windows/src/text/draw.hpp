// Drawing prepared text: span backgrounds, the selection highlight, the text
// shadow, then the glyphs with their decorations and colour-font layers,
// replayed from a `TextLayout` without shaping again.
//
// The passes are written against `TextPainter`, the few drawing calls text
// needs, so that their geometry is tested on any host. `draw_text` (in
// draw_win.cpp) paints into a Direct2D device context with it; that is the
// entry point the view renderer calls for a text view.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <kiz_core/core/text_record.hpp>
#include <kiz_platform_windows/text/layout.hpp>

struct ID2D1DeviceContext;
struct ID2D1SolidColorBrush;

namespace kiz_platform_windows::text {

using kiz_core::core::SpanBackground;
using kiz_core::core::TextShadow;

// RectF: left, top, right, bottom in DIPs.
struct RectF {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  friend bool operator==(const RectF&, const RectF&) = default;
};

// StrokeKind: the stroke styles of dotted, dashed and wavy decorations.
enum class StrokeKind : std::uint8_t {
  Dashed = 0,     // flat caps, dashes {3, 2}
  RoundDot = 1,   // round caps, dashes {0, 2}
  SquareDot = 2,  // flat caps, dashes {1, 1}
  SolidRound = 3, // round caps, solid
};

// GlyphSlice: consecutive glyphs of one run, as a glyph run draw takes them.
struct GlyphSlice {
  IDWriteFontFace* face = nullptr;
  float em_size = 0.0f;
  std::span<const std::uint16_t> glyphs;
  std::span<const float> advances;
  std::span<const GlyphOffset> offsets;
  std::uint32_t bidi_level = 0;
};

// TextPainter: a render target for text. Colours are RGBA bytes; the painter
// applies its own opacity to each.
class TextPainter {
 public:
  virtual ~TextPainter() = default;
  virtual void fill_rect(const RectF& rect, Rgba8 colour) = 0;
  virtual void fill_rounded_rect(const RectF& rect, float radius, Rgba8 colour) = 0;
  virtual void draw_line(float x0, float y0, float x1, float y1, float width, StrokeKind stroke,
                         Rgba8 colour) = 0;
  // draw_glyphs: the glyphs with their baseline origin at (x, baseline).
  virtual void draw_glyphs(const GlyphSlice& glyphs, float x, float baseline, Rgba8 colour) = 0;
  // push_clip / pop_clip: an aliased axis-aligned clip.
  virtual void push_clip(const RectF& rect) = 0;
  virtual void pop_clip() = 0;
};

// TextDrawOptions: what a text view adds to its layout and record.
struct TextDrawOptions {
  float origin_x = 0.0f;
  float origin_y = 0.0f;
  // selection: the selected UTF-16 range [start, end), if any.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> selection;
  // selection_colour: the highlight before its alpha is scaled by 0.3.
  Rgba8 selection_colour = 0x3399FFFF;
  // override_colour: when present, every glyph, layer and decoration uses it.
  std::optional<Rgba8> override_colour;
  float scale = 1.0f;  // device pixels per DIP
};

// ---------------------------------------------------------------------------
// Span queries.

bool has_span_backgrounds(const TextRecord& record) noexcept;
bool has_placeholder_spans(const TextRecord& record) noexcept;
// span_background_at: the background of the span at a position, or none.
std::optional<SpanBackground> span_background_at(const TextRecord& record,
                                                 std::uint32_t position) noexcept;

// selection_ranges: [start, end) with the placeholder spans cut out.
std::vector<std::pair<std::uint32_t, std::uint32_t>> selection_ranges(const TextRecord& record,
                                                                      std::uint32_t start,
                                                                      std::uint32_t end);

// ---------------------------------------------------------------------------
// Geometry of the passes.

// BackgroundPiece: one glyph's share of a span background.
struct BackgroundPiece {
  std::optional<SpanBackground> background;
  float x = 0.0f;
  float width = 0.0f;
  float ascent = 0.0f;
  float descent = 0.0f;
};

struct BackgroundBox {
  RectF rect;
  float radius = 0.0f;
  Rgba8 colour = 0;
  friend bool operator==(const BackgroundBox&, const BackgroundBox&) = default;
};

// background_boxes: the boxes of one line from its pieces sorted by x;
// equal neighbours merge, boxes are clipped to [line_left, line_right].
std::vector<BackgroundBox> background_boxes(std::span<const BackgroundPiece> pieces,
                                            float line_left, float line_right,
                                            float first_baseline, float origin_x, float origin_y);

// selection_rects: the highlight rectangles of [start, end) over the lines
// (intervals closer than half a DIP join; ellipsis glyphs never count).
std::vector<RectF> selection_rects(const TextLayout& layout, const TextRecord& record,
                                   std::uint32_t start, std::uint32_t end, float origin_x,
                                   float origin_y);

// selection_highlight: the colour with its alpha byte scaled by 0.3.
constexpr Rgba8 selection_highlight(Rgba8 colour) noexcept {
  const auto alpha = static_cast<std::uint32_t>(colour & 0xFF);
  const auto scaled = static_cast<std::uint32_t>(static_cast<float>(alpha) * 0.3f + 0.5f);
  return (colour & 0xFFFFFF00u) | (scaled & 0xFF);
}

// draw_decoration_line: one underline or strikethrough at y in the span's
// decoration style, snapped to the device pixel grid (px DIPs per pixel).
void draw_decoration_line(TextPainter& painter, const TextSpan& span, float y, float thickness,
                          float x, float width, Rgba8 colour, float px);

// draw_glyph_runs: the runs with their decorations, the text origin at (x, y).
void draw_glyph_runs(TextPainter& painter, const TextRecord& record,
                     std::span<const GlyphRun> runs, float x, float y,
                     std::optional<Rgba8> override_colour, float px);

// draw_text_passes: backgrounds, selection, a sharp shadow (blur radius 0 or
// less) and the glyphs. A blurred shadow is the caller's: `blurred_shadow`
// is called instead, between the selection and the glyphs.
template <class BlurredShadow>
void draw_text_passes(TextPainter& painter, const TextLayout& layout, const TextRecord& record,
                      const TextDrawOptions& options, BlurredShadow&& blurred_shadow);

void draw_backgrounds_and_selection(TextPainter& painter, const TextLayout& layout,
                                    const TextRecord& record, const TextDrawOptions& options);

// pixel_size: DIPs per device pixel.
inline float pixel_size(float scale) noexcept { return 1.0f / std::max(scale, 0.01f); }

// draw_glyph_passes: the shadow pass (plain, or `blurred_shadow` for a
// blurred one) and the glyph pass of a layout with runs.
template <class BlurredShadow>
void draw_glyph_passes(TextPainter& painter, const TextLayout& layout, const TextRecord& record,
                       const TextDrawOptions& options, BlurredShadow&& blurred_shadow) {
  const float px = pixel_size(options.scale);
  if (record.shadow && (record.shadow->color & 0xFF) != 0) {
    const TextShadow& shadow = *record.shadow;
    if (shadow.blur_radius <= 0.0f) {
      draw_glyph_runs(painter, record, layout.runs, options.origin_x + shadow.offset_x,
                      options.origin_y + shadow.offset_y, shadow.color, px);
    } else {
      blurred_shadow(shadow);
    }
  }
  draw_glyph_runs(painter, record, layout.runs, options.origin_x, options.origin_y,
                  options.override_colour, px);
}

template <class BlurredShadow>
void draw_text_passes(TextPainter& painter, const TextLayout& layout, const TextRecord& record,
                      const TextDrawOptions& options, BlurredShadow&& blurred_shadow) {
  draw_backgrounds_and_selection(painter, layout, record, options);
  if (layout.runs.empty()) return;
  draw_glyph_passes(painter, layout, record, options, std::forward<BlurredShadow>(blurred_shadow));
}

// ---------------------------------------------------------------------------
// Direct2D (Windows only).

// ShadowCache: a view's blurred shadow, kept for one device.
struct ShadowCache {
  std::uint64_t device = 0;
  std::shared_ptr<void> effect;  // the ID2D1Effect
  bool borrowed = false;
};

// TextViewState: the drawing state a text view keeps between frames.
struct TextViewState {
  ShadowCache shadow;
};

// TextTarget: the frame's Direct2D target as text drawing takes it.
struct TextTarget {
  ID2D1DeviceContext* context = nullptr;
  ID2D1SolidColorBrush* brush = nullptr;  // the canvas brush, shared by the frame
  float opacity = 1.0f;
  std::uint64_t device_id = 0;  // identity of the current Direct2D device
};

// release_drawing_resources: drops the thread's strokes and private device
// context; the user-interface thread calls it before it ends.
void release_drawing_resources() noexcept;

// system_selection_colour: the system highlight colour, opaque (RGBA).
Rgba8 system_selection_colour();

// draw_text: draws a prepared layout of `record` into the target. `state`
// keeps the blurred shadow between frames (may be null: no shadow cache).
// Failures are logged; nothing is reported back.
void draw_text(const TextTarget& target, const TextLayout& layout, const TextRecord& record,
               const TextDrawOptions& options, TextViewState* state);

}  // namespace kiz_platform_windows::text
