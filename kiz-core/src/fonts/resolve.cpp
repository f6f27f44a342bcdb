#include <kiz_core/fonts/resolve.hpp>

#include <algorithm>

#include <kiz_core/base/utf8.hpp>
#include <kiz_core/css/basics.hpp>
#include <kiz_core/css/utf8.hpp>
#include <kiz_core/style/value.hpp>

namespace kiz_core::fonts {

namespace {

using base::utf8_to_utf16;

// Skips Unicode white space from `at`.
std::size_t skip_white_space(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const css::Utf8Char ch = css::decode_utf8(text, at);
    if (!css::is_white_space(ch.code_point)) break;
    at += ch.length;
  }
  return at;
}

std::string_view trim_end(std::string_view text) {
  const std::string_view trimmed = css::trim(text);
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

// A resolved name: the family found, and whether the app's fonts hold it.
struct Found {
  std::string family;
  FontRatios ratios;
  bool from_app_fonts;
};

std::optional<Found> find_in(FontCollection* app, FontCollection* system, std::string_view name,
                             std::uint16_t weight, bool italic) {
  if (app) {
    if (const auto ratios = app->find_family_ratios(name, weight, italic)) {
      return Found{std::string(name), *ratios, true};
    }
  }
  if (system) {
    if (const auto ratios = system->find_family_ratios(name, weight, italic)) {
      return Found{std::string(name), *ratios, false};
    }
  }
  return std::nullopt;
}

// Han and what Chinese text sets with it: CJK radicals, description
// characters, symbols and punctuation, bopomofo, kanbun, strokes, enclosed
// letters and compatibility forms, the unified ideographs (with extension A
// and the supplementary planes' extensions), compatibility ideographs,
// vertical and compatibility forms, and the half- and full-width forms.
constexpr UnicodeRange kHanRanges[] = {
    {0x2E80, 0x2FFF},   {0x3000, 0x303F}, {0x3100, 0x312F}, {0x3190, 0x31EF},
    {0x3200, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF},
    {0xFE10, 0xFE1F},   {0xFE30, 0xFE4F}, {0xFF00, 0xFFEF}, {0x20000, 0x2FFFF},
    {0x30000, 0x3FFFF},
};
// Hiragana, katakana and the katakana phonetic extensions.
constexpr UnicodeRange kKanaRanges[] = {{0x3040, 0x30FF}, {0x31F0, 0x31FF}};
// Hangul jamo, compatibility jamo, the jamo extensions and the syllables.
constexpr UnicodeRange kHangulRanges[] = {
    {0x1100, 0x11FF}, {0x3130, 0x318F}, {0xA960, 0xA97F}, {0xAC00, 0xD7FF}};

// Windows' fonts first, then those of other systems and common free fonts.
constexpr std::string_view kHanFamilies[] = {
    "Microsoft YaHei UI", "Microsoft YaHei",  "Microsoft JhengHei UI", "Microsoft JhengHei",
    "SimSun",             "Yu Gothic UI",     "Meiryo UI",             "Meiryo",
    "MS Gothic",          "Malgun Gothic",    "PingFang SC",           "Noto Sans CJK SC",
    "Noto Sans SC",       "Source Han Sans SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
    "Droid Sans Fallback", "AR PL UMing CN",
};
constexpr std::string_view kKanaFamilies[] = {
    "Yu Gothic UI",     "Meiryo UI",          "Meiryo",           "MS Gothic",
    "Microsoft YaHei UI", "Microsoft YaHei",  "Hiragino Sans",    "Noto Sans CJK JP",
    "Noto Sans JP",     "Source Han Sans JP", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
    "Droid Sans Fallback",
};
constexpr std::string_view kHangulFamilies[] = {
    "Malgun Gothic",    "Gulim",            "Apple SD Gothic Neo", "Noto Sans CJK KR",
    "Noto Sans KR",     "Source Han Sans KR", "NanumGothic",       "UnDotum",
    "WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Droid Sans Fallback",
};

// 中文。 / あア / 한글
constexpr ScriptFallback kScripts[] = {
    {"Han", kHanRanges, U"\u4E2D\u6587\u3002", kHanFamilies},
    {"Kana", kKanaRanges, U"\u3042\u30A2", kKanaFamilies},
    {"Hangul", kHangulRanges, U"\uD55C\uAE00", kHangulFamilies},
};

std::vector<UnicodeRange> ranges_of(const ScriptFallback& script) {
  return {script.ranges.begin(), script.ranges.end()};
}

bool has_family(const std::vector<FallbackEntry>& entries, std::string_view family) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const FallbackEntry& e) { return e.family == family; });
}

}  // namespace

std::span<const ScriptFallback> script_fallbacks() noexcept { return kScripts; }

