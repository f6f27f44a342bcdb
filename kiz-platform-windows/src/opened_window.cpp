#include <kiz_platform_windows/opened_window.hpp>

namespace kiz_platform_windows::opened_window {

kiz_core::element::Size default_size(const kiz_core::element::WindowOptions& options) {
  if (options.default_size && options.default_size->width >= 1.0f &&
      options.default_size->height >= 1.0f) {
    return *options.default_size;
  }
  return {kDefaultWidth, kDefaultHeight};
}

#if !defined(_WIN32)
// Without Win32 there are no windows to open.
void handle_request(Host, uint32_t, const kiz_core::core::DesktopRequest&) {}
void remove(uint32_t) {}
void destroy_all() {}
bool exists(uint32_t) { return false; }
uintptr_t hwnd_of(uint32_t) { return 0; }
view::ViewRef root_of(uint32_t) { return nullptr; }
bool render(uint32_t) { return false; }
#endif

}  // namespace kiz_platform_windows::opened_window
