#include <kiz_core/base/shared_str.hpp>

#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kiz_core::base {
namespace {

static_assert(sizeof(SharedStr) == 2 * sizeof(void*));

TEST(SharedStr, static_and_shared_texts_with_the_same_bytes_are_equal) {
  static constexpr char kWithNul[] = "a\0b";
  const SharedStr statics[] = {"", "abc", "h\xC3\xA9llo", SharedStr::from_static({kWithNul, 3})};
  for (const SharedStr& s : statics) {
    SCOPED_TRACE(std::string(s.view()));
    const SharedStr shared = SharedStr::from_string(std::string(s.view()));
    EXPECT_FALSE(s.is_shared());
    EXPECT_TRUE(shared.is_shared());
    EXPECT_NE(shared.data(), s.data());
    EXPECT_EQ(shared, s);
    EXPECT_EQ(s, shared);
    EXPECT_EQ(shared.size(), s.size());
    EXPECT_EQ(std::hash<SharedStr>{}(shared), std::hash<SharedStr>{}(s));
  }
}

TEST(SharedStr, from_string_of_empty_text_is_shared_and_equals_static_empty) {
  const SharedStr empty = SharedStr::from_string(std::string());
  EXPECT_TRUE(empty.is_shared());
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, SharedStr());
  EXPECT_EQ(empty, "");
  EXPECT_EQ(empty.view(), std::string_view());
}

TEST(SharedStr, unequal_texts_and_byte_order) {
  struct Case {
    SharedStr a, b;
    bool less;
  };
  const Case cases[] = {
      {"a", "b", true},
      {"a", SharedStr::from_string("ab"), true},
      {SharedStr::from_string("ab"), "a", false},
      {"", "a", true},
      {"\xC3\xA9", "z", false},  // bytes, not code points or locale
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a.view()) + " vs " + std::string(c.b.view()));
    EXPECT_NE(c.a, c.b);
    EXPECT_EQ(c.a < c.b, c.less);
    EXPECT_EQ(c.b < c.a, !c.less);
  }
}

TEST(SharedStr, copies_share_the_record_and_moves_leave_static_empty) {
  SharedStr a = SharedStr::from_string("payload");
  SharedStr b = a;
  EXPECT_EQ(b.data(), a.data());
  SharedStr c = std::move(a);
  EXPECT_EQ(c.data(), b.data());
  EXPECT_TRUE(a.empty());       // NOLINT(bugprone-use-after-move)
  EXPECT_FALSE(a.is_shared());  // NOLINT(bugprone-use-after-move)
  b = SharedStr("other");
  c = c;  // self-assignment keeps the text
  EXPECT_EQ(c, "payload");
  a = c;
  c = SharedStr();
  EXPECT_EQ(a, "payload");
}

TEST(SharedStr, copies_and_releases_from_many_threads) {
  const SharedStr text = SharedStr::from_string(std::string(100, 'x'));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([text] {
      for (int i = 0; i < 10000; ++i) {
        SharedStr copy = text;
        SharedStr other = copy;
        copy = SharedStr();
        ASSERT_EQ(other.size(), 100u);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(text, std::string(100, 'x'));
}

TEST(SharedStr, formats_prints_and_hashes_as_its_bytes) {
  const SharedStr s = SharedStr::from_string("abc");
  EXPECT_EQ(fmt::format("[{}|{:>5}|{:-<4}]", s, SharedStr("ab"), s), "[abc|   ab|abc-]");
  std::ostringstream out;
  out << s << SharedStr("!");
  EXPECT_EQ(out.str(), "abc!");
  std::unordered_set<SharedStr> set{"abc", "def"};
  EXPECT_TRUE(set.contains(s));
  EXPECT_FALSE(set.contains(SharedStr::from_string("abcd")));
}

TEST(SharedStr, absence_is_an_optional) {
  std::optional<SharedStr> key;
  EXPECT_FALSE(key.has_value());
  key = SharedStr::copy("k");
  EXPECT_EQ(*key, "k");
  EXPECT_NE(std::optional<SharedStr>(), key);
}

}  // namespace
}  // namespace kiz_core::base
