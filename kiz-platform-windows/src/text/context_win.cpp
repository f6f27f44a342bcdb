#include <kiz_platform_windows/text/context.hpp>

#include <kiz_platform_windows/text/dwrite_objects.hpp>
#include <kiz_platform_windows/text/font_registry.hpp>

#include <dwrite_2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/node_paragraph.hpp>
#include <kiz_core/fonts/dwrite.hpp>
#include <kiz_core/fonts/resolve.hpp>

namespace kiz_platform_windows::text {

namespace {

using com::ComPtr;
using kiz_core::core::TextAlign;
using kiz_core::core::TextDirection;
using kiz_core::core::TextOverflow;
using kiz_core::fonts::ResolvedFont;

constexpr std::size_t kFaceMetricsCacheLimit = 256;

const wchar_t* wide_ptr(const std::u16string& s) noexcept {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}
const wchar_t* wide_ptr(std::u16string_view s) noexcept {
  return reinterpret_cast<const wchar_t*>(s.data());
}

// A borrow flag: taking it twice is an invariant violation.
class Borrow {
 public:
  Borrow(bool& flag, const char* what) : flag_(flag) {
    KIZ_ASSERT(!flag_, what);
    flag_ = true;
  }
  ~Borrow() { flag_ = false; }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;

 private:
  bool& flag_;
};

struct FaceKey {
  const void* face;
  std::uint32_t em_bits;
  friend bool operator==(const FaceKey&, const FaceKey&) = default;
};
struct FaceKeyHash {
  std::size_t operator()(const FaceKey& k) const noexcept {
    const auto p = reinterpret_cast<std::uintptr_t>(k.face);
    return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(p) * 0x9E3779B97F4A7C15ull) ^
                                      k.em_bits);
  }
};

// The paragraph's DirectWrite objects and the metrics around them.
struct ParagraphLayout {
  std::u16string text;
  std::vector<ComPtr<IDWriteInlineObject>> inline_objects;
  std::vector<RunLineBox> run_boxes;
  std::vector<InlinePlacement> placements;
  ComPtr<IDWriteTextLayout> layout;
  ComPtr<IDWriteTextFormat> format;
  float default_ascent = 0.0f;
  float default_descent = 0.0f;
  std::vector<DWRITE_LINE_METRICS> lines;
  std::uint32_t max_lines = 0;
  float base_font_size = 14.0f;
  float ellipsis_width = 0.0f;
  bool no_wrap = false;
  bool start_or_middle_elision = false;
};

// refresh_line_metrics: the layout's line metrics into `lines`.
void refresh_line_metrics(IDWriteTextLayout* layout, std::vector<DWRITE_LINE_METRICS>& lines) {
  if (lines.size() < 4) lines.resize(4);
  UINT32 count = 0;
  HRESULT hr = layout->GetLineMetrics(lines.data(), static_cast<UINT32>(lines.size()), &count);
  if (hr == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) || (FAILED(hr) && count > lines.size())) {
    lines.resize(count);
    hr = layout->GetLineMetrics(lines.data(), static_cast<UINT32>(lines.size()), &count);
  }
  lines.resize(SUCCEEDED(hr) ? count : 0);
}

LineMetric line_metric(const DWRITE_LINE_METRICS& m) noexcept {
  return {m.length, m.trailingWhitespaceLength, m.newlineLength, m.isTrimmed != FALSE};
}

}  // namespace

struct TextContext::Impl {
  ComPtr<IDWriteFactory2> factory;
  std::string default_family;
  ComPtr<IDWriteFontCollection> system;
  std::unique_ptr<kiz_core::fonts::FontContext> fonts;
  bool metrics_borrowed = false;
  std::unordered_map<FaceKey, std::shared_ptr<const FontFaceMetrics>, FaceKeyHash> face_metrics;
  bool typography_borrowed = false;
  std::unordered_map<std::uint8_t, ComPtr<IDWriteTypography>> typographies;
  // The registered fonts and the custom collection taken at `custom_generation`.
  std::shared_ptr<FontRegistry> registry = FontRegistry::process();
  std::uint64_t custom_generation = ~std::uint64_t{0};
  ComPtr<IDWriteFontCollection> custom;
  IDWriteFontCollection* custom_collection();
  // Families known to exist (true) or not (false) in the system collection.
  std::unordered_map<std::u16string, bool> family_exists;

