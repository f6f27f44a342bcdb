#include <kiz_platform_windows/wide.hpp>

#include <gtest/gtest.h>

namespace {

using kiz_platform_windows::wide::narrow;
using kiz_platform_windows::wide::widen;

TEST(Wide, RoundTripsEveryPlane) {
  const std::string text = "a\xC3\xA9\xE6\x89\x93\xE5\xBC\x80\xF0\x9F\x98\x80";  // a é 打开 😀
  std::wstring w = widen(text);
  EXPECT_EQ(w, std::wstring(L"a\u00E9\u6253\u5F00\xD83D\xDE00"));
  EXPECT_EQ(narrow(w), text);
}

TEST(Wide, ReplacesIllFormedUtf8PerMaximalSubpart) {
  struct Case {
    const char* name;
    std::string in;
    std::wstring out;
  };
  const Case cases[] = {
      {"lone continuation", "a\x80z", L"a\uFFFDz"},
      {"truncated three-byte sequence", "\xE6\x89z", L"\uFFFDz"},
      {"truncated at the end", "z\xE6\x89", L"z\uFFFD"},
      {"overlong two-byte", "\xC0\xAF", L"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead byte", "\xFF", L"\uFFFD"},
      {"embedded NUL kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(widen(c.in), c.out);
  }
}

TEST(Wide, ReplacesUnpairedSurrogates) {
  EXPECT_EQ(narrow(std::wstring(L"a\xD800z")), "a\xEF\xBF\xBDz");
  EXPECT_EQ(narrow(std::wstring(L"\xDC00")), "\xEF\xBF\xBD");
  EXPECT_EQ(narrow(std::wstring(L"\xD83D")), "\xEF\xBF\xBD");
}

}  // namespace
