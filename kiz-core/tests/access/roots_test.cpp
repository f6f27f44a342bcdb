#include <gtest/gtest.h>

#include <kiz_core/access/roots.hpp>

#include "runtime/service_host.hpp"

namespace kiz_core::access {
namespace {

using kiz_testing::TempDir;

TEST(RootsTest, root_texts_never_name_the_home_folder_directly_or_climb) {
  struct Case {
    std::string_view root;
    std::optional<std::string_view> refusal;
  };
  const Case cases[] = {
      {"${dataDir}", std::nullopt},
      {"${dataDir}/notes", std::nullopt},
      {"${homeDir}/Documents/app", std::nullopt},
      {"relative/dir", std::nullopt},
      {"~user", std::nullopt},
      {"$HOMES", std::nullopt},
      {"~", kUseHomeDir},
      {"~/x", kUseHomeDir},
      {"$HOME\\x", kUseHomeDir},
      {"${USERPROFILE}/x", kUseHomeDir},
      {"%USERPROFILE%", kUseHomeDir},
      {"", kBadRoot},
      {"${dataDir}x", kBadRoot},
      {"${dataDir}\\x", kBadRoot},
      {"${dataDir}/a/${homeDir}", kBadRoot},
      {"${other}/x", kBadRoot},
      {"${dataDir}/../x", kBadRoot},
      {"a\\..\\b", kBadRoot},
      {"/data/*", kBadRoot},
      {std::string_view("a\0b", 3), kBadRoot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    std::optional<std::string> refusal = validate_root(c.root);
    if (c.refusal) {
      EXPECT_EQ(refusal, std::string(*c.refusal));
    } else {
      EXPECT_EQ(refusal, std::nullopt);
    }
  }
}

#ifndef _WIN32
TEST(RootsTest, placeholders_expand_against_the_host_folders) {
  const HostFolders folders{"/home/u", "/opt/app", "/var/data"};
  struct Case {
    std::string_view root;
    std::expected<std::string, std::string> expected;
  };
  const Case cases[] = {
      {"${homeDir}/Documents", "/home/u/Documents"},
      {"${dataDir}", "/var/data"},
      {"${pluginDir}/assets//img", "/opt/app/assets/img"},
      {"/abs/root", "/abs/root"},
      {"rel/root", "/opt/app/rel/root"},
      {"${dataDir}/./x", "/var/data/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(expand_root_placeholders(folders, c.root), c.expected);
  }
  const HostFolders missing{std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(expand_root_placeholders(missing, "${homeDir}/x"),
            std::unexpected(std::string("host anchor ${homeDir} unavailable")));
  EXPECT_EQ(expand_root_placeholders(missing, "${dataDir}"),
            std::unexpected(std::string("host anchor ${dataDir} unavailable")));
  EXPECT_EQ(expand_root_placeholders(HostFolders{"relative", {}, {}}, "${homeDir}"),
            std::unexpected(std::string("host anchor ${homeDir} unavailable")));
  EXPECT_EQ(expand_root_placeholders(missing, "rel"), std::unexpected(std::string(kNoAppDir)));
}
#endif

TEST(RootsTest, join_anchor_refuses_roots_and_parents_in_the_rest) {
  const std::string anchor = kNativeStyle == PathStyle::Windows ? "C:\\app" : "/app";
  EXPECT_TRUE(join_anchor(anchor, "a", "r").has_value());
  for (std::string_view rest : {"..", "a/../..", "/etc"}) {
    SCOPED_TRACE(rest);
    EXPECT_EQ(join_anchor(anchor, rest, "the root"),
              std::unexpected(std::string("filesystem root `the root` leaves its anchor")));
  }
}

TEST(RootsTest, canonicalising_keeps_the_missing_tail_of_a_path) {
  TempDir dir;
  dir.mkdir("exists");
  const std::string base = dir.text();
  const std::string sep(1, separator(kNativeStyle));
  EXPECT_EQ(canonicalize_existing(base + sep + "exists"), base + sep + "exists");
  EXPECT_EQ(canonicalize_existing(base + sep + "exists" + sep + "new" + sep + "deeper"),
            base + sep + "exists" + sep + "new" + sep + "deeper");
#ifdef _WIN32
  // Win32 resolves ".." in the text before it opens anything.
  EXPECT_EQ(canonicalize_existing(base + sep + "missing" + sep + ".." + sep + "x"),
            base + sep + "x");
#else
  // The file system resolves ".." through what exists: a missing folder
  // followed by ".." does not canonicalise.
  EXPECT_EQ(canonicalize_existing(base + sep + "missing" + sep + ".." + sep + "x"),
            std::unexpected(std::string(kInvalidPath)));
#endif
}

#ifndef _WIN32
TEST(RootsTest, canonicalising_resolves_links) {
  TempDir dir;
  dir.mkdir("real");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_EQ(canonicalize_existing(dir.text() + "/link/new"), dir.text() + "/real/new");
}
#endif

class FsPathCheckTest : public ::testing::Test {
 protected:
  TempDir dir;
  HostFolders folders;
  Capabilities caps;
  const std::string sep = std::string(1, separator(kNativeStyle));

  void SetUp() override {
    dir.mkdir("data/notes");
    dir.mkdir("data/notesx");
    folders.data_dir = dir.text() + sep + "data";
    caps.fs_read = {"${dataDir}"};
  }
  FsCheck check(std::string_view path, AccessMode mode = AccessMode::Read,
                std::optional<Capabilities> limit = std::nullopt) {
    return check_fs_path(AccessGrants{caps, std::move(limit)}, path, folders, mode);
  }
};

TEST_F(FsPathCheckTest, a_path_inside_a_read_root_is_granted_as_resolved) {
  const FsCheck result = check("${dataDir}/notes/a.txt");
  ASSERT_TRUE(std::holds_alternative<fs_check::Granted>(result));
  EXPECT_EQ(std::get<fs_check::Granted>(result).path,
            *folders.data_dir + sep + "notes" + sep + "a.txt");
  EXPECT_TRUE(
      std::holds_alternative<fs_check::Granted>(check(*folders.data_dir + sep + "new.txt")));
}

TEST_F(FsPathCheckTest, paths_outside_or_with_traversal_are_refused) {
  EXPECT_EQ(std::get<fs_check::NotGranted>(check(dir.text())).message,
            "filesystem read is not granted by capabilities.fs");
  EXPECT_EQ(std::get<fs_check::NotGranted>(check(*folders.data_dir + sep + "a", AccessMode::Write))
                .message,
            "filesystem write is not granted by capabilities.fs");
  EXPECT_EQ(std::get<fs_check::Invalid>(check("${dataDir}/../x")).message, kBadRoot);
  EXPECT_EQ(std::get<fs_check::Invalid>(check(*folders.data_dir + sep + ".." + sep + "x")).message,
            kNotAbsolute);
  EXPECT_EQ(std::get<fs_check::Invalid>(check("relative.txt")).message, kNotAbsolute);
  folders.data_dir.reset();
  EXPECT_EQ(std::get<fs_check::Invalid>(check("${dataDir}/a")).message,
            "host anchor ${dataDir} unavailable");
}

TEST_F(FsPathCheckTest, a_root_does_not_grant_a_sibling_with_a_longer_name) {
  caps.fs_read = {"${dataDir}/notes"};
  EXPECT_TRUE(std::holds_alternative<fs_check::NotGranted>(check("${dataDir}/notesx/a")));
  EXPECT_TRUE(std::holds_alternative<fs_check::Granted>(check("${dataDir}/notes/a")));
}

TEST_F(FsPathCheckTest, a_limit_must_grant_the_path_too) {
  Capabilities limit;
  limit.fs_read = {"${dataDir}/notes"};
  EXPECT_TRUE(std::holds_alternative<fs_check::Granted>(
      check("${dataDir}/notes/a", AccessMode::Read, limit)));
  EXPECT_TRUE(std::holds_alternative<fs_check::NotGranted>(
      check("${dataDir}/notesx/a", AccessMode::Read, limit)));
}

}  // namespace
}  // namespace kiz_core::access