  // usable_family: the family to give DirectWrite for a resolved font. A
  // family no collection holds makes some DirectWrite versions fail the
  // whole layout instead of falling back, so it is replaced by the default
  // family, else by the collection's first family.
  std::u16string usable_family(const ResolvedFont& font);
  bool system_has(const std::u16string& family);

  ComPtr<IDWriteTypography> typography(std::uint8_t flags);

  std::optional<ParagraphLayout> build_paragraph(TextContext& self, const TextRecord& record);
  std::uint32_t apply_line_limits(ParagraphLayout& p, std::optional<float> width);
  struct Elided {
    ComPtr<IDWriteTextLayout> layout;
    std::vector<ComPtr<IDWriteInlineObject>> inline_objects;
    ElidedText text;
    bool fits = false;
  };
  std::optional<Elided> build_elided(TextContext& self, const ParagraphLayout& p,
                                     const TextRecord& record, float width, ElisionMode mode,
                                     std::span<const std::uint32_t> offsets, std::size_t kept);
  std::vector<ColourGlyphLayer> colour_layers(const RecordedRun& run);
};

IDWriteFontCollection* TextContext::Impl::custom_collection() {
  const std::uint64_t generation = registry->generation();
  if (generation != custom_generation) {
    custom.Attach(registry->dwrite_collection());
    custom_generation = generation;
  }
  return custom.Get();
}

bool TextContext::Impl::system_has(const std::u16string& family) {
  if (!system || family.empty()) return false;
  if (const auto hit = family_exists.find(family); hit != family_exists.end()) return hit->second;
  UINT32 index = 0;
  BOOL exists = FALSE;
  const bool found = SUCCEEDED(system->FindFamilyName(wide_ptr(family), &index, &exists)) && exists;
  family_exists.emplace(family, found);
  return found;
}

std::u16string TextContext::Impl::usable_family(const ResolvedFont& font) {
  if (font.from_app_fonts || system_has(font.family_utf16)) return font.family_utf16;
  const std::u16string fallback = to_utf16(default_family);
  if (system_has(fallback)) return fallback;
  if (system && system->GetFontFamilyCount() > 0) {
    ComPtr<IDWriteFontFamily> family;
    ComPtr<IDWriteLocalizedStrings> names;
    if (SUCCEEDED(system->GetFontFamily(0, family.GetAddressOf())) &&
        SUCCEEDED(family->GetFamilyNames(names.GetAddressOf()))) {
      UINT32 length = 0;
      if (SUCCEEDED(names->GetStringLength(0, &length))) {
        std::u16string name(length + 1, u'\0');
        if (SUCCEEDED(names->GetString(0, reinterpret_cast<wchar_t*>(name.data()), length + 1))) {
          name.resize(length);
          return name;
        }
      }
    }
  }
  return font.family_utf16;
}

ComPtr<IDWriteTypography> TextContext::Impl::typography(std::uint8_t flags) {
  Borrow borrow(typography_borrowed, "text: the typography cache is already in use");
  if (const auto hit = typographies.find(flags); hit != typographies.end()) return hit->second;
  ComPtr<IDWriteTypography> made;
  if (FAILED(factory->CreateTypography(made.GetAddressOf())) || !made) return nullptr;
  for (const std::uint32_t tag : font_feature_tags(flags)) {
    (void)made->AddFontFeature(
        DWRITE_FONT_FEATURE{static_cast<DWRITE_FONT_FEATURE_TAG>(tag), 1});
  }
  typographies.emplace(flags, made);
  return made;
}

