#include <kiz_core/element/value.hpp>

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kiz_core::element::value {
namespace {

using nlohmann::json;

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(TypeMismatch, quotes_the_compact_json_text_and_cuts_long_text) {
  const std::string zhong = "\xE4\xB8\xAD";  // U+4E2D, three bytes
  struct Case {
    std::string_view name;
    json value;
    std::string shown;
  };
  const Case cases[] = {
      {"number", json(42), "42"},
      {"null", json(nullptr), "null"},
      {"string with quotes and escapes", json("a\"b\n"), R"("a\"b\n")"},
      {"compact object", json::parse(R"({ "a" : 1, "b" : [ true, null ] })"),
       R"({"a":1,"b":[true,null]})"},
      {"exactly 40 bytes", json(std::string(38, 'x')), fmt::format("\"{}\"", std::string(38, 'x'))},
      {"41 bytes", json(std::string(39, 'x')), fmt::format("\"{}\u2026", std::string(39, 'x'))},
      {"cut inside a character", json(fmt::format("a{}", repeat(zhong, 13))),
       fmt::format("\"a{}\u2026", repeat(zhong, 12))},
      {"cut after a character", json(fmt::format("{}a", repeat(zhong, 13))),
       fmt::format("\"{}\u2026", repeat(zhong, 13))},
      {"ill-formed UTF-8", json(std::string("\xFF")), "\"\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(type_mismatch("a string", c.value), fmt::format("expected a string, got {}", c.shown));
  }
}

TEST(TypeMismatch, a_cut_text_is_43_bytes) {
  const std::string message = type_mismatch("a number", json(std::string(100, 'y')));
  const std::string prefix = "expected a number, got ";
  ASSERT_EQ(message.substr(0, prefix.size()), prefix);
  EXPECT_EQ(message.size() - prefix.size(), 43u);
}

}  // namespace
}  // namespace kiz_core::element::value
