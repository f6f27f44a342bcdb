// The operating-system integration as the application shell's
// `ports::Shell`: URL schemes, file types and single instance at start, the
// launch links and hand-overs of the main window, and the user's settings.
#pragma once

#include <string>

namespace kiz_platform_windows::system {

// install_shell_port: makes this layer the shell's `ports::Shell` (Windows).
void install_shell_port();

// system_time_zone: the key name of the system's time zone, or "UTC".
[[nodiscard]] std::string system_time_zone();

}  // namespace kiz_platform_windows::system