TextContext::TextContext(IDWriteFactory2* factory, std::string default_family)
    : impl_(std::make_unique<Impl>()) {
  impl_->default_family = std::move(default_family);
  if (factory) {
    impl_->factory = factory;
  } else {
    (void)DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory2),
                              reinterpret_cast<IUnknown**>(impl_->factory.GetAddressOf()));
  }
  if (impl_->factory) {
    if (FAILED(impl_->factory->GetSystemFontCollection(impl_->system.GetAddressOf(), FALSE))) {
      impl_->system.Reset();
    }
  }
  impl_->fonts = std::make_unique<kiz_core::fonts::FontContext>(
      kiz_core::fonts::dwrite_collection(impl_->system.Get()), impl_->default_family,
      kiz_core::fonts::dwrite_fallback_factory(impl_->factory.Get()), impl_->registry);
}

TextContext::~TextContext() = default;

bool TextContext::available() const noexcept { return impl_->factory != nullptr; }
IDWriteFactory2* TextContext::factory() const noexcept { return impl_->factory.Get(); }
kiz_core::fonts::FontContext& TextContext::fonts() noexcept { return *impl_->fonts; }
const std::string& TextContext::default_family() const noexcept { return impl_->default_family; }
std::size_t TextContext::face_metrics_cache_size() const noexcept {
  return impl_->face_metrics.size();
}
std::size_t TextContext::typography_cache_size() const noexcept {
  return impl_->typographies.size();
}

std::shared_ptr<const ResolvedFont> TextContext::resolve(const TextSpan& span) {
  return impl_->fonts->resolve_font(
      kiz_core::fonts::TextRunStyle{span.font_family, span.font_size, span.weight, span.italic});
}

IDWriteTextLayout* TextContext::build_styled_layout(
    std::u16string_view text, IDWriteTextFormat* format, const TextRecord& record,
    std::span<const TextMapping> mappings, const std::optional<EllipsisStyle>& ellipsis,
    std::span<IDWriteInlineObject* const> inline_objects) {
  // 1. Layout offsets are 32-bit.
  KIZ_ASSERT(text.size() <= 0xFFFFFFFFu, "text: a text longer than 4 GiB code units");
  if (!impl_->factory || !format) return nullptr;
  // 2. The layout box is effectively unlimited; the line limits set it later.
  ComPtr<IDWriteTextLayout> layout;
  if (FAILED(impl_->factory->CreateTextLayout(wide_ptr(text), static_cast<UINT32>(text.size()),
                                              format, kUnlimitedWidth, kUnlimitedHeight,
                                              layout.GetAddressOf())) ||
      !layout) {
    return nullptr;
  }
  // 3-5. Every span on every mapped piece, then the ellipsis character.
  for (const SpanRange& range : plan_span_ranges(record.spans, mappings, ellipsis)) {
    apply_span(layout.Get(), range.start, range.length, *range.span);
  }
  // 6. Inline objects at their items.
  for (const InlinePlan& plan : plan_inline_objects(record.inline_items, inline_objects.size(),
                                                    mappings)) {
    (void)layout->SetInlineObject(inline_objects[plan.index],
                                  DWRITE_TEXT_RANGE{plan.layout_position, 1});
  }
  return layout.Detach();
}

void TextContext::apply_span(IDWriteTextLayout* layout, std::uint32_t start, std::uint32_t length,
                             const TextSpan& span) {
  const DWRITE_TEXT_RANGE range{start, length};
  const std::shared_ptr<const ResolvedFont> font = resolve(span);
  const std::u16string family = impl_->usable_family(*font);
  (void)layout->SetFontFamilyName(wide_ptr(family), range);
  if (font->from_app_fonts) {
    if (IDWriteFontCollection* custom = impl_->custom_collection()) {
      (void)layout->SetFontCollection(custom, range);
    }
  }
  (void)layout->SetFontSize(std::max(span.font_size, 0.1f), range);
  (void)layout->SetFontWeight(static_cast<DWRITE_FONT_WEIGHT>(span.weight), range);
  (void)layout->SetFontStyle(span.italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
                             range);
  if (span.letter_spacing != 0.0f) {
    ComPtr<IDWriteTextLayout1> layout1;
    if (SUCCEEDED(layout->QueryInterface(__uuidof(IDWriteTextLayout1),
                                         reinterpret_cast<void**>(layout1.GetAddressOf())))) {
      (void)layout1->SetCharacterSpacing(0.0f, span.letter_spacing, 0.0f, range);
    }
  }
  if (span.font_features != 0) {
    if (const ComPtr<IDWriteTypography> typography = impl_->typography(span.font_features)) {
      (void)layout->SetTypography(typography.Get(), range);
    }
  }
}

