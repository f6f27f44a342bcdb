#include <kiz_platform_windows/image/http_agent.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace kiz_platform_windows::image {

namespace {

namespace net = kiz_engine::net;
namespace fetch_event = net::fetch_event;
using Clock = std::chrono::steady_clock;

// Stream: what the backend's worker has delivered of one request and the
// reader has not taken yet.
struct Stream {
  std::mutex lock;
  std::condition_variable wake;
  std::optional<net::ResponseHead> head;
  std::deque<net::ByteString> chunks;
  size_t queued = 0;    // bytes in `chunks`
  size_t offset = 0;    // taken of the first chunk
  bool ended = false;
  std::optional<std::string> failure;

  void deliver(net::FetchEvent event) {
    {
      std::lock_guard guard(lock);
      if (auto* h = std::get_if<fetch_event::Head>(&event)) {
        head = std::move(h->head);
      } else if (auto* c = std::get_if<fetch_event::Chunk>(&event)) {
        queued += c->bytes.size();
        chunks.push_back(std::move(c->bytes));
      } else if (std::holds_alternative<fetch_event::End>(event)) {
        ended = true;
      } else if (auto* f = std::get_if<fetch_event::Failed>(&event)) {
        failure = std::move(f->message);
      } else {
        return;  // a GET sends no body
      }
    }
    wake.notify_all();
  }
};

std::string timeout_text(std::chrono::milliseconds limit) {
  return fmt::format("timed out after {} ms", limit.count());
}

std::optional<uint64_t> stated_length(const net::HeaderPairs& headers) {
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    uint64_t n = 0;
    const char* end = value.data() + value.size();
    auto [p, ec] = std::from_chars(value.data(), end, n);
    if (ec != std::errc() || p != end || value.empty()) return std::nullopt;
    return n;
  }
  return std::nullopt;
}

class BackendResponse final : public kiz_core::image::HttpResponse {
 public:
  BackendResponse(net::ResponseHead head, std::shared_ptr<Stream> stream, net::FetchHandle handle,
                  Clock::time_point deadline, std::chrono::milliseconds limit)
      : head_(std::move(head)),
        length_(stated_length(head_.headers)),
        stream_(std::move(stream)),
        handle_(std::move(handle)),
        deadline_(deadline),
        limit_(limit) {}

  // A response dropped before its end stops its request.
  ~BackendResponse() override {
    if (!finished_) handle_.cancel();
  }

  uint16_t status() const override { return head_.status; }
  const kiz_core::image::HeaderList& headers() const override { return head_.headers; }
  std::optional<uint64_t> content_length() const override { return length_; }

  std::expected<std::size_t, std::string> read(std::span<uint8_t> buffer) override {
    if (finished_) return 0;
    std::unique_lock guard(stream_->lock);
    Stream& s = *stream_;
    const bool woken = s.wake.wait_until(guard, deadline_, [&] {
      return !s.chunks.empty() || s.ended || s.failure.has_value();
    });
    if (!woken) {
      guard.unlock();
      finish();
      return std::unexpected(timeout_text(limit_));
    }
    if (s.chunks.empty()) {
      std::optional<std::string> failure = s.failure;
      guard.unlock();
      finish();
      if (failure) return std::unexpected(std::move(*failure));
      return 0;
    }
    size_t n = 0;
    while (n < buffer.size() && !s.chunks.empty()) {
      const net::ByteString& chunk = s.chunks.front();
      const size_t take = std::min(buffer.size() - n, chunk.size() - s.offset);
      std::memcpy(buffer.data() + n, chunk.data() + s.offset, take);
      n += take;
      s.offset += take;
      s.queued -= take;
      if (s.offset == chunk.size()) {
        s.chunks.pop_front();
        s.offset = 0;
      }
    }
    const size_t queued = s.queued;
    guard.unlock();
    // Flow control: the backend reads no further than the limit ahead.
    if (!paused_ && queued > kQueuedBodyLimit) {
      paused_ = true;
      handle_.set_paused(true);
    } else if (paused_ && queued <= kQueuedBodyLimit / 4) {
      paused_ = false;
      handle_.set_paused(false);
    }
    return n;
  }

 private:
  void finish() {
    finished_ = true;
    handle_.cancel();
  }

  net::ResponseHead head_;
  std::optional<uint64_t> length_;
  std::shared_ptr<Stream> stream_;
  net::FetchHandle handle_;
  Clock::time_point deadline_;
  std::chrono::milliseconds limit_;
  bool paused_ = false;
  bool finished_ = false;
};

class BackendAgent final : public kiz_core::image::HttpAgent {
 public:
  BackendAgent(std::shared_ptr<net::HttpBackend> backend, std::chrono::milliseconds limit)
      : backend_(std::move(backend)), limit_(limit) {}

  std::expected<std::unique_ptr<kiz_core::image::HttpResponse>, std::string> get(
      const std::string& url, const kiz_core::image::HeaderList& headers) override {
    const Clock::time_point deadline = Clock::now() + limit_;
    auto stream = std::make_shared<Stream>();
    net::RequestRecord request;
    request.method = "GET";
    request.url = url;
    request.headers = headers;
    request.body = net::request_body::None{};
    request.follow_redirects = false;
    auto sink = std::make_shared<net::EventSink>(
        [stream](net::FetchEvent event) { stream->deliver(std::move(event)); });
    net::FetchHandle handle = backend_->start(std::move(request), std::move(sink));
    std::unique_lock guard(stream->lock);
    const bool woken = stream->wake.wait_until(
        guard, deadline, [&] { return stream->head.has_value() || stream->failure.has_value(); });
    if (!woken || !stream->head) {
      std::string error = woken ? *stream->failure : timeout_text(limit_);
      guard.unlock();
      handle.cancel();
      return std::unexpected(std::move(error));
    }
    net::ResponseHead head = std::move(*stream->head);
    guard.unlock();
    return std::make_unique<BackendResponse>(std::move(head), std::move(stream), std::move(handle),
                                             deadline, limit_);
  }

 private:
  std::shared_ptr<net::HttpBackend> backend_;
  std::chrono::milliseconds limit_;
};

}  // namespace

std::shared_ptr<kiz_core::image::HttpAgent> backend_http_agent(std::shared_ptr<net::HttpBackend> backend,
                                                               std::chrono::milliseconds limit) {
  return std::make_shared<BackendAgent>(std::move(backend), limit);
}

#ifndef _WIN32
bool install_image_http_agents() { return false; }
#endif

}  // namespace kiz_platform_windows::image
