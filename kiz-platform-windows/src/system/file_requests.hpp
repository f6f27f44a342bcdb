// File requests of the engine: the open and save dialogs, opening a path
// with its program, showing a path in its folder and moving a path to the
// Recycle Bin.
//
// Each request runs on its own worker thread ("kiz-paths") in a
// single-threaded COM apartment, so the user-interface thread never waits
// for a dialog; the worker answers with a FileRequest event (kind 69) for
// the root node through a clone of the surface's engine link. The Shell
// work sits behind `FileOps` (file_requests_win.cpp on Windows), so that the
// request and its answer also run in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_core/core/platform_request.hpp>
#include <kiz_core/element/node_event.hpp>

namespace kiz_platform_windows::surface {
class Surface;
}

namespace kiz_platform_windows::file_requests {

using kiz_core::core::FileCommand;

inline constexpr uint8_t kEventFileRequest = 69;
inline constexpr std::string_view kTarget = "kiz_platform_windows::file_requests";
inline constexpr std::string_view kTrashCancelled = "moving to the Recycle Bin was cancelled";

// FileOutcome: the chosen paths and the failure text, if any.
struct FileOutcome {
  std::vector<std::string> paths;
  std::optional<std::string> error;
  friend bool operator==(const FileOutcome&, const FileOutcome&) = default;
};

// FileOps: the Shell side. Tests replace it.
struct FileOps {
  // execute: carries out one request on the calling worker thread; `owner`
  // is the window that owns a dialog.
  FileOutcome (*execute)(const FileCommand& command, uintptr_t owner) = nullptr;
  // spawn: runs `body` on a new thread named `name`; the error text when
  // the thread cannot start.
  std::optional<std::string> (*spawn)(const char* name, std::move_only_function<void()> body) =
      nullptr;
};
[[nodiscard]] const FileOps& ops() noexcept;
// set_ops: replaces the operations; returns the previous ones.
FileOps set_ops(FileOps ops) noexcept;
#if defined(_WIN32)
[[nodiscard]] FileOps win32_ops() noexcept;
#endif

// FilterType: one file type of a dialog: its display name and pattern.
struct FilterType {
  std::string name;
  std::string pattern;
  friend bool operator==(const FilterType&, const FilterType&) = default;
};
// filter_types: each filter as "name (*.a;*.b)" with the pattern "*.a;*.b".
[[nodiscard]] std::vector<FilterType> filter_types(
    const std::vector<kiz_core::core::FileFilter>& filters);

// answer: the FileRequest event's payload: the id, the paths and the
// failure text, if any.
[[nodiscard]] kiz_core::element::payload::FileAnswer answer(uint32_t id, FileOutcome outcome);

// run: starts the request on a worker; dropped without an engine link. A
// worker that cannot start is logged and the request dropped.
void run(const surface::Surface& surface, uint32_t id, const FileCommand& command);

}  // namespace kiz_platform_windows::file_requests