std::shared_ptr<const FontFaceMetrics> TextContext::face_metrics(const FaceRef& face,
                                                                 float em_size) {
  Borrow borrow(impl_->metrics_borrowed, "text: the font-face metrics cache is already in use");
  const FaceKey key{face.get(), std::bit_cast<std::uint32_t>(em_size)};
  if (const auto hit = impl_->face_metrics.find(key); hit != impl_->face_metrics.end()) {
    return hit->second;
  }
  auto m = std::make_shared<FontFaceMetrics>();
  m->face = face;
  m->em_size = em_size;
  if (face) {
    DWRITE_FONT_METRICS fm{};
    face->GetMetrics(&fm);
    const float units = fm.designUnitsPerEm <= 1 ? 1.0f : static_cast<float>(fm.designUnitsPerEm);
    const float scale = em_size / units;
    m->underline_position = static_cast<float>(fm.underlinePosition) * scale;
    m->underline_thickness = static_cast<float>(fm.underlineThickness) * scale;
    m->strikethrough_position = static_cast<float>(fm.strikethroughPosition) * scale;
    m->strikethrough_thickness = static_cast<float>(fm.strikethroughThickness) * scale;
    m->cap_height = fm.capHeight == 0 ? 0.7f * em_size : static_cast<float>(fm.capHeight) * scale;
    m->x_height = fm.xHeight == 0 ? 0.5f * em_size : static_cast<float>(fm.xHeight) * scale;
    m->ascent = static_cast<float>(fm.ascent) * scale;
    m->descent = static_cast<float>(fm.descent) * scale;
    ComPtr<IDWriteFontFace2> face2;
    if (SUCCEEDED(face->QueryInterface(__uuidof(IDWriteFontFace2),
                                       reinterpret_cast<void**>(face2.GetAddressOf())))) {
      m->colour_font = face2->IsColorFont() != FALSE;
    }
  }
  if (impl_->face_metrics.size() >= kFaceMetricsCacheLimit) impl_->face_metrics.clear();
  std::shared_ptr<const FontFaceMetrics> shared = std::move(m);
  impl_->face_metrics.emplace(key, shared);
  return shared;
}

