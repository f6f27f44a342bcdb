// The decor cache: costly decor pictures (blurred shadows, conic gradients)
// kept per thread across frames, keyed by a 64-bit hash of everything that
// shapes them, with a memory budget and least-recently-used eviction that
// spares the pictures of the current frame.
//
// The cache is a template over the picture handle so that its bookkeeping is
// tested without a device; the drawing code keeps Direct2D bitmaps in it
// (pictures.hpp).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include <kiz_platform_windows/decor/geometry.hpp>

namespace kiz_platform_windows::decor {

// DecorCacheLimits: above `budget` bytes an insertion evicts down to
// `target` bytes.
struct DecorCacheLimits {
  std::uint64_t budget = 0;
  std::uint64_t target = 0;
};
constexpr DecorCacheLimits decor_cache_limits() noexcept {
  return {100'663'296, 67'108'864};  // 96 MiB, 64 MiB
}

// KeyHasher: the house hash over 32-bit words: h = (h + w) * k per word,
// then a left rotation by 26 bits. Floats enter by their bits, with -0
// hashed as +0.
class KeyHasher {
 public:
  KeyHasher& word(std::uint32_t w) noexcept {
    h_ = (h_ + w) * 0xf1357aea2e62a9c5ull;
    return *this;
  }
  KeyHasher& number(float f) noexcept { return word(std::bit_cast<std::uint32_t>(f == 0.0f ? 0.0f : f)); }
  std::uint64_t finish() const noexcept { return std::rotl(h_, 26); }

 private:
  std::uint64_t h_ = 0;
};

// Key classes: the top two bits of a key say which picture it is for, so
// the keys of different clients never meet.
enum class PictureClass : std::uint64_t { OuterShadow = 0, InsetShadow = 1, Conic = 2 };
constexpr std::uint64_t classify_key(std::uint64_t hash, PictureClass c) noexcept {
  return (hash & ~(std::uint64_t{3} << 62)) | (static_cast<std::uint64_t>(c) << 62);
}

// CachedPicture: a picture and the rectangle (device-independent pixels) it
// is drawn at.
template <class Bitmap>
struct CachedPicture {
  Bitmap bitmap;
  RectF rect;
};

template <class Bitmap>
class BasicDecorCache {
 public:
  struct Entry {
    Bitmap bitmap;
    RectF rect;
    std::uint64_t last_tick = 0;
    std::uint64_t last_frame = 0;
    std::uint64_t cost = 0;
  };

  // get: the picture of `key`. A new device generation empties the cache
  // first (no picture of a lost device is drawn).
  std::optional<CachedPicture<Bitmap>> get(std::uint64_t generation, std::uint64_t key,
                                           std::uint64_t frame) {
    if (generation != generation_) {
      entries_.clear();
      total_ = 0;
      generation_ = generation;
      ++tick_;
      return std::nullopt;
    }
    ++tick_;
    if (entries_.empty()) return std::nullopt;
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    it->second.last_tick = tick_;
    it->second.last_frame = frame;
    return CachedPicture<Bitmap>{it->second.bitmap, it->second.rect};
  }

  // insert: keeps the picture, replacing one of the same key; evicts when
  // the total goes above the budget.
  void insert(std::uint64_t key, Bitmap bitmap, RectF rect, std::uint64_t frame, std::uint64_t cost) {
    Entry entry{std::move(bitmap), rect, tick_, frame, cost};
    auto [it, fresh] = entries_.try_emplace(key);
    if (!fresh) total_ -= it->second.cost;
    it->second = std::move(entry);
    total_ += cost;
    const DecorCacheLimits limits = decor_cache_limits();
    if (total_ > limits.budget) evict(frame, limits.target);
  }

  // evict: removes entries not used in `frame`, oldest first, then those of
  // `frame`, until the total is at or below `target`.
  void evict(std::uint64_t frame, std::uint64_t target) {
    struct Candidate {
      bool in_use;
      std::uint64_t last_tick;
      std::uint64_t key;
      auto operator<=>(const Candidate&) const = default;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(entries_.size());
    for (const auto& [key, e] : entries_) candidates.push_back({e.last_frame == frame, e.last_tick, key});
    std::sort(candidates.begin(), candidates.end());
    for (const Candidate& c : candidates) {
      if (total_ <= target) break;
      auto it = entries_.find(c.key);
      total_ -= it->second.cost;
      entries_.erase(it);
    }
  }

  std::uint64_t total() const noexcept { return total_; }
  std::size_t size() const noexcept { return entries_.size(); }
  bool contains(std::uint64_t key) const { return entries_.contains(key); }

 private:
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::uint64_t generation_ = 0;
  std::uint64_t tick_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace kiz_platform_windows::decor
