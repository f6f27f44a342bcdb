// Engine fetches and the host-request service.
#include <kiz_engine/engine/fetches.hpp>

#include <algorithm>
#include <array>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include <kiz_core/access/network.hpp>
#include <kiz_core/base/utf8.hpp>
#include <kiz_core/core/components/source_rules.hpp>
#include <kiz_engine/engine/state.hpp>

namespace kiz_engine {

namespace {

namespace components = kiz_core::core::components;
namespace reply_event = kiz_core::core::components::reply_event;

constexpr uint32_t kRedirectLimit = 20;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequal(text.substr(0, prefix.size()), prefix);
}

uint64_t requester_key(uint32_t kind, uint32_t id) { return (uint64_t{kind} << 32) | id; }

std::string without_query(std::string_view url) {
  return std::string(url.substr(0, url.find('?')));
}

// The client's events as response parts, sent through the reply target.
class HttpAbort final : public AbortHandle {
 public:
  explicit HttpAbort(net::FetchHandle handle) : handle_(std::move(handle)) {}
  ~HttpAbort() override { handle_.cancel(); }

 private:
  net::FetchHandle handle_;
};

class HttpStack final : public NetworkStack {
 public:
  explicit HttpStack(std::shared_ptr<net::HttpBackend> backend) : backend_(std::move(backend)) {}

  std::unique_ptr<AbortHandle> start(FetchRequest request, bool follow_redirects,
                                     HttpResponseCallback reply) override {
    net::RequestRecord out;
    out.method = std::move(request.method);
    out.url = std::move(request.url);
    out.headers = std::move(request.headers);
    if (request.body) {
      out.body = net::request_body::Bytes{std::move(*request.body)};
    } else {
      out.body = net::request_body::None{};
    }
    out.follow_redirects = follow_redirects;
    auto sink = std::make_shared<net::EventSink>(
        [reply = std::move(reply)](net::FetchEvent event) { forward(reply, std::move(event)); });
    return std::make_unique<HttpAbort>(backend_->start(std::move(out), std::move(sink)));
  }

 private:
  static void forward(const HttpResponseCallback& reply, net::FetchEvent event) {
    std::visit(
        [&](auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, net::fetch_event::Head>) {
            HttpResponseRecord head;
            head.reason = std::move(e.head.status_text);
            head.url = std::move(e.head.url);
            head.status = e.head.status;
            head.flags = e.head.redirected ? 1 : 0;
            for (auto& [name, value] : e.head.headers) {
              head.headers.emplace_back(std::move(name),
                                        std::vector<uint8_t>(value.begin(), value.end()));
            }
            reply.reply(http_result::Head{std::move(head)});
          } else if constexpr (std::is_same_v<T, net::fetch_event::Chunk>) {
            reply.reply(http_result::Chunk{std::move(e.bytes)});
          } else if constexpr (std::is_same_v<T, net::fetch_event::End>) {
            reply.reply(http_result::End{});
          } else if constexpr (std::is_same_v<T, net::fetch_event::Failed>) {
            reply.reply(http_result::Error{std::move(e.message)});
          }
        },
        event);
  }

  std::shared_ptr<net::HttpBackend> backend_;
};

// to_reply_event: a response part as the tree's fetch takes it.
components::ReplyEvent to_reply_event(HttpResult result) {
  return std::visit(
      [](auto& part) -> components::ReplyEvent {
        using T = std::decay_t<decltype(part)>;
        if constexpr (std::is_same_v<T, http_result::Head>) {
          components::ResponseHead head;
          head.status_text = std::move(part.head.reason);
          head.url = std::move(part.head.url);
          head.status = part.head.status;
          head.flags = part.head.flags;
          for (auto& [name, value] : part.head.headers) {
            head.headers.emplace_back(std::move(name), std::string(value.begin(), value.end()));
          }
          return {reply_event::Head{std::move(head)}};
        } else if constexpr (std::is_same_v<T, http_result::Chunk>) {
          return {reply_event::Chunk{std::move(part.bytes)}};
        } else if constexpr (std::is_same_v<T, http_result::End>) {
          return {reply_event::End{}};
        } else if constexpr (std::is_same_v<T, http_result::Error>) {
          return {reply_event::Failure{std::move(part.message)}};
        } else {
          return {reply_event::None{}};
        }
      },
      result);
}

