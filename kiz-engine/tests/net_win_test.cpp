// The HTTP layer over WinHTTP against the local test servers that
// scripts/with-test-net.sh starts (kiz-engine/tests/support/http_server.py).
// Tests that need them read the servers' URLs from the environment and are
// skipped, with a message, when they are not there.
#include <kiz_engine/net.hpp>

#include <windows.h>

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iterator>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace kiz_engine::net;
using namespace std::chrono_literals;
namespace base = kiz_core::base;

constexpr size_t kBodyWanted = 0, kHead = 1, kChunk = 2, kEnd = 3, kFailed = 4;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

#define KIZ_NEEDS_NETWORK(var, name)                                                              \
  const std::string var = env(name);                                                              \
  if (var.empty()) GTEST_SKIP() << "needs the test network: run under scripts/with-test-net.sh (" \
                                << name << " is unset)"

// under_wine: some WinHTTP behaviour differs under Wine (ntdll exports
// wine_get_version there).
bool under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

ByteString bytes_of(std::string_view s) { return ByteString(s.begin(), s.end()); }

std::string pattern(size_t size) {
  std::string out(size, '\0');
  for (size_t k = 0; k < size; ++k) out[k] = static_cast<char>(k % 251);
  return out;
}

// Recorder: a sink that hands every event to the test thread.
struct Recorder {
  std::pair<base::Sender<FetchEvent>, base::Receiver<FetchEvent>> channel = base::channel<FetchEvent>();
  std::shared_ptr<EventSink> sink =
      std::make_shared<EventSink>([tx = channel.first](FetchEvent e) mutable { tx.send(std::move(e)); });

  std::optional<FetchEvent> next(std::chrono::milliseconds timeout) {
    auto got = channel.second.recv_for(timeout);
    if (!got) return std::nullopt;
    return std::move(*got);
  }
};

// Outcome: what a request delivered, up to its End or Failed.
struct Outcome {
  std::vector<size_t> kinds;
  std::optional<ResponseHead> head;
  std::string body;
  std::vector<size_t> chunk_sizes;
  std::optional<std::string> failure;
  bool ended = false;
  bool timed_out = false;

  void add(FetchEvent event) {
    kinds.push_back(event.index());
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, fetch_event::Head>) {
            head = std::move(e.head);
          } else if constexpr (std::is_same_v<E, fetch_event::Chunk>) {
            chunk_sizes.push_back(e.bytes.size());
            body.append(e.bytes.begin(), e.bytes.end());
          } else if constexpr (std::is_same_v<E, fetch_event::End>) {
            ended = true;
          } else if constexpr (std::is_same_v<E, fetch_event::Failed>) {
            failure = e.message;
          }
        },
        event);
  }

  std::string header(std::string_view name) const {
    if (!head) return "<no head>";
    for (const auto& [k, v] : head->headers)
      if (k == name) return v;
    return "<absent>";
  }
};

// collect: events until End or Failed, or until the time-out.
Outcome collect(Recorder& recorder, std::chrono::milliseconds timeout = 30s) {
  Outcome out;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!out.ended && !out.failure) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto event = recorder.next(std::max(left, 0ms));
    if (!event) {
      out.timed_out = true;
      break;
    }
    out.add(std::move(*event));
  }
  return out;
}

RequestRecord get(std::string url, bool follow = true) {
  return RequestRecord{"GET", std::move(url), {}, request_body::None{}, follow};
}

Outcome fetch(RequestRecord request) {
  Recorder recorder;
  FetchHandle handle = http_backend()->start(std::move(request), recorder.sink);
  return collect(recorder);
}