std::vector<ColourGlyphLayer> TextContext::Impl::colour_layers(const RecordedRun& run) {
  std::vector<ColourGlyphLayer> layers;
  if (!factory || !run.face) return layers;
  DWRITE_GLYPH_RUN glyph_run{};
  glyph_run.fontFace = run.face.get();
  glyph_run.fontEmSize = run.em_size;
  glyph_run.glyphCount = static_cast<UINT32>(run.glyphs.size());
  glyph_run.glyphIndices = run.glyphs.data();
  glyph_run.glyphAdvances = run.advances.data();
  glyph_run.glyphOffsets = reinterpret_cast<const DWRITE_GLYPH_OFFSET*>(run.offsets.data());
  glyph_run.isSideways = FALSE;
  glyph_run.bidiLevel = run.bidi_level;
  ComPtr<IDWriteColorGlyphRunEnumerator> runs;
  if (FAILED(factory->TranslateColorGlyphRun(0.0f, 0.0f, &glyph_run, nullptr,
                                             DWRITE_MEASURING_MODE_NATURAL, nullptr, 0,
                                             runs.GetAddressOf())) ||
      !runs) {
    return layers;
  }
  const auto channel = [](float v) {
    const float c = std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f);
    return static_cast<std::uint32_t>(std::clamp(c, 0.0f, 255.0f));
  };
  BOOL has_run = FALSE;
  while (SUCCEEDED(runs->MoveNext(&has_run)) && has_run) {
    const DWRITE_COLOR_GLYPH_RUN* current = nullptr;
    if (FAILED(runs->GetCurrentRun(&current)) || !current) break;
    const DWRITE_GLYPH_RUN& g = current->glyphRun;
    if (g.glyphCount == 0 || !g.fontFace || !g.glyphIndices) continue;
    ColourGlyphLayer layer;
    layer.has_own_colour = current->paletteIndex != 0xFFFF;
    if (layer.has_own_colour) {
      const DWRITE_COLOR_F& c = current->runColor;
      layer.colour = (channel(c.r) << 24) | (channel(c.g) << 16) | (channel(c.b) << 8) | channel(c.a);
    }
    layer.face = face_ref(g.fontFace);
    layer.glyphs.assign(g.glyphIndices, g.glyphIndices + g.glyphCount);
    if (g.glyphAdvances) {
      layer.advances.assign(g.glyphAdvances, g.glyphAdvances + g.glyphCount);
    } else {
      layer.advances.assign(g.glyphCount, 0.0f);
    }
    if (g.glyphOffsets) {
      const auto* o = reinterpret_cast<const GlyphOffset*>(g.glyphOffsets);
      layer.offsets.assign(o, o + g.glyphCount);
    } else {
      layer.offsets.assign(g.glyphCount, GlyphOffset{});
    }
    layer.em_size = g.fontEmSize;
    layer.offset_x = current->baselineOriginX;
    layer.offset_y = current->baselineOriginY;
    layers.push_back(std::move(layer));
  }
  return layers;
}

// ---------------------------------------------------------------------------
// Paragraph layouts.

