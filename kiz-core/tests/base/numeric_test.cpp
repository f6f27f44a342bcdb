#include <kiz_core/base/numeric.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace kiz_core::base {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

static_assert(saturating_cast<int32_t>(1e20) == std::numeric_limits<int32_t>::max());

TEST(SaturatingCast, float_to_int32) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const std::pair<double, int32_t> cases[] = {
      {kNaN, 0},          {-kNaN, 0},         {kInf, kMax},        {-kInf, kMin},
      {1e20, kMax},       {-1e20, kMin},      {2147483647.0, kMax}, {2147483648.0, kMax},
      {-2147483648.0, kMin}, {-2147483649.0, kMin}, {1.9, 1},       {-1.9, -1},
      {-0.5, 0},          {0.0, 0},           {-0.0, 0},
  };
  for (auto [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(saturating_cast<int32_t>(in), out);
    if (std::isnan(in) || std::isinf(in) || std::fabs(in) > 1e10) {
      EXPECT_EQ(saturating_cast<int32_t>(static_cast<float>(in)), out);
    }
  }
}

TEST(SaturatingCast, float_to_unsigned_and_wide_integers) {
  EXPECT_EQ(saturating_cast<uint8_t>(-1.0), 0);
  EXPECT_EQ(saturating_cast<uint8_t>(-kInf), 0);
  EXPECT_EQ(saturating_cast<uint8_t>(255.9), 255);
  EXPECT_EQ(saturating_cast<uint8_t>(256.0), 255);
  EXPECT_EQ(saturating_cast<uint8_t>(kNaN), 0);
  EXPECT_EQ(saturating_cast<uint32_t>(4294967295.0), 4294967295u);
  EXPECT_EQ(saturating_cast<uint32_t>(4294967296.0f), 4294967295u);
  constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(saturating_cast<int64_t>(9.3e18), kMax64);
  EXPECT_EQ(saturating_cast<int64_t>(9223372036854775807.0), kMax64);  // rounds to 2^63
  EXPECT_EQ(saturating_cast<int64_t>(-9223372036854775808.0), kMin64);
  EXPECT_EQ(saturating_cast<int64_t>(-1e19f), kMin64);
  EXPECT_EQ(saturating_cast<int64_t>(4611686018427387904.0), int64_t{1} << 62);
  EXPECT_EQ(saturating_cast<uint64_t>(2e19), std::numeric_limits<uint64_t>::max());
}

TEST(SaturatingCast, integer_to_integer_clamps) {
  EXPECT_EQ(saturating_cast<uint32_t>(int64_t{-5}), 0u);
  EXPECT_EQ(saturating_cast<int32_t>(std::numeric_limits<uint64_t>::max()),
            std::numeric_limits<int32_t>::max());
  EXPECT_EQ(saturating_cast<int8_t>(-129), -128);
  EXPECT_EQ(saturating_cast<int8_t>(127u), 127);
  EXPECT_EQ(saturating_cast<uint64_t>(int8_t{-1}), 0u);
  EXPECT_EQ(saturating_cast<int64_t>(std::numeric_limits<uint64_t>::max()),
            std::numeric_limits<int64_t>::max());
  EXPECT_EQ(saturating_cast<uint16_t>(70000), 65535);
}

TEST(SaturatingCast, double_to_float_keeps_nan_and_infinity_and_clamps_finite) {
  constexpr float kMaxF = std::numeric_limits<float>::max();
  EXPECT_EQ(saturating_cast<float>(1e300), kMaxF);
  EXPECT_EQ(saturating_cast<float>(-1e300), -kMaxF);
  EXPECT_EQ(saturating_cast<float>(kInf), std::numeric_limits<float>::infinity());
  EXPECT_EQ(saturating_cast<float>(-kInf), -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(saturating_cast<float>(kNaN)));
  EXPECT_EQ(saturating_cast<float>(0.5), 0.5f);
  EXPECT_EQ(saturating_cast<double>(1.5f), 1.5);
}

}  // namespace
}  // namespace kiz_core::base
