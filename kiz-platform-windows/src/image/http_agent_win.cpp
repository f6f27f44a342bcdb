// The picture loads' HTTP agents over the engine's WinHTTP backend.
#include <kiz_platform_windows/image/http_agent.hpp>

namespace kiz_platform_windows::image {

bool install_image_http_agents() {
  // Both kinds go through the backend's one client, which takes the
  // system's proxy settings for every host, loopback hosts included.
  static const bool installed = kiz_core::image::install_http_agents(
      [](bool) { return backend_http_agent(kiz_engine::net::http_backend()); });
  return installed;
}

}  // namespace kiz_platform_windows::image
