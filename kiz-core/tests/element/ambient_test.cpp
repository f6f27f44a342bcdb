#include <kiz_core/element/ambient.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reactive/reactive_fixture.hpp"

namespace kiz_core::element::ambient {
namespace {

using reactive::testing::panic_message;
using reactive::testing::RuntimeTest;

// Theme tokens stand-ins: distinct references to an opaque record.
SharedTokens opaque_tokens() {
  auto holder = std::make_shared<char>('t');
  return SharedTokens(holder, reinterpret_cast<const ThemeTokens*>(holder.get()));
}

class RecordingEngine final : public TextEngine {
 public:
  TextMetrics measure(const FontSpec& font, std::string_view text) override {
    fonts.push_back(font);
    return TextMetrics{static_cast<float>(text.size()) * font.size, font.size, 0.0f, 0.0f};
  }
  std::vector<FontSpec> fonts;
};

class AmbientTest : public RuntimeTest {
 protected:
  // runs: how often an effect reading `read` ran.
  int count_runs(std::function<void()> read) {
    auto runs = std::make_shared<int>(0);
    effect([runs, read = std::move(read)] {
      read();
      ++*runs;
    });
    counters_.push_back(runs);
    return counters_.size() - 1;
  }
  int runs(int counter) const { return *counters_[counter]; }

  template <class T>
  T untracked(NodeHandle handle) {
    return rt.read_value(handle.index, false, base::type_id<T>()).template get<T>();
  }

 private:
  std::vector<std::shared_ptr<int>> counters_;
};

TEST_F(AmbientTest, GettersStopWithTheSlotsMessageBeforeTheCoreSetsIt) {
  EXPECT_EQ(panic_message([] { executor(); }), std::string(kNoExecutor));
  EXPECT_EQ(panic_message([] { post_command(task::CoreCommand{4}); }), std::string(kNoExecutor));
  EXPECT_EQ(panic_message([] { text_engine(); }), std::string(kNoTextEngine));
  EXPECT_EQ(panic_message([] { measure_text("12px serif", "a"); }), std::string(kNoTextEngine));
  EXPECT_EQ(panic_message([] { tokens(); }), std::string(kNoTokens));
}

TEST(AmbientWithoutRuntime, GettersStopWithTheNoRuntimeMessage) {
  ReactiveRuntime* previous = ReactiveRuntime::swap_current(nullptr);
  EXPECT_EQ(panic_message([] { executor(); }), std::string(reactive::kNoRuntime));
  EXPECT_EQ(panic_message([] { tokens(); }), std::string(reactive::kNoRuntime));
  ReactiveRuntime::set_current(previous);
}

TEST_F(AmbientTest, EntryPointsInstallTheGivenRuntimeForTheCallOnly) {
  ReactiveRuntime other;
  set_frame_stats(other, true);
  set_tokens(other, opaque_tokens());
  EXPECT_EQ(ReactiveRuntime::runtime_slot()[0], &rt);
  EXPECT_TRUE(other.tokens.has_value());
  EXPECT_FALSE(rt.tokens.has_value());
  EXPECT_FALSE(rt.lazy_signals[static_cast<std::size_t>(LazySignal::FrameStats)].has_value());
}

TEST_F(AmbientTest, ExecutorAndTextEngineComeFromTheirSlots) {
  auto made = std::make_shared<task::ComponentExecutor>();
  auto engine = std::make_shared<RecordingEngine>();
  rt.executor = made;
  rt.text_engine = engine;
  EXPECT_EQ(executor(), made);
  EXPECT_EQ(text_engine(), engine);
  post_command(task::CoreCommand{37});
  std::deque<task::CoreCommand> posted = made->take_commands();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].tag, 37u);
}

TEST_F(AmbientTest, MeasureTextUsesTheDefaultFontWhenTheDescriptionDoesNotParse) {
  auto engine = std::make_shared<RecordingEngine>();
  rt.text_engine = engine;
  EXPECT_EQ(measure_text("not a font", "abc"), 30.0f);
  EXPECT_EQ(engine->fonts.back(), FontSpec{});
  EXPECT_EQ(measure_text("bold 12px \"Noto Sans\", sans-serif", "ab"), 24.0f);
  EXPECT_EQ(engine->fonts.back().family, std::optional<base::SharedStr>(base::SharedStr("Noto Sans")));
  EXPECT_EQ(engine->fonts.back().weight, 700u);
}

TEST(ParseFont, ReadsTheShorthand) {
  struct Case {
    const char* text;
    std::optional<FontSpec> expected;
  };
  const std::vector<Case> cases = {
      {"12px serif", FontSpec{base::SharedStr("serif"), 12.0f, 400, false}},
      {"italic 600 1.5rem/2 'Inter'", FontSpec{base::SharedStr("Inter"), 24.0f, 600, true}},
      {"normal normal 9pt Arial, sans-serif", FontSpec{base::SharedStr("Arial"), 12.0f, 400, false}},
      {"12px", std::nullopt},
      {"serif", std::nullopt},
      {"", std::nullopt},
      {"-3px serif", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_font(c.text), c.expected);
  }
}

