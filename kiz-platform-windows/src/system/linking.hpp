// URL schemes, file types and single instance: the app's registration with
// the Windows shell for the current user, the links among a launch's
// arguments, and the hand-over of a second launch to the running instance.
//
// The names, the argument classification and the order of the registry
// writes are portable and below (the registry behind `Registry`); the Win32
// side — the mutex, the hand-over by WM_COPYDATA and the main window's
// subclass — is in linking_win.cpp.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_platform_windows/app_json.hpp>
#include <kiz_platform_windows/system/single_instance.hpp>

namespace kiz_platform_windows::app_window {
class AppWindow;
}
namespace kiz_platform_windows::surface {
class Surface;
}

namespace kiz_platform_windows::linking {

using app_json::FileTypeDecl;

inline constexpr std::string_view kTarget = "kiz_platform_windows::linking";

// WM_COPYDATA codes: a whole launch (compact JSON of a LaunchRecord, UTF-8)
// and one link (UTF-16LE code units).
inline constexpr uint32_t kCodeLaunch = 0x4B495A49;  // "KIZI"
inline constexpr uint32_t kCodeLink = 0x4B495A4C;    // "KIZL"
// The main window's subclass id.
inline constexpr uintptr_t kSubclassId = 0x4B495A4C;

// sanitize_id: every character other than ASCII letters, digits, "-" and "."
// (each non-ASCII character included) becomes "_".
[[nodiscard]] std::string sanitize_id(std::string_view app_id);

// marker_name: "kiz.app." + the sanitized id (the window property).
[[nodiscard]] std::string marker_name(std::string_view app_id);
// mutex_name: "Local\kiz-app-" + the sanitized id.
[[nodiscard]] std::string mutex_name(std::string_view app_id);
// prog_id: the sanitized id, ".", and n (from 1).
[[nodiscard]] std::string prog_id(std::string_view app_id, std::size_t n);
// command_of: "\"EXE\" \"%1\"".
[[nodiscard]] std::string command_of(std::string_view exe);

// path_of: a path from UTF-8 text.
[[nodiscard]] std::filesystem::path path_of(std::string_view utf8);

// file_url: the standard file: URL of an absolute path (percent-encoding all
// but unreserved characters and the separators), or none for a relative
// path.
[[nodiscard]] std::optional<std::string> file_url(const std::filesystem::path& path);

// classify_argument: a link when the argument is a URL of one of the
// schemes (unchanged), or names an existing regular file of a declared type
// (its file: URL); else none.
[[nodiscard]] std::optional<std::string> classify_argument(
    std::string_view argument, const std::optional<std::filesystem::path>& cwd,
    const std::vector<std::string>& schemes, const std::vector<FileTypeDecl>& file_types);

// links_from_args: the links among `args`, in order.
[[nodiscard]] std::vector<std::string> links_from_args(
    const std::vector<std::string>& args, const std::optional<std::filesystem::path>& cwd,
    const std::vector<std::string>& schemes, const std::vector<FileTypeDecl>& file_types);

// link_text: the text of a link hand-over: cbData / 2 UTF-16LE units (an odd
// last byte ignored), unpaired surrogates as U+FFFD.
[[nodiscard]] std::string link_text(const uint8_t* bytes, std::size_t size);

// link_bytes: the UTF-16LE bytes of a link.
[[nodiscard]] std::vector<uint8_t> link_bytes(std::string_view link);

// SystemError: a system error code and its text.
struct SystemError {
  uint32_t code = 0;
  std::string text;
};

// Registry: the current user's registry keys (paths under HKEY_CURRENT_USER).
class Registry {
 public:
  virtual ~Registry() = default;
  // read_default: the key's default string value, or none.
  virtual std::optional<std::string> read_default(const std::string& key) = 0;
  // set_string: writes a REG_SZ value (none: the default value), making
  // missing keys.
  virtual std::expected<void, SystemError> set_string(const std::string& key,
                                                      const std::optional<std::string>& name,
                                                      const std::string& data) = 0;
};

// register_schemes: writes each scheme's keys unless its command is already
// current; a failure is logged and affects that scheme only.
void register_schemes(Registry& registry, const std::expected<std::string, SystemError>& exe,
                      std::string_view app_name, const std::vector<std::string>& schemes);

// register_file_types: the OpenWithProgids entries of every extension (each
// start), then each ProgID whose command is not current; the first failure
// is logged and stops the rest.
void register_file_types(Registry& registry, const std::expected<std::string, SystemError>& exe,
                         std::string_view app_id, const std::vector<FileTypeDecl>& file_types);

// --- Win32 side (linking_win.cpp) ---

// register_links: at start, before the main window: registers the schemes
// and file types, takes the single-instance mutex and, when another instance
// runs, hands this launch to it. True when the launch was handed over and
// the process ends without a window.
bool register_links(const app_json::AppConfig& config);

// hand_over: sends `data` with `code` to the first top-level window that
// carries the marker property; true when it answered 1.
bool hand_over(const std::wstring& marker, uint32_t code, const std::vector<uint8_t>& data);

// claimed_schemes: the schemes `register_links` registered, and "file"
// when it registered file types: the links the app takes.
[[nodiscard]] std::vector<std::string> claimed_schemes();

// take_pending_links: this launch's links, taken out.
[[nodiscard]] std::vector<std::string> take_pending_links();

// mark_window: makes `root` the target of later launches (its marker
// property and subclass); events go to `surface`. Nothing unless
// `register_links` prepared a marker name.
void mark_window(void* root, std::weak_ptr<app_window::AppWindow> window,
                 std::weak_ptr<surface::Surface> surface);

}  // namespace kiz_platform_windows::linking