std::optional<ParagraphLayout> TextContext::Impl::build_paragraph(TextContext& self,
                                                                  const TextRecord& record) {
  if (!factory) return std::nullopt;
  ParagraphLayout p;
  p.text = to_utf16(record.text);
  p.max_lines = record.max_lines;
  p.no_wrap = record.no_wrap;

  // The base span formats the paragraph.
  const TextSpan& base = record.spans.empty() ? kiz_core::core::kDefaultTextSpan : record.spans.front();
  const std::shared_ptr<const ResolvedFont> base_font = self.resolve(base);
  p.base_font_size = base.font_size;
  p.default_ascent = base_font->ratios.ascent * base.font_size;
  p.default_descent = base_font->ratios.descent * base.font_size;

  // Run line boxes and inline placements.
  p.run_boxes.reserve(record.spans.size());
  for (const TextSpan& span : record.spans) {
    const std::shared_ptr<const ResolvedFont> font = self.resolve(span);
    p.run_boxes.push_back({span.start, span.end, font->ratios.ascent * span.font_size,
                           font->ratios.descent * span.font_size,
                           span.line_height > 0.0f ? span.line_height : 0.0f});
  }
  p.placements.reserve(record.inline_items.size());
  for (const kiz_core::core::InlineItem& item : record.inline_items) {
    float baseline = item.height;
    if (item.vertical_align != 0) {
      const TextSpan& span = record.span_at(item.position);
      const kiz_core::fonts::FontRatios r = self.resolve(span)->ratios;
      switch (item.vertical_align) {
        case 1: baseline = r.ascent * span.font_size; break;
        case 2: baseline = item.height - r.descent * span.font_size; break;
        case 3: baseline = (item.height + r.x_height * span.font_size) / 2.0f; break;
        default: break;
      }
    }
    p.placements.push_back({item.position, item.width, item.height, baseline,
                            std::max(baseline, 0.0f), std::max(item.height - baseline, 0.0f)});
  }

  // The format, and the direction, alignment, trimming and truncation as
  // the tree plans them.
  const kiz_core::core::ParagraphPlan plan = kiz_core::core::plan_paragraph(record, p.text);
  const std::u16string family = usable_family(*base_font);
  if (FAILED(factory->CreateTextFormat(
          wide_ptr(family), base_font->from_app_fonts ? custom_collection() : nullptr,
          static_cast<DWRITE_FONT_WEIGHT>(base.weight),
          base.italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
          DWRITE_FONT_STRETCH_NORMAL, plan.format_font_size, L"",
          p.format.GetAddressOf())) ||
      !p.format) {
    p.format.Reset();
    return p;
  }
  if (IDWriteFontFallback* fallback = kiz_core::fonts::dwrite_fallback_object(base_font->fallback.get())) {
    ComPtr<IDWriteTextFormat1> format1;
    if (SUCCEEDED(p.format.As(&format1))) (void)format1->SetFontFallback(fallback);
  }
  (void)p.format->SetReadingDirection(plan.rtl ? DWRITE_READING_DIRECTION_RIGHT_TO_LEFT
                                               : DWRITE_READING_DIRECTION_LEFT_TO_RIGHT);
  DWRITE_TEXT_ALIGNMENT align = DWRITE_TEXT_ALIGNMENT_LEADING;
  switch (plan.alignment) {
    case kiz_core::core::ParagraphAlignment::Leading: align = DWRITE_TEXT_ALIGNMENT_LEADING; break;
    case kiz_core::core::ParagraphAlignment::Trailing: align = DWRITE_TEXT_ALIGNMENT_TRAILING; break;
    case kiz_core::core::ParagraphAlignment::Center: align = DWRITE_TEXT_ALIGNMENT_CENTER; break;
    case kiz_core::core::ParagraphAlignment::Justified: align = DWRITE_TEXT_ALIGNMENT_JUSTIFIED; break;
  }
  (void)p.format->SetTextAlignment(align);
  (void)p.format->SetWordWrapping(plan.no_wrap ? DWRITE_WORD_WRAPPING_NO_WRAP
                                               : DWRITE_WORD_WRAPPING_WRAP);
  (void)p.format->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_UNIFORM, kLineSpacing, kLineBaseline);
  if (plan.trims) {
    ComPtr<IDWriteInlineObject> sign;
    if (SUCCEEDED(factory->CreateEllipsisTrimmingSign(p.format.Get(), sign.GetAddressOf()))) {
      const DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
      (void)p.format->SetTrimming(&trimming, sign.Get());
    }
  }

  // The layout.
  p.inline_objects = make_inline_boxes(record.inline_items);
  const std::vector<IDWriteInlineObject*> objects = raw_pointers(p.inline_objects);
  const TextMapping whole{0, static_cast<std::uint32_t>(p.text.size()), 0};
  p.layout.Attach(self.build_styled_layout(p.text, p.format.Get(), record, {&whole, 1},
                                           std::nullopt, objects));

  if (plan.probe_ellipsis) {
    ComPtr<IDWriteTextLayout> ellipsis;
    const wchar_t sign[] = {static_cast<wchar_t>(kEllipsis), 0};
    if (SUCCEEDED(factory->CreateTextLayout(sign, 1, p.format.Get(), kUnlimitedWidth,
                                            kUnlimitedHeight, ellipsis.GetAddressOf()))) {
      DWRITE_TEXT_METRICS m{};
      if (SUCCEEDED(ellipsis->GetMetrics(&m))) p.ellipsis_width = m.widthIncludingTrailingWhitespace;
    }
  }
  p.start_or_middle_elision = plan.single_line_truncation;
  return p;
}

std::uint32_t TextContext::Impl::apply_line_limits(ParagraphLayout& p, std::optional<float> width) {
  if (!p.layout) return 0;
  (void)p.layout->SetMaxWidth(width ? std::max(*width, 0.0f) : kUnlimitedWidth);
  (void)p.layout->SetMaxHeight(p.max_lines > 0 ? static_cast<float>(p.max_lines) * kLineSpacing
                                               : kUnlimitedHeight);
  refresh_line_metrics(p.layout.Get(), p.lines);
  const auto count = static_cast<std::uint32_t>(p.lines.size());
  return p.max_lines > 0 ? std::min(count, p.max_lines) : count;
}

