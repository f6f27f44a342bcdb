// The decoded-picture cache and its budget: leases keep entries, idle
// entries go oldest first once the budget is passed, replacements hand
// their leases on, and costs are clamped.
#include <kiz_platform_windows/image/cache.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

namespace image = kiz_platform_windows::image;
using image::CacheKey;
using image::CacheLease;
using image::CachedPicture;
using image::ImageCache;
using image::ImageCacheBudget;

CachedPicture picture() {
  return CachedPicture{image::make_pixel_image({0, 0, 0, 255}, 1, 1), nullptr, image::natural_size::Pixels{1, 1}};
}

CacheKey key(const char* source, uint32_t size = 64) { return CacheKey{source, size, 0}; }

struct Evictions {
  std::vector<std::string> sources;
  ImageCache::OnEvict listener() {
    return [this](const CacheKey& k, const CachedPicture&) { sources.push_back(k.source); };
  }
};

TEST(ImageCache, entries_in_use_stay_and_idle_ones_go_oldest_first) {
  auto budget = std::make_shared<ImageCacheBudget>(100);
  Evictions ev;
  auto cache = ImageCache::make(budget, ev.listener());
  std::optional<CacheLease> a = cache->insert(key("a"), picture(), 40);
  std::optional<CacheLease> b = cache->insert(key("b"), picture(), 40);
  EXPECT_EQ(budget->usage(), 80u);
  a.reset();  // a idle first, then b
  b.reset();
  // Over the limit while both are idle: the older one, a, goes.
  CacheLease c = cache->insert(key("c"), picture(), 40);
  EXPECT_EQ(ev.sources, std::vector<std::string>{"a"});
  EXPECT_EQ(budget->usage(), 80u);
  // A lookup takes b out of the idle entries: it is safe while held.
  std::optional<ImageCache::Hit> hit = cache->lookup(key("b"));
  ASSERT_TRUE(hit);
  EXPECT_EQ(cache->users(key("b")), 1u);
  CacheLease d = cache->insert(key("d"), picture(), 40);
  EXPECT_EQ(ev.sources, std::vector<std::string>{"a"}) << "nothing idle to evict";
  EXPECT_EQ(budget->usage(), 120u);
  hit.reset();  // b idle again, and the budget is passed: it goes now
  EXPECT_EQ(ev.sources, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(budget->usage(), 80u);
  EXPECT_FALSE(cache->lookup(key("a", 32))) << "another decode size is another entry";
}

TEST(ImageCache, a_replaced_entry_hands_its_leases_to_the_new_one) {
  auto budget = std::make_shared<ImageCacheBudget>(1000);
  Evictions ev;
  auto cache = ImageCache::make(budget, ev.listener());
  CacheLease first = cache->insert(key("a"), picture(), 10);
  CacheLease second = first.clone();
  CacheLease third = cache->insert(key("a"), picture(), 30);
  EXPECT_EQ(cache->users(key("a")), 3u);
  EXPECT_EQ(ev.sources, std::vector<std::string>{"a"}) << "the old picture was let go";
  EXPECT_EQ(budget->usage(), 30u);
  first.release();
  first.release();  // a released lease does nothing more
  second.release();
  EXPECT_EQ(cache->users(key("a")), 1u);
  third.release();
  EXPECT_EQ(cache->users(key("a")), 0u);
  EXPECT_EQ(cache->oldest_stamp().has_value(), true);
}

TEST(ImageCache, an_entry_larger_than_the_budget_goes_when_it_is_let_go) {
  auto budget = std::make_shared<ImageCacheBudget>(100);
  Evictions ev;
  auto cache = ImageCache::make(budget, ev.listener());
  std::optional<CacheLease> big = cache->insert(key("big"), picture(), 101);
  EXPECT_EQ(cache->size(), 1u) << "kept while in use";
  big.reset();
  EXPECT_EQ(ev.sources, std::vector<std::string>{"big"});
  EXPECT_EQ(budget->usage(), 0u);
  EXPECT_EQ(cache->size(), 0u);
}

TEST(ImageCache, costs_are_clamped_and_the_budget_follows) {
  auto budget = std::make_shared<ImageCacheBudget>(std::numeric_limits<uint64_t>::max());
  auto cache = ImageCache::make(budget);
  CacheLease a = cache->insert(key("a"), picture(), 10);
  cache->add_cost(key("a"), 5);
  EXPECT_EQ(budget->usage(), 15u);
  cache->add_cost(key("a"), -100);
  EXPECT_EQ(budget->usage(), 0u) << "no cost below 0";
  cache->add_cost(key("a"), std::numeric_limits<int64_t>::max());
  cache->add_cost(key("a"), std::numeric_limits<int64_t>::max());
  cache->add_cost(key("a"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(budget->usage(), std::numeric_limits<uint64_t>::max());
  cache->add_cost(key("missing"), 5);
  EXPECT_EQ(budget->usage(), std::numeric_limits<uint64_t>::max());
}

TEST(ImageCache, the_oldest_idle_entry_of_all_caches_goes_first) {
  auto budget = std::make_shared<ImageCacheBudget>(50);
  Evictions ev1, ev2;
  auto one = ImageCache::make(budget, ev1.listener());
  auto two = ImageCache::make(budget, ev2.listener());
  std::optional<CacheLease> x = two->insert(key("x"), picture(), 20);
  std::optional<CacheLease> y = one->insert(key("y"), picture(), 20);
  x.reset();
  y.reset();
  CacheLease z = one->insert(key("z"), picture(), 20);
  EXPECT_TRUE(ev1.sources.empty());
  EXPECT_EQ(ev2.sources, std::vector<std::string>{"x"}) << "x became idle first";
  two.reset();  // a cache that is gone takes no part
  budget->trim();
  one->purge_idle();
  EXPECT_EQ(ev1.sources, std::vector<std::string>{"y"});
  EXPECT_EQ(budget->usage(), 20u);
}

TEST(ImageCache, the_budget_is_a_sixteenth_of_memory_at_most_256_mib) {
  const uint64_t gib = uint64_t{1} << 30;
  EXPECT_EQ(ImageCacheBudget::default_limit(2 * gib), 128u << 20);
  EXPECT_EQ(ImageCacheBudget::default_limit(8 * gib), 256u << 20);
  EXPECT_EQ(ImageCacheBudget::default_limit(64 * gib), 256u << 20);
  EXPECT_EQ(ImageCacheBudget::default_limit(std::nullopt), 256u << 20) << "unknown memory";
}

}  // namespace
