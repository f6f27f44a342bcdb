// The feed refresh against scripted feed answers.
#include <gtest/gtest.h>

#include "reader_fixture.hpp"

#include <map>
#include <string>
#include <variant>
#include <vector>

#include <kiz_core/element/fetch.hpp>
#include <kiz_core/element/system/host_task.hpp>
#include <kiz_core/element/timer.hpp>
#include <kiz_core/reactive/runtime.hpp>

#include <dovra_reader/refresh.hpp>

namespace {

namespace fetch = kiz_core::element::fetch;
namespace task = kiz_core::element::task;
using dovra_reader::FeedSource;
using dovra_reader::PostList;
using dovra_reader::RefreshSignals;
using kiz_core::element::reactive::Signal;

std::string feed_of(std::string_view prefix, int count) {
  std::string text = "<rss><channel>";
  for (int i = 0; i < count; ++i) {
    text += "<item><title>" + std::string(prefix) + " " + std::to_string(i) +
            "</title><guid>" + std::string(prefix) + std::to_string(i) + "</guid></item>";
  }
  return text + "</channel></rss>";
}

// An answer: a status and body, or a transport failure.
struct Answer {
  int status = 200;
  std::string body;
  bool transport_error = false;
};

class RefreshTest : public dovra_testing::ReaderFixture {
 protected:
  std::map<std::string, Answer> answers;
  std::vector<std::string> requested;
  RefreshSignals signals;

  void SetUp() override {
    ReaderFixture::SetUp();
    signals = RefreshSignals{Signal<PostList>::new_({}), Signal<PostList>::new_({}),
                             Signal<std::string>::new_(std::string(dovra_reader::kStatusConnecting)),
                             Signal<std::string>::new_(std::string(dovra_reader::kUpdatedNever)),
                             Signal<bool>::new_(false)};
  }


  // run: drains the executor, answering every fetch from `answers`, until
  // nothing is left to do.
  void run() {
    for (int turn = 0; turn < 20; ++turn) {
      bool any = false;
      runtime.executor->drain(
          task::clock_now(),
          [&](task::CoreCommand command) {
            auto* entry = command.payload->try_get<fetch::FetchEntry>();
            ASSERT_NE(entry, nullptr);
            any = true;
            requested.push_back(entry->request->url);
            auto found = answers.find(entry->request->url);
            if (found == answers.end() || found->second.transport_error) {
              entry->reply->fill(fetch::fetch_outcome::Failed{"connection refused"});
              return;
            }
            fetch::ResponseRecord response;
            response.status = static_cast<uint16_t>(found->second.status);
            response.body.assign(found->second.body.begin(), found->second.body.end());
            entry->reply->fill(fetch::fetch_outcome::Answered{std::move(response)});
          },
          [](task::FailedTask failed) { ADD_FAILURE() << failed.message; });
      if (!any && runtime.executor->task_count() == 0) break;
    }
  }

