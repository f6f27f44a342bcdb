#include <cstdlib>
#include <kiz_core/image/paths.hpp>
#include <mutex>
#include <vector>

namespace kiz_core::image::paths {

namespace {

struct Made {
  std::weak_ptr<ImageCache> cache;
  std::filesystem::path dir;
  uint64_t limit;
};

std::mutex g_lock;
std::vector<Made>& made() {
  static auto* list = new std::vector<Made>();  // lives for the rest of the process
  return *list;
}

}  // namespace

std::shared_ptr<ImageCache> image_cache_dir(const std::optional<CacheSettings>& settings,
                                            std::string_view app_id) {
  if (!settings) return nullptr;
  std::string base;
  if (settings->base_dir) {
    base = *settings->base_dir;
  } else if (const char* local = std::getenv("LOCALAPPDATA")) {
    base = local;
  }
  if (base.empty()) return nullptr;
  const std::filesystem::path dir = utf8_path(base) / utf8_path(app_id) / "images";
  std::lock_guard guard(g_lock);
  std::vector<Made>& list = made();
  std::erase_if(list, [](const Made& m) { return m.cache.expired(); });
  for (const Made& m : list) {
    if (m.dir == dir && m.limit == settings->limit) {
      if (std::shared_ptr<ImageCache> live = m.cache.lock()) return live;
    }
  }
  auto cache = std::make_shared<ImageCache>(dir, settings->limit);
  list.push_back({cache, dir, settings->limit});
  return cache;
}

}  // namespace kiz_core::image::paths
