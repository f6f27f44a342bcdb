#include <kiz_core/fonts/resolve.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/style/value.hpp>

namespace kiz_core::fonts {
namespace {

// A collection of named families, counting the lookups it answers. Families
// have the glyphs of `glyphs` (Latin only when they are not listed there).
class FakeCollection final : public FontCollection {
 public:
  explicit FakeCollection(std::map<std::string, FontRatios> families,
                          std::map<std::string, std::u32string> glyphs = {})
      : families_(std::move(families)), glyphs_(std::move(glyphs)) {}

  std::optional<FontRatios> find_family_ratios(std::string_view family, std::uint16_t, bool) override {
    ++lookups;
    const auto it = families_.find(std::string(family));
    if (it == families_.end()) return std::nullopt;
    return it->second;
  }

  bool has_characters(std::string_view family, std::uint16_t, bool,
                      std::u32string_view sample) override {
    ++coverage_checks;
    if (!families_.contains(std::string(family))) return false;
    const auto it = glyphs_.find(std::string(family));
    const std::u32string_view has = it == glyphs_.end() ? std::u32string_view{} : it->second;
    for (const char32_t c : sample) {
      if (c >= 0x80 && has.find(c) == std::u32string_view::npos) return false;
    }
    return true;
  }

  int lookups = 0;
  int coverage_checks = 0;

 private:
  std::map<std::string, FontRatios> families_;
  std::map<std::string, std::u32string> glyphs_;
};

class RecordingFallback final : public FontFallback {
 public:
  explicit RecordingFallback(std::vector<FallbackEntry> e) : entries(std::move(e)) {}
  std::vector<FallbackEntry> entries;
};

class FakeFallbackFactory final : public FontFallbackFactory {
 public:
  std::shared_ptr<FontFallback> make_fallback(std::span<const FallbackEntry> entries,
                                              FontCollection*) override {
    ++made;
    return std::make_shared<RecordingFallback>(std::vector<FallbackEntry>(entries.begin(), entries.end()));
  }
  int made = 0;
};

class FakeAppFonts final : public AppFontSource {
 public:
  std::uint64_t generation() const override { return generation_; }
  std::shared_ptr<FontCollection> collection() const override { return collection_; }
  void install(std::shared_ptr<FontCollection> c) {
    collection_ = std::move(c);
    ++generation_;
  }

 private:
  std::uint64_t generation_ = 0;
  std::shared_ptr<FontCollection> collection_;
};

constexpr FontRatios kSegoe{1.0f, 0.25f, 0.7f, 0.5f};
constexpr FontRatios kConsolas{0.75f, 0.25f, 0.64f, 0.49f};

std::shared_ptr<FakeCollection> windows_fonts() {
  return std::make_shared<FakeCollection>(std::map<std::string, FontRatios>{
      {"Segoe UI", kSegoe}, {"Consolas", kConsolas}, {"Times New Roman", {0.9f, 0.2f, 0.66f, 0.45f}},
      {"Arial", {0.9f, 0.21f, 0.72f, 0.52f}}, {"Impact", {1.0f, 0.2f, 0.8f, 0.6f}}});
}

TextRunStyle family(std::string_view text, std::uint16_t weight = 400) {
  TextRunStyle s;
  s.font_family = style::StrInterner::intern(text);
  s.weight = weight;
  return s;
}

struct FontResolution : ::testing::Test {
  std::shared_ptr<FakeCollection> system = windows_fonts();
  std::shared_ptr<FakeFallbackFactory> factory = std::make_shared<FakeFallbackFactory>();
  std::shared_ptr<FakeAppFonts> app = std::make_shared<FakeAppFonts>();
  FontContext context{system, "Segoe UI", factory, app};

