// The redraw region: damaged rectangles in DIPs to physical pixels, and the
// simplification of a rectangle list.
#include <kiz_platform_windows/redraw_region.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace kiz_platform_windows::render {
// Printed in failure messages.
inline void PrintTo(const PixelRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace kiz_platform_windows::render

namespace {

using kiz_platform_windows::render::pixel_rects;
using kiz_platform_windows::render::PixelRect;
using kiz_platform_windows::render::simplify_rects;
using kiz_platform_windows::view::Bounds;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct PixelCase {
  std::string name;
  float scale;
  uint32_t width, height;
  std::vector<Bounds> dips;
  std::vector<PixelRect> want;
};

TEST(RedrawRegion, PixelRectsScaleRoundOutwardClipAndMerge) {
  const std::vector<PixelCase> cases = {
      {"scale 1.5, rounded outward", 1.5f, 100, 100, {{0.2f, 0.2f, 10.1f, 10.1f}}, {{0, 0, 16, 16}}},
      {"scale 2", 2.0f, 100, 100, {{1, 2, 3, 4}}, {{2, 4, 6, 8}}},
      {"fractions at scale 1", 1.0f, 100, 100, {{1.5f, 2.5f, 3.5f, 4.01f}}, {{1, 2, 4, 5}}},
      {"negative coordinates floor down, then clamp", 1.0f, 100, 100, {{-3.5f, -0.5f, 2.5f, 2}},
       {{0, 0, 3, 2}}},
      {"clamped to the window", 1.0f, 50, 40, {{-10, 30, 70, 90}}, {{0, 30, 50, 40}}},
      {"wholly outside is dropped", 1.0f, 50, 40, {{60, 0, 70, 10}, {0, 45, 10, 50}}, {}},
      {"empty after rounding is dropped", 1.0f, 50, 40, {{5, 5, 5, 9}}, {}},
      {"NaN becomes 0", 1.0f, 50, 40, {{kNaN, kNaN, 10, 10}}, {{0, 0, 10, 10}}},
      {"infinities saturate and clamp", 1.0f, 50, 40, {{-kInf, 5, kInf, 6}}, {{0, 5, 50, 6}}},
      {"huge finite values saturate", 1.0f, 50, 40, {{-3e9f, 0, 3e9f, 1}}, {{0, 0, 50, 1}}},
      {"touching rectangles merge", 1.0f, 100, 100, {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}},
      {"distant rectangles stay apart, largest first", 1.0f, 100, 100, {{0, 0, 10, 10}, {20, 0, 40, 10}},
       {{20, 0, 40, 10}, {0, 0, 10, 10}}},
      {"a contained rectangle goes", 1.0f, 100, 100, {{2, 2, 4, 4}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
      {"rounding makes them touch", 2.0f, 100, 100, {{0, 0, 4.2f, 4}, {4.6f, 0, 8, 4}}, {{0, 0, 16, 8}}},
      {"no input", 1.0f, 100, 100, {}, {}},
  };
  for (const PixelCase& c : cases) {
    EXPECT_EQ(pixel_rects(c.scale, c.width, c.height, c.dips), c.want) << c.name;
  }
}

struct SimplifyCase {
  std::string name;
  std::vector<PixelRect> in;
  std::vector<PixelRect> want;
};

TEST(RedrawRegion, SimplifyDropsMergesAndCollapses) {
  const std::vector<SimplifyCase> cases = {
      {"overlapping pair", {{0, 0, 10, 10}, {5, 5, 15, 15}}, {{0, 0, 15, 15}}},
      {"equal edges count as inside", {{0, 0, 10, 10}, {0, 0, 10, 5}}, {{0, 0, 10, 10}}},
      {"a gap of one pixel wastes too much", {{0, 0, 10, 10}, {11, 0, 21, 10}},
       {{0, 0, 10, 10}, {11, 0, 21, 10}}},
      {"two stacked halves waste nothing", {{0, 0, 10, 5}, {0, 6, 10, 10}},
       {{0, 0, 10, 5}, {0, 6, 10, 10}}},
      {"corner contact touches", {{0, 0, 10, 10}, {10, 10, 20, 20}}, {{0, 0, 20, 20}}},
      {"a chain merges through", {{0, 0, 10, 10}, {30, 0, 40, 10}, {10, 0, 30, 2}}, {{0, 0, 40, 10}}},
      {"equal areas keep their order", {{50, 0, 60, 10}, {0, 0, 10, 10}},
       {{50, 0, 60, 10}, {0, 0, 10, 10}}},
  };
  for (const SimplifyCase& c : cases) EXPECT_EQ(simplify_rects(c.in), c.want) << c.name;
}

// A row of n disjoint 1 x 1 pixels, two pixels apart.
std::vector<PixelRect> dots(int n) {
  std::vector<PixelRect> out;
  for (int i = 0; i < n; ++i) out.push_back({i * 3, 0, i * 3 + 1, 1});
  return out;
}

TEST(RedrawRegion, SimplifyBoundsTheCount) {
  EXPECT_EQ(simplify_rects(dots(257)), (std::vector<PixelRect>{{0, 0, 256 * 3 + 1, 1}}))
      << "more than 256 collapse into their bounding box";
  const auto kept = simplify_rects(dots(256));
  EXPECT_EQ(kept.size(), 24u) << "more than 24 are merged down to 24";
  // Whatever was merged, the result covers every input and none overlap.
  for (const PixelRect& d : dots(256)) {
    bool covered = false;
    for (const PixelRect& k : kept) {
      covered |= k.left <= d.left && k.top <= d.top && d.right <= k.right && d.bottom <= k.bottom;
    }
    EXPECT_TRUE(covered) << d.left;
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    for (size_t j = i + 1; j < kept.size(); ++j) {
      EXPECT_TRUE(kept[i].right < kept[j].left || kept[j].right < kept[i].left) << i << " " << j;
    }
  }
  EXPECT_EQ(simplify_rects(dots(24)).size(), 24u) << "24 apart stay apart";
}

}  // namespace
