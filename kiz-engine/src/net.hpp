// The engine's HTTP layer. A request record goes in; the request runs on a
// worker thread of its own and reports back through an event sink: the
// response head, the body in chunks, then the end or a failure. The caller can
// pause and resume the body, cancel the request, and stream a request body.
//
// This layer checks no capabilities: the engine checks the network grants
// before it starts a request and for every redirect it follows itself. The
// declarations here are portable; the client behind `HttpBackend` is the
// operating system's (net_win.cpp, WinHTTP).
#pragma once

#include <kiz_core/base/utf8.hpp>
#include <kiz_core/base/channel.hpp>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kiz_engine::net {

using ByteString = std::vector<std::uint8_t>;

// HeaderPairs: (name, value) pairs in order; a name may repeat.
using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// The size of one body read, and so the largest `fetch_event::Chunk`.
inline constexpr std::size_t kReadBufferSize = 65536;

// The redirect limits of the two clients.
inline constexpr std::uint32_t kFollowedRedirects = 20;

// RequestBody: what is sent after the request head.
namespace request_body {
struct None {};
// Bytes: the whole body, sent as it is.
struct Bytes {
  ByteString bytes;
};
// Streamed: the bytes arrive later through `FetchHandle::write_body`.
struct Streamed {};
}  // namespace request_body
using RequestBody = std::variant<request_body::None, request_body::Bytes, request_body::Streamed>;

// RequestRecord: one request as the engine hands it over.
struct RequestRecord {
  std::string method;  // passed to the client unchanged
  std::string url;     // absolute
  HeaderPairs headers;
  RequestBody body;
  // follow_redirects: true lets the client follow up to kFollowedRedirects
  // redirects; false returns a 3xx response unchanged.
  bool follow_redirects = true;
};

// ResponseHead: the status line and headers of a response.
struct ResponseHead {
  std::string status_text;  // the standard reason phrase of `status`, or empty
  std::string url;          // the request URL, or the last one after redirects
  HeaderPairs headers;      // names in lower case, values as UTF-8
  std::uint16_t status = 0;
  bool redirected = false;  // url differs from the request URL
};

// FetchEvent: what a running request reports.
namespace fetch_event {
// BodyWanted: the client needs the next piece of a streamed request body.
struct BodyWanted {};
struct Head {
  ResponseHead head;
};
// Chunk: 1 to kReadBufferSize bytes of the response body.
struct Chunk {
  ByteString bytes;
};
// End: the response body is complete.
struct End {};
// Failed: the request or the body read failed.
struct Failed {
  std::string message;
};
}  // namespace fetch_event
using FetchEvent = std::variant<fetch_event::BodyWanted, fetch_event::Head, fetch_event::Chunk,
                                fetch_event::End, fetch_event::Failed>;

class FetchControl;

// EventSink: receives the events of one request, one at a time and in order,
// on the request's worker thread. The callback runs under the sink's lock; it
// may call the request's `FetchHandle` (whose operations take other locks).
class EventSink {
 public:
  using Callback = std::move_only_function<void(FetchEvent)>;

  explicit EventSink(Callback on_event) : on_event_(std::move(on_event)) {}
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

 private:
  friend void emit(EventSink& sink, FetchControl& control, FetchEvent event);

  std::mutex lock_;
  Callback on_event_;
};

// FetchControl: the pause and cancel flags of one request, shared by its
// handle, its worker and its request-body reader.
class FetchControl {
 public:
  bool is_cancelled() const;
  bool is_paused() const;

  // set_paused / cancel: set the flag and wake every waiter.
  void set_paused(bool paused);
  void cancel();

  // wait_while_paused: blocks while paused and not cancelled; answers whether
  // the request is cancelled.
  bool wait_while_paused();

 private:
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool paused_ = false;
  bool cancelled_ = false;
};

// BodyMessage: what travels on a request's body channel.
namespace body_message {
struct Chunk {
  ByteString bytes;
};
struct End {};
}  // namespace body_message
using BodyMessage = std::variant<body_message::Chunk, body_message::End>;

// emit: delivers `event` unless the request is cancelled. Takes the sink's
// lock, then asks the control (under its lock, released again before the
// callback runs). Every event of a request goes through here, so nothing is
// delivered after a cancel.
void emit(EventSink& sink, FetchControl& control, FetchEvent event);

