// Source address rules: how source texts are classified, which grant family
// governs them and what a refused source's explanation says.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include <kiz_core/core/components/source_rules.hpp>

namespace kiz_core::access {
namespace {

constexpr std::string_view kRelative =
    "a relative path names no file in a native app: name a bundled file as `asset:/…`, or import it";
constexpr std::string_view kBadAsset = "bundled files are named by a path inside the app's files";
constexpr std::string_view kLocal =
    "a local file is read under capabilities.fs.read in kiz.json: add a root that holds it (desktop "
    "apps)";
constexpr std::string_view kNoScheme =
    "it names no scheme and has no page to take one from: write it as an http(s) URL";
constexpr std::string_view kNoHost =
    "it names no host a grant could add: write it as an http(s) URL with a host, a backslash as "
    "`%5C` and no control characters";

constexpr std::string_view kPage = "https://example.com/app/index.html";

TEST(SourceRulesTest, sources_are_classified_and_explained) {
  struct Case {
    const char* name;
    std::string_view text;
    Page page;
    bool relative;
    std::string_view family;
    std::string explanation;
  };
  const Case cases[] = {
      {"plain relative path", "images/cat.png", std::nullopt, true, "fs", std::string(kRelative)},
      {"relative path with a page", "images/cat.png", kPage, false, "network", std::string(kNoHost)},
      {"relative path after a control byte", "\x01", std::nullopt, true, "fs", std::string(kRelative)},
      {"blank text", "  ", std::nullopt, false, "network", std::string(kNoHost)},
      {"asset with a dot-dot segment", "asset:/img/../cat.png", std::nullopt, false, "fs",
       std::string(kBadAsset)},
      {"asset with an encoded dot-dot segment", "asset:/img/%2E%2E/cat.png", std::nullopt, false, "fs",
       std::string(kBadAsset)},
      {"asset with a trailing slash", "ASSET:/img/", kPage, false, "fs", std::string(kBadAsset)},
      {"valid asset", "asset:/img/.../cat.png", std::nullopt, false, "fs", std::string(kLocal)},
      {"drive path", "C:\\Users\\me\\cat.png", std::nullopt, false, "fs", std::string(kLocal)},
      {"rooted path", "/home/me/cat.png", std::nullopt, false, "fs", std::string(kLocal)},
      {"file address with a host", "file://server/cat.png", std::nullopt, false, "fs",
       std::string(kLocal)},
      {"file address with a page", "file:///C:/cat.png", kPage, false, "fs", std::string(kLocal)},
      {"drive path with a page", "C:\\cat.png", kPage, false, "network", std::string(kNoHost)},
      {"two leading backslashes", "\\\\server\\share\\cat.png", std::nullopt, false, "network",
       std::string(kNoHost)},
      {"backslash in an address", "https://example.com\\cat.png", std::nullopt, false, "network",
       "add `example.com` to capabilities.network in kiz.json"},
      {"network address", "https://cdn.example.com/cat.png", std::nullopt, false, "network",
       "add `cdn.example.com` to capabilities.network in kiz.json"},
      {"protocol-relative without a page", "//cdn.example.com/cat.png", std::nullopt, false,
       "network", std::string(kNoScheme)},
      {"protocol-relative with a page", "//cdn.example.com/cat.png", kPage, false, "network",
       "add `cdn.example.com` to capabilities.network in kiz.json"},
      {"protocol-relative with a page that does not parse", "//cdn.example.com/cat.png",
       std::string_view("not a page"), false, "network", std::string(kNoScheme)},
      {"protocol-relative with a control byte", "//cdn.example.com/\x7f", kPage, false, "network",
       std::string(kNoHost)},
      {"one slash", "/", kPage, false, "network", std::string(kNoHost)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_relative_path(c.text, c.page), c.relative);
    EXPECT_EQ(source_family(c.text, c.page), c.family);
    EXPECT_EQ(explain_refused_source(c.text, c.page), c.explanation);
  }
}

TEST(SourceRulesTest, asset_paths_are_non_empty_segments_without_dot_segments_or_separators) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"asset:/cat.png", true},
      {"Asset:/img/cat.png", true},
      {"asset:/img/.../cat.png", true},
      {"asset:/img/..cat", true},
      {"asset:/img/../cat.png", false},
      {"asset:/img/./cat.png", false},
      {"asset:/img/%2E%2E/cat.png", false},
      {"asset:/img/%2e./cat.png", false},
      {"asset:/img/.%2E/cat.png", false},
      {"asset:/img/%2e", false},
      {"asset:/img/", false},
      {"asset:/", false},
      {"asset://img/cat.png", false},
      {"asset:/img//cat.png", false},
      {"asset:img/cat.png", false},
      {"asset:/img\\cat.png", false},
      {"asset:/img:cat.png", false},
      {std::string_view("asset:/img\0cat.png", 18), false},
      {"asset:/img%2Fcat.png", false},
      {"asset:/img%5ccat.png", false},
      {"asset:/img%00cat.png", false},
      {"asset:/img%3Acat.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(is_valid_asset_path(c.text), c.valid);
  }
}

TEST(SourceRulesTest, a_scheme_is_a_letter_then_scheme_characters_before_the_first_colon) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> scheme;
  };
  const Case cases[] = {
      {"https://example.com", "https"},
      {"HTTP:x", "HTTP"},
      {"a+b-c.9:rest", "a+b-c.9"},
      {"C:\\cat.png", "C"},
      {":x", std::nullopt},
      {"9p:x", std::nullopt},
      {"a b:x", std::nullopt},
      {"no colon", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(scheme_of(c.text), c.scheme);
  }
  EXPECT_TRUE(has_inline_scheme("DATA:text/plain,x"));
  EXPECT_TRUE(has_inline_scheme("blob:https://x/1"));
  EXPECT_FALSE(has_inline_scheme("assets/x"));
}

TEST(SourceRulesTest, addresses_are_trimmed_and_cleared_of_line_breaks) {
  EXPECT_EQ(trim_controls("\x01 \tab c\x20\x1f"), "ab c");
  EXPECT_EQ(trim_controls("\x7f"), "\x7f");
  EXPECT_EQ(preprocess_address(" \thttps://exa\nmple.com/\r \x02"), "https://example.com/");
  EXPECT_EQ(preprocess_address(""), "");
}

TEST(SourceRulesTest, texts_join_the_page_when_both_parse) {
  struct Case {
    const char* name;
    std::string_view page;
    std::string_view text;
    std::string joined;
  };
  const Case cases[] = {
      {"relative", kPage, "img/cat.png", "https://example.com/app/img/cat.png"},
      {"protocol-relative", kPage, "//cdn.example.com/x", "https://cdn.example.com/x"},
      {"absolute", kPage, "http://other.org/x", "http://other.org/x"},
      {"page that does not parse", "not a page", "img/cat.png", "img/cat.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(join_page(c.page, c.text), c.joined);
  }
  const std::optional<url::Url> base = url::parse(kPage);
  ASSERT_TRUE(base.has_value());
  const std::optional<url::Url> parsed = parse_relative("../up", *base);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->href(), "https://example.com/up");
}

TEST(SourceRulesTest, grant_names_are_short_runs_of_name_characters) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"Az09_.:-", true},
      {"app.save", true},
      {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},
      {"", false},
      {"app..save", false},
      {"app save", false},
      {"app/save", false},
      {"app*", false},
      {"\xc3\xa9t\xc3\xa9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(is_valid_name(c.text), c.valid);
  }
}

}  // namespace
}  // namespace kiz_core::access
