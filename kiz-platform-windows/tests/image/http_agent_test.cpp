// The picture loads' HTTP agent over a scripted backend: the request it
// sends, the head and body it hands on, failures before and inside the
// body, the time bound, cancelling a dropped response, and pausing the
// backend while the reader is behind.
#include <kiz_platform_windows/image/http_agent.hpp>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <mutex>
#include <vector>

namespace {

namespace image = kiz_platform_windows::image;
namespace net = kiz_engine::net;
using namespace std::chrono_literals;

// ScriptedBackend: records the request, runs `script` with the sink (on the
// calling thread, before `start` returns) and keeps the sink and control so
// that a test can deliver more later.
class ScriptedBackend final : public net::HttpBackend {
 public:
  std::function<void(net::EventSink&, net::FetchControl&)> script;
  std::vector<net::RequestRecord> requests;
  std::shared_ptr<net::EventSink> sink;
  std::shared_ptr<net::FetchControl> control;

  net::FetchHandle start(net::RequestRecord request, std::shared_ptr<net::EventSink> s) override {
    requests.push_back(request);
    sink = std::move(s);
    control = std::make_shared<net::FetchControl>();
    if (script) script(*sink, *control);
    return net::FetchHandle(std::nullopt, control);
  }

  void send(net::FetchEvent event) { net::emit(*sink, *control, std::move(event)); }
};

net::FetchEvent head(uint16_t status, net::HeaderPairs headers = {}) {
  net::ResponseHead h;
  h.status = status;
  h.headers = std::move(headers);
  return net::fetch_event::Head{std::move(h)};
}

net::FetchEvent chunk(std::string_view text) {
  return net::fetch_event::Chunk{net::ByteString(text.begin(), text.end())};
}

// read_all: the whole body in reads of `step` bytes, or the first error.
std::expected<std::string, std::string> read_all(kiz_core::image::HttpResponse& response, size_t step = 4) {
  std::string out;
  std::vector<uint8_t> buffer(step);
  for (;;) {
    auto n = response.read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    out.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

TEST(ImageHttpAgent, a_get_hands_on_the_head_and_the_body_in_order) {
  auto backend = std::make_shared<ScriptedBackend>();
  backend->script = [&](net::EventSink& sink, net::FetchControl& control) {
    net::emit(sink, control, head(200, {{"content-length", "11"}, {"content-type", "image/png"}}));
    net::emit(sink, control, chunk("hello "));
    net::emit(sink, control, chunk("world"));
    net::emit(sink, control, net::fetch_event::End{});
  };
  auto agent = image::backend_http_agent(backend);
  auto response = agent->get("https://example.test/p.png", {{"accept", "image/*"}});
  ASSERT_TRUE(response) << response.error();
  ASSERT_EQ(backend->requests.size(), 1u);
  const net::RequestRecord& sent = backend->requests[0];
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.url, "https://example.test/p.png");
  EXPECT_EQ(sent.headers, (net::HeaderPairs{{"accept", "image/*"}}));
  EXPECT_FALSE(sent.follow_redirects) << "the loader follows redirects itself, checking each";
  EXPECT_TRUE(std::holds_alternative<net::request_body::None>(sent.body));
  EXPECT_EQ((*response)->status(), 200);
  EXPECT_EQ((*response)->content_length(), 11u);
  EXPECT_EQ(read_all(**response), "hello world");
  EXPECT_EQ(read_all(**response), "") << "the end stays the end";
}

TEST(ImageHttpAgent, stated_lengths_are_read_only_when_they_are_whole_numbers) {
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"0", 0u}, {"67108865", 67108865u}, {"", std::nullopt}, {"12abc", std::nullopt}, {"-1", std::nullopt}};
  for (const auto& [value, want] : cases) {
    SCOPED_TRACE(value);
    auto backend = std::make_shared<ScriptedBackend>();
    backend->script = [&](net::EventSink& sink, net::FetchControl& control) {
      net::emit(sink, control, head(200, {{"content-length", value}}));
    };
    auto response = image::backend_http_agent(backend)->get("http://h/", {});
    ASSERT_TRUE(response);
    EXPECT_EQ((*response)->content_length(), want);
  }
}