bool ends_fetch(const HttpResult& result) {
  return std::holds_alternative<http_result::End>(result) ||
         std::holds_alternative<http_result::Error>(result);
}

std::optional<std::string> header_value(const HttpResponseRecord& head, std::string_view name) {
  for (const auto& [key, value] : head.headers) {
    if (iequal(key, name)) return std::string(value.begin(), value.end());
  }
  return std::nullopt;
}

bool is_redirect(uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

FetchRequest from_tree(kiz_core::element::fetch::RequestRecord request) {
  return FetchRequest{std::move(request.method), std::move(request.url),
                      std::move(request.headers), std::move(request.body), 0};
}

}  // namespace

std::shared_ptr<NetworkStack> http_network_stack(std::shared_ptr<net::HttpBackend> backend) {
  if (!backend) return nullptr;
  return std::make_shared<HttpStack>(std::move(backend));
}

std::string_view mime_type_for_path(std::string_view path) {
  constexpr std::string_view kUnknown = "application/octet-stream";
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return kUnknown;
  if (kiz_core::base::utf8_lossy(name) != name) return kUnknown;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = ascii_lower(c);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 37> kTypes = {{
      {"js", "text/javascript; charset=utf-8"}, {"mjs", "text/javascript; charset=utf-8"},
      {"map", "application/json"}, {"json", "application/json"},
      {"css", "text/css; charset=utf-8"}, {"txt", "text/plain; charset=utf-8"},
      {"html", "text/html; charset=utf-8"}, {"wasm", "application/wasm"},
      {"webmanifest", "application/manifest+json"}, {"png", "image/png"},
      {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
      {"svg", "image/svg+xml"}, {"ico", "image/x-icon"}, {"webp", "image/webp"},
      {"avif", "image/avif"}, {"heic", "image/heic"}, {"ttf", "font/ttf"}, {"otf", "font/otf"},
      {"woff", "font/woff"}, {"woff2", "font/woff2"}, {"mp4", "video/mp4"}, {"m4v", "video/mp4"},
      {"mov", "video/quicktime"}, {"webm", "video/webm"}, {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"}, {"aac", "audio/aac"}, {"wav", "audio/wav"}, {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"}, {"opus", "audio/ogg"}, {"flac", "audio/flac"},
      {"aif", "audio/aiff"}, {"aiff", "audio/aiff"}, {"caf", "audio/x-caf"},
  }};
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return type;
  }
  return kUnknown;
}

// --- The host-request service ------------------------------------------------

void EngineState::service_host_requests() {
  std::vector<uint32_t> abandoned = std::exchange(abandoned_scratch, {});
  for (kiz_core::core::QueuedFetch& queued : tree->take_fetch_requests()) {
    pending_requests.push_back(std::move(queued));
  }
  tree->collect_abandoned_fetches(abandoned);
  if (!abandoned.empty()) {
    std::erase_if(pending_requests, [&](const kiz_core::core::QueuedFetch& entry) {
      return std::find(abandoned.begin(), abandoned.end(), entry.id) != abandoned.end();
    });
    for (uint32_t id : abandoned) cancel_fetch(kTreeRequester, id);
  }
  abandoned.clear();
  abandoned_scratch = std::move(abandoned);
  std::vector<kiz_core::core::QueuedFetch> requests = std::exchange(pending_requests, {});
  for (kiz_core::core::QueuedFetch& entry : requests) {
    if (std::optional<HttpResult> at_once =
            start_fetch(kTreeRequester, entry.id, from_tree(std::move(entry.request)))) {
      (void)tree->deliver_fetch_part(entry.id, to_reply_event(std::move(*at_once)));
    }
  }
  requests.clear();
  pending_requests = std::move(requests);
}

