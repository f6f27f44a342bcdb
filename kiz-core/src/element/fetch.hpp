// Fetch requests through the core: how compiled components, the feed reader
// and `Fonts.registerFont` reach the network, and how fonts are registered.
//
// The requester builds a `RequestRecord`, queues a fetch entry on the engine
// thread's executor and awaits its `FetchReply`. The host-request layer of
// the core tests the request against the network grants (`serve_fetch`),
// runs it through the engine's HTTP client (a `FetchTransport`) and fills the
// reply exactly once. Everything here runs on the engine thread.
#pragma once

#include <cstdint>
#include <functional>
#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/element/system/host_task.hpp>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kiz_core::element::fetch {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// RequestRecord: an HTTP request for the host-request layer.
struct RequestRecord {
  std::string method;
  std::string url;
  HeaderPairs headers;
  std::optional<std::vector<uint8_t>> body;
  uint64_t options = 1;  // the option word; 1 for the GET builders
};

// get_request: a GET of `url` (copied, or moved in).
RequestRecord get_request(std::string_view url);
RequestRecord get_request_owned(std::string url);

// ResponseRecord: an answered request.
struct ResponseRecord {
  std::string status_text;
  std::string url;  // the final URL after redirects
  HeaderPairs headers;
  uint16_t status = 0;
  std::vector<uint8_t> body;
};

// FetchOutcome: what fills a `FetchReply` (pending is the empty cell).
namespace fetch_outcome {
struct Denied {
  std::string message;
  std::string resource;
};
struct Failed {
  std::string error;
};
struct Answered {
  ResponseRecord response;
};
}  // namespace fetch_outcome
using FetchOutcome =
    std::variant<fetch_outcome::Denied, fetch_outcome::Failed, fetch_outcome::Answered>;

using FetchReply = system::ReplyCell<FetchOutcome>;

// FetchEntry: the executor entry of one fetch.
struct FetchEntry {
  std::unique_ptr<RequestRecord> request;
  std::shared_ptr<FetchReply> reply;
};

// start_fetch: a pending reply and the entry that holds its second reference.
std::pair<std::shared_ptr<FetchReply>, FetchEntry> start_fetch(RequestRecord request);

// FontOutcome and the font entry, of the same shape.
namespace font_outcome {
struct Failed {
  std::string error;
};
struct Done {
  std::string family;
};
}  // namespace font_outcome
using FontOutcome = std::variant<font_outcome::Failed, font_outcome::Done>;
using FontReply = system::ReplyCell<FontOutcome>;

struct FontEntry {
  std::vector<uint8_t> bytes;
  std::shared_ptr<FontReply> reply;
};

std::pair<std::shared_ptr<FontReply>, FontEntry> start_font_registration(
    std::vector<uint8_t> bytes);

// fetch: the future of one request: queues its entry (`system::ambient_spawn`)
// on the first poll and ends with the reply.
task::Task<FetchOutcome> fetch(RequestRecord request);

// FetchTransport: the engine's HTTP client. `done` is called once, on the
// engine thread, with the answer or a failure text.
class FetchTransport {
 public:
  virtual ~FetchTransport() = default;
  using Done = std::move_only_function<void(std::variant<ResponseRecord, std::string>)>;
  virtual void start(RequestRecord request, Done done) = 0;
};

// admit_fetch: the network grants' check of a fetch entry. A refused
// request fills the reply with the refusal ("fetch {method} {url} is not
// granted: {hint}") and answers false; an admitted one takes the URL in the
// form the check returns and answers true.
bool admit_fetch(FetchEntry& entry, const access::AccessGrants& grants);

// serve_fetch: the host-request layer's handling of a fetch entry: the
// network grants first (`admit_fetch`), then the transport; the reply is
// filled exactly once.
void serve_fetch(FetchEntry entry, const access::AccessGrants& grants, FetchTransport& transport);

}  // namespace kiz_core::element::fetch
