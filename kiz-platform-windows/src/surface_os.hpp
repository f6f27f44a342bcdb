// The operating-system side of the surface: the default window operations
// and the system's message font.
#pragma once

#include <cstdint>
#include <string>

#include <kiz_platform_windows/surface.hpp>

namespace kiz_platform_windows::surface {

// The node event kind of a launch URL.
inline constexpr uint8_t kEventKindUrlScheme = 73;

// default_window_ops: InvalidateRect and PostMessageW on Windows; nothing
// elsewhere.
WindowOps default_window_ops() noexcept;

// system_font_family: the face name of the system's message font, or
// "Segoe UI".
std::string system_font_family();

}  // namespace kiz_platform_windows::surface
