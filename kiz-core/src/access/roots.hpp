// File roots of the grants and the tests of paths against them, the
// canonical form of native paths, and the environment allow-list.
//
// A root text of `fs.read` or `fs.write` is an absolute native path, a path
// relative to the app directory, or one of the placeholders "${homeDir}",
// "${dataDir}" and "${pluginDir}" followed by "/" and a relative rest. Root
// texts never climb: ".." anywhere is refused before anything is expanded.
// Paths are native UTF-8 text in the native style (access/path.hpp).
#pragma once

#include <cstdint>
#include <expected>
#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/access/path.hpp>
#include <kiz_core/element/system/io_error.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kiz_core::access {

using element::system::IoError;

inline constexpr std::string_view kHomePlaceholder = "${homeDir}";
inline constexpr std::string_view kDataPlaceholder = "${dataDir}";
inline constexpr std::string_view kPluginPlaceholder = "${pluginDir}";

inline constexpr std::string_view kUseHomeDir = "use ${homeDir} for the native home directory";
inline constexpr std::string_view kBadRoot =
    "filesystem roots must use valid host placeholders and contain no traversal";
inline constexpr std::string_view kNoAppDir =
    "host application directory unavailable for relative filesystem root";
inline constexpr std::string_view kInvalidPath = "invalid filesystem path";
inline constexpr std::string_view kNotAbsolute =
    "filesystem paths must be absolute and contain no parent traversal";

// HostFolders: the folders that roots and placeholder paths expand against;
// each may be unknown.
struct HostFolders {
  std::optional<std::string> home_dir;    // ${homeDir}
  std::optional<std::string> plugin_dir;  // ${pluginDir}: the app directory
  std::optional<std::string> data_dir;    // ${dataDir}
};

enum class AccessMode : uint8_t { Read = 0, Write = 1 };

// validate_root: nothing for a valid root text, else the refusal message.
std::optional<std::string> validate_root(std::string_view root);

// expand_root_placeholders: the absolute native path a root text (or a
// placeholder path) names, or the refusal message.
std::expected<std::string, std::string> expand_root_placeholders(const HostFolders& folders,
                                                                 std::string_view root);

// join_anchor: `rest` (plain names and "." only) appended to `anchor`, or
// "filesystem root `{root}` leaves its anchor".
std::expected<std::string, std::string> join_anchor(std::string_view anchor, std::string_view rest,
                                                    std::string_view root_text);

// canonical_path: the canonical path of an existing file or folder, links,
// "." and ".." resolved, in its plain form where that names the same entry.
std::expected<std::string, IoError> canonical_path(std::string_view path);

// plain_form: a Windows final path with its verbatim prefix removed where
// the plain form means the same (Windows style, any build).
std::string plain_form(std::string_view verbatim);

// canonicalize_existing: the canonical path of the longest existing leading
// part of `path`, followed by the rest of its names unchanged; or
// `kInvalidPath` when no leading part can be canonicalised.
std::expected<std::string, std::string> canonicalize_existing(std::string_view path);

// strip_root_prefix: the rest of `path` below `root`, compared component by
// component regardless of ASCII case (native style).
inline std::optional<std::string> strip_root_prefix(std::string_view path, std::string_view root) {
  return strip_prefix_ci(path, root, kNativeStyle);
}

// resolve_native_path: an absolute path without ".." resolved through its
// longest existing ancestor, or `kNotAbsolute` / `kInvalidPath`.
std::expected<std::string, std::string> resolve_native_path(std::string_view path);

// FsCheck: the result of `check_fs_path`.
namespace fs_check {
struct Granted {
  std::string path;  // the resolved path, which the service must use
};
struct Invalid {
  std::string message;
};
struct NotGranted {
  std::string message;
};
}  // namespace fs_check
using FsCheck = std::variant<fs_check::Granted, fs_check::Invalid, fs_check::NotGranted>;

// check_fs_path: whether `path` lies under a root of `mode` in both sets.
FsCheck check_fs_path(const AccessGrants& grants, std::string_view path, const HostFolders& folders,
                      AccessMode mode);

// env_allowlist: whether a script may read the environment variable `name`:
// a built-in presentation variable, or one that `process.env` names in both
// sets (ASCII case ignored).
bool env_allowlist(const AccessGrants& grants, std::string_view name);

// kEnvAllowlist: the built-in list.
extern const std::string_view kEnvAllowlist;

}  // namespace kiz_core::access