TEST(ImageHttpAgent, failures_before_and_inside_the_body_are_errors) {
  {
    auto backend = std::make_shared<ScriptedBackend>();
    backend->script = [&](net::EventSink& sink, net::FetchControl& control) {
      net::emit(sink, control, net::fetch_event::Failed{"could not connect to the server"});
    };
    auto response = image::backend_http_agent(backend)->get("http://h/", {});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), "could not connect to the server");
  }
  {
    auto backend = std::make_shared<ScriptedBackend>();
    backend->script = [&](net::EventSink& sink, net::FetchControl& control) {
      net::emit(sink, control, head(200));
      net::emit(sink, control, chunk("part"));
      net::emit(sink, control, net::fetch_event::Failed{"the connection to the server was reset or closed"});
    };
    auto response = image::backend_http_agent(backend)->get("http://h/", {});
    ASSERT_TRUE(response);
    std::array<uint8_t, 16> buffer{};
    auto first = (*response)->read(buffer);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 4u) << "what arrived before the failure";
    auto second = (*response)->read(buffer);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "the connection to the server was reset or closed");
    EXPECT_TRUE(backend->control->is_cancelled());
  }
}

TEST(ImageHttpAgent, a_request_past_its_bound_is_cancelled) {
  // No head at all.
  auto silent = std::make_shared<ScriptedBackend>();
  auto response = image::backend_http_agent(silent, 30ms)->get("http://h/", {});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "timed out after 30 ms");
  EXPECT_TRUE(silent->control->is_cancelled());
  // A head, then a body that stops coming: the bound covers the whole
  // request.
  auto stalled = std::make_shared<ScriptedBackend>();
  stalled->script = [&](net::EventSink& sink, net::FetchControl& control) {
    net::emit(sink, control, head(200));
  };
  auto started = image::backend_http_agent(stalled, 30ms)->get("http://h/", {});
  ASSERT_TRUE(started);
  std::array<uint8_t, 8> buffer{};
  auto read = (*started)->read(buffer);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "timed out after 30 ms");
  EXPECT_TRUE(stalled->control->is_cancelled());
}

TEST(ImageHttpAgent, a_dropped_response_cancels_its_request_and_late_events_are_harmless) {
  auto backend = std::make_shared<ScriptedBackend>();
  backend->script = [&](net::EventSink& sink, net::FetchControl& control) {
    net::emit(sink, control, head(200));
  };
  auto response = image::backend_http_agent(backend)->get("http://h/", {});
  ASSERT_TRUE(response);
  EXPECT_FALSE(backend->control->is_cancelled());
  response->reset();
  EXPECT_TRUE(backend->control->is_cancelled());
  backend->send(chunk("late"));  // dropped: the request is cancelled
}

TEST(ImageHttpAgent, the_backend_pauses_while_the_reader_is_far_behind) {
  auto backend = std::make_shared<ScriptedBackend>();
  backend->script = [&](net::EventSink& sink, net::FetchControl& control) {
    net::emit(sink, control, head(200));
  };
  auto response = image::backend_http_agent(backend)->get("http://h/", {});
  ASSERT_TRUE(response);
  const std::string piece(64 * 1024, 'x');
  const size_t pieces = image::kQueuedBodyLimit / piece.size() + 2;
  for (size_t i = 0; i < pieces; ++i) backend->send(chunk(piece));
  backend->send(net::fetch_event::End{});
  std::vector<uint8_t> buffer(piece.size());
  ASSERT_TRUE((*response)->read(buffer));
  EXPECT_TRUE(backend->control->is_paused()) << "more than the limit queued";
  size_t total = buffer.size();
  bool resumed = false;
  for (;;) {
    auto n = (*response)->read(buffer);
    ASSERT_TRUE(n);
    if (*n == 0) break;
    total += *n;
    if (!backend->control->is_paused()) resumed = true;
  }
  EXPECT_TRUE(resumed) << "the backend goes on once the queue is drained";
  EXPECT_EQ(total, pieces * piece.size());
}

}  // namespace
