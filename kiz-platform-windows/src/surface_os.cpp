// Host build: no windows to invalidate or post to.
#ifndef _WIN32
#include <kiz_platform_windows/surface_os.hpp>

namespace kiz_platform_windows::surface {

WindowOps default_window_ops() noexcept { return {}; }

std::string system_font_family() { return "Segoe UI"; }

}  // namespace kiz_platform_windows::surface
#endif
