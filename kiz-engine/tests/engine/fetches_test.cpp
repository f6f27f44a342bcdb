#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>

#include "engine_fixture.hpp"

namespace kiz_engine::testing {
namespace {

// FakeNetwork: records what was started and which requests were stopped;
// the test answers through the kept reply targets.
struct FakeNetwork final : NetworkStack {
  struct Started {
    FetchRequest request;
    bool follow = false;
    std::optional<HttpResponseCallback> reply;
  };
  struct Abort final : AbortHandle {
    Abort(std::shared_ptr<std::vector<std::string>> log, std::string url)
        : log_(std::move(log)), url_(std::move(url)) {}
    ~Abort() override { log_->push_back("stop " + url_); }
    std::shared_ptr<std::vector<std::string>> log_;
    std::string url_;
  };
  std::unique_ptr<AbortHandle> start(FetchRequest request, bool follow,
                                     HttpResponseCallback reply) override {
    const std::string url = request.url;
    started.push_back(Started{std::move(request), follow, std::move(reply)});
    return std::make_unique<Abort>(stops, url);
  }
  std::vector<Started> started;
  std::shared_ptr<std::vector<std::string>> stops = std::make_shared<std::vector<std::string>>();
};

struct FakeLoader final : AssetLoader {
  std::string name() const override { return "test"; }
  std::expected<std::vector<uint8_t>, std::string> read(std::string_view path) override {
    std::lock_guard guard(lock);
    paths.emplace_back(path);
    auto found = files.find(std::string(path));
    if (found == files.end()) return std::unexpected(std::string("no such file"));
    return std::vector<uint8_t>(found->second.begin(), found->second.end());
  }
  std::mutex lock;
  std::map<std::string, std::string> files;
  std::vector<std::string> paths;
};

core::QueuedFetch queued(uint32_t id, std::string url, std::string method = "GET") {
  core::QueuedFetch fetch;
  fetch.id = id;
  fetch.request.method = std::move(method);
  fetch.request.url = std::move(url);
  return fetch;
}

HttpResult head(uint16_t status, std::string url,
                std::vector<std::pair<std::string, std::string>> headers = {}) {
  HttpResponseRecord record;
  record.status = status;
  record.url = std::move(url);
  for (auto& [name, value] : headers) {
    record.headers.emplace_back(std::move(name), std::vector<uint8_t>(value.begin(), value.end()));
  }
  return http_result::Head{std::move(record)};
}

class Fetches : public EngineFixture {
 protected:
  Fetches() {
    state->network = network;
    state->asset_loader = loader;
  }

  // pump: handles every message the engine posted to itself, waiting up to
  // five seconds for `count` of them (asset loads answer from another thread).
  void pump(std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t handled = 0;
    while (handled < count) {
      auto next = receiver->recv_until(until);
      if (!next) break;
      ++handled;
      handle(std::move(*next));
    }
    for (;;) {
      auto more = receiver->try_recv();
      if (!more) break;
      handle(std::move(*more));
    }
  }
  void reply(std::size_t started, HttpResult result) {
    network->started.at(started).reply->reply(std::move(result));
    pump(1);
  }

