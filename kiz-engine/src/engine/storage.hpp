// The app's storage: one object per storage file ("storage.json" in the
// app's data folder) in the process, shared by everything that opens it.
// Thread-safe.
#pragma once

#include <filesystem>
#include <memory>

namespace kiz_engine {
struct EngineStart;
}

namespace kiz_engine::storage {

inline constexpr const char* kFileName = "storage.json";

class Storage {
 public:
  // open: the storage of the file "storage.json" in `folder`; while any
  // holder keeps it, opening the same file path (compared component by
  // component) again gives the same object. The file is not touched.
  static std::shared_ptr<Storage> open(const std::filesystem::path& folder);
  // for_start: the start record's storage when it has one, else the one of
  // the app's data folder when a data directory is known, else none.
  static std::shared_ptr<Storage> for_start(const EngineStart& start);

  explicit Storage(std::filesystem::path path) : path_(std::move(path)) {}
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // path: the storage file.
  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  const std::filesystem::path path_;
};

}  // namespace kiz_engine::storage
