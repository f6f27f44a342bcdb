#include <kiz_core/base/panic.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace kiz_core::base {
namespace {

TEST(Panic, catch_panic_describes_each_kind_of_failure) {
  struct Case {
    const char* name;
    std::function<void()> body;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"returns normally", [] {}, std::nullopt},
      {"panic", [] { panic("broken invariant"); }, "broken invariant"},
      {"std::exception", [] { throw std::runtime_error("boom"); }, "boom"},
      {"other", [] { throw 42; }, "a panic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(catch_panic(c.body), c.expected);
  }
}

TEST(Panic, carries_message_and_the_callers_location) {
  const uint32_t line = __LINE__ + 2;
  try {
    panic("stop here");
    FAIL() << "panic returned";
  } catch (const Panic& p) {
    EXPECT_EQ(p.message(), "stop here");
    EXPECT_STREQ(p.what(), "stop here");
    EXPECT_EQ(p.location().line(), line);
    EXPECT_NE(std::string(p.location().file_name()).find("panic_test.cpp"), std::string::npos);
  }
}

TEST(Panic, assert_panics_only_when_false_and_evaluates_message_only_then) {
  int evaluated = 0;
  const auto message = [&] {
    ++evaluated;
    return std::string("the check failed");
  };
  KIZ_ASSERT(1 + 1 == 2, message());
  EXPECT_EQ(evaluated, 0);
  EXPECT_EQ(catch_panic([&] { KIZ_ASSERT(1 + 1 == 3, message()); }), "the check failed");
  EXPECT_EQ(evaluated, 1);
}

TEST(Panic, checked_arithmetic_panics_with_the_given_message_on_overflow) {
  EXPECT_EQ(checked_add<uint32_t>(1, 2, "sum"), 3u);
  EXPECT_EQ(checked_mul<int64_t>(-4, 5, "product"), -20);
  EXPECT_EQ(checked_sub<uint32_t>(5, 5, "difference"), 0u);
  const uint32_t max = std::numeric_limits<uint32_t>::max();
  EXPECT_EQ(catch_panic([&] { (void)checked_add<uint32_t>(max, 1, "size overflow"); }),
            "size overflow");
  EXPECT_EQ(catch_panic([&] { (void)checked_mul<uint32_t>(65536, 65536, "area overflow"); }),
            "area overflow");
  EXPECT_EQ(catch_panic([] { (void)checked_sub<uint32_t>(0, 1, "underflow"); }), "underflow");
  EXPECT_EQ(catch_panic([] {
              (void)checked_mul<int32_t>(std::numeric_limits<int32_t>::min(), -1, "negate");
            }),
            "negate");
}

}  // namespace
}  // namespace kiz_core::base
