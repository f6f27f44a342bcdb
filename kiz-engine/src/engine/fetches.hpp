// Engine fetches: the component tree queues its fetches; once per frame step
// the host-request service starts them, network requests through the
// engine's network stack and the app's own files ("asset:" URLs) through its
// asset loader. Results come back as `HttpResponse` and
// `HttpBlockingResult` messages, are matched with the table of open fetches
// by requester and sequence, and go to the requesting fetch of the tree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <kiz_core/runtime/media.hpp>
#include <kiz_engine/engine/channel.hpp>
#include <kiz_engine/engine/engine_message.hpp>
#include <kiz_engine/net.hpp>

namespace kiz_engine {

// Requester kinds: 0 the engine itself (results are dropped), 1 a fetch of
// the component tree (the id is the tree's request id).
inline constexpr uint32_t kEngineRequester = 0;
inline constexpr uint32_t kTreeRequester = 1;

// AbortHandle: releasing it stops the running request.
class AbortHandle {
 public:
  virtual ~AbortHandle() = default;
};

// NetworkStack: the engine's web-request service. `start` runs the request
// and sends every part of the response through `reply`, from any thread;
// the request follows redirects itself only when `follow_redirects`.
class NetworkStack {
 public:
  virtual ~NetworkStack() = default;
  virtual std::unique_ptr<AbortHandle> start(FetchRequest request, bool follow_redirects,
                                             HttpResponseCallback reply) = 0;
};

// http_network_stack: the network stack over the engine's HTTP layer.
std::shared_ptr<NetworkStack> http_network_stack(std::shared_ptr<net::HttpBackend> backend);

// AssetLoader: loads the app's own files by their path inside the app's
// files ("img/a.png" for "asset:/img/a.png"); may be called on any thread.
using AssetLoader = kiz_core::runtime::media::AssetProvider;

// OpenFetch: one entry of the table of open fetches.
struct OpenFetch {
  // request: kept for a redirect decision (none while the client follows).
  std::optional<FetchRequest> request;
  std::unique_ptr<AbortHandle> abort;
  uint64_t sequence = 0;
  // redirects: how many redirects led to this request.
  uint32_t redirects = 0;
};

// mime_type_for_path: the content type for the extension of the path's
// last name, "application/octet-stream" when it has none or an unknown one.
std::string_view mime_type_for_path(std::string_view path);

// Error texts of the fetches.
inline constexpr std::string_view kNoAssetLoader = "this host cannot load assets";
inline constexpr std::string_view kNoNetworkStack = "this host has no network stack";

}  // namespace kiz_engine
