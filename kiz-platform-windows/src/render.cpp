// Host build: there is no graphics device, so nothing is drawn.
#ifndef _WIN32
#include <kiz_platform_windows/surface.hpp>

namespace kiz_platform_windows::render {

bool render(const std::shared_ptr<surface::Surface>&) { return false; }

}  // namespace kiz_platform_windows::render
#endif
