#include <kiz_engine/engine/storage.hpp>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include <kiz_engine/engine/engine_main.hpp>
#include <kiz_engine/engine/start_record.hpp>

namespace kiz_engine::storage {
namespace {

// The open storages by file path; the list keeps none of them alive.
struct Registry {
  std::mutex lock;
  std::vector<std::pair<std::filesystem::path, std::weak_ptr<Storage>>> open;
};

Registry& registry() {
  static Registry* instance = new Registry();
  return *instance;
}

}  // namespace

std::shared_ptr<Storage> Storage::open(const std::filesystem::path& folder) {
  std::filesystem::path path = folder / kFileName;
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  std::erase_if(r.open, [](const auto& entry) { return entry.second.expired(); });
  for (const auto& [known, weak] : r.open) {
    if (known == path) {
      if (std::shared_ptr<Storage> storage = weak.lock()) return storage;
    }
  }
  auto storage = std::make_shared<Storage>(path);
  r.open.emplace_back(std::move(path), storage);
  return storage;
}

std::shared_ptr<Storage> Storage::for_start(const EngineStart& start) {
  if (start.storage) return start.storage;
  if (const std::optional<std::filesystem::path> folder = app_data_path(start)) return open(*folder);
  return nullptr;
}

}  // namespace kiz_engine::storage
