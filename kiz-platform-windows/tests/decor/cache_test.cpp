// The decor cache's bookkeeping: device generations, replacement and the
// eviction order that spares the current frame.
#include <kiz_platform_windows/decor/cache.hpp>

#include <gtest/gtest.h>

namespace {

using namespace kiz_platform_windows::decor;

constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(DecorCache, a_new_device_generation_empties_the_cache) {
  BasicDecorCache<int> cache;
  EXPECT_FALSE(cache.get(1, 7, 1));  // the first lookup stores the generation
  cache.insert(7, 70, {0, 0, 1, 1}, 1, 4);
  ASSERT_TRUE(cache.get(1, 7, 1));
  EXPECT_EQ(cache.get(1, 7, 1)->bitmap, 70);
  EXPECT_FALSE(cache.get(2, 7, 1)) << "a recreated device misses even a present key";
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.total(), 0u);
}

TEST(DecorCache, inserting_a_present_key_replaces_it_and_charges_the_new_cost) {
  BasicDecorCache<int> cache;
  (void)cache.get(0, 1, 1);
  cache.insert(1, 10, {}, 1, 100);
  cache.insert(1, 11, {}, 1, 30);
  EXPECT_EQ(cache.total(), 30u);
  EXPECT_EQ(cache.get(0, 1, 1)->bitmap, 11);
}

TEST(DecorCache, eviction_takes_earlier_frames_oldest_first_down_to_the_target) {
  BasicDecorCache<int> cache;
  (void)cache.get(0, 0, 1);
  // Frame 1: 19 entries of 5 MiB (95 MiB).
  for (std::uint64_t key = 1; key <= 19; ++key) cache.insert(key, int(key), {}, 1, 5 * kMiB);
  // Frame 2 uses entry 1 (the oldest), then inserts 2 MiB: 97 MiB > 96.
  ASSERT_TRUE(cache.get(0, 1, 2));
  cache.insert(100, 100, {}, 2, 2 * kMiB);
  EXPECT_LE(cache.total(), 64 * kMiB);
  EXPECT_TRUE(cache.contains(1)) << "used in the current frame";
  EXPECT_TRUE(cache.contains(100));
  // 97 - 64 = 33 MiB: the seven oldest entries of frame 1 (2 to 8) go.
  for (std::uint64_t key = 2; key <= 8; ++key) EXPECT_FALSE(cache.contains(key)) << key;
  for (std::uint64_t key = 9; key <= 19; ++key) EXPECT_TRUE(cache.contains(key)) << key;
  EXPECT_EQ(cache.total(), 62 * kMiB);
}

TEST(DecorCache, entries_of_the_current_frame_go_when_the_others_are_not_enough) {
  BasicDecorCache<int> cache;
  (void)cache.get(0, 0, 3);
  for (std::uint64_t key = 1; key <= 20; ++key) cache.insert(key, int(key), {}, 3, 5 * kMiB);
  EXPECT_LE(cache.total(), 64 * kMiB);
  EXPECT_FALSE(cache.contains(1));
  EXPECT_TRUE(cache.contains(20));
}

TEST(DecorCache, key_classes_never_meet) {
  const std::uint64_t h = KeyHasher().number(3).number(4).finish();
  EXPECT_NE(classify_key(h, PictureClass::OuterShadow), classify_key(h, PictureClass::InsetShadow));
  EXPECT_NE(classify_key(h, PictureClass::InsetShadow), classify_key(h, PictureClass::Conic));
  EXPECT_EQ(KeyHasher().number(0.0f).finish(), KeyHasher().number(-0.0f).finish());
}

}  // namespace
