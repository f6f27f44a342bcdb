// Recording the glyph runs of a DirectWrite layout. The recorder is a text
// renderer that paints nothing: every glyph run drawn into it is copied with
// the text position of each glyph, and every inline box with its origin.
// `GlyphRecording` is the renderer's state and logic; the COM object around
// it lives in recorder_win.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <kiz_platform_windows/text/layout.hpp>

namespace kiz_platform_windows::text {

// RunDescription: the fields of DWRITE_GLYPH_RUN_DESCRIPTION read here.
struct RunDescription {
  std::uint32_t text_position = 0;
  std::uint32_t string_length = 0;
  std::span<const std::uint16_t> cluster_map;  // one entry per character
};

// GlyphRecording: what a recorder has seen so far of one layout.
class GlyphRecording {
 public:
  // record_run: copies a glyph run drawn at baseline origin (x, y). Null
  // advances or offsets are recorded as zeros. Nothing is recorded for an
  // empty run or a missing face.
  void record_run(float x, float y, std::uint32_t bidi_level, FaceRef face, float em_size,
                  std::span<const std::uint16_t> glyphs, const float* advances,
                  const GlyphOffset* offsets, const RunDescription* description);

  // record_inline: inline object `index` of the layout drawn at (x, y).
  void record_inline(std::uint64_t index, float x, float y);

  // The trimming sign draws its glyphs between these two calls; they take the
  // text end reached before the sign and the ellipsis flag.
  void begin_trimming_sign() noexcept;
  void end_trimming_sign() noexcept;
  bool in_trimming_sign() const noexcept { return sign_.has_value(); }

  std::uint32_t text_end() const noexcept { return recording_.text_end; }

  // take: the recording; the recorder starts over empty.
  Recording take();

 private:
  Recording recording_;
  std::optional<std::uint32_t> sign_;
  bool recording_run_ = false;
};

// cluster_text_positions: per glyph, the text position of the first
// character of its cluster (the smallest character index mapped to it; a
// glyph no character maps to continues the glyph before it).
void cluster_text_positions(const RunDescription& description, std::span<std::uint32_t> out);

}  // namespace kiz_platform_windows::text
