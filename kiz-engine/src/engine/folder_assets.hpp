// The app's own files served from a folder on disk: the asset loader of a
// program whose files sit in its app directory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_engine/engine/fetches.hpp>

namespace kiz_engine {

// FolderAssets: reads "img/a.png" (the path of "asset:/img/a.png") as the file
// img/a.png inside its folder. Each "/"-separated segment is percent-decoded
// on its own; a path that is empty, has an empty or dot segment, or a
// segment that decodes to a separator, ":" or NUL names nothing inside the
// folder and is refused, as is anything that is not a regular file. May be
// called on any thread.
class FolderAssets final : public AssetLoader {
 public:
  explicit FolderAssets(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::string name() const override;
  std::expected<std::vector<uint8_t>, std::string> read(std::string_view path) override;

  // file_of: the file that `path` names inside the folder, or why it names
  // none.
  std::expected<std::filesystem::path, std::string> file_of(std::string_view path) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace kiz_engine
