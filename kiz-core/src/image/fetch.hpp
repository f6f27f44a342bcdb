// The HTTP fetch of media loads: GET requests through one of two shared
// agents (loopback hosts without a proxy, every other host with the default
// proxy settings), redirects followed here with each target checked against
// the grants, the body bounded at 64 MiB and read in chunks that observe the
// load's cancel flag and report progress.
//
// The HTTP client itself is the engine's: it installs an `HttpAgentFactory`
// at start-up. Agents never follow redirects and never turn an error status
// into a transport error; every status comes back as a response.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <kiz_core/image/cached_headers.hpp>
#include <kiz_core/image/load_source.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiz_core::image {

// FetchResponse: the final answer of a fetch. The body is empty for
// statuses of 300 and above.
struct FetchResponse {
  std::vector<uint8_t> body;
  CachedHeaders headers;
  uint16_t status = 0;
};

using FetchResult = std::expected<FetchResponse, std::string>;

// HttpResponse: a sent request whose head has arrived.
class HttpResponse {
 public:
  virtual ~HttpResponse() = default;
  virtual uint16_t status() const = 0;
  // headers: as received, names compared without regard to ASCII case.
  virtual const HeaderList& headers() const = 0;
  // content_length: the stated body length, if any.
  virtual std::optional<uint64_t> content_length() const = 0;
  // read: up to `buffer.size()` body bytes; 0 at the end; an error text.
  virtual std::expected<std::size_t, std::string> read(std::span<uint8_t> buffer) = 0;
};

// HttpAgent: sends GET requests. Each whole request is bounded by 60 s.
class HttpAgent {
 public:
  virtual ~HttpAgent() = default;
  // get: sends the request; a transport error (or a refused header) is the
  // error text.
  virtual std::expected<std::unique_ptr<HttpResponse>, std::string> get(
      const std::string& url, const HeaderList& headers) = 0;
};

// HttpAgentFactory: builds the agent of one kind (loopback or general).
using HttpAgentFactory = std::function<std::shared_ptr<HttpAgent>(bool loopback)>;

// install_http_agents: the factory that `http_agent` builds from; only the
// first installation counts, and only before the first fetch.
bool install_http_agents(HttpAgentFactory factory);

// http_agent: the shared agent of that kind, built once on first use. Without
// an installed factory it answers an agent that fails every request.
std::shared_ptr<HttpAgent> http_agent(bool loopback);

// is_loopback_url: the URL parses and its host is "localhost" (ASCII case
// ignored), an IPv4 address 127.x.x.x or the IPv6 address ::1.
bool is_loopback_url(std::string_view url);

inline constexpr uint32_t kMaxRedirects = 20;
inline constexpr std::size_t kBodyChunk = 16384;

// fetch_following_redirects: GET `url` with `headers`, following 301, 302,
// 303, 307 and 308 answers (at most 20) through `resolve_redirect`.
FetchResult fetch_following_redirects(const std::string& url, const HeaderList& headers,
                                      const access::AccessGrants& grants,
                                      const CancelFlag& cancel, const ProgressFn& progress);

// FetchHook: a replacement for the built-in fetch (in `LoadOptions` or
// process-wide).
class FetchHook {
 public:
  virtual ~FetchHook() = default;
  virtual FetchResult fetch(const std::string& url, const HeaderList& headers,
                            const LoadOptions& options, const CancelFlag& cancel,
                            const ProgressFn& progress) = 0;
};

// set_process_fetch_hook: the process-wide hook (nullptr removes it).
void set_process_fetch_hook(std::shared_ptr<FetchHook> hook);

// fetch_with_hook: the options' hook, else the process-wide hook, else
// `fetch_following_redirects`; then "cancelled" when the cancel flag is set
// and the size message for a body above 64 MiB.
FetchResult fetch_with_hook(const std::string& url, const HeaderList& headers,
                            const LoadOptions& options, const CancelFlag& cancel,
                            const ProgressFn& progress);

// resolve_redirect: the checked redirect target; an https URL may redirect
// only to https ("redirect from https to `{}` refused").
std::expected<std::string, std::string> resolve_redirect(const access::AccessGrants& grants,
                                                         std::string_view current,
                                                         std::string_view location);

}  // namespace kiz_core::image