// FetchHandle: the caller's side of a running request. Dropping it without
// `cancel` does not cancel the request; for a Streamed body the closed channel
// reads as the end of the body.
class FetchHandle {
 public:
  FetchHandle(std::optional<kiz_core::base::Sender<BodyMessage>> body, std::shared_ptr<FetchControl> control);
  FetchHandle(FetchHandle&&) noexcept = default;
  FetchHandle& operator=(FetchHandle&&) noexcept = default;
  FetchHandle(const FetchHandle&) = delete;
  FetchHandle& operator=(const FetchHandle&) = delete;
  ~FetchHandle() = default;

  // write_body: queues the bytes as the next piece of a Streamed body. Without
  // a body channel (not Streamed, or finished) the bytes are dropped.
  void write_body(ByteString bytes);

  // finish_body: ends a Streamed body; later writes are dropped.
  void finish_body();

  void set_paused(bool paused);

  // cancel: nothing more is delivered after it returns. Wakes a paused worker
  // and a reader that waits for body bytes, then releases the handle.
  void cancel();

 private:
  std::optional<kiz_core::base::Sender<BodyMessage>> body_;
  std::shared_ptr<FetchControl> control_;
};

// RequestBodyReader: where the client pulls a Streamed body from. Each time
// its current piece is used up it asks for the next with `BodyWanted`.
class RequestBodyReader {
 public:
  RequestBodyReader(kiz_core::base::Receiver<BodyMessage> body, std::shared_ptr<EventSink> sink,
                    std::shared_ptr<FetchControl> control);

  // read: fills up to buffer.size() bytes and answers the count; 0 at the end
  // of the body; the error "cancelled" when the request was cancelled.
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer);

 private:
  kiz_core::base::Receiver<BodyMessage> body_;
  ByteString chunk_;
  std::size_t position_ = 0;
  bool done_ = false;
  std::shared_ptr<EventSink> sink_;
  std::shared_ptr<FetchControl> control_;
};

// HttpBackend: starts requests. `start` returns at once; the events arrive
// on the request's own thread.
class HttpBackend {
 public:
  virtual ~HttpBackend() = default;
  virtual FetchHandle start(RequestRecord request, std::shared_ptr<EventSink> sink) = 0;
};

// HttpClient: the operating system's HTTP client with this layer's settings;
// one may serve several workers at once. Defined by the platform's code.
class HttpClient;

// make_client: a client that follows up to `redirect_limit` redirects itself
// and returns the last 3xx response at the limit. Connect time-out 30 s, 60 s
// for the response head, no overall or body time-out; 4xx and 5xx are plain
// responses; server certificates are checked against the system's store.
std::shared_ptr<HttpClient> make_client(std::uint32_t redirect_limit);

// http_backend: the process-wide backend, made (with its following and direct
// clients) on first use.
std::shared_ptr<HttpBackend> http_backend();

// run_fetch: the worker of one request (the "kiz-fetch" thread's body).
void run_fetch(RequestRecord request, std::shared_ptr<HttpClient> client,
               std::optional<kiz_core::base::Receiver<BodyMessage>> body, std::shared_ptr<EventSink> sink,
               std::shared_ptr<FetchControl> control);

// ---- Pieces of the client shared by its implementations ----

// status_text: the standard reason phrase of an HTTP status code ("OK",
// "Not Found", ...), or empty when the code has none.
std::string_view status_text(std::uint16_t status);

// utf8_lossy: the bytes as UTF-8, ill-formed subparts as U+FFFD.
using kiz_core::base::utf8_lossy;

// parse_header_block: the header lines of a raw response head (the status
// line first, lines ended by CRLF or LF), one pair per line in order, names
// lower-cased and trimmed values made UTF-8. A line that starts with a space
// or tab continues the previous value (obsolete line folding).
HeaderPairs parse_header_block(std::string_view raw);

// check_request_head: the description of what makes the method, a header name
// or a header value invalid (RFC 9110 tokens; values without CR, LF, NUL or
// other controls but tab), or nothing when they are valid.
std::optional<std::string> check_request_head(std::string_view method, const HeaderPairs& headers);

// GzipDecoder: inflates a gzip-coded response body as it streams in.
class GzipDecoder {
 public:
  GzipDecoder();
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // needs_input: whether the bytes given so far are used up.
  bool needs_input() const;

  // give: the next compressed bytes; they must stay valid until used up.
  // An empty span tells that the coded body has ended.
  void give(std::span<const std::uint8_t> coded);

  // inflate: decoded bytes into `out` (0 only when the input is used up or
  // the stream is complete); an error text for a damaged or truncated body.
  std::expected<std::size_t, std::string> inflate(std::span<std::uint8_t> out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kiz_engine::net
