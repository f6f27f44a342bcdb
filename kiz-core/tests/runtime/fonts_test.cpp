// Fetches through the core and font registration.
#include <gtest/gtest.h>

#include <kiz_core/element/fetch.hpp>
#include <kiz_core/reactive/runtime.hpp>
#include <kiz_core/runtime/fonts.hpp>

#include "runtime/service_host.hpp"

namespace kiz_testing {
namespace {

namespace fetch = kiz_core::element::fetch;
namespace fonts = kiz_core::runtime::fonts;
using system_::HostError;

// FontsTest: an engine-thread runtime with an executor, whose queued
// entries the test answers as the core would.
class FontsTest : public ::testing::Test {
 protected:
  kiz_core::reactive::ReactiveRuntime runtime;
  kiz_core::reactive::ReactiveRuntime* previous = nullptr;
  ServiceTestHost host;
  Poller poller;

  void SetUp() override {
    runtime.executor = std::make_shared<task::ComponentExecutor>();
    previous = kiz_core::reactive::ReactiveRuntime::swap_current(&runtime);
  }
  void TearDown() override { kiz_core::reactive::ReactiveRuntime::set_current(previous); }

  template <class Entry>
  std::vector<Entry> entries() {
    std::vector<Entry> out;
    for (task::CoreCommand& command : runtime.executor->take_commands()) {
      EXPECT_EQ(command.tag, system_::kServiceEntryTag);
      if (Entry* entry = command.payload->try_get<Entry>()) out.push_back(std::move(*entry));
    }
    return out;
  }

  std::expected<system_::DeferredTask, HostError> call(std::vector<nlohmann::json> args) {
    host.args = std::move(args);
    const auto& member = fonts::Fonts::kDescriptor.members[0];
    return std::get<kiz_core::element::script::TaskBinding>(member.binding)(host);
  }
};

class FakeTransport final : public fetch::FetchTransport {
 public:
  std::vector<fetch::RequestRecord> started;
  std::vector<Done> waiting;
  void start(fetch::RequestRecord request, Done done) override {
    started.push_back(std::move(request));
    waiting.push_back(std::move(done));
  }
};

TEST_F(FontsTest, bytes_are_registered_without_touching_the_network) {
  auto task = call({nlohmann::json::array({1, 2, 3})});
  ASSERT_TRUE(task.has_value());
  system_::HostFuturePoll future{(*task)()};
  EXPECT_FALSE(poller.poll(future));
  std::deque<task::CoreCommand> commands = runtime.executor->take_commands();
  ASSERT_EQ(commands.size(), 1u);
  auto* font = commands[0].payload->try_get<fetch::FontEntry>();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->bytes, (std::vector<uint8_t>{1, 2, 3}));
  font->reply->fill(fetch::font_outcome::Failed{"not a font"});
  std::optional<system_::HostOutput> out = poller.poll(future);
  ASSERT_TRUE(out && !out->has_value());
  EXPECT_EQ(out->error().message(), "registerFont: not a font");
}

TEST_F(FontsTest, a_url_is_fetched_then_registered_and_settles_with_its_family) {
  auto task = call({"https://fonts.test/a.ttf"});
  ASSERT_TRUE(task.has_value());
  system_::HostFuturePoll future{(*task)()};
  EXPECT_FALSE(poller.poll(future));
  std::vector<fetch::FetchEntry> fetches = entries<fetch::FetchEntry>();
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].request->method, "GET");
  EXPECT_EQ(fetches[0].request->url, "https://fonts.test/a.ttf");
  EXPECT_EQ(fetches[0].request->options, 1u);
  fetch::ResponseRecord response;
  response.status = 200;
  response.body = {9, 9};
  fetches[0].reply->fill(fetch::fetch_outcome::Answered{response});
  EXPECT_FALSE(poller.poll(future));
  std::vector<fetch::FontEntry> fonts = entries<fetch::FontEntry>();
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].bytes, (std::vector<uint8_t>{9, 9}));
  fonts[0].reply->fill(fetch::font_outcome::Done{"Noto Sans"});
  std::optional<system_::HostOutput> out = poller.poll(future);
  ASSERT_TRUE(out && out->has_value());
  auto value = system_::into_host_value(std::move(**out), host);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(host.json_of(*value), nlohmann::json({{"family", "Noto Sans"}}));
}