std::optional<TextContext::Impl::Elided> TextContext::Impl::build_elided(
    TextContext& self, const ParagraphLayout& p, const TextRecord& record, float width,
    ElisionMode mode, std::span<const std::uint32_t> offsets, std::size_t kept) {
  Elided e;
  e.text = elide(p.text, offsets, mode, kept);
  const EllipsisStyle ellipsis{e.text.ellipsis_offset, &record.span_at(e.text.span_offset)};
  e.inline_objects = make_inline_boxes(record.inline_items);
  const std::vector<IDWriteInlineObject*> objects = raw_pointers(e.inline_objects);
  e.layout.Attach(self.build_styled_layout(e.text.text, p.format.Get(), record, e.text.mappings,
                                           ellipsis, objects));
  if (!e.layout) return std::nullopt;
  (void)e.layout->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
  const DWRITE_TRIMMING none{DWRITE_TRIMMING_GRANULARITY_NONE, 0, 0};
  (void)e.layout->SetTrimming(&none, nullptr);
  (void)e.layout->SetMaxWidth(std::max(width, 0.0f));
  DWRITE_TEXT_METRICS m{};
  if (SUCCEEDED(e.layout->GetMetrics(&m))) e.fits = width >= m.widthIncludingTrailingWhitespace;
  return e;
}

std::shared_ptr<const TextLayout> TextContext::prepare(const TextRecord& record,
                                                       std::optional<float> max_width) {
  std::optional<ParagraphLayout> paragraph = impl_->build_paragraph(*this, record);
  if (!paragraph || !paragraph->layout) return std::make_shared<TextLayout>();
  ParagraphLayout& p = *paragraph;

  // 1. The visible lines.
  const std::uint32_t visible = impl_->apply_line_limits(p, max_width);
  std::vector<LineMetric> paragraph_lines;
  paragraph_lines.reserve(visible);
  for (std::uint32_t i = 0; i < visible; ++i) paragraph_lines.push_back(line_metric(p.lines[i]));
  const float width = max_width ? std::max(*max_width, 0.0f) : kUnlimitedWidth;

  // 2. The layout to record: the paragraph's, or an elided one.
  ComPtr<IDWriteTextLayout> chosen = p.layout;
  std::vector<ComPtr<IDWriteInlineObject>> chosen_objects = p.inline_objects;
  std::u16string chosen_text;
  std::vector<TextMapping> mappings;
  bool elided = false;
  if (p.start_or_middle_elision) {
    if (!p.lines.empty() && p.lines.front().isTrimmed && p.format) {
      const ElisionMode mode = record.overflow == kiz_core::core::TextOverflow::EllipsisStart
                                   ? ElisionMode::Start
                                   : ElisionMode::Middle;
      const std::vector<std::uint32_t> offsets = character_offsets(record.text);
      const std::size_t chars = offsets.size() - 1;
      const std::size_t kept = largest_fitting(chars, [&](std::size_t n) {
        const auto trial = impl_->build_elided(*this, p, record, width, mode, offsets, n);
        return trial && trial->fits;
      });
      if (auto e = impl_->build_elided(*this, p, record, width, mode, offsets, kept)) {
        chosen = std::move(e->layout);
        chosen_objects = std::move(e->inline_objects);
        chosen_text = std::move(e->text.text);
        mappings = std::move(e->text.mappings);
        elided = true;
      }
    }
  } else if (p.ellipsis_width > 0.0f && visible > 0 && p.lines.size() > visible &&
             p.lines[visible - 1].newlineLength != 0) {
    std::uint64_t cut = 0;
    for (std::uint32_t i = 0; i < visible; ++i) cut += p.lines[i].length;
    cut -= p.lines[visible - 1].newlineLength;
    if (cut <= p.text.size()) {
      ElidedText e = cut_after_lines(p.text, static_cast<std::uint32_t>(cut));
      const EllipsisStyle ellipsis{e.ellipsis_offset, &record.span_at(e.span_offset)};
      std::vector<ComPtr<IDWriteInlineObject>> objects = make_inline_boxes(record.inline_items);
      const std::vector<IDWriteInlineObject*> raw = raw_pointers(objects);
      ComPtr<IDWriteTextLayout> layout;
      layout.Attach(build_styled_layout(e.text, p.format.Get(), record, e.mappings, ellipsis, raw));
      if (layout) {
        (void)layout->SetMaxWidth(width);
        (void)layout->SetMaxHeight(static_cast<float>(visible) * kLineSpacing);
        chosen = std::move(layout);
        chosen_objects = std::move(objects);
        chosen_text = std::move(e.text);
        mappings = std::move(e.mappings);
        elided = true;
      }
    }
  }
  if (!elided) chosen_text = p.text;

  // 3. Record the chosen layout.
  const std::vector<IDWriteInlineObject*> raw = raw_pointers(chosen_objects);
  Recording recording = record_glyph_runs(chosen.Get(), raw);

  // 4-10. Onto the line boxes.
  std::vector<DWRITE_LINE_METRICS> chosen_metrics;
  refresh_line_metrics(chosen.Get(), chosen_metrics);
  std::vector<LineMetric> chosen_lines;
  chosen_lines.reserve(chosen_metrics.size());
  for (const DWRITE_LINE_METRICS& m : chosen_metrics) chosen_lines.push_back(line_metric(m));

  AssemblyInput input;
  input.paragraph_lines = paragraph_lines;
  input.chosen_lines = chosen_lines;
  input.chosen_text = chosen_text;
  input.mappings = mappings;
  input.line_boxes = LineBoxSource{p.run_boxes, p.placements, p.default_ascent, p.default_descent};
  input.base_font_size = p.base_font_size;
  input.face_metrics = [this](const FaceRef& face, float em) { return face_metrics(face, em); };
  input.colour_layers = [this](const RecordedRun& run) { return impl_->colour_layers(run); };
  IDWriteTextLayout* const paragraph_layout = p.layout.Get();
  input.position_x = [paragraph_layout](std::uint32_t position) {
    FLOAT x = 0.0f;
    FLOAT y = 0.0f;
    DWRITE_HIT_TEST_METRICS hit{};
    if (FAILED(paragraph_layout->HitTestTextPosition(position, FALSE, &x, &y, &hit))) return 0.0f;
    return static_cast<float>(x);
  };
  return std::make_shared<TextLayout>(assemble_text_layout(input, std::move(recording)));
}

