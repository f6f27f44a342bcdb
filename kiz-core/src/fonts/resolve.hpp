// Font resolution for text styles: a style's CSS family list becomes one
// concrete primary family (with its vertical metrics as fractions of the em)
// and a fallback chain for the characters that family lacks.
//
// The chain does not rely on the system's own fallback alone, which may map
// nothing (Wine): the CJK scripts are mapped first, each to the families of
// the list that have the script's glyphs and then to the installed fonts of
// a table of well-known CJK families.
//
// CSS generic names ("serif", "monospace", "system-ui", ...) and a few
// well-known font names of other systems are mapped to fonts that Windows
// has. The font system itself (DirectWrite on Windows) is reached through the
// interfaces below, so this logic is portable; the DirectWrite implementations
// live in fonts/dwrite_win.cpp. Everything here runs on the user-interface
// thread that owns the font context.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kiz_core::fonts {

// FontRatios: vertical metrics as fractions of the em.
struct FontRatios {
  float ascent = 1.07f;
  float descent = 0.26f;
  float cap_height = 0.7f;
  float x_height = 0.5f;

  friend bool operator==(const FontRatios&, const FontRatios&) = default;
};

// Used when no family of a list is found and the default family cannot be
// measured either.
inline constexpr FontRatios kDefaultRatios{};

// TextRunStyle: what font resolution reads of a text run's style.
struct TextRunStyle {
  std::optional<std::uint32_t> font_family;  // interned CSS family list
  float font_size = 14.0f;
  std::uint16_t weight = 400;  // 400 normal
  bool italic = false;
};

// FontCollection: a set of font families, such as the system's fonts or the
// fonts the app registered.
class FontCollection {
 public:
  virtual ~FontCollection() = default;

  // find_family_ratios: the ratios of the first face of `family` (UTF-8)
  // matching the weight, normal stretch and the style; absent when the
  // family is not there or the font system fails.
  virtual std::optional<FontRatios> find_family_ratios(std::string_view family,
                                                       std::uint16_t weight, bool italic) = 0;

  // has_characters: whether that same face has a glyph for every code point
  // of `sample`; false when the family is not there or the font system fails.
  virtual bool has_characters(std::string_view family, std::uint16_t weight, bool italic,
                              std::u32string_view sample) = 0;
};

// UnicodeRange: the code points first..last, both included.
struct UnicodeRange {
  char32_t first = 0;
  char32_t last = 0;

  friend bool operator==(const UnicodeRange&, const UnicodeRange&) = default;
};

// FontFallback: a platform fallback object (a DirectWrite font fallback).
class FontFallback {
 public:
  virtual ~FontFallback() = default;
};

// FallbackEntry: one family of a fallback chain, whether it came from the
// app's fonts, and the code points it serves (empty: all of Unicode).
struct FallbackEntry {
  std::string family;
  bool from_app_fonts = false;
  std::vector<UnicodeRange> ranges;

  friend bool operator==(const FallbackEntry&, const FallbackEntry&) = default;
};

// FontFallbackFactory: builds a fallback that maps the ranges of each entry
// (all of Unicode when it has none) to its family, in order (app entries in
// the app collection), then to the system's own fallback. Absent when the
// platform cannot build it. The first mapping whose ranges hold a character
// may be taken whether or not its family has the glyph (Wine does so), so
// entries are ordered narrowest first.
class FontFallbackFactory {
 public:
  virtual ~FontFallbackFactory() = default;
  virtual std::shared_ptr<FontFallback> make_fallback(std::span<const FallbackEntry> entries,
                                                      FontCollection* app_fonts) = 0;
};

// AppFontSource: the app's registered fonts. Its generation changes whenever
// the registered set changes; its collection is absent while none is registered.
class AppFontSource {
 public:
  virtual ~AppFontSource() = default;
  virtual std::uint64_t generation() const = 0;
  virtual std::shared_ptr<FontCollection> collection() const = 0;
};

// ResolvedFont: what text layout hands to the font system.
struct ResolvedFont {
  std::string family;           // the primary family, UTF-8
  std::u16string family_utf16;  // the same, as the font system takes it
  FontRatios ratios;            // of the first matching face of the primary family
  bool from_app_fonts = false;
  std::shared_ptr<FontFallback> fallback;  // CJK scripts, the rest of the list, the system's
};

