// The App: its state at creation, the back request, the periodic refresh
// and the choice of layout by width.
#include <gtest/gtest.h>

#include "reader_fixture.hpp"

#include <cmath>
#include <limits>
#include <variant>

#include <kiz_core/element/environment.hpp>
#include <kiz_core/element/fetch.hpp>
#include <kiz_core/element/timer.hpp>
#include <kiz_core/reactive/runtime.hpp>

#include <dovra_reader/lib.hpp>

namespace {

namespace ambient = kiz_core::element::ambient;
namespace task = kiz_core::element::task;
namespace fetch = kiz_core::element::fetch;
using dovra_reader::App;

class AppTest : public dovra_testing::ReaderFixture {
 protected:
  int fetches = 0;

  // drain: every fetch fails at once.
  void drain() {
    for (int i = 0; i < 8; ++i) {
      runtime.executor->drain(
          clock->now(),
          [&](task::CoreCommand command) {
            if (auto* entry = command.payload->try_get<fetch::FetchEntry>()) {
              ++fetches;
              entry->reply->fill(fetch::fetch_outcome::Failed{"offline"});
            }
          },
          [](task::FailedTask failed) { ADD_FAILURE() << failed.message; });
    }
  }
};

TEST_F(AppTest, CreationStartsTheFirstRefresh) {
  App app;
  kiz_core::element::Element root = app.view();
  const dovra_reader::AppState& state = *app.state();
  EXPECT_TRUE(state.v2ex_items.get().empty());
  EXPECT_TRUE(state.linux_do_items.get().empty());
  EXPECT_EQ(state.source.get(), dovra_reader::FeedSource::V2ex);
  EXPECT_FALSE(state.selected.get().has_value());
  EXPECT_EQ(state.status_text.get(), dovra_reader::kStatusSyncing);
  EXPECT_EQ(state.updated_text.get(), dovra_reader::kUpdatedNever);
  EXPECT_TRUE(state.loading.get());
  EXPECT_EQ(root.children.size(), 2u);
  drain();
  EXPECT_EQ(fetches, 3) << "V2EX, LINUX DO and its mirror";
  EXPECT_EQ(state.status_text.get(), dovra_reader::kStatusPartial);
  EXPECT_FALSE(state.loading.get());
}

TEST_F(AppTest, RefreshesEveryThreeHundredSeconds) {
  App app;
  kiz_core::element::Element root = app.view();
  drain();
  EXPECT_EQ(fetches, 3);
  clock->advance(task::Duration{299, 0});
  drain();
  EXPECT_EQ(fetches, 3);
  clock->advance(task::Duration{1, 0});
  drain();
  EXPECT_EQ(fetches, 6);
  clock->advance(task::Duration{300, 0});
  drain();
  EXPECT_EQ(fetches, 9);
}

TEST_F(AppTest, BackRequestClosesTheOpenPostOnce) {
  App app;
  kiz_core::element::Element root = app.view();
  app.state()->selected.set(dovra_reader::FeedItem{.id = "1", .title = "t"});
  EXPECT_TRUE(ambient::dispatch_back());
  EXPECT_FALSE(app.state()->selected.get().has_value());
  EXPECT_FALSE(ambient::dispatch_back());
}

TEST_F(AppTest, RegionsSwitchAtSevenHundred) {
  App app;
  kiz_core::element::Element root = app.view();
  auto shown = [&](std::size_t child) {
    const auto& component = std::get<kiz_core::element::kind::Component>(root.children[child].kind);
    return (*std::get<kiz_core::element::ClosurePair>(component.content).condition)();
  };
  struct Case {
    float width;
    ambient::PlatformKind platform;
    bool wide;
  };
  const Case cases[] = {
      {699, ambient::PlatformKind::Windows, false},
      {700, ambient::PlatformKind::Windows, true},
      {std::numeric_limits<float>::quiet_NaN(), ambient::PlatformKind::Windows, true},
      {1400, ambient::PlatformKind::Ios, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    resize(c.width, c.platform);
    EXPECT_EQ(shown(0), c.wide ? 0 : 1) << "narrow region";
    EXPECT_EQ(shown(1), c.wide ? 1 : 0) << "wide region";
  }
}

}  // namespace
