#include <gtest/gtest.h>

#include <kiz_core/access/path.hpp>
#include <kiz_core/access/roots.hpp>

namespace kiz_core::access {
namespace {

constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;

std::string kinds(std::string_view path, PathStyle style) {
  std::string out;
  for (const PathComponent& c : components(path, style)) {
    if (!out.empty()) out += ' ';
    switch (c.kind) {
      case ComponentKind::Prefix:
        out += "P(" + c.text + ")";
        break;
      case ComponentKind::RootDir:
        out += "R";
        break;
      case ComponentKind::CurDir:
        out += ".";
        break;
      case ComponentKind::ParentDir:
        out += "..";
        break;
      case ComponentKind::Normal:
        out += "N(" + c.text + ")";
        break;
    }
  }
  return out;
}

TEST(PathTest, windows_components_follow_the_win32_syntax) {
  struct Case {
    std::string_view path;
    std::string_view expected;
  };
  const Case cases[] = {
      {"C:\\a\\b", "P(C:) R N(a) N(b)"},
      {"C:/a//b/", "P(C:) R N(a) N(b)"},
      {"C:a", "P(C:) N(a)"},
      {"\\a", "R N(a)"},
      {"\\\\server\\share\\x", "P(\\\\server\\share) R N(x)"},
      {"//server/share/x", "P(\\\\server\\share) R N(x)"},
      {"\\\\?\\C:\\a/b", "P(\\\\?\\C:) R N(a/b)"},  // only "\" separates after \\?\ .
      {"\\\\?\\UNC\\srv\\sh\\x", "P(\\\\?\\UNC\\srv\\sh) R N(x)"},
      {"\\\\.\\PhysicalDrive0", "P(\\\\.\\PhysicalDrive0)"},
      {"./a/./b/../c", ". N(a) N(b) .. N(c)"},
      {"a\\..\\..\\b", "N(a) .. .. N(b)"},
      {"notes/..\\..\\x", "N(notes) .. .. N(x)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(kinds(c.path, W), c.expected);
  }
}

TEST(PathTest, a_verbatim_prefix_written_with_slashes_is_a_share) {
  // The meaning of "\\?\" changes with another separator: "//?/C:" is the
  // UNC share "C:" on the server "?".
  EXPECT_EQ(prefix_kind("\\\\?\\C:\\x", W), PrefixKind::VerbatimDisk);
  EXPECT_EQ(prefix_kind("//?/C:/x", W), PrefixKind::Unc);
  EXPECT_EQ(prefix_kind("\\\\?\\Volume{x}\\y", W), PrefixKind::Verbatim);
  EXPECT_EQ(prefix_kind("/\\.\\CON", W), PrefixKind::DeviceNs);
  EXPECT_EQ(prefix_kind("C:\\x", P), std::nullopt);
}

TEST(PathTest, posix_components_know_no_prefix_and_keep_backslashes) {
  EXPECT_EQ(kinds("/a//b/./c/", P), "R N(a) N(b) N(c)");
  EXPECT_EQ(kinds("a\\..\\b", P), "N(a\\..\\b)");
  EXPECT_EQ(kinds("C:\\x", P), "N(C:\\x)");
}

TEST(PathTest, absolute_paths_have_a_drive_and_a_root_or_a_share) {
  struct Case {
    std::string_view path;
    PathStyle style;
    bool absolute;
  };
  const Case cases[] = {
      {"C:\\x", W, true},
      {"c:/x", W, true},
      {"C:", W, false},
      {"C:x", W, false},
      {"\\x", W, false},
      {"x\\y", W, false},
      {"\\\\srv\\share", W, true},
      {"\\\\?\\C:\\x", W, true},
      {"\\\\.\\NUL", W, true},
      {"/x", P, true},
      {"x", P, false},
      {"C:\\x", P, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_absolute(c.path, c.style), c.absolute);
  }
}

TEST(PathTest, join_replaces_or_keeps_the_prefix_as_windows_does) {
  struct Case {
    std::string_view base;
    std::string_view rest;
    PathStyle style;
    std::string_view expected;
  };
  const Case cases[] = {
      {"C:\\root", "a\\b", W, "C:\\root\\a\\b"},
      {"C:\\root\\", "a", W, "C:\\root\\a"},
      {"C:\\root", "D:\\x", W, "D:\\x"},
      {"C:\\root", "D:x", W, "D:x"},  // a drive-relative path replaces the base
      {"C:\\root", "\\x", W, "C:\\x"},
      {"\\\\srv\\sh\\root", "\\x", W, "\\\\srv\\sh\\x"},
      {"C:\\root", "\\\\srv\\sh\\x", W, "\\\\srv\\sh\\x"},
      {"/root", "a/b", P, "/root/a/b"},
      {"/root", "/etc", P, "/etc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + std::string(c.rest));
    EXPECT_EQ(join(c.base, c.rest, c.style), c.expected);
  }
}

TEST(PathTest, lexical_normalisation_never_climbs_above_the_start) {
  struct Case {
    std::string_view path;
    PathStyle style;
    std::string_view expected;
  };
  const Case cases[] = {
      {"C:\\a\\.\\b\\..\\c", W, "C:\\a\\c"},
      {"C:\\..\\..\\x", W, "C:\\x"},
      {"C:/a/b/../../..", W, "C:\\"},
      {"\\\\srv\\sh\\..\\x", W, "\\\\srv\\sh\\x"},
      {"a\\..\\..\\b", W, "b"},
      {"/a/./b/../c", P, "/a/c"},
      {"/../x", P, "/x"},
      {"../x", P, "x"},
      {"", P, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(normalize_lexically(c.path, c.style), c.expected);
  }
}

TEST(PathTest, strip_prefix_compares_whole_components_regardless_of_ascii_case) {
  struct Case {
    std::string_view path;
    std::string_view base;
    PathStyle style;
    std::optional<std::string> rest;
  };
  const Case cases[] = {
      {"C:\\Data\\Notes\\a.txt", "c:\\data\\notes", W, "a.txt"},
      {"C:\\data\\notes", "C:\\data\\notes", W, ""},
      {"C:\\data\\notesx\\a", "C:\\data\\notes", W, std::nullopt},  // a sibling, not a child
      {"C:\\data", "C:\\data\\notes", W, std::nullopt},
      {"\\\\?\\C:\\data\\a", "C:\\data", W, std::nullopt},  // "\\?\C:" is not "C:"
      {"C:data\\a", "C:\\data", W, std::nullopt},           // drive-relative
      {"/data/Notes/a/b", "/data/notes", P, "a/b"},
      {"/data/\xC3\x84/a", "/data/\xC3\xA4", P, std::nullopt},  // non-ASCII case differs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(strip_prefix_ci(c.path, c.base, c.style), c.rest);
  }
}

TEST(PathTest, reserved_device_names_are_told_by_their_stem) {
  for (std::string_view name : {"CON", "con", "Nul", "AUX.txt", "com1", "LPT9.tar.gz", "CON .txt",
                                "conin$", "COM\xC2\xB9", "PRN  "}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(is_reserved_device_name(name));
  }
  for (std::string_view name : {"CONSOLE", "COM", "COM10", "LPTX", "xCON", "nul_", "a.CON"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(is_reserved_device_name(name));
  }
}

TEST(PathTest, windows_names_that_would_open_something_else_are_unsafe) {
  for (std::string_view name :
       {"a.txt", "..a", ".hidden", "name with blanks.txt", "\xE6\x96\x87"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(windows_name_is_safe(name));
  }
  for (std::string_view name :
       {"NUL", "con.txt", "file.txt:stream", "file::$DATA", "a.", "a ", "...", "a*b", "a?b", "a<b",
        "a|b", "a\"b", "a\x01", "", ".", ".."}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(windows_name_is_safe(name));
  }
}

TEST(PathTest, the_plain_form_drops_the_verbatim_prefix_only_where_it_means_the_same) {
  struct Case {
    std::string verbatim;
    std::string expected;
  };
  const std::string long_name(260, 'a');
  const Case cases[] = {
      {"\\\\?\\C:\\Users\\app", "C:\\Users\\app"},
      {"\\\\?\\C:\\", "C:\\"},
      {"\\\\?\\UNC\\server\\share\\dir", "\\\\server\\share\\dir"},
      {"\\\\?\\C:\\data\\CON\\x", "\\\\?\\C:\\data\\CON\\x"},
      {"\\\\?\\C:\\data\\nul.txt", "\\\\?\\C:\\data\\nul.txt"},
      {"\\\\?\\C:\\data\\dot.", "\\\\?\\C:\\data\\dot."},
      {"\\\\?\\C:\\data\\blank ", "\\\\?\\C:\\data\\blank "},
      {"\\\\?\\C:\\a/b", "\\\\?\\C:\\a/b"},
      {"\\\\?\\C:\\" + long_name, "\\\\?\\C:\\" + long_name},
      {"\\\\?\\Volume{1234}\\x", "\\\\?\\Volume{1234}\\x"},
      {"C:\\plain", "C:\\plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verbatim);
    EXPECT_EQ(plain_form(c.verbatim), c.expected);
  }
}

}  // namespace
}  // namespace kiz_core::access