  void serve(std::string_view url, Answer answer) { answers[std::string(url)] = std::move(answer); }
};

TEST_F(RefreshTest, BothFeedsStoreTheirPostsAndReportTheCount) {
  serve(dovra_reader::kV2exFeedUrl, {200, feed_of("v", 20)});
  serve(dovra_reader::kLinuxDoFeedUrl, {200, feed_of("l", 30)});
  dovra_reader::refresh(signals);
  EXPECT_TRUE(signals.loading.get());
  EXPECT_EQ(signals.status_text.get(), dovra_reader::kStatusSyncing);
  run();
  EXPECT_EQ(requested, (std::vector<std::string>{std::string(dovra_reader::kV2exFeedUrl),
                                                 std::string(dovra_reader::kLinuxDoFeedUrl)}));
  EXPECT_EQ(signals.v2ex_items.get().size(), 20u);
  EXPECT_EQ(signals.linux_do_items.get().size(), 30u);
  EXPECT_EQ(signals.linux_do_items.get()[0].source, FeedSource::LinuxDo);
  EXPECT_EQ(signals.status_text.get(), "已载入 50 条");
  EXPECT_FALSE(signals.loading.get());
  EXPECT_NE(signals.updated_text.get(), dovra_reader::kUpdatedNever);
  EXPECT_TRUE(signals.updated_text.get().ends_with(" UTC"));
}

TEST_F(RefreshTest, MirrorIsFetchedOnlyWhenThePrimaryYieldsNoPosts) {
  serve(dovra_reader::kV2exFeedUrl, {200, feed_of("v", 20)});
  serve(dovra_reader::kLinuxDoFeedUrl, {503, "busy"});
  serve(dovra_reader::kLinuxDoMirrorUrl, {200, feed_of("m", 25)});
  dovra_reader::refresh(signals);
  run();
  ASSERT_EQ(requested.size(), 3u);
  EXPECT_EQ(requested[2], dovra_reader::kLinuxDoMirrorUrl);
  ASSERT_EQ(signals.linux_do_items.get().size(), 25u);
  EXPECT_EQ(signals.linux_do_items.get()[0].title, "m 0");
  EXPECT_EQ(signals.status_text.get(), "已载入 45 条");
}

TEST_F(RefreshTest, FailedSourcesKeepTheirOldPostsAndReportPartialFailure) {
  struct Case {
    const char* name;
    Answer v2ex;
    Answer linux_do;
    Answer mirror;
    std::size_t v2ex_count;
    std::size_t linux_do_count;
    std::size_t requests;
  };
  const std::vector<Case> cases = {
      {"linux do and mirror fail", {200, feed_of("v", 3)}, {500, ""}, {.transport_error = true}, 3, 1, 3},
      {"v2ex has no items", {200, "<rss></rss>"}, {200, feed_of("l", 2)}, {}, 1, 2, 2},
      {"v2ex transport error, no mirror for it", {.transport_error = true}, {200, feed_of("l", 2)}, {}, 1, 2, 2},
      {"redirect counts as failure", {301, feed_of("v", 5)}, {200, feed_of("l", 2)}, {}, 1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requested.clear();
    signals.v2ex_items.set(PostList{dovra_reader::rss::FeedItem{.id = "old-v", .title = "old"}});
    signals.linux_do_items.set(PostList{dovra_reader::rss::FeedItem{.id = "old-l", .title = "old"}});
    serve(dovra_reader::kV2exFeedUrl, c.v2ex);
    serve(dovra_reader::kLinuxDoFeedUrl, c.linux_do);
    serve(dovra_reader::kLinuxDoMirrorUrl, c.mirror);
    dovra_reader::refresh(signals);
    run();
    EXPECT_EQ(requested.size(), c.requests);
    EXPECT_EQ(signals.v2ex_items.get().size(), c.v2ex_count);
    EXPECT_EQ(signals.linux_do_items.get().size(), c.linux_do_count);
    EXPECT_EQ(signals.status_text.get(), dovra_reader::kStatusPartial);
    EXPECT_FALSE(signals.loading.get());
  }
}

TEST_F(RefreshTest, StartWhileLoadingIsIgnored) {
  serve(dovra_reader::kV2exFeedUrl, {200, feed_of("v", 1)});
  serve(dovra_reader::kLinuxDoFeedUrl, {200, feed_of("l", 1)});
  dovra_reader::refresh(signals);
  signals.status_text.set("marker");
  dovra_reader::refresh(signals);
  EXPECT_EQ(signals.status_text.get(), "marker");
  run();
  EXPECT_EQ(requested.size(), 2u);
  EXPECT_EQ(runtime.executor->task_count(), 0u);
}

TEST_F(RefreshTest, InvalidUtf8IsReplacedAndIsNoFailure) {
  serve(dovra_reader::kV2exFeedUrl,
        {200, "<rss><item><title>a\xff" "b</title><guid>1</guid></item></rss>"});
  serve(dovra_reader::kLinuxDoFeedUrl, {200, feed_of("l", 1)});
  dovra_reader::refresh(signals);
  run();
  ASSERT_EQ(signals.v2ex_items.get().size(), 1u);
  EXPECT_EQ(signals.v2ex_items.get()[0].title, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(signals.status_text.get(), "已载入 2 条");
}

TEST(FormatUtc, CalendarEdges) {
  struct Case {
    double millis;
    const char* text;
  };
  const Case cases[] = {
      {-5000.0, "1970-01-01 00:00:00 UTC"},
      {std::numeric_limits<double>::quiet_NaN(), "1970-01-01 00:00:00 UTC"},
      {0.0, "1970-01-01 00:00:00 UTC"},
      {1709251199999.0, "2024-02-29 23:59:59 UTC"},
      {1709251200000.0, "2024-03-01 00:00:00 UTC"},
      {951782400000.0, "2000-02-29 00:00:00 UTC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dovra_reader::format_utc(c.millis), c.text);
  }
  // Past the u64 range: the maximum, without overflow.
  EXPECT_TRUE(dovra_reader::format_utc(1e30).ends_with(" UTC"));
}

}  // namespace
