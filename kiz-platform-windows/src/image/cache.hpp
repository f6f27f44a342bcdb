// The memory cache of decoded pictures: a second request for the same
// source at the same decode size gets the pixels already decoded, without a
// read or a decode. Entries in use are held by leases and never evicted;
// an entry whose last lease went is idle and ordered by the time it went.
// One byte budget covers every such cache of the process: when the bytes
// they hold pass its limit, the oldest idle entry of all goes first.
//
// Any thread may call any operation. A cache's lock guards its maps only;
// eviction listeners and trimming run without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <kiz_platform_windows/image/decode.hpp>

namespace kiz_platform_windows::image {

// CacheKey: the source's key text, the longest decoded side in pixels and
// whether only a still picture was asked for.
struct CacheKey {
  std::string source;
  uint32_t size = 0;
  uint8_t still_only = 0;
  friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

struct CacheKeyHash {
  size_t operator()(const CacheKey& k) const noexcept;
};

// CachedPicture: what an entry holds; copies share the pixels.
struct CachedPicture {
  std::shared_ptr<const PixelImage> image;
  std::shared_ptr<const ImageAnimation> animation;
  NaturalSize natural;
};

// BudgetedCache: what the budget asks of each cache it covers.
class BudgetedCache {
 public:
  virtual ~BudgetedCache() = default;
  // oldest_stamp: the stamp of the oldest idle entry (smaller is older).
  virtual std::optional<uint64_t> oldest_stamp() = 0;
  // evict_oldest: drops that entry; whether something was dropped.
  virtual bool evict_oldest() = 0;
  // purge_idle: drops every idle entry.
  virtual void purge_idle() = 0;
};

inline constexpr uint64_t kMaxCacheBudget = 0x10000000;

// ImageCacheBudget: the byte limit, the bytes held by all caches under it,
// and the age counter their stamps come from.
class ImageCacheBudget {
 public:
  explicit ImageCacheBudget(uint64_t limit) : limit_(limit) {}

  // global: the process's budget, made on first use with `default_limit`
  // of the machine's physical memory.
  static const std::shared_ptr<ImageCacheBudget>& global();
  // default_limit: a sixteenth of the physical memory, at most 256 MiB;
  // 256 MiB when it is not known.
  static uint64_t default_limit(std::optional<uint64_t> physical_bytes) noexcept;

  uint64_t limit() const noexcept { return limit_; }
  uint64_t usage() const noexcept { return usage_.load(); }
  void add_usage(uint64_t bytes) noexcept { usage_.fetch_add(bytes); }
  void sub_usage(uint64_t bytes) noexcept { usage_.fetch_sub(bytes); }
  // next_stamp: the counter's value after adding 1.
  uint64_t next_stamp() noexcept { return stamp_.fetch_add(1) + 1; }
  void register_cache(std::weak_ptr<BudgetedCache> cache);
  // trim: evicts the oldest idle entry of all caches until the usage is
  // within the limit or no cache offers one.
  void trim();

 private:
  std::mutex lock_;
  std::vector<std::weak_ptr<BudgetedCache>> caches_;
  const uint64_t limit_;
  std::atomic<uint64_t> usage_{0};
  std::atomic<uint64_t> stamp_{0};
};

// physical_memory_bytes: the machine's total physical memory, if known.
std::optional<uint64_t> physical_memory_bytes() noexcept;

class ImageCache;

// CacheLease: one use of an entry. It is released once, by `release` or
// when it is destroyed; a released lease does nothing more.
class CacheLease {
 public:
  CacheLease(CacheKey key, std::shared_ptr<ImageCache> cache)
      : key_(std::move(key)), cache_(std::move(cache)) {}
  CacheLease(CacheLease&&) noexcept = default;
  CacheLease& operator=(CacheLease&& other) noexcept;
  CacheLease(const CacheLease&) = delete;
  CacheLease& operator=(const CacheLease&) = delete;
  ~CacheLease() { release(); }

  void release();
  // clone: a second lease on the same key (counted when the entry exists).
  CacheLease clone() const;
  const CacheKey& key() const noexcept { return key_; }

 private:
  CacheKey key_;
  std::shared_ptr<ImageCache> cache_;
};

class ImageCache final : public BudgetedCache, public std::enable_shared_from_this<ImageCache> {
 public:
  using OnEvict = std::function<void(const CacheKey&, const CachedPicture&)>;
  struct Hit {
    CachedPicture picture;
    CacheLease lease;
  };

  // make: a cache registered with `budget`; `on_evict` hears of every entry
  // that leaves by eviction, replacement or purge.
  static std::shared_ptr<ImageCache> make(std::shared_ptr<ImageCacheBudget> budget, OnEvict on_evict = {});

  std::optional<Hit> lookup(const CacheKey& key);
  // insert: stores the picture with its cost (replacing an entry of the same
  // key, whose leases then count for the new one) and answers a lease.
  CacheLease insert(const CacheKey& key, CachedPicture picture, uint64_t cost);
  // add_cost: changes an entry's cost, clamped to 0 and the u64 limit.
  void add_cost(const CacheKey& key, int64_t change);

  std::optional<uint64_t> oldest_stamp() override;
  bool evict_oldest() override;
  void purge_idle() override;

  // users: an entry's lease count, none without an entry (tests).
  std::optional<uint32_t> users(const CacheKey& key) const;
  size_t size() const;

 private:
  friend class CacheLease;
  struct Private {};

 public:
  ImageCache(Private, std::shared_ptr<ImageCacheBudget> budget, OnEvict on_evict)
      : budget_(std::move(budget)), on_evict_(std::move(on_evict)) {}

 private:
  struct Entry {
    uint64_t cost = 0;
    uint64_t stamp = 0;
    CachedPicture picture;
    uint32_t users = 0;
  };
  void release(const CacheKey& key);
  void retain(const CacheKey& key);
  void evicted(const CacheKey& key, Entry entry);

  std::shared_ptr<ImageCacheBudget> budget_;
  mutable std::mutex lock_;
  std::unordered_map<CacheKey, Entry, CacheKeyHash> entries_;
  std::map<uint64_t, CacheKey> idle_;
  OnEvict on_evict_;
};

}  // namespace kiz_platform_windows::image
