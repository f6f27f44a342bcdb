#include <kiz_platform_windows/image/cache.hpp>

#include <algorithm>
#include <limits>

namespace kiz_platform_windows::image {

size_t CacheKeyHash::operator()(const CacheKey& k) const noexcept {
  size_t h = std::hash<std::string>{}(k.source);
  h ^= std::hash<uint64_t>{}((uint64_t{k.size} << 8) | k.still_only) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

// --- budget ------------------------------------------------------------------

const std::shared_ptr<ImageCacheBudget>& ImageCacheBudget::global() {
  // Kept to the end of the process: caches and leases may outlive statics.
  static const auto* budget =
      new std::shared_ptr<ImageCacheBudget>(std::make_shared<ImageCacheBudget>(default_limit(physical_memory_bytes())));
  return *budget;
}

uint64_t ImageCacheBudget::default_limit(std::optional<uint64_t> physical_bytes) noexcept {
  if (!physical_bytes) return kMaxCacheBudget;
  return std::min(*physical_bytes / 16, kMaxCacheBudget);
}

void ImageCacheBudget::register_cache(std::weak_ptr<BudgetedCache> cache) {
  std::lock_guard lock(lock_);
  caches_.push_back(std::move(cache));
}

void ImageCacheBudget::trim() {
  // 1.
  if (usage() <= limit_) return;
  // 2. The live caches, in registration order; dead links go.
  std::vector<std::shared_ptr<BudgetedCache>> live;
  {
    std::lock_guard lock(lock_);
    std::erase_if(caches_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : caches_) {
      if (auto cache = weak.lock()) live.push_back(std::move(cache));
    }
  }
  // 3. The oldest idle entry of all, one at a time.
  while (usage() > limit_ && !live.empty()) {
    BudgetedCache* chosen = nullptr;
    uint64_t oldest = 0;
    for (const auto& cache : live) {
      const std::optional<uint64_t> stamp = cache->oldest_stamp();
      if (stamp && (chosen == nullptr || *stamp < oldest)) {
        chosen = cache.get();
        oldest = *stamp;
      }
    }
    if (chosen == nullptr || !chosen->evict_oldest()) break;
  }
}

#ifndef _WIN32
std::optional<uint64_t> physical_memory_bytes() noexcept { return std::nullopt; }
#endif

// --- leases ------------------------------------------------------------------

CacheLease& CacheLease::operator=(CacheLease&& other) noexcept {
  if (this != &other) {
    release();
    key_ = std::move(other.key_);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

void CacheLease::release() {
  if (std::shared_ptr<ImageCache> cache = std::move(cache_)) cache->release(key_);
}

CacheLease CacheLease::clone() const {
  if (cache_) cache_->retain(key_);
  return CacheLease(key_, cache_);
}

// --- cache -------------------------------------------------------------------

std::shared_ptr<ImageCache> ImageCache::make(std::shared_ptr<ImageCacheBudget> budget, OnEvict on_evict) {
  auto cache = std::make_shared<ImageCache>(Private{}, budget, std::move(on_evict));
  budget->register_cache(cache);
  return cache;
}

std::optional<ImageCache::Hit> ImageCache::lookup(const CacheKey& key) {
  std::lock_guard lock(lock_);
  // 1.
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  // 2. In use again: no longer idle.
  if (it->second.users++ == 0) idle_.erase(it->second.stamp);
  // 3.
  return Hit{it->second.picture, CacheLease(key, shared_from_this())};
}

CacheLease ImageCache::insert(const CacheKey& key, CachedPicture picture, uint64_t cost) {
  // 1.
  const uint64_t stamp = budget_->next_stamp();
  std::optional<Entry> old;
  {
    // 2.-4.
    std::lock_guard lock(lock_);
    uint32_t users = 1;
    if (auto it = entries_.find(key); it != entries_.end()) {
      old = std::move(it->second);
      entries_.erase(it);
      if (old->users > 0) {
        users = old->users + 1;
      } else {
        idle_.erase(old->stamp);
      }
    }
    entries_.emplace(key, Entry{cost, stamp, std::move(picture), users});
  }
  // 5.-7.
  budget_->add_usage(cost);
  if (old) evicted(key, std::move(*old));
  budget_->trim();
  // 8.
  return CacheLease(key, shared_from_this());
}

void ImageCache::add_cost(const CacheKey& key, int64_t change) {
  {
    std::lock_guard lock(lock_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    const uint64_t old = it->second.cost;
    uint64_t cost = 0;
    if (change >= 0) {
      const auto up = static_cast<uint64_t>(change);
      cost = old > std::numeric_limits<uint64_t>::max() - up ? std::numeric_limits<uint64_t>::max() : old + up;
    } else {
      const uint64_t down = uint64_t{0} - static_cast<uint64_t>(change);
      cost = down > old ? 0 : old - down;
    }
    budget_->add_usage(cost);
    budget_->sub_usage(old);
    it->second.cost = cost;
  }
  budget_->trim();
}

void ImageCache::release(const CacheKey& key) {
  std::optional<Entry> dropped;
  {
    // 1.-2.
    std::lock_guard lock(lock_);
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.users == 0) return;
    if (--it->second.users > 0) return;
    // 3. Idle: an entry above the whole limit goes at once; others wait
    // in the order they became idle.
    if (it->second.cost > budget_->limit()) {
      dropped = std::move(it->second);
      entries_.erase(it);
    } else {
      it->second.stamp = budget_->next_stamp();
      idle_.emplace(it->second.stamp, key);
    }
  }
  if (dropped) evicted(key, std::move(*dropped));
  // 4.
  budget_->trim();
}

void ImageCache::retain(const CacheKey& key) {
  std::lock_guard lock(lock_);
  if (auto it = entries_.find(key); it != entries_.end()) {
    if (it->second.users++ == 0) idle_.erase(it->second.stamp);
  }
}

void ImageCache::evicted(const CacheKey& key, Entry entry) {
  budget_->sub_usage(entry.cost);
  if (on_evict_) on_evict_(key, entry.picture);
}

std::optional<uint64_t> ImageCache::oldest_stamp() {
  std::lock_guard lock(lock_);
  if (idle_.empty()) return std::nullopt;
  return idle_.begin()->first;
}

bool ImageCache::evict_oldest() {
  std::optional<std::pair<CacheKey, Entry>> dropped;
  {
    // 1.-2.
    std::lock_guard lock(lock_);
    if (idle_.empty()) return false;
    auto oldest = idle_.begin();
    CacheKey key = std::move(oldest->second);
    idle_.erase(oldest);
    if (auto it = entries_.find(key); it != entries_.end()) {
      dropped.emplace(std::move(key), std::move(it->second));
      entries_.erase(it);
    }
  }
  // 3.
  if (dropped) evicted(dropped->first, std::move(dropped->second));
  return true;
}

void ImageCache::purge_idle() {
  std::vector<std::pair<CacheKey, Entry>> dropped;
  {
    std::lock_guard lock(lock_);
    std::map<uint64_t, CacheKey> idle = std::exchange(idle_, {});
    for (auto& [stamp, key] : idle) {
      if (auto it = entries_.find(key); it != entries_.end()) {
        dropped.emplace_back(std::move(key), std::move(it->second));
        entries_.erase(it);
      }
    }
  }
  for (auto& [key, entry] : dropped) evicted(key, std::move(entry));
}

std::optional<uint32_t> ImageCache::users(const CacheKey& key) const {
  std::lock_guard lock(lock_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second.users;
}

size_t ImageCache::size() const {
  std::lock_guard lock(lock_);
  return entries_.size();
}

}  // namespace kiz_platform_windows::image
