// Where the engine's image cache lives: "images" in the app's folder under
// a configured base folder or LOCALAPPDATA, one shared cache per folder and
// limit in the process.
#pragma once

#include <cstdint>
#include <kiz_core/image/cache.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kiz_core::image::paths {

// CacheSettings: the engine's cache configuration; absent switches caching off.
struct CacheSettings {
  uint64_t limit = kDefaultCacheLimit;
  std::optional<std::string> base_dir;
};

// image_cache_dir: the shared cache of the app, or none when caching is off
// or no base folder is known (LOCALAPPDATA unset or empty). A live cache of
// the same folder and limit is handed out again.
std::shared_ptr<ImageCache> image_cache_dir(const std::optional<CacheSettings>& settings,
                                            std::string_view app_id);

}  // namespace kiz_core::image::paths
