#include <kiz_platform_windows/window_state.hpp>

#include <algorithm>

namespace kiz_platform_windows::window_state {

Pixels content_pixels(float width, float height, float scale) noexcept {
  return Pixels{std::max(window::round_to_i32(width * scale), int32_t{1}),
                std::max(window::round_to_i32(height * scale), int32_t{1})};
}

}  // namespace kiz_platform_windows::window_state
