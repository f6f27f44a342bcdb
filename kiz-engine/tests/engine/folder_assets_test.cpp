#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <kiz_engine/engine/folder_assets.hpp>

namespace kiz_engine {
namespace {

class FolderAssetsTest : public ::testing::Test {
 protected:
  FolderAssetsTest() {
    std::filesystem::create_directories(root_ / "assets" / "img");
    write(root_ / "assets" / "img" / "a b.png", "png bytes");
    write(root_ / "assets" / "empty.txt", "");
    write(root_ / "secret.txt", "outside");
  }
  ~FolderAssetsTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  static void write(const std::filesystem::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  std::string read(std::string_view path) {
    auto bytes = assets_.read(path);
    if (!bytes) return "error: " + bytes.error();
    return std::string(bytes->begin(), bytes->end());
  }

  std::filesystem::path root_ = std::filesystem::temp_directory_path() /
                               ("kiz-folder-assets-" +
                                std::to_string(reinterpret_cast<uintptr_t>(this)));
  FolderAssets assets_{root_ / "assets"};
};

TEST_F(FolderAssetsTest, files_inside_the_folder_are_read_with_their_segments_decoded) {
  EXPECT_EQ(read("img/a b.png"), "png bytes");
  EXPECT_EQ(read("img/a%20b.png"), "png bytes");
  EXPECT_EQ(read("empty.txt"), "");
}

TEST_F(FolderAssetsTest, paths_that_leave_the_folder_or_name_no_file_are_refused) {
  struct Case {
    const char* path;
    const char* error;
  };
  const std::string inside = ": bundled files are named by a path inside the app's files";
  const std::string missing = ": no such file in the app's files";
  const Case cases[] = {
      {"../secret.txt", "inside"},      {"img/%2e%2e/../secret.txt", "inside"},
      {"%2E%2E/secret.txt", "inside"},  {"img%2f..%2f..%2fsecret.txt", "inside"},
      {"img\\..\\..\\secret.txt", "inside"}, {"C:/Windows/win.ini", "inside"},
      {"", "inside"},                   {"img//a b.png", "inside"},
      {"./empty.txt", "inside"},        {"empty.txt%00.png", "inside"},
      {"img", "missing"},               {"nothing.png", "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string expected =
        "error: " + std::string(c.path) + (std::string_view(c.error) == "inside" ? inside : missing);
    EXPECT_EQ(read(c.path), expected);
  }
}

}  // namespace
}  // namespace kiz_engine
