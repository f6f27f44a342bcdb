#include <kiz_platform_windows/text/font_names.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiz_platform_windows::text {
namespace {

struct NameRecord {
  std::uint16_t platform;
  std::uint16_t encoding;
  std::uint16_t id;
  std::vector<std::uint8_t> text;
};

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}

std::vector<std::uint8_t> utf16be(std::u16string_view s) {
  std::vector<std::uint8_t> out;
  for (char16_t c : s) put16(out, c);
  return out;
}

// A font file holding only a naming table with these records.
std::vector<std::uint8_t> font_with_names(const std::vector<NameRecord>& records) {
  std::vector<std::uint8_t> name;
  put16(name, 0);
  put16(name, static_cast<std::uint32_t>(records.size()));
  put16(name, static_cast<std::uint32_t>(6 + 12 * records.size()));
  std::vector<std::uint8_t> storage;
  for (const NameRecord& r : records) {
    put16(name, r.platform);
    put16(name, r.encoding);
    put16(name, 0x409);
    put16(name, r.id);
    put16(name, static_cast<std::uint32_t>(r.text.size()));
    put16(name, static_cast<std::uint32_t>(storage.size()));
    storage.insert(storage.end(), r.text.begin(), r.text.end());
  }
  name.insert(name.end(), storage.begin(), storage.end());
  std::vector<std::uint8_t> font;
  put32(font, 0x00010000);
  put16(font, 1);
  put16(font, 16);
  put16(font, 0);
  put16(font, 0);
  put32(font, 0x6E616D65);  // 'name'
  put32(font, 0);
  put32(font, 28);
  put32(font, static_cast<std::uint32_t>(name.size()));
  font.insert(font.end(), name.begin(), name.end());
  return font;
}

TEST(FontFamilyName, PrefersTheTypographicFamily) {
  const auto font = font_with_names({{3, 1, 1, utf16be(u"Test Sans Light")},
                                     {3, 1, 16, utf16be(u"Test Sans")}});
  EXPECT_EQ(font_family_name(font), std::string("Test Sans"));
}

TEST(FontFamilyName, FallsBackToTheFamilyAndSkipsUndecodableRecords) {
  const auto font = font_with_names({{3, 1, 16, {0xD8, 0x00}},  // a lone surrogate
                                     {3, 1, 16, {}},
                                     {1, 0, 1, {'M', 'a', 'c', ' ', 'F', 'o', 'n', 't'}}});
  EXPECT_EQ(font_family_name(font), std::string("Mac Font"));
  const auto cjk = font_with_names({{3, 1, 1, utf16be(u"\u6587\u6cc9\u9a7f")}});
  EXPECT_EQ(font_family_name(cjk), std::string("\xE6\x96\x87\xE6\xB3\x89\xE9\xA9\xBF"));
}

TEST(FontFamilyName, RefusesFontsWithoutAFamilyAndFilesThatAreNoFonts) {
  const auto full_name_only = font_with_names({{3, 1, 4, utf16be(u"Test Sans Regular")}});
  EXPECT_EQ(font_family_name(full_name_only).error(), "the font has no family name");
  const std::vector<std::uint8_t> text{'h', 'e', 'l', 'l', 'o', '!', '!', '!'};
  EXPECT_EQ(font_family_name(text).error(), "not an OpenType or TrueType font");
  EXPECT_FALSE(font_family_name({}).has_value());
  std::vector<std::uint8_t> truncated = font_with_names({{3, 1, 1, utf16be(u"Test")}});
  truncated.resize(30);
  EXPECT_FALSE(font_family_name(truncated).has_value());
}

TEST(SipHash, MatchesTheReferenceVector) {
  // SipHash-2-4 paper, Appendix A: key 00..0f, message 00..0e.
  std::vector<std::uint8_t> message(15);
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ((siphash<2, 4>(0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull, message)),
            0xA129CA6149BE45E5ull);
}

TEST(FontContentHash, DependsOnEveryByte) {
  const std::vector<std::uint8_t> a{1, 2, 3};
  const std::vector<std::uint8_t> b{1, 2, 4};
  const std::vector<std::uint8_t> c{1, 2, 3, 0};
  EXPECT_EQ(font_content_hash(a), font_content_hash(a));
  EXPECT_NE(font_content_hash(a), font_content_hash(b));
  EXPECT_NE(font_content_hash(a), font_content_hash(c));
}

}  // namespace
}  // namespace kiz_platform_windows::text