TEST_F(AmbientTest, TokensNotifyOnEveryWriteAndSubscribeTheirReaders) {
  const SharedTokens first = opaque_tokens();
  set_tokens(rt, first);
  const int counter = count_runs([] { tokens(); });
  EXPECT_EQ(runs(counter), 1);
  set_tokens(rt, first);
  EXPECT_EQ(runs(counter), 2) << "the same reference still notifies";
  const SharedTokens second = opaque_tokens();
  set_tokens(rt, second);
  EXPECT_EQ(runs(counter), 3);
  EXPECT_EQ(tokens(), second);
}

TEST_F(AmbientTest, IdenticalScreensAreWrittenOnce) {
  const int counter = count_runs([this] { rt.read_value(screens_signal().index, true, base::type_id<ScreenList>()); });
  const std::vector<ScreenInfo> screens = {{0, 0, 1920, 1040, true}, {1920, 0, 1280, 1024, false}};
  set_screens(rt, std::make_shared<const std::vector<ScreenInfo>>(screens));
  EXPECT_EQ(runs(counter), 2);
  const auto again = std::make_shared<const std::vector<ScreenInfo>>(screens);
  set_screens(rt, again);
  EXPECT_EQ(runs(counter), 2);
  EXPECT_NE(untracked<ScreenList>(screens_signal()), again) << "the new list was released";
}

TEST_F(AmbientTest, FrameStatsAreWrittenOnlyWhenTheyChange) {
  const int counter = count_runs([this] { rt.read_value(frame_stats_signal().index, true, base::type_id<uint8_t>()); });
  set_frame_stats(rt, false);
  EXPECT_EQ(runs(counter), 1);
  set_frame_stats(rt, true);
  EXPECT_EQ(runs(counter), 2);
  set_frame_stats(rt, true);
  EXPECT_EQ(runs(counter), 2);
}

TEST_F(AmbientTest, EveryPulseNotifiesAndCounts) {
  const int counter = count_runs([this] { rt.read_value(host_pulse_signal().index, true, base::type_id<HostPulse>()); });
  pulse(rt, 3);
  pulse(rt, 3);
  EXPECT_EQ(runs(counter), 3);
  EXPECT_EQ(untracked<HostPulse>(host_pulse_signal()), (HostPulse{2, 3}));
}

TEST_F(AmbientTest, SlotSignalsBelongToNoOwner) {
  const uint32_t scope = rt.create_scope();
  rt.owner = scope;
  set_frame_stats(rt, true);
  set_tokens(rt, opaque_tokens());
  EXPECT_EQ(rt.owner, scope) << "the owner is put back";
  rt.owner = reactive::kNoneIndex;
  rt.dispose_node(scope);
  EXPECT_EQ(untracked<uint8_t>(frame_stats_signal()), 1);
  EXPECT_NE(tokens(), nullptr);
}

TEST_F(AmbientTest, FitToScreensReadsTheScreensSignal) {
  set_screens(rt, std::make_shared<const std::vector<ScreenInfo>>(
                      std::vector<ScreenInfo>{{0, 0, 1000, 800, true}}));
  EXPECT_EQ(fit_to_screens(Rect4{5000, 5000, 400, 300}), (Rect4{300, 250, 400, 300}));
  EXPECT_EQ(fit_to_screens(Rect4{10, 10, 400, 300}), (Rect4{10, 10, 400, 300}));
}

TEST(FitRectToScreens, KeepsARectWhoseTopBandOverlapsEnough) {
  const std::vector<ScreenInfo> screens = {{0, 0, 1000, 800, false}, {1000, 0, 600, 400, true}};
  struct Case {
    const char* name;
    Rect4 rect;
    Rect4 expected;
  };
  const std::vector<Case> cases = {
      {"inside", {100, 100, 400, 300}, {100, 100, 400, 300}},
      {"100 across on the edge", {900, 100, 400, 300}, {900, 100, 400, 300}},
      {"99 across", {-301, 100, 400, 300}, {1100, 50, 400, 300}},
      {"20 down at the bottom", {100, 780, 400, 300}, {100, 780, 400, 300}},
      {"19 down", {100, 781, 400, 300}, {1100, 50, 400, 300}},
      {"top band above the screen", {100, -60, 400, 300}, {1100, 50, 400, 300}},
      {"narrow window needs its width", {995, 10, 5, 5}, {995, 10, 5, 5}},
      {"too large for the primary", {5000, 0, 900, 900}, {1000, 0, 600, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fit_rect_to_screens(c.rect, screens), c.expected);
  }
  EXPECT_EQ(fit_rect_to_screens(Rect4{5000, 0, 10, 10}, {}), (Rect4{5000, 0, 10, 10}));
}

}  // namespace
}  // namespace kiz_core::element::ambient