// --- Starting fetches ----------------------------------------------------------

void EngineState::post_http(uint32_t kind, uint32_t id, uint64_t sequence, HttpResult result) {
  own_sender.send(message::HttpResponse{std::move(result), RequestId{kind, id, sequence}});
}

std::optional<HttpResult> EngineState::start_fetch(uint32_t kind, uint32_t id,
                                                   FetchRequest request) {
  if (starts_with_ci(request.url, "asset:")) {
    // 1. The path without its fragment and query.
    std::string_view rest = std::string_view(request.url).substr(6);
    rest = rest.substr(0, rest.find('#'));
    const std::string asset_url = without_query("asset:" + std::string(rest));
    // 2.
    const uint64_t sequence = ++fetch_counter;
    fetches.insert_or_assign(requester_key(kind, id), OpenFetch{std::nullopt, nullptr, sequence});
    if (!kiz_core::access::is_valid_asset_path(asset_url)) {
      // 3.
      post_http(kind, id, sequence,
                http_result::Error{fmt::format(
                    "{}: bundled files are named by a path inside the app's files", asset_url)});
    } else if (request.method == "GET" || request.method == "HEAD") {
      // 4.
      request.url = asset_url;
      const RequestId requester{kind, id, sequence};
      if (!asset_loader) {
        on_blocking_result(requester, std::unexpected(std::string(kNoAssetLoader)),
                           std::move(request));
      } else {
        // The load runs off the engine thread and answers through the channel.
        std::thread([loader = asset_loader, sender = own_sender, requester,
                     request = std::move(request), path = asset_url.substr(7)]() mutable {
          HttpOutcome outcome;
          try {
            outcome = loader->read(path);
          } catch (const std::exception& failure) {
            outcome = std::unexpected(std::string(failure.what()));
          } catch (...) {
            outcome = std::unexpected(std::string("a panic"));
          }
          sender.send(message::HttpBlockingResult{std::move(outcome), std::move(request),
                                                  requester});
        }).detach();
      }
    } else {
      // 5.
      post_http(kind, id, sequence,
                http_result::Error{fmt::format("{} {}: bundled files are read with GET",
                                               request.method, asset_url)});
    }
    return std::nullopt;
  }
  if (grants == nullptr || grants->is_default()) {
    start_network_fetch(kind, id, std::move(request), std::nullopt);
    return std::nullopt;
  }
  kiz_core::access::CheckOutcome checked =
      kiz_core::access::check_fetch(*grants, request.method, request.url);
  if (kiz_core::access::refused(checked)) {
    return http_result::Error{fmt::format("fetch {} {} is not granted: {}", request.method,
                                          request.url,
                                          kiz_core::access::network_hint(request.url,
                                                                         "network.hosts"))};
  }
  if (auto* rewritten = std::get_if<kiz_core::access::outcome::Rewritten>(&checked)) {
    request.url = std::move(rewritten->text);
  }
  // Under grants of its own the engine follows every redirect itself, after
  // checking its target.
  FetchRequest kept = request;
  start_network_fetch(kind, id, std::move(request), std::move(kept));
  return std::nullopt;
}

void EngineState::start_network_fetch(uint32_t kind, uint32_t id, FetchRequest send,
                                      std::optional<FetchRequest> keep, uint32_t redirects) {
  const uint64_t sequence = ++fetch_counter;
  if (!network) {
    post_http(kind, id, sequence, http_result::Error{std::string(kNoNetworkStack)});
    return;
  }
  const bool follow = !keep.has_value();
  std::unique_ptr<AbortHandle> abort = network->start(
      std::move(send), follow, HttpResponseCallback(own_sender, RequestId{kind, id, sequence}));
  OpenFetch entry{std::move(keep), std::move(abort), sequence};
  entry.redirects = redirects;
  // The entry replaced (an earlier fetch of the requester) is released here.
  fetches.insert_or_assign(requester_key(kind, id), std::move(entry));
}

