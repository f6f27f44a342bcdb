// The input layer of the application shell (`ports::Input`): the window
// procedure's pointer and wheel input goes to the dispatcher of the window's
// surface.
#pragma once

namespace kiz_platform_windows::input {

// install_input_port: makes the dispatcher the shell's `ports::Input`
// (Windows; the surface port must be installed too, it owns the surfaces).
void install_input_port();

}  // namespace kiz_platform_windows::input
