// The app's configuration and the format of `app.json`, the file in the app
// directory that carries the app's identity and shell settings at run time.
//
// `AppConfig` starts from its defaults; `apply` copies the keys of a parsed
// `app.json` over them. A key of the wrong JSON type is ignored, unknown keys
// are ignored, and a file that does not parse keeps every default. The
// updater reads the same file's `id`.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kiz_platform_windows::app_json {

// Appearance: the `appearance` key; 0 follows the system.
enum class Appearance : uint8_t { System = 0, Light = 1, Dark = 2 };

// Duration: whole seconds and nanoseconds.
struct Duration {
  uint64_t seconds = 0;
  uint32_t nanoseconds = 0;
  friend bool operator==(const Duration&, const Duration&) = default;
};

// RuntimeLimits: the limits that the engine applies to the app's run time:
// five counts and sizes, then two durations. Their meaning is the engine's;
// the shell only chooses the values.
struct RuntimeLimits {
  std::array<uint64_t, 5> amounts{268'435'456, 4'194'304, 8'000'000, 1'000'000, 200'000};
  std::array<Duration, 2> durations{Duration{10, 0}, Duration{2, 0}};

  // unlimited: the values the launcher runs compiled apps with: no first
  // limit, 4 MiB, then no limit at all.
  static RuntimeLimits unlimited();

  friend bool operator==(const RuntimeLimits&, const RuntimeLimits&) = default;
};

// FileTypeDecl: one file type that the app opens, registered with the shell.
struct FileTypeDecl {
  std::string name;
  std::vector<std::string> extensions;  // lower case, without a leading "."
  std::vector<std::string> mime_types;
  std::vector<std::string> content_types;
  bool editor = false;  // role "editor"; "viewer" otherwise

  // Read: the accepted entries and one message per rejected entry.
  struct Read {
    std::vector<FileTypeDecl> entries;
    std::vector<std::string> messages;
  };

  // read_entries: the `fileTypes` value, element by element. Each message
  // starts with "fileTypes: ".
  static Read read_entries(const nlohmann::json& value);

  // read_list: the accepted entries of `read_entries`; messages are dropped.
  static std::vector<FileTypeDecl> read_list(const nlohmann::json& value);

  friend bool operator==(const FileTypeDecl&, const FileTypeDecl&) = default;
};

// AppConfig: the app's identity and shell settings. A default-made value holds
// the defaults that apply without an `app.json`.
struct AppConfig {
  std::string id = "com.orvandelle.kiz.host";
  std::string name = "kiz";
  std::vector<std::string> schemes;
  std::vector<FileTypeDecl> file_types;
  std::optional<std::filesystem::path> icon;      // icon.ico, when it is a file
  std::optional<std::filesystem::path> data_dir;  // unset: the data folder under APPDATA
  std::optional<std::filesystem::path> assets;    // the app's own files
  RuntimeLimits limits;
  std::array<uint32_t, 2> default_size{1200, 800};  // logical pixels
  bool transparent = false;   // the main window is composited and custom-framed
  bool skip_taskbar = false;  // the main window has no taskbar button
  bool register_toast_activator = false;
  bool single_instance = false;
  Appearance appearance = Appearance::System;
};

// StringTest: whether one element of a string list is valid.
using StringTest = std::function<bool(std::string_view)>;

// read_string_list: the strings of `entry[key]`. A missing key gives an empty
// list; a value that is not an array of strings gives "`{name}`: `{key}` is
// not an array of strings"; an element that fails `test` gives "`{name}`:
// {element JSON} is not valid in `{key}`". A later element equal to an earlier
// one when ASCII case is ignored is skipped.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> read_string_list(
    const nlohmann::json& entry, std::string_view name, std::string_view key,
    const StringTest& test);

// The element tests of the file-type lists.
[[nodiscard]] bool is_valid_extension(std::string_view text);
[[nodiscard]] bool is_valid_mime_type(std::string_view text);
[[nodiscard]] bool is_valid_content_type(std::string_view text);

// parse: the text of an `app.json` as one JSON value, or nothing when it is
// not valid UTF-8, not valid JSON, nested deeper than `kMaxDepth`, or followed
// by anything but blanks, tabs, line feeds and carriage returns.
inline constexpr int kMaxDepth = 128;
[[nodiscard]] std::optional<nlohmann::json> parse(std::string_view text);

// apply: copies the known keys of `value` that have the expected type over
// `config`.
void apply(AppConfig& config, const nlohmann::json& value);

// read_file: the bytes of the file, or nothing when it is missing or cannot be
// read.
[[nodiscard]] std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace kiz_platform_windows::app_json