TEST_F(FontsTest, fetch_failures_become_registration_errors) {
  struct Case {
    fetch::FetchOutcome outcome;
    std::string message;
    std::optional<std::string_view> code;
  };
  fetch::ResponseRecord missing;
  missing.status = 404;
  fetch::ResponseRecord early;
  early.status = 199;
  const Case cases[] = {
      {fetch::fetch_outcome::Denied{"fetch GET u is not granted: hint", "u"},
       "registerFont: fetch GET u is not granted: hint", "ERR_ACCESS_DENIED"},
      {fetch::fetch_outcome::Failed{"timed out"}, "registerFont: https://f.test/a: timed out",
       std::nullopt},
      {fetch::fetch_outcome::Answered{missing}, "registerFont: https://f.test/a: status 404",
       std::nullopt},
      {fetch::fetch_outcome::Answered{early}, "registerFont: https://f.test/a: status 199",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto task = call({"https://f.test/a"});
    ASSERT_TRUE(task.has_value());
    system_::HostFuturePoll future{(*task)()};
    EXPECT_FALSE(poller.poll(future));
    std::vector<fetch::FetchEntry> fetches = entries<fetch::FetchEntry>();
    ASSERT_EQ(fetches.size(), 1u);
    fetches[0].reply->fill(c.outcome);
    std::optional<system_::HostOutput> out = poller.poll(future);
    ASSERT_TRUE(out && !out->has_value());
    EXPECT_EQ(out->error().message(), c.message);
    EXPECT_EQ(out->error().code(), c.code);
    if (c.code) {
      EXPECT_EQ(out->error().property("permission"), "network");
      EXPECT_EQ(out->error().property("resource"), "u");
    }
    EXPECT_TRUE(entries<fetch::FontEntry>().empty());
  }
}

TEST_F(FontsTest, the_source_argument_is_decoded_first) {
  auto task = call({42});
  ASSERT_FALSE(task.has_value());
  EXPECT_EQ(task.error().message(),
            "registerFont: `source`: expected a URL or a Uint8Array, got 42");
  EXPECT_FALSE(call({}).has_value());
  EXPECT_TRUE(runtime.executor->take_commands().empty());
}

TEST(FetchTest, the_core_refuses_a_fetch_outside_the_grants_before_it_runs) {
  FakeTransport transport;
  kiz_core::access::Capabilities caps;
  caps.network_hosts = {"feeds.test"};
  const kiz_core::access::AccessGrants grants{caps, std::nullopt};

  auto [denied_reply, denied_entry] =
      fetch::start_fetch(fetch::get_request("https://other.test/rss"));
  fetch::serve_fetch(std::move(denied_entry), grants, transport);
  EXPECT_TRUE(transport.started.empty());
  Poller poller;
  system_::ReplyWait<fetch::FetchOutcome> denied{denied_reply};
  std::optional<fetch::FetchOutcome> outcome = poller.poll(denied);
  ASSERT_TRUE(outcome.has_value());
  auto* refusal = std::get_if<fetch::fetch_outcome::Denied>(&*outcome);
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(refusal->message,
            "fetch GET https://other.test/rss is not granted: add `other.test` to "
            "capabilities.network.hosts in kiz.json");
  EXPECT_EQ(refusal->resource, "https://other.test/rss");

  auto [reply, entry] = fetch::start_fetch(fetch::get_request_owned("HTTPS://feeds.test/rss"));
  fetch::serve_fetch(std::move(entry), grants, transport);
  ASSERT_EQ(transport.started.size(), 1u);
  EXPECT_EQ(transport.started[0].url, "https://feeds.test/rss");
  system_::ReplyWait<fetch::FetchOutcome> answered{reply};
  EXPECT_FALSE(poller.poll(answered));
  fetch::ResponseRecord response;
  response.status = 200;
  std::move(transport.waiting[0])(response);
  EXPECT_EQ(poller.signal->wakes(), 1);
  std::optional<fetch::FetchOutcome> done = poller.poll(answered);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(std::get<fetch::fetch_outcome::Answered>(*done).response.status, 200);
}

}  // namespace
}  // namespace kiz_testing
