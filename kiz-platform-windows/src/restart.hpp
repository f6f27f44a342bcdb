// Restart hand-over: an app restarts by quitting and starting a new copy of
// the program with the same arguments and KIZ_RESTART_AFTER set to its own
// process id. The new copy's launcher waits (at most 10 s) for the old
// process to end before it starts its user-interface thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiz_platform_windows::restart {

inline constexpr std::string_view kRestartAfterVariable = "KIZ_RESTART_AFTER";

// parse_pid: a decimal u32 between optional Unicode white space, with at most
// one leading "+". Anything else (a sign alone, "-", other characters, an
// empty text, a value over 4294967295) gives nothing.
[[nodiscard]] std::optional<uint32_t> parse_pid(std::string_view text);

// pending_pid: the process id in KIZ_RESTART_AFTER, or nothing when it is
// absent, not valid Unicode or malformed.
[[nodiscard]] std::optional<uint32_t> pending_pid();

// remember_executable: records the running executable's path for a later
// relaunch (the updater calls it while installing), or gives the error of
// finding that path and leaves the record as it was.
[[nodiscard]] std::expected<void, std::string> remember_executable();

// relaunch: starts the recorded executable, else the running one, with this
// process's arguments (without the program path), the current environment
// plus KIZ_RESTART_AFTER = this process's id, and the standard streams on the
// null device. It does not wait for the new process.
[[nodiscard]] std::expected<void, std::string> relaunch();

// append_argument: `argument` added to a Windows command line so that the
// C runtime and CommandLineToArgvW read it back unchanged.
void append_argument(std::u16string& command_line, std::u16string_view argument);

// with_variable: an environment block (NUL-terminated "name=value" strings
// followed by one more NUL) without any entry of `name` (ASCII case ignored)
// and with "name=value" added at its end.
[[nodiscard]] std::u16string with_variable(std::u16string_view block, std::u16string_view name,
                                           std::u16string_view value);

namespace detail {

// start: the start step of `relaunch` for a given program and arguments.
[[nodiscard]] std::expected<void, std::string> start(const std::filesystem::path& program,
                                                     const std::vector<std::u16string>& arguments);

// current_arguments: this process's command-line arguments after the
// program path.
[[nodiscard]] std::vector<std::u16string> current_arguments();

// remembered_executable: the recorded path, if any.
[[nodiscard]] std::optional<std::filesystem::path> remembered_executable();

}  // namespace detail
}  // namespace kiz_platform_windows::restart