// FamilyName: one name of a parsed CSS family list.
struct FamilyName {
  std::string name;
  bool quoted = false;

  friend bool operator==(const FamilyName&, const FamilyName&) = default;
};

// parse_family_list: the names of a CSS family list, in order, duplicates
// kept, empty names skipped. Quoted names run to the matching quote.
std::vector<FamilyName> parse_family_list(std::string_view text);

// generic_family: what a name becomes: the Windows font of a CSS generic
// family, `default_family` for the system families, or the name itself.
// Quoted names map only when they are "cursive" or "fantasy".
std::string generic_family(const FamilyName& name, std::string_view default_family);

// family_alias: the Windows font that stands in for a well-known font of
// another system ("Menlo" is "Consolas"), if any.
std::optional<std::string_view> family_alias(std::string_view name) noexcept;

// ScriptFallback: the code points of a script, characters every font that
// serves it must have, and the fonts that usually have them, most wanted first.
struct ScriptFallback {
  std::string_view script;
  std::span<const UnicodeRange> ranges;
  std::u32string_view sample;
  std::span<const std::string_view> families;
};

// script_fallbacks: Han (with the CJK symbols, punctuation and full-width
// forms, preferring Chinese fonts), kana and Hangul; their ranges do not
// overlap.
std::span<const ScriptFallback> script_fallbacks() noexcept;

// FontContext: the font part of a text context: the collections, the default
// family and the cache of resolved fonts, keyed by (family, weight, italic).
class FontContext {
 public:
  FontContext(std::shared_ptr<FontCollection> system_fonts, std::string default_family,
              std::shared_ptr<FontFallbackFactory> fallback_factory,
              std::shared_ptr<const AppFontSource> app_fonts);

  // app_font_collection: the app's collection, taken again when the app's
  // registered fonts changed; a change clears the whole cache.
  std::shared_ptr<FontCollection> app_font_collection();

  // resolve_font: the style's font. Never fails: when no name of the list is
  // found, the first name becomes the family, measured by the default family
  // or the default ratios.
  std::shared_ptr<const ResolvedFont> resolve_font(const TextRunStyle& style);

  const std::string& default_family() const noexcept { return default_family_; }
  std::size_t cache_size() const noexcept { return cache_.size(); }

 private:
  struct Key {
    std::optional<std::uint32_t> family;
    std::uint16_t weight;
    bool italic;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept;
  };

  std::shared_ptr<FontCollection> system_fonts_;
  std::string default_family_;
  std::shared_ptr<FontFallbackFactory> fallback_factory_;
  std::shared_ptr<const AppFontSource> app_fonts_;
  std::shared_ptr<FontCollection> app_collection_;
  std::optional<std::uint64_t> app_generation_;
  std::unordered_map<Key, std::shared_ptr<const ResolvedFont>, KeyHash> cache_;
  // Per script of `script_fallbacks`, its table families that are installed
  // and have the sample, as found; dropped with the cache.
  std::optional<std::vector<std::vector<FallbackEntry>>> script_families_;

  const std::vector<std::vector<FallbackEntry>>& script_families(FontCollection* app);
};

// Inline objects (pictures and widgets inside text), placed on the baseline
// by their vertical alignment (0 baseline, 1 text-top, 2 text-bottom, 3 middle).
struct InlineObject {
  std::uint32_t style_id = 0;
  float width = 0.0f;
  float height = 0.0f;
};

struct InlineObjectMetrics {
  std::uint32_t style_id = 0;
  float width = 0.0f;
  float height = 0.0f;
  float baseline = 0.0f;  // from the object's top down to the text baseline
  float above = 0.0f;     // the part above the baseline, never negative
  float below = 0.0f;     // the part below, never negative

  friend bool operator==(const InlineObjectMetrics&, const InlineObjectMetrics&) = default;
};

// InlineStyleLookup: both tables sorted by style id. A missing vertical
// alignment is baseline; a missing run style is the default run style.
struct InlineStyleLookup {
  std::span<const std::pair<std::uint32_t, std::uint8_t>> vertical_aligns;
  std::span<const std::pair<std::uint32_t, TextRunStyle>> run_styles;
};

// inline_object_metrics: one entry per object, appended to `out` in order.
void inline_object_metrics(FontContext& context, std::span<const InlineObject> objects,
                           const InlineStyleLookup& lookup, std::vector<InlineObjectMetrics>& out);

}  // namespace kiz_core::fonts