void EngineState::cancel_fetch(uint32_t kind, uint32_t id) {
  auto found = fetches.find(requester_key(kind, id));
  if (found == fetches.end()) return;
  OpenFetch removed = std::move(found->second);
  fetches.erase(found);
}

// --- Results -------------------------------------------------------------------

std::optional<HttpResult> EngineState::on_http_response(RequestId requester, HttpResult result) {
  // 1.
  if (!network) return result;
  // 2.
  auto found = fetches.find(requester_key(requester.kind, requester.id));
  if (found == fetches.end() || found->second.sequence != requester.sequence) return std::nullopt;
  // 3.
  if (ends_fetch(result)) {
    OpenFetch removed = std::move(found->second);
    fetches.erase(found);
    return result;
  }
  // 4.
  auto* head = std::get_if<http_result::Head>(&result);
  if (head == nullptr || !found->second.request || !is_redirect(head->head.status)) {
    return result;
  }
  std::optional<std::string> location = header_value(head->head, "location");
  if (!location) return result;
  OpenFetch removed = std::move(found->second);
  fetches.erase(found);
  if (removed.redirects >= kRedirectLimit) return http_result::Error{"too many redirects"};
  std::expected<std::string, std::string> target =
      kiz_core::access::check_redirect(*grants, removed.request->url, *location);
  if (!target) return http_result::Error{std::move(target.error())};
  FetchRequest next = std::move(*removed.request);
  next.url = std::move(*target);
  const uint16_t status = head->head.status;
  if (status == 303 || ((status == 301 || status == 302) && next.method == "POST")) {
    if (next.method != "HEAD") next.method = "GET";
    next.body.reset();
  }
  removed.abort.reset();
  FetchRequest kept = next;
  start_network_fetch(requester.kind, requester.id, std::move(next), std::move(kept),
                      removed.redirects + 1);
  return std::nullopt;
}

void EngineState::on_blocking_result(RequestId requester, HttpOutcome outcome,
                                     FetchRequest request) {
  auto found = fetches.find(requester_key(requester.kind, requester.id));
  if (found == fetches.end() || found->second.sequence != requester.sequence) return;
  const auto post = [&](HttpResult result) {
    post_http(requester.kind, requester.id, requester.sequence, std::move(result));
  };
  if (!outcome) {
    post(http_result::Error{std::move(outcome.error())});
    return;
  }
  std::vector<uint8_t> bytes = std::move(*outcome);
  HttpResponseRecord head;
  head.status = 200;
  head.reason = "OK";
  head.url = request.url;
  const std::string length = std::to_string(bytes.size());
  const std::string_view type = mime_type_for_path(without_query(request.url));
  head.headers.emplace_back("content-length", std::vector<uint8_t>(length.begin(), length.end()));
  head.headers.emplace_back("content-type", std::vector<uint8_t>(type.begin(), type.end()));
  post(http_result::Head{std::move(head)});
  if (request.method == "GET" && !bytes.empty()) post(http_result::Chunk{std::move(bytes)});
  post(http_result::End{});
}

void EngineState::deliver_http(RequestId requester, HttpResult result) {
  std::optional<HttpResult> delivered = on_http_response(requester, std::move(result));
  if (!delivered || requester.kind != kTreeRequester) return;
  const bool ended = ends_fetch(*delivered);
  const bool takes_more = tree->deliver_fetch_part(requester.id, to_reply_event(std::move(*delivered)));
  if (!takes_more && !ended) cancel_fetch(requester.kind, requester.id);
}

}  // namespace kiz_engine
