// Fetches that component tasks queue: served through the engine's
// transport, refused by the grants, or answered piece by piece through the
// tree's pending replies.
#include <gtest/gtest.h>

#include <kiz_core/core/components/pending.hpp>
#include <kiz_core/core/components/requests.hpp>
#include <kiz_core/element/fetch.hpp>

#include "core/components/event_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

namespace fetch = element::fetch;
namespace task = element::task;

using Outcome = std::optional<fetch::FetchOutcome>;

// fetch_into: what a component task does: awaits one fetch.
task::Task<void> fetch_into(std::string url, std::shared_ptr<Outcome> out) {
  task::Task<fetch::FetchOutcome> request = fetch::fetch(fetch::get_request_owned(std::move(url)));
  fetch::FetchOutcome outcome = co_await request;
  *out = std::move(outcome);
}

class FakeTransport final : public fetch::FetchTransport {
 public:
  std::vector<fetch::RequestRecord> started;
  std::vector<Done> waiting;
  void start(fetch::RequestRecord request, Done done) override {
    started.push_back(std::move(request));
    waiting.push_back(std::move(done));
  }
};

class RequestFetchTest : public EventTreeTest {
 protected:
  std::shared_ptr<Outcome> spawn(std::string url) {
    auto out = std::make_shared<Outcome>();
    runtime.executor->insert_task(0, task::boxed(fetch_into(std::move(url), out)));
    return out;
  }
  // tick: one engine drain, with the tree handling the queued requests.
  void tick() {
    runtime.executor->drain(
        task::Instant{}, [&](task::CoreCommand command) { tree.handle_request(std::move(command)); },
        [](task::FailedTask failed) { ADD_FAILURE() << failed.message; });
  }
};

TEST_F(RequestFetchTest, a_fetch_is_served_by_the_transport_and_wakes_the_task) {
  FakeTransport transport;
  tree.fetch_transport = &transport;
  auto out = spawn("https://feeds.test/rss");
  tick();
  ASSERT_EQ(transport.started.size(), 1u);
  EXPECT_EQ(transport.started[0].method, "GET");
  EXPECT_EQ(transport.started[0].url, "https://feeds.test/rss");
  EXPECT_FALSE(out->has_value());

  fetch::ResponseRecord response;
  response.status = 200;
  response.body = {'o', 'k'};
  std::move(transport.waiting[0])(response);
  tick();
  ASSERT_TRUE(out->has_value());
  auto* answered = std::get_if<fetch::fetch_outcome::Answered>(&**out);
  ASSERT_NE(answered, nullptr);
  EXPECT_EQ(answered->response.status, 200);
  EXPECT_EQ(answered->response.body, (std::vector<uint8_t>{'o', 'k'}));
}

TEST_F(RequestFetchTest, a_transport_failure_reaches_the_task) {
  FakeTransport transport;
  tree.fetch_transport = &transport;
  auto out = spawn("https://feeds.test/rss");
  tick();
  ASSERT_EQ(transport.waiting.size(), 1u);
  std::move(transport.waiting[0])(std::string("timed out"));
  tick();
  ASSERT_TRUE(out->has_value());
  auto* failed = std::get_if<fetch::fetch_outcome::Failed>(&**out);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->error, "timed out");
}

TEST_F(RequestFetchTest, a_refused_fetch_is_answered_denied_without_the_transport) {
  FakeTransport transport;
  tree.fetch_transport = &transport;
  access::Capabilities closed;
  closed.network_hosts.clear();
  tree.grants = access::AccessGrants::from_start(closed, std::nullopt);
  auto out = spawn("https://feeds.test/rss");
  tick();
  tick();
  EXPECT_TRUE(transport.started.empty());
  ASSERT_TRUE(out->has_value());
  auto* denied = std::get_if<fetch::fetch_outcome::Denied>(&**out);
  ASSERT_NE(denied, nullptr);
  EXPECT_EQ(denied->resource, "https://feeds.test/rss");
  EXPECT_TRUE(denied->message.starts_with("fetch GET https://feeds.test/rss is not granted: "))
      << denied->message;
}

TEST_F(RequestFetchTest, without_a_transport_the_answer_arrives_in_pieces) {
  auto out = spawn("https://feeds.test/rss");
  tick();
  std::vector<components::OutgoingFetch> outgoing = tree.take_outgoing_fetches();
  ASSERT_EQ(outgoing.size(), 1u);
  EXPECT_EQ(outgoing[0].request.url, "https://feeds.test/rss");
  EXPECT_TRUE(tree.take_outgoing_fetches().empty());
  const uint32_t id = outgoing[0].id;

  components::ResponseHead head;
  head.status = 200;
  head.url = "https://feeds.test/rss";
  EXPECT_TRUE(tree.deliver_reply_event(id, {components::reply_event::Head{head}}));
  EXPECT_TRUE(tree.deliver_reply_event(id, {components::reply_event::Chunk{{'a', 'b'}}}));
  EXPECT_TRUE(tree.deliver_reply_event(id, {components::reply_event::Chunk{{'c'}}}));
  tick();
  EXPECT_FALSE(out->has_value());
  EXPECT_FALSE(tree.deliver_reply_event(id, {components::reply_event::End{}}));
  tick();
  ASSERT_TRUE(out->has_value());
  auto* answered = std::get_if<fetch::fetch_outcome::Answered>(&**out);
  ASSERT_NE(answered, nullptr);
  EXPECT_EQ(answered->response.status, 200);
  EXPECT_EQ(answered->response.url, "https://feeds.test/rss");
  EXPECT_EQ(answered->response.body, (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_FALSE(tree.deliver_reply_event(id, {components::reply_event::Chunk{{'d'}}}));
}

TEST_F(RequestFetchTest, without_a_transport_a_failure_reaches_the_task) {
  auto out = spawn("https://feeds.test/rss");
  tick();
  std::vector<components::OutgoingFetch> outgoing = tree.take_outgoing_fetches();
  ASSERT_EQ(outgoing.size(), 1u);
  EXPECT_TRUE(tree.deliver_reply_event(outgoing[0].id, {components::reply_event::Chunk{{'x'}}}));
  EXPECT_FALSE(
      tree.deliver_reply_event(outgoing[0].id, {components::reply_event::Failure{"reset"}}));
  tick();
  ASSERT_TRUE(out->has_value());
  auto* failed = std::get_if<fetch::fetch_outcome::Failed>(&**out);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->error, "reset");
}

}  // namespace
}  // namespace kiz_core::core::testing
