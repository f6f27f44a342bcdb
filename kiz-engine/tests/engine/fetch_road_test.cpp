// A component fetch over the whole road: the tree's queue, the host-request
// service, the network stack, the response messages and the waiting reply.
#include <gtest/gtest.h>

#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_core/core/tree_engine.hpp>
#include <kiz_core/element/fetch.hpp>
#include <kiz_core/element/system/host_task.hpp>
#include <kiz_engine/engine/state.hpp>

namespace kiz_engine {
namespace {

namespace fetch = kiz_core::element::fetch;
namespace task = kiz_core::element::task;

bool no_post(uintptr_t) { return true; }

struct OneNetwork final : NetworkStack {
  std::unique_ptr<AbortHandle> start(FetchRequest request, bool,
                                     HttpResponseCallback reply) override {
    urls.push_back(request.url);
    replies.push_back(std::move(reply));
    return nullptr;
  }
  std::vector<std::string> urls;
  std::vector<HttpResponseCallback> replies;
};

std::optional<fetch::FetchOutcome> reply_of(fetch::FetchReply& reply) {
  const task::Waker waker = task::Waker::noop();
  task::TaskContext cx{waker};
  return reply.poll(cx);
}

TEST(FetchRoad, a_component_fetch_is_answered_through_the_engine) {
  auto [channel, receiver] = EngineChannel::create();
  auto [sink, drain] = PlatformSink::create(&no_post);
  auto owned = std::make_unique<kiz_core::core::TreeEngine>();
  kiz_core::core::TreeEngine& tree = *owned;
  EngineState state(std::move(owned), std::make_shared<PlatformSink>(std::move(sink)), channel);
  auto network = std::make_shared<OneNetwork>();
  state.network = network;

  auto [reply, entry] = fetch::start_fetch(fetch::get_request_owned("https://a.example/feed"));
  tree.executor()->post_command(
      task::CoreCommand::with(kiz_core::element::system::kServiceEntryTag, std::move(entry)));
  state.run_frame();
  ASSERT_EQ(network->urls, std::vector<std::string>{"https://a.example/feed"});

  HttpResponseRecord head;
  head.status = 200;
  head.reason = "OK";
  head.url = "https://a.example/feed";
  head.headers.emplace_back("content-type", std::vector<uint8_t>{'x'});
  network->replies[0].reply(http_result::Head{std::move(head)});
  network->replies[0].reply(http_result::Chunk{{'<', 'r', 's', 's', '>'}});
  network->replies[0].reply(http_result::End{});
  for (;;) {
    auto next = receiver.try_recv();
    if (!next) break;
    state.handle_message(std::move(*next));
  }
  EXPECT_FALSE(reply_of(*reply).has_value());
  state.run_frame();
  std::optional<fetch::FetchOutcome> answered = reply_of(*reply);
  ASSERT_TRUE(answered.has_value());
  const auto* response = std::get_if<fetch::fetch_outcome::Answered>(&*answered);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->response.status, 200);
  EXPECT_EQ(std::string(response->response.body.begin(), response->response.body.end()), "<rss>");
  EXPECT_TRUE(state.fetches.empty());
  EXPECT_EQ(tree.tree().event_state().fetch_handles.size(), 0u);
}

// StoppingNetwork: counts the requests it was told to stop.
struct StoppingNetwork final : NetworkStack {
  struct Abort final : AbortHandle {
    explicit Abort(std::shared_ptr<int> stops) : stops_(std::move(stops)) {}
    ~Abort() override { ++*stops_; }
    std::shared_ptr<int> stops_;
  };
  std::unique_ptr<AbortHandle> start(FetchRequest request, bool,
                                     HttpResponseCallback) override {
    urls.push_back(request.url);
    return std::make_unique<Abort>(stops);
  }
  std::vector<std::string> urls;
  std::shared_ptr<int> stops = std::make_shared<int>(0);
};

TEST(FetchRoad, a_fetch_whose_requester_is_gone_is_dropped_or_stopped) {
  struct Case {
    const char* name;
    bool gone_before_first_frame;
    std::size_t started;
    int stopped;
  };
  const Case cases[] = {
      {"gone before the engine took the request", true, 0, 0},
      {"gone while the request runs", false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [channel, receiver] = EngineChannel::create();
    auto [sink, drain] = PlatformSink::create(&no_post);
    auto owned = std::make_unique<kiz_core::core::TreeEngine>();
    kiz_core::core::TreeEngine& tree = *owned;
    EngineState state(std::move(owned), std::make_shared<PlatformSink>(std::move(sink)), channel);
    auto network = std::make_shared<StoppingNetwork>();
    state.network = network;
    const std::size_t tasks_before = tree.executor()->task_count();

    // A second requester keeps its fetch: only the abandoned one goes.
    auto [kept, kept_entry] = fetch::start_fetch(fetch::get_request_owned("https://b.example/"));
    auto [reply, entry] = fetch::start_fetch(fetch::get_request_owned("https://a.example/feed"));
    tree.executor()->post_command(
        task::CoreCommand::with(kiz_core::element::system::kServiceEntryTag, std::move(entry)));
    tree.executor()->post_command(task::CoreCommand::with(
        kiz_core::element::system::kServiceEntryTag, std::move(kept_entry)));
    if (c.gone_before_first_frame) reply.reset();
    state.run_frame();
    reply.reset();
    state.run_frame();
    state.run_frame();

    std::vector<std::string> started;
    if (c.started == 1) started.push_back("https://a.example/feed");
    started.push_back("https://b.example/");
    EXPECT_EQ(network->urls, started);
    EXPECT_EQ(*network->stops, c.stopped);
    EXPECT_EQ(state.fetches.size(), 1u);
    EXPECT_EQ(tree.tree().event_state().fetch_handles.size(), 1u);
    EXPECT_FALSE(reply_of(*kept).has_value());
    // The tree's own task that waited for the abandoned answer has ended.
    EXPECT_EQ(tree.executor()->task_count(), tasks_before + 1);
  }
}

}  // namespace
}  // namespace kiz_engine