std::expected<void, std::string> TextContext::register_font(std::span<const std::uint8_t> bytes) {
  auto registered = impl_->registry->register_font(impl_->factory.Get(), bytes);
  {
    Borrow borrow(impl_->metrics_borrowed, "text: the font-face metrics cache is already in use");
    impl_->face_metrics.clear();
  }
  return registered;
}

TextMeasurement TextContext::measure(const TextRecord& record, std::optional<float> max_width) {
  const std::shared_ptr<const TextLayout> layout = prepare(record, max_width);
  return TextMeasurement{layout->width(), layout->height(), layout->first_baseline(),
                         static_cast<std::uint32_t>(layout->lines.size())};
}

namespace {

class DirectWriteMeasurer final : public kiz_core::core::TextMeasurer {
 public:
  explicit DirectWriteMeasurer(std::string default_family)
      : context_(nullptr, std::move(default_family)) {}

  TextMeasurement measure(const TextRecord& text, std::optional<float> max_width) override {
    return context_.measure(text, max_width);
  }

  std::optional<kiz_core::base::AnyRc> prepare(const kiz_core::core::SharedTextRecord& text,
                                               float width) override {
    if (!text || !context_.available()) return std::nullopt;
    std::shared_ptr<const TextLayout> layout = context_.prepare(*text, width);
    return kiz_core::base::AnyRc(std::const_pointer_cast<TextLayout>(std::move(layout)));
  }

  std::vector<kiz_core::core::TextLayoutLine> lines(const kiz_core::base::AnyRc& prepared) override {
    return layout_lines(prepared);
  }

 private:
  TextContext context_;
};

}  // namespace

std::unique_ptr<kiz_core::core::TextMeasurer> make_text_measurer(std::string default_family) {
  return std::make_unique<DirectWriteMeasurer>(std::move(default_family));
}

}  // namespace kiz_platform_windows::text
