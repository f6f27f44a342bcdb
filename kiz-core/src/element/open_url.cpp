#include <kiz_core/element/open_url.hpp>

namespace kiz_core::element::open_url {

std::shared_ptr<OpenUrlReply> request(std::string url) {
  auto reply = std::make_shared<OpenUrlReply>();
  system::ambient_spawn(OpenUrlEntry{std::move(url), reply});
  return reply;
}

}  // namespace kiz_core::element::open_url