// expect_response: a head and a complete body, in this order. Used through
// EXPECT_RESPONSE, which ends the test when there is no head.
void expect_response(const Outcome& out, uint16_t status) {
  ASSERT_FALSE(out.timed_out);
  ASSERT_FALSE(out.failure) << *out.failure;
  ASSERT_TRUE(out.head);
  EXPECT_EQ(out.head->status, status);
  std::vector<size_t> kinds;  // what the response delivered, without requests for body pieces
  std::copy_if(out.kinds.begin(), out.kinds.end(), std::back_inserter(kinds), [](size_t k) { return k != kBodyWanted; });
  EXPECT_EQ(kinds.front(), kHead);
  EXPECT_EQ(kinds.back(), kEnd);
  EXPECT_EQ(kinds.size(), out.chunk_sizes.size() + 2);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

#define EXPECT_RESPONSE(out, status) ASSERT_NO_FATAL_FAILURE(expect_response(out, status))

nlohmann::json echo_of(const Outcome& out) { return nlohmann::json::parse(out.body); }

std::vector<std::string> echoed_header(const nlohmann::json& echo, std::string_view name) {
  std::vector<std::string> values;
  for (const auto& pair : echo["headers"])
    if (equal_ignoring_case(pair[0].get<std::string>(), name)) values.push_back(pair[1].get<std::string>());
  return values;
}


// ---- Without a server ----

TEST(Http, UnparsableUrlFailsWithoutHead) {
  for (const char* url : {"", "not a url", "http://", "ftp://example.com/file", "http://exa mple.com/",
                          "localhost:8080/ok", "https://"}) {
    SCOPED_TRACE(url);
    Outcome out = fetch(get(url));
    EXPECT_EQ(out.kinds, std::vector<size_t>{kFailed});
    EXPECT_FALSE(out.failure.value_or("").empty());
  }
}

TEST(Http, InvalidMethodOrHeaderFailsWithoutHead) {
  struct Case {
    const char* name;
    RequestRecord request;
  };
  Case cases[] = {
      {"method with a space", {"GE T", "http://localhost:1/", {}, request_body::None{}, false}},
      {"header name with a space", {"GET", "http://localhost:1/", {{"Bad Name", "x"}}, request_body::None{}, false}},
      {"header value with CR LF",
       {"GET", "http://localhost:1/", {{"X-Evil", "a\r\nInjected: 1"}}, request_body::None{}, false}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out = fetch(std::move(c.request));
    EXPECT_EQ(out.kinds, std::vector<size_t>{kFailed});
    EXPECT_NE(out.failure.value_or("").find("invalid"), std::string::npos) << out.failure.value_or("");
  }
}

TEST(Http, BackendIsOnePerProcess) { EXPECT_EQ(http_backend().get(), http_backend().get()); }

// ---- Against the test servers ----

TEST(Http, FetchesOverHttpAndHttps_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  KIZ_NEEDS_NETWORK(https, "KIZ_TEST_HTTPS_URL");
  for (const std::string& base : {http, https}) {
    SCOPED_TRACE(base);
    Outcome out = fetch(get(base + "/ok"));
    EXPECT_RESPONSE(out, 200);
    EXPECT_EQ(out.head->status_text, "OK");
    EXPECT_EQ(out.head->url, base + "/ok");
    EXPECT_FALSE(out.head->redirected);
    EXPECT_EQ(out.body, "hello from the kiz test server\n");
    EXPECT_EQ(out.header("content-type"), "text/plain");
    EXPECT_EQ(out.header("content-length"), "31");
  }
}

TEST(Http, ErrorStatusIsAResponseWithBody_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  const std::pair<uint16_t, std::string_view> cases[] = {
      {404, "Not Found"}, {500, "Internal Server Error"}, {503, "Service Unavailable"}, {599, ""}};
  for (auto [status, phrase] : cases) {
    SCOPED_TRACE(status);
    Outcome out = fetch(get(http + "/status/" + std::to_string(status)));
    EXPECT_RESPONSE(out, status);
    EXPECT_EQ(out.head->status_text, phrase);
    EXPECT_EQ(out.body, "status " + std::to_string(status) + "\n");
  }
}

TEST(Http, RefusedConnectionFailsWithoutHead_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(refused, "KIZ_TEST_REFUSED_URL");
  Outcome out = fetch(get(refused + "/ok"));
  EXPECT_EQ(out.kinds, std::vector<size_t>{kFailed});
  EXPECT_NE(out.failure.value_or("").find("connect"), std::string::npos) << out.failure.value_or("");
}

TEST(Http, RefusesCertificateForAnotherName_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(wrong, "KIZ_TEST_WRONG_NAME_URL");
  Outcome out = fetch(get(wrong + "/ok"));
  EXPECT_EQ(out.kinds, std::vector<size_t>{kFailed});
  // Windows names the certificate problem; Wine reports a failed TLS channel.
  std::string message = out.failure.value_or("");
  EXPECT_TRUE(message.find("certificate") != std::string::npos || message.find("TLS") != std::string::npos)
      << message;
}

TEST(Http, DirectClientReturnsTheRedirect_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  Outcome out = fetch(get(http + "/redirect/1", false));
  EXPECT_RESPONSE(out, 302);
  EXPECT_EQ(out.head->status_text, "Found");
  EXPECT_EQ(out.header("location"), "/redirect/0");
  EXPECT_EQ(out.head->url, http + "/redirect/1");
  EXPECT_FALSE(out.head->redirected);
}

TEST(Http, FollowsARedirectChain_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  KIZ_NEEDS_NETWORK(https, "KIZ_TEST_HTTPS_URL");
  for (const std::string& base : {http, https}) {
    SCOPED_TRACE(base);
    Outcome out = fetch(get(base + "/redirect/2"));
    EXPECT_RESPONSE(out, 200);
    EXPECT_EQ(out.head->url, base + "/redirect/0");
    EXPECT_TRUE(out.head->redirected);
    EXPECT_EQ(out.body, "redirected\n");
  }
  // Across servers: an absolute Location from HTTP to HTTPS.
  Outcome across = fetch(get(http + "/redirect-to?url=" + https + "/ok"));
  EXPECT_RESPONSE(across, 200);
  EXPECT_EQ(across.head->url, https + "/ok");
  EXPECT_TRUE(across.head->redirected);
}

TEST(Http, RedirectLimitReturnsTheLast3xx_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  Outcome at_limit = fetch(get(http + "/redirect/20"));
  EXPECT_RESPONSE(at_limit, 200);
  EXPECT_EQ(at_limit.head->url, http + "/redirect/0");

  Outcome beyond = fetch(get(http + "/redirect/21"));
  EXPECT_RESPONSE(beyond, 302);
  EXPECT_EQ(beyond.head->url, http + "/redirect/1");
  EXPECT_TRUE(beyond.head->redirected);

  Outcome no_location = fetch(get(http + "/no-location"));
  EXPECT_RESPONSE(no_location, 302);
  EXPECT_FALSE(no_location.head->redirected);
}

TEST(Http, RedirectsKeepOrDropThePostBody_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  struct Case {
    int code;
    const char* method;
    const char* body_hex;
  };
  const Case cases[] = {{303, "GET", ""}, {302, "GET", ""}, {301, "GET", ""}, {307, "POST", "6b697a"},
                        {308, "POST", "6b697a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Outcome out = fetch(RequestRecord{"POST",
                                      http + "/redirect-to?url=/echo&code=" + std::to_string(c.code),
                                      {{"Content-Type", "text/plain"}, {"X-Kept", "yes"}},
                                      request_body::Bytes{bytes_of("kiz")},
                                      true});
    EXPECT_RESPONSE(out, 200);
    auto echo = echo_of(out);
    EXPECT_EQ(echo["method"], c.method);
    EXPECT_EQ(echo["body_hex"], c.body_hex);
    EXPECT_EQ(echoed_header(echo, "X-Kept"), std::vector<std::string>{"yes"});
    EXPECT_EQ(echoed_header(echo, "Content-Type").empty(), std::string_view(c.method) == "GET");
  }
}

TEST(Http, ReadsAChunkedBodyPieceByPiece_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(https, "KIZ_TEST_HTTPS_URL");
  Outcome out = fetch(get(https + "/chunked?pieces=5&delay_ms=50"));
  EXPECT_RESPONSE(out, 200);
  EXPECT_EQ(out.body, "piece 0\npiece 1\npiece 2\npiece 3\npiece 4\n");
  EXPECT_GE(out.chunk_sizes.size(), 2u) << "the pieces were sent 50 ms apart";
  EXPECT_EQ(out.header("transfer-encoding"), "chunked");
}

TEST(Http, LargeBodyArrivesInBoundedOrderedChunks_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  KIZ_NEEDS_NETWORK(https, "KIZ_TEST_HTTPS_URL");
  constexpr size_t kSize = 2'000'000;
  for (const std::string& base : {http, https}) {
    SCOPED_TRACE(base);
    Outcome out = fetch(get(base + "/large?size=" + std::to_string(kSize)));
    EXPECT_RESPONSE(out, 200);
    ASSERT_EQ(out.body.size(), kSize);
    EXPECT_TRUE(out.body == pattern(kSize)) << "bytes out of order or changed";
    EXPECT_GE(out.chunk_sizes.size(), kSize / kReadBufferSize);
    for (size_t n : out.chunk_sizes) {
      EXPECT_GE(n, 1u);
      EXPECT_LE(n, kReadBufferSize);
    }
  }
}

TEST(Http, EmptyBodyGivesHeadThenEnd_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  Outcome empty = fetch(get(http + "/empty"));
  EXPECT_EQ(empty.kinds, (std::vector<size_t>{kHead, kEnd}));
  Outcome head = fetch(RequestRecord{"HEAD", http + "/large?size=5000", {}, request_body::None{}, true});
  EXPECT_EQ(head.kinds, (std::vector<size_t>{kHead, kEnd}));
  EXPECT_EQ(head.header("content-length"), "5000");
}

TEST(Http, DecodesAGzipBody_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(https, "KIZ_TEST_HTTPS_URL");
  Outcome out = fetch(get(https + "/gzip?size=300000"));
  EXPECT_RESPONSE(out, 200);
  EXPECT_TRUE(out.body == pattern(300000));
  EXPECT_EQ(out.header("content-encoding"), "<absent>");
  EXPECT_EQ(out.header("content-length"), "<absent>");
  for (size_t n : out.chunk_sizes) EXPECT_LE(n, kReadBufferSize);
}

TEST(Http, ResponseHeadersKeepRepeatsAndOrder_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  Outcome out = fetch(get(http + "/dup-headers"));
  EXPECT_RESPONSE(out, 200);
  HeaderPairs cookies;
  for (const auto& pair : out.head->headers)
    if (pair.first == "set-cookie" || pair.first == "x-mixed-case") cookies.push_back(pair);
  EXPECT_EQ(cookies, (HeaderPairs{{"set-cookie", "a=1"}, {"set-cookie", "b=2"}, {"x-mixed-case", "Value"}}));
}

TEST(Http, HeaderValuesAreReadAsUtf8_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  Outcome text = fetch(get(http + "/utf8-header"));
  if (under_wine() && text.failure)
    GTEST_SKIP() << "Wine's WinHTTP refuses response headers with bytes above 0x7F: " << *text.failure;
  EXPECT_RESPONSE(text, 200);
  EXPECT_EQ(text.header("x-text"), "\xE6\x89\x93\xE5\xBC\x80");
  Outcome invalid = fetch(get(http + "/utf8-header?invalid=1"));
  EXPECT_RESPONSE(invalid, 200);
  EXPECT_EQ(invalid.header("x-text"), "\xE6\x89\x93\xE5\xBC\x80 \xEF\xBF\xBD!");
}

TEST(Http, SendsHeadersInOrderAndABytesBody_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  for (const char* method : {"POST", "GET", "PUT"}) {
    SCOPED_TRACE(method);
    Outcome out = fetch(RequestRecord{method,
                                      http + "/echo",
                                      {{"X-Dup", "1"}, {"X-Other", "x"}, {"X-Dup", "2"}},
                                      request_body::Bytes{bytes_of("body bytes")},
                                      false});
    EXPECT_RESPONSE(out, 200);
    auto echo = echo_of(out);
    EXPECT_EQ(echo["method"], method);
    EXPECT_EQ(echo["body_hex"], "626f6479206279746573");
    EXPECT_EQ(echoed_header(echo, "X-Dup"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(echoed_header(echo, "Content-Length"), std::vector<std::string>{"10"});
    EXPECT_EQ(echoed_header(echo, "User-Agent"), std::vector<std::string>{"kiz/0.5.1"});
  }
  Outcome own_agent = fetch(RequestRecord{"GET", http + "/echo", {{"User-Agent", "reader/1"}}, request_body::None{}, false});
  EXPECT_RESPONSE(own_agent, 200);
  EXPECT_EQ(echoed_header(echo_of(own_agent), "User-Agent"), std::vector<std::string>{"reader/1"});
}

TEST(Http, PullsAStreamedBodyPieceByPiece_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(https, "KIZ_TEST_HTTPS_URL");
  const std::vector<std::string> pieces{"one ", "two ", std::string(100'000, 'x'), " three"};
  const std::string sent = pieces[0] + pieces[1] + pieces[2] + pieces[3];
  std::string hex;
  for (unsigned char c : sent) hex += fmt::format("{:02x}", c);
  // Without a length the body goes out chunked (Wine: pulled whole, then sent
  // with its length); with the caller's Content-Length it goes out as it is.
  for (bool with_length : {false, true}) {
    SCOPED_TRACE(with_length ? "with Content-Length" : "without a length");
    HeaderPairs headers{{"Content-Type", "text/plain"}};
    if (with_length) headers.emplace_back("Content-Length", std::to_string(sent.size()));
    Recorder recorder;
    FetchHandle handle = http_backend()->start(
        RequestRecord{"POST", https + "/echo", headers, request_body::Streamed{}, false}, recorder.sink);
    size_t written = 0;
    Outcome out;
    while (!out.ended && !out.failure) {
      auto event = recorder.next(30s);
      ASSERT_TRUE(event) << "timed out";
      if (event->index() == kBodyWanted) {
        if (written < pieces.size()) {
          handle.write_body(bytes_of(pieces[written++]));
        } else {
          handle.finish_body();
        }
      }
      out.add(std::move(*event));
    }
    ASSERT_FALSE(out.failure) << *out.failure;
    EXPECT_EQ(written, pieces.size());
    EXPECT_GE(size_t(std::count(out.kinds.begin(), out.kinds.end(), kBodyWanted)), pieces.size() + 1);
    auto echo = echo_of(out);
    EXPECT_TRUE(echo["body_hex"].get<std::string>() == hex);
    if (with_length) {
      EXPECT_FALSE(echo["chunked"].get<bool>());
    } else if (!under_wine()) {
      EXPECT_TRUE(echo["chunked"].get<bool>());
    }
  }
}

TEST(Http, DroppedHandleEndsAStreamedBody_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  Recorder recorder;
  {
    FetchHandle handle = http_backend()->start(
        RequestRecord{"PUT", http + "/echo", {}, request_body::Streamed{}, false}, recorder.sink);
    handle.write_body(bytes_of("written "));
    handle.write_body(bytes_of("so far"));
  }
  Outcome out = collect(recorder);
  EXPECT_RESPONSE(out, 200);
  EXPECT_EQ(echo_of(out)["body_hex"], "7772697474656e20736f20666172");
}

TEST(Http, WriteBodyWithoutAStreamedBodyIsDropped_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  Recorder recorder;
  FetchHandle handle = http_backend()->start(
      RequestRecord{"POST", http + "/echo", {}, request_body::Bytes{bytes_of("own")}, false}, recorder.sink);
  handle.write_body(bytes_of("extra"));
  handle.finish_body();
  Outcome out = collect(recorder);
  EXPECT_RESPONSE(out, 200);
  EXPECT_EQ(echo_of(out)["body_hex"], "6f776e");
}

TEST(Http, CancelBeforeTheHeadDeliversNothing_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  Recorder recorder;
  std::weak_ptr<EventSink> sink = recorder.sink;
  FetchHandle handle = http_backend()->start(get(http + "/slow-head?ms=400"), std::move(recorder.sink));
  handle.cancel();
  EXPECT_FALSE(recorder.next(1500ms)) << "an event arrived after the cancel";
  // The worker ended and let go of the sink.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!sink.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(sink.expired());
}

TEST(Http, PauseHoldsTheBodyUntilResumed_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  constexpr size_t kSize = 1'000'000;
  Recorder recorder;
  FetchHandle handle = http_backend()->start(get(http + "/large?size=" + std::to_string(kSize)), recorder.sink);
  handle.set_paused(true);
  // The head arrives while paused; no body does.
  auto first = recorder.next(30s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->index(), kHead);
  EXPECT_FALSE(recorder.next(500ms)) << "a chunk arrived while paused";
  handle.set_paused(false);
  Outcome out = collect(recorder);
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.body.size(), kSize);
  EXPECT_TRUE(out.body == pattern(kSize));
}

TEST(Http, PauseAfterTheHeadStopsAtTheReadUnderWay_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(https, "KIZ_TEST_HTTPS_URL");
  // The server sends 1000 bytes, stalls, then sends the rest.
  Recorder recorder;
  FetchHandle handle = http_backend()->start(get(https + "/stall?ms=600"), recorder.sink);
  auto head = recorder.next(30s);
  ASSERT_TRUE(head);
  ASSERT_EQ(head->index(), kHead);
  auto first = recorder.next(30s);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->index(), kChunk);
  handle.set_paused(true);  // the next read is already waiting for the rest
  Outcome held;
  while (auto more = recorder.next(1500ms)) held.add(std::move(*more));
  EXPECT_LE(held.chunk_sizes.size(), 1u) << "only the read under way may finish while paused";
  EXPECT_FALSE(held.ended);
  handle.set_paused(false);
  Outcome rest = collect(recorder);
  EXPECT_TRUE(rest.ended);
  EXPECT_EQ(std::get<fetch_event::Chunk>(*first).bytes.size() + held.body.size() + rest.body.size(), 4000u);
}

TEST(Http, CancelWhilePausedStopsWithoutEnd_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  Recorder recorder;
  std::weak_ptr<EventSink> sink = recorder.sink;
  FetchHandle handle = http_backend()->start(get(http + "/large?size=500000"), std::move(recorder.sink));
  handle.set_paused(true);
  auto head = recorder.next(30s);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->index(), kHead);
  handle.cancel();
  EXPECT_FALSE(recorder.next(500ms)) << "an event arrived after the cancel";
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!sink.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(sink.expired()) << "the paused worker did not wake up and stop";
}

TEST(Http, RequestsRunConcurrently_NeedsNetwork) {
  KIZ_NEEDS_NETWORK(http, "KIZ_TEST_HTTP_URL");
  KIZ_NEEDS_NETWORK(https, "KIZ_TEST_HTTPS_URL");
  // A slow request does not hold up the others.
  Recorder slow;
  FetchHandle slow_handle = http_backend()->start(get(http + "/slow-head?ms=2000"), slow.sink);
  auto started = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<Recorder>> recorders;
  std::vector<FetchHandle> handles;
  for (int i = 0; i < 6; ++i) {
    recorders.push_back(std::make_unique<Recorder>());
    handles.push_back(http_backend()->start(get((i % 2 ? https : http) + "/ok"), recorders.back()->sink));
  }
  for (auto& recorder : recorders) EXPECT_RESPONSE(collect(*recorder), 200);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1900ms);
  EXPECT_RESPONSE(collect(slow), 200);
}

}  // namespace
