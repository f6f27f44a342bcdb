#include <fmt/format.h>
#include <gtest/gtest.h>

#include <kiz_core/runtime/fs/target.hpp>

#include "runtime/fs_fixture.hpp"

namespace kiz_testing {
namespace {

using system_::HostError;

class FsTargetTest : public FsTest {
 protected:
  fs::ServiceResult<fs::FsTarget> resolve(std::string_view path, bool write = false) {
    return fs::resolve_target(context(), path, write);
  }
  void expect_denied(std::string_view path, bool write = false) {
    SCOPED_TRACE(path);
    fs::ServiceResult<fs::FsTarget> target = resolve(path, write);
    ASSERT_FALSE(target.has_value()) << target->shown;
    EXPECT_EQ(target.error().message(),
              fmt::format("filesystem {} of `{}` is not granted by capabilities.fs.",
                          write ? "write" : "read", path));
    EXPECT_EQ(target.error().code(), "ERR_ACCESS_DENIED");
    EXPECT_EQ(target.error().property("permission"), "fs");
    EXPECT_EQ(target.error().property("resource"), path);
  }
};

TEST_F(FsTargetTest, a_path_under_a_placeholder_root_gets_its_relative_part) {
  fs::ServiceResult<fs::FsTarget> file = resolve("${dataDir}/notes/a.txt");
  ASSERT_TRUE(file.has_value()) << describe(file);
  ASSERT_EQ(file->candidates.size(), 1u);
  EXPECT_EQ(file->candidates[0].root, native("data/notes"));
  EXPECT_EQ(file->candidates[0].relative, "a.txt");
  EXPECT_EQ(file->shown, "a.txt");
  EXPECT_EQ(file->path, "${dataDir}/notes/a.txt");
  EXPECT_FALSE(file->write);

  fs::ServiceResult<fs::FsTarget> root = resolve("${dataDir}/notes", true);
  ASSERT_TRUE(root.has_value()) << describe(root);
  EXPECT_EQ(root->candidates[0].relative, ".");
  EXPECT_EQ(root->shown, ".");
  EXPECT_TRUE(root->write);
}

TEST_F(FsTargetTest, climbing_after_a_placeholder_is_allowed_only_back_into_a_root) {
  fs::ServiceResult<fs::FsTarget> back = resolve("${dataDir}/notes/../notes/a.txt");
  ASSERT_TRUE(back.has_value()) << describe(back);
  EXPECT_EQ(back->shown, "a.txt");
  expect_denied("${dataDir}/notes/../other.txt");
  expect_denied("${dataDir}/notes/../../../../../../etc/passwd");
}

TEST_F(FsTargetTest, placeholder_paths_that_do_not_expand_are_path_errors) {
  struct Case {
    std::string_view path;
    std::string_view message;
  };
  const Case cases[] = {
      {"${dataDir}x", access::kBadRoot},
      {"${HOME}/a", access::kUseHomeDir},
      {"${dataDir}/a*b", access::kBadRoot},
      {"${nope}/a", access::kBadRoot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    fs::ServiceResult<fs::FsTarget> target = resolve(c.path);
    ASSERT_FALSE(target.has_value());
    EXPECT_EQ(target.error().message(), c.message);
    EXPECT_EQ(target.error().kind(), system_::HostErrorKind::Type);
    EXPECT_TRUE(target.error().properties().empty());
  }
}

TEST_F(FsTargetTest, relative_paths_resolve_below_every_root_in_grant_order) {
  dir.mkdir("data/other");
  caps.fs_read = {"${dataDir}/notes", "${dataDir}/other"};
  fs::ServiceResult<fs::FsTarget> target = resolve("sub/a.txt");
  ASSERT_TRUE(target.has_value()) << describe(target);
  ASSERT_EQ(target->candidates.size(), 2u);
  EXPECT_EQ(target->candidates[0].root, native("data/notes"));
  EXPECT_EQ(target->candidates[1].root, native("data/other"));
  EXPECT_EQ(target->candidates[1].relative, "sub" + sep + "a.txt");
  expect_denied("../secret");
  expect_denied("sub/../../secret");
}

TEST_F(FsTargetTest, absolute_paths_outside_every_root_are_refused) {
  expect_denied(native("data"));
  expect_denied(native("data/notesx/a"));
  expect_denied(native("home/a.txt"));
  fs::ServiceResult<fs::FsTarget> inside = resolve(native("data/notes/x/y.txt"));
  ASSERT_TRUE(inside.has_value()) << describe(inside);
  EXPECT_EQ(inside->shown, "x" + sep + "y.txt");
}

TEST_F(FsTargetTest, a_root_that_does_not_exist_yet_resolves_through_its_ancestor) {
  caps.fs_write = {"${dataDir}/later/deeper"};
  fs::ServiceResult<fs::FsTarget> target = resolve("${dataDir}/later/deeper/a", true);
  ASSERT_TRUE(target.has_value()) << describe(target);
  EXPECT_EQ(target->candidates[0].root, native("data/later/deeper"));
}

TEST_F(FsTargetTest, the_second_set_narrows_the_roots) {
  dir.mkdir("data/notes/public");
  limit = access::Capabilities{};
  limit->fs_read = {"${dataDir}/notes/public"};
  expect_denied("${dataDir}/notes/private.txt");
  fs::ServiceResult<fs::FsTarget> inner = resolve("${dataDir}/notes/public/a.txt");
  ASSERT_TRUE(inner.has_value()) << describe(inner);
  EXPECT_EQ(inner->candidates[0].root, native("data/notes/public"));
  EXPECT_EQ(inner->shown, "a.txt");

  // Exchanged: the second set's root is the outer folder.
  caps.fs_read = {"${dataDir}/notes/public"};
  limit->fs_read = {"${dataDir}/notes"};
  fs::ServiceResult<fs::FsTarget> exchanged = resolve("${dataDir}/notes/public/a.txt");
  ASSERT_TRUE(exchanged.has_value()) << describe(exchanged);
  EXPECT_EQ(exchanged->candidates[0].root, native("data/notes/public"));
}

TEST_F(FsTargetTest, without_a_data_folder_its_roots_are_unusable) {
  system_::ServiceContext ctx = context();
  ctx.data_dir.reset();
  fs::ServiceResult<fs::FsTarget> absolute = fs::resolve_target(ctx, native("data/notes/a"), false);
  ASSERT_FALSE(absolute.has_value());
  EXPECT_EQ(absolute.error().code(), "ERR_ACCESS_DENIED");
  fs::ServiceResult<fs::FsTarget> placeholder =
      fs::resolve_target(ctx, "${dataDir}/notes/a", false);
  ASSERT_FALSE(placeholder.has_value());
  EXPECT_EQ(placeholder.error().message(), "host anchor ${dataDir} unavailable");
}

TEST_F(FsTargetTest, hosts_without_a_native_file_system_refuse_when_roots_are_granted) {
  fs::ServiceResult<fs::FsTarget> target =
      fs::resolve_target(context(system_::kPlatformBuiltin), "${dataDir}/notes/a", false);
  ASSERT_FALSE(target.has_value());
  EXPECT_EQ(target.error().message(), "native filesystem unavailable on this platform");
  EXPECT_EQ(target.error().code(), "ERR_FEATURE_UNAVAILABLE_ON_PLATFORM");
  // Without roots the path is simply not granted.
  caps.fs_read.clear();
  fs::ServiceResult<fs::FsTarget> none =
      fs::resolve_target(context(system_::kPlatformBuiltin), "${dataDir}/notes/a", false);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().code(), "ERR_ACCESS_DENIED");
}

TEST_F(FsTargetTest, each_root_is_canonicalised_once_per_runtime) {
  ASSERT_TRUE(resolve("a").has_value());
  // The root moves away: the runtime keeps its first canonical path.
  std::filesystem::rename(dir / "data/notes", dir / "data/moved");
  fs::ServiceResult<fs::FsTarget> again = resolve("a");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->candidates[0].root, native("data/notes"));
}

TEST_F(FsTargetTest, a_nul_byte_in_a_path_is_refused) {
  expect_denied(std::string_view("a\0b", 3));
}

#ifdef _WIN32
// Windows path forms: drive letters, shares, device and verbatim paths, and
// names that Win32 turns into another name or a device.
TEST_F(FsTargetTest, windows_paths_that_leave_a_root_or_rename_a_file_are_refused) {
  const std::string root = native("data/notes");
  const std::string drive = root.substr(0, 2);  // "Z:" under Wine
  for (std::string path : {
           drive + "secret.txt",                 // drive-relative
           drive + "\\Windows\\win.ini",         // another folder of the drive
           std::string("\\\\server\\share\\x"),  // a share
           std::string("//server/share/x"),
           "\\\\?\\" + root + "\\a.txt",  // verbatim, even inside the root
           std::string("\\\\.\\PhysicalDrive0"),
           "\\\\.\\" + root + "\\a.txt",
           std::string("CON"),
           std::string("nul.txt"),
           std::string("sub\\COM1"),
           std::string("a.txt:stream"),
           std::string("a.txt::$DATA"),
           std::string("a.txt."),
           std::string("a.txt "),
           std::string("sub.\\a"),
           std::string("sub/..\\..\\x"),  // mixed separators climbing out
           std::string("..\\notes\\..\\..\\x"),
       }) {
    expect_denied(path);
  }
}

TEST_F(FsTargetTest, windows_paths_compare_drive_and_names_regardless_of_case) {
  std::string upper = native("data/notes/a.txt");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  fs::ServiceResult<fs::FsTarget> target = resolve(upper);
  ASSERT_TRUE(target.has_value()) << describe(target);
  EXPECT_EQ(target->shown, "A.TXT");
  fs::ServiceResult<fs::FsTarget> mixed = resolve("sub/deeper\\a.txt");
  ASSERT_TRUE(mixed.has_value()) << describe(mixed);
  EXPECT_EQ(mixed->shown, "sub\\deeper\\a.txt");
}
#endif

}  // namespace
}  // namespace kiz_testing
