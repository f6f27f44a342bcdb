// The engine thread's DirectWrite text context: the factory, the default
// family, the font resolution of kiz_core::fonts, and the caches of
// font-face metrics and typographies. It turns a text record into a
// DirectWrite layout with every span's formatting (`build_styled_layout`),
// prepares the drawable `TextLayout` of a record at a width, and measures
// records for the engine's layout.
//
// Windows only (definitions in context_win.cpp and paragraph_win.cpp); the
// COM types are declared, not included. One context per thread; it is not
// shared.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_core/core/text_record.hpp>
#include <kiz_platform_windows/text/layout.hpp>
#include <kiz_platform_windows/text/spans.hpp>

struct IDWriteFactory2;
struct IDWriteTextFormat;
struct IDWriteTextLayout;
struct IDWriteInlineObject;

namespace kiz_core::fonts {
struct ResolvedFont;
class FontContext;
}  // namespace kiz_core::fonts

namespace kiz_platform_windows::text {

using kiz_core::core::TextMeasurement;

class TextContext {
 public:
  // TextContext: over `factory` (a new reference is taken; null: the
  // process's shared DirectWrite factory) with the family used for spans
  // without one. Font resolution falls back to the system collection.
  TextContext(IDWriteFactory2* factory, std::string default_family);
  ~TextContext();
  TextContext(const TextContext&) = delete;
  TextContext& operator=(const TextContext&) = delete;

  // available: whether DirectWrite could be reached; without it every
  // layout is empty and every measurement zero.
  bool available() const noexcept;

  IDWriteFactory2* factory() const noexcept;
  kiz_core::fonts::FontContext& fonts() noexcept;
  const std::string& default_family() const noexcept;

  // resolve: the font of a span (family list, weight, italic).
  std::shared_ptr<const kiz_core::fonts::ResolvedFont> resolve(const TextSpan& span);

  // build_styled_layout: a layout of `text` (UTF-16) in `format`, maximum
  // width 8192 and height 1e9, with every span mapped through `mappings`,
  // the ellipsis character styled, and inline object i placed at inline item
  // i. Null when DirectWrite refuses. The caller owns the reference.
  IDWriteTextLayout* build_styled_layout(std::u16string_view text, IDWriteTextFormat* format,
                                         const TextRecord& record,
                                         std::span<const TextMapping> mappings,
                                         const std::optional<EllipsisStyle>& ellipsis,
                                         std::span<IDWriteInlineObject* const> inline_objects);

  // apply_span: the span's family, collection, size, weight, style, letter
  // spacing and font features on [start, start + length) of the layout.
  // Failures of single setters leave that property as the format has it.
  void apply_span(IDWriteTextLayout* layout, std::uint32_t start, std::uint32_t length,
                  const TextSpan& span);

  // face_metrics: the metrics of a face at an em size, cached (the cache is
  // emptied when it would pass 256 entries).
  std::shared_ptr<const FontFaceMetrics> face_metrics(const FaceRef& face, float em_size);

  // prepare: the drawable layout of `record` with lines at most `max_width`
  // wide (absent: unconstrained). Never null; empty when nothing could be
  // laid out.
  std::shared_ptr<const TextLayout> prepare(const TextRecord& record,
                                            std::optional<float> max_width);

  // measure: the size of `record` laid out as `prepare` lays it out.
  TextMeasurement measure(const TextRecord& record, std::optional<float> max_width);

  // register_font: adds a font file to the process's registered fonts (see
  // FontRegistry) and empties this context's font-face metrics cache.
  std::expected<void, std::string> register_font(std::span<const std::uint8_t> bytes);

  std::size_t face_metrics_cache_size() const noexcept;
  std::size_t typography_cache_size() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// make_text_measurer: the engine's text engine over a new context.
std::unique_ptr<kiz_core::core::TextMeasurer> make_text_measurer(std::string default_family);

}  // namespace kiz_platform_windows::text
