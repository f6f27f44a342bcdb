// Opening addresses from component code: the request is queued for the
// core with a reply cell; the core checks the text and the app's `openUrl`
// grant and asks the platform to open it with the system's handler.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include <kiz_core/element/system/host_task.hpp>

namespace kiz_core::element::open_url {

// OpenUrlOutcome: the core's answer: empty when the address was handed to
// the platform, else the refusal's message.
using OpenUrlOutcome = std::string;
using OpenUrlReply = system::ReplyCell<OpenUrlOutcome>;

// OpenUrlEntry: the executor entry of one request.
struct OpenUrlEntry {
  std::string url;
  std::shared_ptr<OpenUrlReply> reply;
};

// request: queues the entry (`system::ambient_spawn`) and gives the reply
// cell; a caller that does not wait simply drops it.
std::shared_ptr<OpenUrlReply> request(std::string url);

}  // namespace kiz_core::element::open_url