std::vector<FamilyName> parse_family_list(std::string_view text) {
  std::vector<FamilyName> names;
  std::size_t at = 0;
  while (true) {
    at = skip_white_space(text, at);
    if (at >= text.size()) break;
    const char first = text[at];
    std::size_t comma;
    if (first == '"' || first == '\'') {
      const std::size_t close = text.find(first, at + 1);
      const std::string_view inside =
          close == std::string_view::npos ? text.substr(at + 1) : text.substr(at + 1, close - at - 1);
      const std::string_view name = css::trim(inside);
      if (!name.empty()) names.push_back({std::string(name), true});
      // Whatever follows the closing quote up to the next comma is ignored.
      comma = close == std::string_view::npos ? std::string_view::npos : text.find(',', close + 1);
    } else {
      comma = text.find(',', at);
      const std::string_view name = trim_end(text.substr(at, comma - at));
      if (!name.empty()) names.push_back({std::string(name), false});
    }
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return names;
}

std::string generic_family(const FamilyName& n, std::string_view default_family) {
  const std::string_view name = n.name;
  if (name == "cursive") return "Comic Sans MS";
  if (name == "fantasy") return "Impact";
  if (n.quoted) return n.name;
  if (name == "serif" || name == "ui-serif") return "Times New Roman";
  if (name == "monospace" || name == "ui-monospace") return "Consolas";
  if (name == "system-ui" || name == "sans-serif" || name == "ui-sans-serif" ||
      name == "ui-rounded" || name == "-apple-system" || name == "BlinkMacSystemFont") {
    return std::string(default_family);
  }
  return n.name;
}

std::optional<std::string_view> family_alias(std::string_view name) noexcept {
  if (name == "Menlo" || name == "Monaco" || name == "SF Mono" || name == "Courier") {
    return "Consolas";
  }
  if (name == "Times" || name == "New York") return "Times New Roman";
  if (name == "Helvetica" || name == "Helvetica Neue") return "Arial";
  return std::nullopt;
}

FontContext::FontContext(std::shared_ptr<FontCollection> system_fonts, std::string default_family,
                         std::shared_ptr<FontFallbackFactory> fallback_factory,
                         std::shared_ptr<const AppFontSource> app_fonts)
    : system_fonts_(std::move(system_fonts)),
      default_family_(std::move(default_family)),
      fallback_factory_(std::move(fallback_factory)),
      app_fonts_(std::move(app_fonts)) {}

std::size_t FontContext::KeyHash::operator()(const Key& k) const noexcept {
  const std::uint64_t family = k.family ? (std::uint64_t{*k.family} << 1) | 1 : 0;
  const std::uint64_t word = (family << 17) ^ (std::uint64_t{k.weight} << 1) ^ (k.italic ? 1 : 0);
  return std::hash<std::uint64_t>{}(word);
}

std::shared_ptr<FontCollection> FontContext::app_font_collection() {
  if (!app_fonts_) return nullptr;
  const std::uint64_t generation = app_fonts_->generation();
  if (app_generation_ != generation) {
    app_collection_ = app_fonts_->collection();
    app_generation_ = generation;
    cache_.clear();
    script_families_.reset();
  }
  return app_collection_;
}

const std::vector<std::vector<FallbackEntry>>& FontContext::script_families(FontCollection* app) {
  if (script_families_) return *script_families_;
  std::vector<std::vector<FallbackEntry>> all;
  for (const ScriptFallback& script : kScripts) {
    std::vector<FallbackEntry>& entries = all.emplace_back();
    for (const std::string_view family : script.families) {
      bool from_app = false;
      if (app && app->has_characters(family, 400, false, script.sample)) {
        from_app = true;
      } else if (!system_fonts_ || !system_fonts_->has_characters(family, 400, false, script.sample)) {
        continue;
      }
      entries.push_back({std::string(family), from_app, ranges_of(script)});
    }
  }
  script_families_ = std::move(all);
  return *script_families_;
}

std::shared_ptr<const ResolvedFont> FontContext::resolve_font(const TextRunStyle& style) {
  // 1. The app's fonts may have changed, which clears the cache.
  const std::shared_ptr<FontCollection> app = app_font_collection();
  FontCollection* const system = system_fonts_.get();

  // 2. The cache.
  const Key key{style.font_family, style.weight, style.italic};
  if (const auto hit = cache_.find(key); hit != cache_.end()) return hit->second;

  // 3. The name list.
  std::vector<std::string> names;
  if (style.font_family) {
    const base::SharedStr text = style::StrInterner::get(*style.font_family);
    for (const FamilyName& n : parse_family_list(text.view())) {
      names.push_back(generic_family(n, default_family_));
    }
  }
  if (names.empty()) names.push_back(default_family_);

  // 4. First pass: the names as they are. 5. Second pass: their aliases.
  std::optional<Found> primary;
  for (const std::string& name : names) {
    primary = find_in(app.get(), system, name, style.weight, style.italic);
    if (primary) break;
  }
  if (!primary) {
    for (const std::string& name : names) {
      const std::optional<std::string_view> alias = family_alias(name);
      if (!alias) continue;
      primary = find_in(app.get(), system, *alias, style.weight, style.italic);
      if (primary) break;
    }
  }
  // 6. Nothing found: the first name, measured by the default family.
  if (!primary) {
    std::optional<FontRatios> ratios;
    if (system) ratios = system->find_family_ratios(default_family_, style.weight, style.italic);
    primary = Found{names.front(), ratios.value_or(kDefaultRatios), false};
  }

  // 7. The fallback entries: the names that resolve somewhere, in order.
  std::vector<FallbackEntry> listed;
  for (const std::string& name : names) {
    std::optional<Found> found = find_in(app.get(), system, name, style.weight, style.italic);
    if (!found) {
      if (const std::optional<std::string_view> alias = family_alias(name)) {
        found = find_in(app.get(), system, *alias, style.weight, style.italic);
      }
    }
    if (!found || has_family(listed, found->family)) continue;
    listed.push_back({found->family, found->from_app_fonts, {}});
  }
  // The scripts come first: a character is mapped by the first entry that
  // holds it. Each takes the listed families that have its glyphs (the
  // primary too, for runs of other families in the same layout), then the
  // installed families of its table.
  std::vector<FallbackEntry> entries;
  const std::vector<std::vector<FallbackEntry>>& table = script_families(app.get());
  for (std::size_t s = 0; s < table.size(); ++s) {
    const ScriptFallback& script = kScripts[s];
    const std::size_t first = entries.size();
    for (const FallbackEntry& f : listed) {
      FontCollection* const in = f.from_app_fonts ? app.get() : system;
      if (in && in->has_characters(f.family, style.weight, style.italic, script.sample)) {
        entries.push_back({f.family, f.from_app_fonts, ranges_of(script)});
      }
    }
    for (const FallbackEntry& f : table[s]) {
      const bool taken = std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(first),
                                     entries.end(),
                                     [&](const FallbackEntry& e) { return e.family == f.family; });
      if (!taken) entries.push_back(f);
    }
  }
  // Then the other listed families for everything else.
  for (FallbackEntry& f : listed) {
    if (f.family != primary->family) entries.push_back(std::move(f));
  }

  // 8. The fallback object.
  auto font = std::make_shared<ResolvedFont>();
  if (!entries.empty() && fallback_factory_) {
    font->fallback = fallback_factory_->make_fallback(entries, app.get());
  }
  font->family = std::move(primary->family);
  font->family_utf16 = utf8_to_utf16(font->family);
  font->ratios = primary->ratios;
  font->from_app_fonts = primary->from_app_fonts;

  // 9. Cached for the next run of this family, weight and style.
  std::shared_ptr<const ResolvedFont> shared = std::move(font);
  cache_.emplace(key, shared);
  return shared;
}