  std::vector<FallbackEntry> fallback_of(const ResolvedFont& f) {
    if (!f.fallback) return {};
    return static_cast<const RecordingFallback&>(*f.fallback).entries;
  }
};

// The sample characters of the scripts: Han, kana, Hangul.
constexpr std::u32string_view kHan = U"\u4E2D\u6587\u3002";
constexpr std::u32string_view kKana = U"\u3042\u30A2";
constexpr std::u32string_view kHangul = U"\uD55C\uAE00";

std::vector<UnicodeRange> ranges(std::string_view script) {
  for (const ScriptFallback& s : script_fallbacks()) {
    if (s.script == script) return {s.ranges.begin(), s.ranges.end()};
  }
  ADD_FAILURE() << "no script " << script;
  return {};
}

// A Windows machine with CJK fonts of different coverage.
std::shared_ptr<FakeCollection> windows_cjk_fonts() {
  const std::u32string han_kana = std::u32string(kHan) + std::u32string(kKana);
  return std::make_shared<FakeCollection>(
      std::map<std::string, FontRatios>{{"Segoe UI", kSegoe},
                                        {"Consolas", kConsolas},
                                        {"Arial", {0.9f, 0.21f, 0.72f, 0.52f}},
                                        {"SimSun", kSegoe},
                                        {"Yu Gothic UI", kSegoe},
                                        {"Malgun Gothic", kSegoe},
                                        {"Noto Sans SC", kSegoe}},
      std::map<std::string, std::u32string>{{"SimSun", std::u32string(kHan)},
                                            {"Yu Gothic UI", han_kana},
                                            {"Malgun Gothic", std::u32string(kHangul)},
                                            {"Noto Sans SC", han_kana + std::u32string(kHangul)}});
}

TEST(ScriptFallbacks, ranges_are_sorted_disjoint_and_hold_their_samples) {
  std::vector<UnicodeRange> all;
  for (const ScriptFallback& script : script_fallbacks()) {
    SCOPED_TRACE(script.script);
    ASSERT_FALSE(script.ranges.empty());
    EXPECT_FALSE(script.families.empty());
    for (std::size_t i = 0; i < script.ranges.size(); ++i) {
      EXPECT_LE(script.ranges[i].first, script.ranges[i].last);
      if (i > 0) {
        EXPECT_LT(script.ranges[i - 1].last, script.ranges[i].first);
      }
    }
    for (const char32_t c : script.sample) {
      const bool held = std::any_of(script.ranges.begin(), script.ranges.end(),
                                    [&](const UnicodeRange& r) { return r.first <= c && c <= r.last; });
      EXPECT_TRUE(held) << std::hex << std::uint32_t(c);
    }
    all.insert(all.end(), script.ranges.begin(), script.ranges.end());
  }
  std::sort(all.begin(), all.end(), [](const UnicodeRange& a, const UnicodeRange& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_LT(all[i - 1].last, all[i].first) << "overlap at " << std::hex << std::uint32_t(all[i].first);
  }
  // The characters of Chinese UI text fall in the Han ranges: 部 。 ， 〔 𠀀
  const std::vector<UnicodeRange> han = ranges("Han");
  for (const char32_t c : {U'\u90E8', U'\u3002', U'\uFF0C', U'\u3014', U'\U00020000'}) {
    const bool held = std::any_of(han.begin(), han.end(), [&](const UnicodeRange& r) {
      return r.first <= c && c <= r.last;
    });
    EXPECT_TRUE(held) << std::hex << std::uint32_t(c);
  }
}

TEST(FontFamilyList, pieces_quotes_and_generic_names) {
  using Names = std::vector<FamilyName>;
  EXPECT_EQ(parse_family_list("'Inter', system-ui, sans-serif"),
            (Names{{"Inter", true}, {"system-ui", false}, {"sans-serif", false}}));
  EXPECT_EQ(parse_family_list("  \"Fira Code\" junk , Menlo ,, "),
            (Names{{"Fira Code", true}, {"Menlo", false}}));
  EXPECT_EQ(parse_family_list("'unterminated, x"), (Names{{"unterminated, x", true}}));
  EXPECT_EQ(parse_family_list(" , ,\t"), Names{});
  EXPECT_EQ(parse_family_list(""), Names{});
  EXPECT_EQ(parse_family_list("A,A"), (Names{{"A", false}, {"A", false}}));
  EXPECT_EQ(parse_family_list("'\xC3\xA9', \xE6\x96\x87"), (Names{{"\xC3\xA9", true}, {"\xE6\x96\x87", false}}));
  EXPECT_EQ(parse_family_list("''"), Names{});
  EXPECT_EQ(generic_family({"serif", false}, "D"), "Times New Roman");
  EXPECT_EQ(generic_family({"serif", true}, "D"), "serif");
  EXPECT_EQ(generic_family({"fantasy", true}, "D"), "Impact");
  EXPECT_EQ(generic_family({"ui-monospace", false}, "D"), "Consolas");
  EXPECT_EQ(generic_family({"BlinkMacSystemFont", false}, "D"), "D");
  EXPECT_EQ(generic_family({"Serif", false}, "D"), "Serif");
  EXPECT_EQ(family_alias("Helvetica Neue"), "Arial");
  EXPECT_EQ(family_alias("helvetica"), std::nullopt);
}

TEST_F(FontResolution, unknown_first_family_falls_to_the_system_default) {
  const auto font = context.resolve_font(family("'Inter', system-ui, sans-serif"));
  EXPECT_EQ(font->family, "Segoe UI");
  EXPECT_EQ(font->family_utf16, u"Segoe UI");
  EXPECT_EQ(font->ratios, kSegoe);
  EXPECT_FALSE(font->from_app_fonts);
  EXPECT_EQ(font->fallback, nullptr);  // both defaults equal the primary
  EXPECT_EQ(factory->made, 0);
}

TEST_F(FontResolution, aliases_resolve_in_the_second_pass) {
  const auto menlo = context.resolve_font(family("Menlo, monospace"));
  EXPECT_EQ(menlo->family, "Consolas");
  EXPECT_EQ(menlo->fallback, nullptr);
  const auto helvetica = context.resolve_font(family("Helvetica"));
  EXPECT_EQ(helvetica->family, "Arial");
}

TEST_F(FontResolution, nothing_found_keeps_the_first_name_and_the_default_metrics) {
  const auto font = context.resolve_font(family("NoSuchFont"));
  EXPECT_EQ(font->family, "NoSuchFont");
  EXPECT_EQ(font->ratios, kSegoe);
  EXPECT_EQ(font->fallback, nullptr);
  FontContext bare{nullptr, "Segoe UI", nullptr, nullptr};
  EXPECT_EQ(bare.resolve_font(family("NoSuchFont"))->ratios, kDefaultRatios);
}

TEST_F(FontResolution, empty_lists_use_the_default_family) {
  for (const char* text : {"", " , ,, "}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(context.resolve_font(family(text))->family, "Segoe UI");
  }
  EXPECT_EQ(context.resolve_font(TextRunStyle{})->family, "Segoe UI");
}

TEST_F(FontResolution, quoted_generic_names_are_literal_except_cursive_and_fantasy) {
  const auto font = context.resolve_font(family("\"serif\", serif"));
  EXPECT_EQ(font->family, "Times New Roman");  // "serif" itself is no font
  EXPECT_EQ(context.resolve_font(family("'fantasy'"))->family, "Impact");
}

TEST_F(FontResolution, fallback_lists_the_other_found_families_once) {
  const auto font = context.resolve_font(family("Consolas, Menlo, Helvetica, Arial, Nope, serif"));
  EXPECT_EQ(font->family, "Consolas");
  EXPECT_EQ(fallback_of(*font), (std::vector<FallbackEntry>{{"Arial", false}, {"Times New Roman", false}}));
}

TEST_F(FontResolution, cache_is_keyed_by_family_weight_and_style_not_size) {
  TextRunStyle a = family("Consolas");
  TextRunStyle b = a;
  b.font_size = 30;
  const auto first = context.resolve_font(a);
  const int lookups = system->lookups;
  EXPECT_EQ(context.resolve_font(b), first);
  EXPECT_EQ(system->lookups, lookups);
  TextRunStyle bold = a;
  bold.weight = 700;
  EXPECT_NE(context.resolve_font(bold), first);
  TextRunStyle italic = a;
  italic.italic = true;
  EXPECT_NE(context.resolve_font(italic), first);
  EXPECT_EQ(context.cache_size(), 3u);
}

TEST_F(FontResolution, app_fonts_come_first_and_a_new_generation_clears_the_cache) {
  const auto before = context.resolve_font(family("Brand, Consolas"));
  EXPECT_EQ(before->family, "Consolas");
  app->install(std::make_shared<FakeCollection>(std::map<std::string, FontRatios>{{"Brand", kSegoe}}));
  const auto after = context.resolve_font(family("Brand, Consolas"));
  EXPECT_EQ(after->family, "Brand");
  EXPECT_TRUE(after->from_app_fonts);
  EXPECT_EQ(fallback_of(*after), (std::vector<FallbackEntry>{{"Consolas", false}}));
  EXPECT_EQ(context.cache_size(), 1u);
}

TEST_F(FontResolution, inline_objects_sit_on_the_baseline_by_alignment) {
  const std::uint32_t middle_id = 1;
  const std::uint32_t top_id = 2;
  const std::pair<std::uint32_t, std::uint8_t> aligns[] = {{middle_id, 3}, {top_id, 1}, {9, 2}};
  TextRunStyle run = family("Segoe UI");
  run.font_size = 14;
  const std::pair<std::uint32_t, TextRunStyle> runs[] = {{middle_id, run}, {top_id, run}};
  const InlineObject objects[] = {{middle_id, 10, 20}, {0, 10, 20}, {top_id, 5, 8}, {9, 4, 2}};
  std::vector<InlineObjectMetrics> out;
  inline_object_metrics(context, objects, {aligns, runs}, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], (InlineObjectMetrics{middle_id, 10, 20, 13.5f, 13.5f, 6.5f}));
  EXPECT_EQ(out[1], (InlineObjectMetrics{0, 10, 20, 20, 20, 0}));
  EXPECT_EQ(out[2], (InlineObjectMetrics{top_id, 5, 8, 14, 14, 0}));
  // text-bottom with the default run style (14 px, default family): 2 - 0.25 x 14.
  EXPECT_FLOAT_EQ(out[3].baseline, 2 - 3.5f);
  EXPECT_EQ(out[3].above, 0.0f);
  EXPECT_FLOAT_EQ(out[3].below, 3.5f);
}

struct CjkFontResolution : FontResolution {
  std::shared_ptr<FakeCollection> cjk = windows_cjk_fonts();
  FontContext cjk_context{cjk, "Segoe UI", factory, app};
};

TEST_F(CjkFontResolution, scripts_map_to_installed_families_with_their_glyphs_before_the_list) {
  const auto font = cjk_context.resolve_font(family("Consolas, Arial"));
  EXPECT_EQ(font->family, "Consolas");
  // The table's order; Malgun Gothic, installed without Han, serves only
  // Hangul; the listed Arial comes last, for everything.
  EXPECT_EQ(fallback_of(*font), (std::vector<FallbackEntry>{
                                    {"SimSun", false, ranges("Han")},
                                    {"Yu Gothic UI", false, ranges("Han")},
                                    {"Noto Sans SC", false, ranges("Han")},
                                    {"Yu Gothic UI", false, ranges("Kana")},
                                    {"Malgun Gothic", false, ranges("Hangul")},
                                    {"Arial", false, {}},
                                }));
}

TEST_F(CjkFontResolution, listed_families_with_the_glyphs_lead_their_scripts) {
  const auto font = cjk_context.resolve_font(family("Segoe UI, 'Noto Sans SC', Yu Gothic UI"));
  EXPECT_EQ(font->family, "Segoe UI");
  EXPECT_EQ(fallback_of(*font), (std::vector<FallbackEntry>{
                                    {"Noto Sans SC", false, ranges("Han")},
                                    {"Yu Gothic UI", false, ranges("Han")},
                                    {"SimSun", false, ranges("Han")},
                                    {"Noto Sans SC", false, ranges("Kana")},
                                    {"Yu Gothic UI", false, ranges("Kana")},
                                    {"Noto Sans SC", false, ranges("Hangul")},
                                    {"Malgun Gothic", false, ranges("Hangul")},
                                    {"Noto Sans SC", false, {}},
                                    {"Yu Gothic UI", false, {}},
                                }));
  // A primary with the glyphs serves its scripts too (for other runs of the layout).
  const auto cjk_primary = cjk_context.resolve_font(family("Malgun Gothic"));
  const std::vector<FallbackEntry> chain = fallback_of(*cjk_primary);
  ASSERT_FALSE(chain.empty());
  EXPECT_EQ(chain.back(), (FallbackEntry{"Malgun Gothic", false, ranges("Hangul")}));
}

TEST_F(CjkFontResolution, the_default_family_gets_a_chain_and_the_table_is_searched_once) {
  const auto font = cjk_context.resolve_font(TextRunStyle{});
  EXPECT_EQ(font->family, "Segoe UI");
  ASSERT_NE(font->fallback, nullptr);
  EXPECT_EQ(fallback_of(*font).front(), (FallbackEntry{"SimSun", false, ranges("Han")}));
  const int checks = cjk->coverage_checks;
  (void)cjk_context.resolve_font(family("Arial"));
  // Only the two listed families were checked, once per script.
  EXPECT_EQ(cjk->coverage_checks - checks, 3);
  EXPECT_EQ(factory->made, 2);
}

TEST_F(CjkFontResolution, app_fonts_join_the_table_after_they_change) {
  const auto before = cjk_context.resolve_font(family("Consolas"));
  app->install(std::make_shared<FakeCollection>(
      std::map<std::string, FontRatios>{{"Microsoft YaHei UI", kSegoe}},
      std::map<std::string, std::u32string>{{"Microsoft YaHei UI", std::u32string(kHan)}}));
  const auto after = cjk_context.resolve_font(family("Consolas"));
  ASSERT_NE(before, after);
  EXPECT_EQ(fallback_of(*after).front(), (FallbackEntry{"Microsoft YaHei UI", true, ranges("Han")}));
  EXPECT_EQ(fallback_of(*before).front(), (FallbackEntry{"SimSun", false, ranges("Han")}));
}

}  // namespace
}  // namespace kiz_core::fonts
