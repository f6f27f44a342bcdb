#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <kiz_core/access/path.hpp>
#include <kiz_core/access/url.hpp>
#include <kiz_core/image/fetch.hpp>
#include <mutex>

namespace kiz_core::image {

namespace {

// UnavailableAgent: the agent of a process whose engine installed no client.
class UnavailableAgent final : public HttpAgent {
 public:
  std::expected<std::unique_ptr<HttpResponse>, std::string> get(const std::string&,
                                                                const HeaderList&) override {
    return std::unexpected(std::string("no HTTP client is installed"));
  }
};

struct Agents {
  std::mutex lock;
  HttpAgentFactory factory;
  bool used = false;
  std::once_flag once[2];
  std::shared_ptr<HttpAgent> agent[2];
};

Agents& agents() {
  static Agents* a = new Agents();  // lives for the rest of the process
  return *a;
}

std::mutex g_hook_lock;
std::shared_ptr<FetchHook> g_process_hook;

bool is_redirect(uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

const std::string* first_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (access::ascii_iequal(key, name)) return &value;
  }
  return nullptr;
}

}  // namespace

std::string size_message() { return fmt::format("larger than {} bytes", kMaxSourceBytes); }

bool install_http_agents(HttpAgentFactory factory) {
  Agents& a = agents();
  std::lock_guard guard(a.lock);
  if (a.used || a.factory) return false;
  a.factory = std::move(factory);
  return true;
}

std::shared_ptr<HttpAgent> http_agent(bool loopback) {
  Agents& a = agents();
  const int kind = loopback ? 1 : 0;
  std::call_once(a.once[kind], [&] {
    HttpAgentFactory factory;
    {
      std::lock_guard guard(a.lock);
      a.used = true;
      factory = a.factory;
    }
    std::shared_ptr<HttpAgent> built = factory ? factory(loopback) : nullptr;
    a.agent[kind] = built ? std::move(built) : std::make_shared<UnavailableAgent>();
  });
  return a.agent[kind];
}

bool is_loopback_url(std::string_view url) {
  const std::optional<access::url::Url> u = access::url::parse(url);
  if (!u || !u->host) return false;
  const std::string& host = *u->host;
  if (access::ascii_iequal(host, "localhost")) return true;
  if (host == "[::1]") return true;
  // A serialised IPv4 host: four decimal octets.
  if (host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos &&
      std::count(host.begin(), host.end(), '.') == 3) {
    return true;
  }
  return false;
}

std::expected<std::string, std::string> resolve_redirect(const access::AccessGrants& grants,
                                                         std::string_view current,
                                                         std::string_view location) {
  std::expected<std::string, std::string> target =
      runtime::media::check_redirect_target(grants, current, location);
  if (!target) return target;
  if (current.starts_with("https://") && !target->starts_with("https://")) {
    return std::unexpected(fmt::format("redirect from https to `{}` refused", *target));
  }
  return target;
}

FetchResult fetch_following_redirects(const std::string& url, const HeaderList& headers,
                                      const access::AccessGrants& grants,
                                      const CancelFlag& cancel, const ProgressFn& progress) {
  // 1.
  std::string current = url;
  uint32_t redirects = 0;
  for (;;) {
    // 2.-3. The agent of the URL's kind; the request.
    const std::shared_ptr<HttpAgent> agent = http_agent(is_loopback_url(current));
    std::expected<std::unique_ptr<HttpResponse>, std::string> sent = agent->get(current, headers);
    if (!sent) return std::unexpected(std::move(sent.error()));
    HttpResponse& response = **sent;
    const uint16_t status = response.status();
    // 4. Redirects, each target checked.
    if (is_redirect(status)) {
      const std::string* location = first_header(response.headers(), "location");
      if (location == nullptr || !visible_ascii(*location)) {
        return std::unexpected(fmt::format("{}: redirect without a Location", current));
      }
      std::expected<std::string, std::string> next = resolve_redirect(grants, current, *location);
      if (!next) return std::unexpected(std::move(next.error()));
      current = std::move(*next);
      if (++redirects > kMaxRedirects) return std::unexpected(std::string("too many redirects"));
      continue;
    }
    // 5.-6. The final answer; statuses of 300 and above carry no body.
    FetchResponse out;
    out.headers = CachedHeaders::from_response(response.headers());
    out.status = status;
    if (status >= 300) return out;
    // 7. The body, bounded, in chunks.
    const std::optional<uint64_t> stated = response.content_length();
    if (stated && *stated > kMaxSourceBytes) return std::unexpected(size_message());
    if (stated) out.body.reserve(static_cast<std::size_t>(*stated));
    std::array<uint8_t, kBodyChunk> chunk;
    for (;;) {
      if (cancel && cancel->load(std::memory_order_acquire)) {
        return std::unexpected(std::string("cancelled"));
      }
      std::expected<std::size_t, std::string> n = response.read(chunk);
      if (!n) return std::unexpected(std::move(n.error()));
      if (*n == 0) break;
      if (out.body.size() + *n > kMaxSourceBytes) return std::unexpected(size_message());
      out.body.insert(out.body.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
      if (progress) progress(out.body.size(), stated.value_or(0));
    }
    return out;
  }
}

void set_process_fetch_hook(std::shared_ptr<FetchHook> hook) {
  std::lock_guard guard(g_hook_lock);
  g_process_hook = std::move(hook);
}

FetchResult fetch_with_hook(const std::string& url, const HeaderList& headers,
                            const LoadOptions& options, const CancelFlag& cancel,
                            const ProgressFn& progress) {
  std::shared_ptr<FetchHook> hook = options.fetch_hook;
  if (!hook) {
    std::lock_guard guard(g_hook_lock);
    hook = g_process_hook;
  }
  FetchResult result = hook ? hook->fetch(url, headers, options, cancel, progress)
                            : fetch_following_redirects(url, headers, *options.grants, cancel,
                                                        progress);
  if (!result) return result;
  if (cancel && cancel->load(std::memory_order_acquire)) {
    return std::unexpected(std::string("cancelled"));
  }
  if (result->body.size() > kMaxSourceBytes) return std::unexpected(size_message());
  return result;
}

}  // namespace kiz_core::image