void inline_object_metrics(FontContext& context, std::span<const InlineObject> objects,
                           const InlineStyleLookup& lookup, std::vector<InlineObjectMetrics>& out) {
  const auto by_id = [](const auto& entry, std::uint32_t id) { return entry.first < id; };
  for (const InlineObject& object : objects) {
    std::uint8_t align = 0;
    const auto a = std::lower_bound(lookup.vertical_aligns.begin(), lookup.vertical_aligns.end(),
                                    object.style_id, by_id);
    if (a != lookup.vertical_aligns.end() && a->first == object.style_id) align = a->second;

    float baseline = object.height;
    if (align != 0) {
      TextRunStyle run;
      const auto r = std::lower_bound(lookup.run_styles.begin(), lookup.run_styles.end(),
                                      object.style_id, by_id);
      if (r != lookup.run_styles.end() && r->first == object.style_id) run = r->second;
      const FontRatios ratios = context.resolve_font(run)->ratios;
      const float ascent = ratios.ascent * run.font_size;
      const float descent = ratios.descent * run.font_size;
      const float x_height = ratios.x_height * run.font_size;
      switch (align) {
        case 1: baseline = ascent; break;
        case 2: baseline = object.height - descent; break;
        case 3: baseline = (object.height + x_height) / 2.0f; break;
        default: break;  // unknown alignments sit on the baseline
      }
    }
    out.push_back({object.style_id, object.width, object.height, baseline,
                   std::max(baseline, 0.0f), std::max(object.height - baseline, 0.0f)});
  }
}

}  // namespace kiz_core::fonts
