#include <gtest/gtest.h>

#include <thread>

#include <kiz_engine/engine/fetch_transport.hpp>

namespace kiz_engine {
namespace {

namespace fetch = kiz_core::element::fetch;

// FakeBackend: keeps each request's sink; the test emits its events.
class FakeBackend final : public net::HttpBackend {
 public:
  struct Started {
    net::RequestRecord request;
    std::shared_ptr<net::EventSink> sink;
    std::shared_ptr<net::FetchControl> control = std::make_shared<net::FetchControl>();
  };
  net::FetchHandle start(net::RequestRecord request, std::shared_ptr<net::EventSink> sink) override {
    started.push_back(Started{std::move(request), std::move(sink)});
    return net::FetchHandle(std::nullopt, started.back().control);
  }
  void emit(std::size_t index, net::FetchEvent event) {
    net::emit(*started[index].sink, *started[index].control, std::move(event));
  }
  std::vector<Started> started;
};

using Answer = std::variant<fetch::ResponseRecord, std::string>;

TEST(NetFetchTransport, answers_reach_their_callbacks_only_through_deliver) {
  auto backend = std::make_shared<FakeBackend>();
  int wakes = 0;
  NetFetchTransport transport(backend, [&] { ++wakes; });
  std::optional<Answer> got;
  fetch::RequestRecord request = fetch::get_request("https://www.v2ex.com/index.xml");
  request.headers.push_back({"accept", "application/rss+xml"});
  transport.start(std::move(request), [&](Answer answer) { got = std::move(answer); });
  ASSERT_EQ(backend->started.size(), 1u);
  EXPECT_EQ(backend->started[0].request.method, "GET");
  EXPECT_EQ(backend->started[0].request.url, "https://www.v2ex.com/index.xml");
  EXPECT_EQ(backend->started[0].request.headers.size(), 1u);
  EXPECT_TRUE(backend->started[0].request.follow_redirects);

  // The worker's events, from another thread.
  std::thread worker([&] {
    net::ResponseHead head;
    head.status = 200;
    head.status_text = "OK";
    head.url = "https://www.v2ex.com/index.xml";
    head.headers = {{"content-type", "text/xml"}};
    backend->emit(0, net::fetch_event::Head{head});
    backend->emit(0, net::fetch_event::Chunk{{'<', 'r'}});
    backend->emit(0, net::fetch_event::Chunk{{'s', '>'}});
    backend->emit(0, net::fetch_event::End{});
  });
  worker.join();
  EXPECT_EQ(wakes, 1);
  EXPECT_FALSE(got.has_value());
  EXPECT_EQ(transport.in_flight(), 1u);

  EXPECT_EQ(transport.deliver(), 1u);
  ASSERT_TRUE(got.has_value());
  const auto* response = std::get_if<fetch::ResponseRecord>(&*got);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->status_text, "OK");
  EXPECT_EQ(std::string(response->body.begin(), response->body.end()), "<rs>");
  EXPECT_EQ(response->headers.size(), 1u);
  EXPECT_EQ(transport.in_flight(), 0u);
  EXPECT_EQ(transport.deliver(), 0u);
}

TEST(NetFetchTransport, a_failure_is_answered_once_with_its_text) {
  auto backend = std::make_shared<FakeBackend>();
  NetFetchTransport transport(backend, [] {});
  std::vector<Answer> got;
  transport.start(fetch::get_request("https://linux.do/latest.rss"),
                  [&](Answer answer) { got.push_back(std::move(answer)); });
  backend->emit(0, net::fetch_event::Failed{"the connection was reset"});
  backend->emit(0, net::fetch_event::End{});  // nothing after the failure counts
  EXPECT_EQ(transport.deliver(), 1u);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<std::string>(got[0]), "the connection was reset");
}

TEST(NetFetchTransport, a_worker_that_finishes_after_the_transport_is_gone_is_harmless) {
  auto backend = std::make_shared<FakeBackend>();
  bool called = false;
  {
    NetFetchTransport transport(backend, [] {});
    transport.start(fetch::get_request("https://linux.do/latest.xml"),
                    [&](Answer) { called = true; });
  }
  backend->emit(0, net::fetch_event::End{});
  EXPECT_FALSE(called);
}

TEST(NetFetchTransport, without_a_backend_the_request_fails_at_once) {
  NetFetchTransport transport(nullptr, [] {});
  std::optional<Answer> got;
  transport.start(fetch::get_request("https://linux.do/"), [&](Answer a) { got = std::move(a); });
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(std::holds_alternative<std::string>(*got));
}

}  // namespace
}  // namespace kiz_engine
