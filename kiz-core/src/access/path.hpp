// Lexical path handling for the capability checks: components, joins,
// lexical normalisation and case-blind prefix stripping, for POSIX and for
// Windows paths.
//
// Paths are UTF-8 text. The Windows rules follow the Win32 path syntax
// (https://learn.microsoft.com/windows/win32/fileio/naming-a-file): "/" and
// "\" both separate, except after the verbatim prefix "\\?\" where only "\"
// does; a path may start with a prefix (a drive "C:", a UNC share
// "\\server\share", "\\?\..." or "\\.\..."). Every function takes the style, so
// the Windows rules are tested on every build; `kNativeStyle` is the style of
// the running system. Nothing here touches the file system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiz_core::access {

enum class PathStyle : uint8_t { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle kNativeStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativeStyle = PathStyle::Posix;
#endif

// PrefixKind: the forms of a Windows path prefix.
enum class PrefixKind : uint8_t {
  Verbatim,      // \\?\name
  VerbatimUnc,   // \\?\UNC\server\share
  VerbatimDisk,  // \\?\C:
  DeviceNs,      // \\.\name
  Unc,           // \\server\share
  Disk,          // C:
};

enum class ComponentKind : uint8_t { Prefix, RootDir, CurDir, ParentDir, Normal };

// PathComponent: one component. `text` is the component's own text; for a
// prefix it is the prefix with "\" as its separator, for the root "\" or "/".
struct PathComponent {
  ComponentKind kind = ComponentKind::Normal;
  std::string text;
  PrefixKind prefix = PrefixKind::Disk;  // meaningful for Prefix only

  friend bool operator==(const PathComponent&, const PathComponent&) = default;
};

// separator: "\" for Windows, "/" for POSIX.
constexpr char separator(PathStyle style) noexcept {
  return style == PathStyle::Windows ? '\\' : '/';
}
bool is_separator(char c, PathStyle style) noexcept;

// components: the components in order. Repeated separators and "." are
// dropped, except a "." that starts a relative path.
std::vector<PathComponent> components(std::string_view path, PathStyle style);

// prefix_kind: the path's prefix, if it has one (Windows only).
std::optional<PrefixKind> prefix_kind(std::string_view path, PathStyle style);

// is_absolute: POSIX: starts with "/". Windows: a drive followed by a
// separator, a UNC path, or a verbatim or device path. "C:name" and "\name"
// are not absolute.
bool is_absolute(std::string_view path, PathStyle style);

// join: `rest` pushed onto `base`. A `rest` with a prefix (Windows) or an
// absolute one (POSIX) replaces `base`; a Windows `rest` with a root but no
// prefix keeps only the prefix of `base`; anything else is appended after a
// separator.
std::string join(std::string_view base, std::string_view rest, PathStyle style);

// normalize_lexically: the path with "." dropped and ".." removing the last
// name kept so far; ".." never removes the prefix or the root, and one with
// nothing to remove is dropped. The root is written with the style's
// separator.
std::string normalize_lexically(std::string_view path, PathStyle style);

// strip_prefix_ci: the components of `path` after those of `base`, joined by
// the style's separator ("" when the path is the base), comparing each
// component's text with ASCII letters taken regardless of case; none when
// `base` is not a leading part of `path`.
std::optional<std::string> strip_prefix_ci(std::string_view path, std::string_view base,
                                           PathStyle style);

// has_parent_component: whether any component is "..".
bool has_parent_component(std::string_view path, PathStyle style);

// split_last: (the path without its last component, that component's text)
// when the last component is a name; none when it is a prefix, a root, "."
// or "..", or the path is empty.
std::optional<std::pair<std::string, std::string>> split_last(std::string_view path,
                                                              PathStyle style);

// ascii_iequal: byte equality with ASCII letters taken regardless of case.
bool ascii_iequal(std::string_view a, std::string_view b) noexcept;

// --- Names that Windows treats specially. ---

// is_reserved_device_name: whether Win32 opens a device for this name: its
// stem (before the first ".", trailing blanks cut) is CON, PRN, AUX, NUL,
// COM0-9, LPT0-9 (also with the superscript digits 1-3), CONIN$ or CONOUT$,
// in any ASCII case.
bool is_reserved_device_name(std::string_view name) noexcept;

// windows_name_is_safe: whether a name can be opened under Win32 as exactly
// itself: no device name, no ":" (a stream), no character Windows forbids
// (< > " | ? * and controls), no trailing "." or blank (Win32 strips them, so
// the name would alias another).
bool windows_name_is_safe(std::string_view name) noexcept;

}  // namespace kiz_core::access