  std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
  std::shared_ptr<FakeLoader> loader = std::make_shared<FakeLoader>();
};

TEST_F(Fetches, queued_requests_start_in_queue_order_and_their_parts_reach_the_tree) {
  tree->fetch_queue = {queued(4, "https://a.example/1"), queued(2, "https://a.example/2"),
                       queued(9, "https://a.example/3")};
  state->run_frame();
  ASSERT_EQ(network->started.size(), 3u);
  EXPECT_EQ(network->started[0].request.url, "https://a.example/1");
  EXPECT_EQ(network->started[1].request.url, "https://a.example/2");
  EXPECT_EQ(network->started[2].request.url, "https://a.example/3");
  // The default grants let the client follow redirects itself.
  EXPECT_TRUE(network->started[0].follow);
  EXPECT_TRUE(state->pending_requests.empty());

  reply(1, head(200, "https://a.example/2", {{"content-type", "text/plain"}}));
  reply(1, http_result::Chunk{{'h', 'i'}});
  reply(1, http_result::End{});
  EXPECT_EQ(log->calls_with("fetch"),
            (std::vector<std::string>{"fetch 2 head 200 https://a.example/2 content-type=text/plain",
                                      "fetch 2 chunk hi", "fetch 2 end"}));
  EXPECT_EQ(state->fetches.size(), 2u);
  // A late part of the finished fetch is dropped.
  reply(1, http_result::Chunk{{'x'}});
  EXPECT_EQ(log->calls_with("fetch").size(), 3u);
}

TEST_F(Fetches, a_second_fetch_of_a_requester_replaces_the_first) {
  EXPECT_FALSE(state->start_fetch(kTreeRequester, 5, FetchRequest{"GET", "https://a.example/old"}));
  EXPECT_FALSE(state->start_fetch(kTreeRequester, 5, FetchRequest{"GET", "https://a.example/new"}));
  EXPECT_EQ(*network->stops, std::vector<std::string>{"stop https://a.example/old"});
  reply(0, http_result::Error{"late"});
  EXPECT_TRUE(log->calls_with("fetch").empty());
  reply(1, http_result::Error{"refused"});
  EXPECT_EQ(log->calls_with("fetch"), std::vector<std::string>{"fetch 5 error refused"});
}

TEST_F(Fetches, an_abandoned_fetch_is_dropped_from_the_queue_and_stopped) {
  tree->fetch_queue = {queued(1, "https://a.example/running")};
  state->run_frame();
  tree->fetch_queue = {queued(2, "https://a.example/queued"), queued(3, "https://a.example/kept")};
  tree->abandoned = {1, 2};
  state->run_frame();
  ASSERT_EQ(network->started.size(), 2u);
  EXPECT_EQ(network->started[1].request.url, "https://a.example/kept");
  EXPECT_EQ(*network->stops, std::vector<std::string>{"stop https://a.example/running"});
  EXPECT_EQ(state->fetches.size(), 1u);
}

TEST_F(Fetches, a_fetch_that_takes_no_more_parts_is_stopped) {
  tree->fetch_queue = {queued(1, "https://a.example/a")};
  state->run_frame();
  tree->takes_parts = false;
  reply(0, head(200, "https://a.example/a"));
  EXPECT_EQ(*network->stops, std::vector<std::string>{"stop https://a.example/a"});
  EXPECT_TRUE(state->fetches.empty());
}

TEST_F(Fetches, results_for_the_engine_itself_are_dropped) {
  EXPECT_FALSE(state->start_fetch(kEngineRequester, 0, FetchRequest{"GET", "https://a.example/"}));
  reply(0, http_result::End{});
  EXPECT_TRUE(log->calls_with("fetch").empty());
  EXPECT_TRUE(state->fetches.empty());
}

TEST_F(Fetches, without_a_network_stack_every_network_fetch_fails) {
  state->network = nullptr;
  tree->fetch_queue = {queued(3, "https://a.example/")};
  state->run_frame();
  pump(1);
  EXPECT_EQ(log->calls_with("fetch"),
            std::vector<std::string>{"fetch 3 error this host has no network stack"});
}

TEST_F(Fetches, app_files_are_served_with_their_content_type) {
  loader->files["img/a.png"] = "PNG";
  loader->files["x.json"] = "{}";
  tree->fetch_queue = {queued(1, "ASSET:/img/a.png?v=2#top"), queued(2, "asset:/x.json", "HEAD")};
  state->run_frame();
  pump(5);
  EXPECT_EQ(loader->paths.size(), 2u);
  const std::vector<std::string> first{
      "fetch 1 head 200 asset:/img/a.png content-length=3 content-type=image/png",
      "fetch 1 chunk PNG", "fetch 1 end"};
  const std::vector<std::string> second{
      "fetch 2 head 200 asset:/x.json content-length=2 content-type=application/json",
      "fetch 2 end"};
  EXPECT_EQ(log->calls_with("fetch 1"), first);
  EXPECT_EQ(log->calls_with("fetch 2"), second);
}

TEST_F(Fetches, app_file_urls_outside_the_app_files_and_other_methods_are_refused) {
  const struct {
    const char* url;
    const char* method;
    const char* error;
  } cases[] = {
      {"asset:img/a.png", "GET",
       "error asset:img/a.png: bundled files are named by a path inside the app's files"},
      {"asset:/a/../b.png", "GET",
       "error asset:/a/../b.png: bundled files are named by a path inside the app's files"},
      {"asset:/a/%2e%2e/b.png", "GET",
       "error asset:/a/%2e%2e/b.png: bundled files are named by a path inside the app's files"},
      {"asset:/a%2fb", "GET",
       "error asset:/a%2fb: bundled files are named by a path inside the app's files"},
      {"asset:/x.json", "POST", "error POST asset:/x.json: bundled files are read with GET"},
      {"asset:/missing.png", "GET", "error no such file"},
  };
  uint32_t id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    log->calls.clear();
    EXPECT_FALSE(state->start_fetch(kTreeRequester, ++id, FetchRequest{c.method, c.url}));
    pump(1);
    EXPECT_EQ(log->calls_with("fetch"), std::vector<std::string>{fmt::format("fetch {} {}", id, c.error)});
  }
  EXPECT_EQ(loader->paths, std::vector<std::string>{"missing.png"});
}

TEST_F(Fetches, without_an_asset_loader_app_files_fail) {
  state->asset_loader = nullptr;
  EXPECT_FALSE(state->start_fetch(kTreeRequester, 1, FetchRequest{"GET", "asset:/a.png"}));
  pump(1);
  EXPECT_EQ(log->calls_with("fetch"),
            std::vector<std::string>{"fetch 1 error this host cannot load assets"});
}

TEST_F(Fetches, under_grants_of_its_own_refused_urls_fail_at_once_and_redirects_are_checked) {
  auto grants = std::make_shared<kiz_core::access::AccessGrants>();
  grants->granted.network_hosts = {"a.example"};
  state->grants = grants;
  tree->fetch_queue = {queued(1, "https://b.example/x"), queued(2, "https://a.example/x")};
  state->run_frame();
  // The refusal reaches its fetch before the next request starts.
  ASSERT_EQ(network->started.size(), 1u);
  EXPECT_FALSE(network->started[0].follow);
  ASSERT_EQ(log->calls_with("fetch").size(), 1u);
  EXPECT_TRUE(log->calls_with("fetch")[0].starts_with(
      "fetch 1 error fetch GET https://b.example/x is not granted"));

  // A redirect inside the grants is followed by the engine; one outside fails.
  reply(0, head(302, "https://a.example/x", {{"Location", "https://a.example/y"}}));
  ASSERT_EQ(network->started.size(), 2u);
  EXPECT_EQ(network->started[1].request.url, "https://a.example/y");
  reply(1, head(301, "https://a.example/y", {{"location", "https://b.example/z"}}));
  EXPECT_EQ(network->started.size(), 2u);
  ASSERT_EQ(log->calls_with("fetch 2").size(), 1u);
  EXPECT_TRUE(log->calls_with("fetch 2")[0].starts_with("fetch 2 error"));
  EXPECT_TRUE(state->fetches.empty());
}

TEST_F(Fetches, redirects_end_after_twenty) {
  auto grants = std::make_shared<kiz_core::access::AccessGrants>();
  grants->granted.network_hosts = {"a.example"};
  state->grants = grants;
  EXPECT_FALSE(state->start_fetch(kTreeRequester, 1, FetchRequest{"POST", "https://a.example/0"}));
  for (int i = 0; i < 20; ++i) {
    reply(network->started.size() - 1,
          head(303, "https://a.example/", {{"location", fmt::format("https://a.example/{}", i + 1)}}));
  }
  ASSERT_EQ(network->started.size(), 21u);
  EXPECT_EQ(network->started.back().request.method, "GET");
  EXPECT_TRUE(log->calls_with("fetch").empty());
  reply(20, head(307, "https://a.example/", {{"location", "https://a.example/again"}}));
  EXPECT_EQ(log->calls_with("fetch"), std::vector<std::string>{"fetch 1 error too many redirects"});
}

TEST_F(Fetches, a_fetch_in_flight_keeps_the_engine_from_settling) {
  EXPECT_FALSE(state->start_fetch(kTreeRequester, 1, FetchRequest{"GET", "https://a.example/"}));
  std::vector<bool> settled;
  const auto flush = [&] {
    state->handle_driven(message::RunAfterFlush{[&](bool done) { settled.push_back(done); }},
                         *receiver);
  };
  flush();
  network->started[0].reply->reply(http_result::End{});
  flush();
  EXPECT_EQ(settled, (std::vector<bool>{false, true}));
  EXPECT_EQ(log->calls_with("fetch"), std::vector<std::string>{"fetch 1 end"});
}

TEST(MimeType, extensions_give_their_content_types) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/img/a.png", "image/png"},        {"/A.PNG", "image/png"},
      {"archive.tar.gz", "application/octet-stream"},
      {".png", "application/octet-stream"}, {"/dir.d/file", "application/octet-stream"},
      {"/x.woff2", "font/woff2"},         {"/a.js", "text/javascript; charset=utf-8"},
      {"/song.OPUS", "audio/ogg"},        {"/\xff.png", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(mime_type_for_path(c.path), c.type);
  }
}

}  // namespace
}  // namespace kiz_engine::testing
