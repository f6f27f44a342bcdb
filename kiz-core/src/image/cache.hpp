// The on-disk HTTP cache of images: one file per URL in one folder, served
// while fresh, revalidated with If-None-Match / If-Modified-Since when stale
// (RFC 9111 with a small vocabulary), served stale when the network fails or
// the server answers 5xx unless the response demanded revalidation, and kept
// under a size limit by evicting the least recently used files.
//
// Entry files are written to a uniquely named temporary file and renamed
// over the entry, so a crash mid-write leaves no half entry; a reader checks
// the magic, the lengths and a CRC-32, and drops anything else as corrupt.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <kiz_core/image/cached_headers.hpp>
#include <kiz_core/image/fetch.hpp>
#include <kiz_core/image/load_source.hpp>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace kiz_core::image {

inline constexpr uint64_t kDefaultCacheLimit = 268435456;
inline constexpr uint32_t kMaxMetaBytes = 65536;
// The magic "KIZIMG1\n".
inline constexpr std::string_view kEntryMagic = "KIZIMG1\n";

// CacheEntryMeta: the parsed metadata of one entry.
struct CacheEntryMeta {
  std::string url;
  CachedHeaders headers;
  uint64_t fresh_until = 0;
  bool strict = false;

  // parse: none when the text is not UTF-8, a line has no TAB, `fresh` is
  // not a decimal u64 or one of url, fresh and strict is missing.
  static std::optional<CacheEntryMeta> parse(std::string_view text);
};

// write_meta: the metadata text (url, fresh, strict, then the stored
// headers); lines whose value holds a TAB or line feed are left out.
std::string write_meta(std::string_view url, const CachedHeaders& headers, uint64_t fresh_until,
                       bool strict);

// Freshness: what `compute_freshness` decides for a response.
struct Freshness {
  uint64_t fresh_until = 0;
  bool storable = true;
  bool strict = false;
};

// compute_freshness: freshness lifetime and age (RFC 9111 §4.2) from the
// caching headers at `now` (Unix seconds).
Freshness compute_freshness(const CachedHeaders& headers, uint64_t now);

// conditional_headers: If-None-Match, then If-Modified-Since, each when known.
HeaderList conditional_headers(const std::optional<std::string>& etag,
                               const std::optional<std::string>& last_modified);

// CacheLookup: what a lookup finds.
namespace cache_lookup {
struct Fresh {
  SharedBytes body;
};
struct Stale {
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
};
struct Miss {};
}  // namespace cache_lookup
using CacheLookup = std::variant<cache_lookup::Fresh, cache_lookup::Stale, cache_lookup::Miss>;

// CacheRequest: what a load hands on to the cache's fetch.
struct CacheRequest {
  const LoadOptions& options;
  CancelFlag cancel;
  ProgressFn progress;
};

// unix_now: the system time in whole seconds; 0 before 1970.
uint64_t unix_now();

// ImageCache: shared between the io threads; only `known_total` is locked.
class ImageCache {
 public:
  ImageCache(std::filesystem::path dir, uint64_t limit);

  const std::filesystem::path& dir() const noexcept { return dir_; }
  uint64_t limit() const noexcept { return limit_; }
  std::optional<uint64_t> known_total() const;

  // fetch: the body from the cache or the network (the only entry point of
  // the loader).
  std::expected<SharedBytes, std::string> fetch(const std::string& url, const CacheRequest& request);

  CacheLookup lookup(const std::string& url);
  std::expected<SharedBytes, std::string> handle_response(const std::string& url,
                                                          FetchResult result);
  // store: writes the entry through a temporary file; failures are logged.
  void store(const std::string& url, const CachedHeaders& headers, uint64_t fresh_until,
             bool strict, std::span<const uint8_t> body);
  // read_entry: the whole checked entry of `url`; a damaged file is deleted.
  std::optional<std::pair<CacheEntryMeta, SharedBytes>> read_entry(
      const std::filesystem::path& path, const std::string& url);
  // stale_copy: the stored body unless the entry is strict.
  std::optional<SharedBytes> stale_copy(const std::string& url);
  void remove(const std::string& url);
  // sweep: deletes old temporary files and, above the limit, the least
  // recently written entries down to three quarters of it.
  void sweep();
  // touch: refreshes the modification time when it is 600 s old or more.
  static void touch(const std::filesystem::path& path);
  std::filesystem::path entry_path(std::string_view url) const;

 private:
  std::filesystem::path dir_;
  uint64_t limit_;
  mutable std::mutex lock_;
  std::optional<uint64_t> known_total_;
};

// utf8_path / path_text: UTF-8 text to a path and back.
std::filesystem::path utf8_path(std::string_view text);
std::string path_text(const std::filesystem::path& path);

}  // namespace kiz_core::image
