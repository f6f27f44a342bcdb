#include <gtest/gtest.h>

#include <memory>

#include <kiz_core/core/event_kind.hpp>
#include <kiz_engine/engine/engine_main.hpp>
#include <kiz_testing/log_capture.hpp>

#include "fake_tree.hpp"

namespace kiz_engine::testing {
namespace {

bool no_post(uintptr_t) { return true; }

// StartRun: one `start_engine` over a fake tree, with messages queued
// before it.
struct StartRun {
  std::shared_ptr<TreeLog> log = std::make_shared<TreeLog>();
  std::function<void(FakeTree&)> configure;
  FakeTree* tree = nullptr;
  EngineChannel channel;
  EngineReceiver receiver;
  std::optional<SinkDrain> drain;
  EngineStart start;

  StartRun() : StartRun(EngineChannel::create()) {}
  explicit StartRun(std::pair<EngineChannel, EngineReceiver> created)
      : channel(std::move(created.first)), receiver(std::move(created.second)) {
    start.make_tree = [this](const EngineStart&) {
      auto made = std::make_unique<FakeTree>(log);
      tree = made.get();
      if (configure) configure(*made);
      return std::unique_ptr<core::EngineTree>(std::move(made));
    };
    CompiledApp app;
    app.app.root = [this] {
      log->calls.push_back("root built");
      return kiz_core::element::Element{};
    };
    start.app = std::move(app);
  }

  std::unique_ptr<EngineState> run() {
    auto [sink, sink_drain] = PlatformSink::create(&no_post);
    drain.emplace(std::move(sink_drain));
    return start_engine(start, std::make_shared<PlatformSink>(std::move(sink)), channel, receiver);
  }

  std::vector<SinkMessage> sent() {
    std::vector<SinkMessage> out;
    drain->drain([&](SinkMessage& message) { out.push_back(std::move(message)); });
    return out;
  }
  template <class T>
  std::size_t count_sent() {
    std::size_t n = 0;
    for (const SinkMessage& message : sent()) n += std::holds_alternative<T>(message) ? 1 : 0;
    return n;
  }
  CompiledApp& compiled() { return std::get<CompiledApp>(start.app); }
};

core::MountBatch one_item() { return {core::mount_op::SetFrame{{0, 0, 1, 1}, 3}}; }

TEST(EngineStart, a_launch_url_reaches_node_1_before_the_root_is_built) {
  StartRun run;
  kiz_core::element::payload::Fields fields;
  fields.fields.push_back({"url", kiz_core::element::payload::field::Text{"app://x"}});
  run.channel.send_resize(5, 5);
  run.channel.send_node_event(1, static_cast<uint8_t>(core::EventKind::UrlScheme),
                              std::move(fields));
  std::unique_ptr<EngineState> state = run.run();
  ASSERT_NE(state, nullptr);
  const std::vector<std::string>& calls = run.log->calls;
  const auto url = std::find_if(calls.begin(), calls.end(),
                                [](const std::string& c) { return c.starts_with("event 1 "); });
  const auto built = std::find(calls.begin(), calls.end(), "root built");
  const auto resized = std::find(calls.begin(), calls.end(), "root_size 5 5");
  ASSERT_NE(url, calls.end());
  ASSERT_NE(built, calls.end());
  ASSERT_NE(resized, calls.end());
  EXPECT_EQ(*url, "event 1 " + std::to_string(static_cast<int>(core::EventKind::UrlScheme)) +
                      " {url=app://x}");
  // The URL is handled at once; the resize waits until the root exists.
  EXPECT_LT(url, built);
  EXPECT_LT(built, resized);
}

TEST(EngineStart, a_stop_before_the_start_builds_the_root_and_sends_no_frame) {
  StartRun run;
  run.configure = [](FakeTree& tree) { tree.mount_items.push_back(one_item()); };
  run.channel.send_stop();
  EXPECT_EQ(run.run(), nullptr);
  EXPECT_EQ(run.log->calls_with("root built").size(), 1u);
  EXPECT_EQ(run.log->commits, 0);
  EXPECT_EQ(run.count_sent<sink_message::Frame>(), 0u);
}

TEST(EngineStart, the_first_frame_is_sent_once_with_the_roots_items) {
  StartRun run;
  run.configure = [](FakeTree& tree) { tree.mount_items.push_back(one_item()); };
  std::unique_ptr<EngineState> state = run.run();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(run.log->calls_with("mount_root").size(), 1u);
  EXPECT_EQ(run.count_sent<sink_message::Frame>(), 1u);
  ASSERT_NE(run.tree, nullptr);
  EXPECT_NE(run.tree->notifier, nullptr);  // the executor's waker is installed
}

// FontFiles: an asset loader with a few font files.
struct FontFiles final : AssetLoader {
  std::string name() const override { return "fonts"; }
  std::expected<std::vector<uint8_t>, std::string> read(std::string_view path) override {
    if (path == "fonts/a.ttf") return std::vector<uint8_t>(3, 1);
    if (path == "fonts/b.ttf") return std::vector<uint8_t>(5, 1);
    return std::unexpected(std::string("no such file"));
  }
};

TEST(EngineStart, the_fonts_the_registries_declare_are_loaded_and_registered) {
  const struct {
    const char* name;
    bool loader;
    std::vector<std::string> registered;
    std::vector<std::string> reports;
  } cases[] = {
      {"with a loader", true, {"font 3", "font 5"},
       {"font failed: fonts/missing.ttf: no such file"}},
      {"without a loader", false, {},
       {"font failed: fonts/a.ttf: this host cannot load assets",
        "font failed: fonts/missing.ttf: this host cannot load assets",
        "font failed: fonts/b.ttf: this host cannot load assets"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun run;
    run.configure = [](FakeTree& tree) { tree.mount_items.push_back(one_item()); };
    if (c.loader) run.start.asset_loader = std::make_shared<FontFiles>();
    auto registry = kiz_core::element::script::ScriptModule::new_();
    registry.font_groups.make_mut() = {
        {{"fonts/a.ttf", true}, {"fonts/skipped.ttf", false}, {"fonts/missing.ttf", true}},
        {{"fonts/b.ttf", true}}};
    run.start.registries.push_back(std::move(registry));
    kiz_testing::LogCapture capture;
    std::unique_ptr<EngineState> state = run.run();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(run.log->calls_with("font"), c.registered);
    std::vector<std::string> logged, reported;
    for (const auto& record : capture.records()) {
      if (record.target == "kiz_engine") logged.push_back(record.message);
    }
    std::size_t frames = 0;
    for (const SinkMessage& message : run.sent()) {
      if (const auto* text = std::get_if<sink_message::Text>(&message)) reported.push_back(text->text);
      frames += std::holds_alternative<sink_message::Frame>(message) ? 1 : 0;
    }
    EXPECT_EQ(logged, c.reports);
    EXPECT_EQ(reported, c.reports);
    EXPECT_EQ(frames, 1u);
  }
}

TEST(EngineStart, a_failing_font_is_logged_and_reported_once_and_the_frame_still_goes) {
  StartRun run;
  run.configure = [](FakeTree& tree) {
    tree.font_fails = true;
    tree.mount_items.push_back(one_item());
  };
  run.compiled().fonts.push_back(std::make_shared<const std::vector<uint8_t>>(4, uint8_t{0}));
  kiz_testing::LogCapture capture;
  std::unique_ptr<EngineState> state = run.run();
  ASSERT_NE(state, nullptr);
  int logged = 0;
  for (const auto& record : capture.records()) {
    if (record.target == "kiz_engine" && record.message == "font failed: not a font") ++logged;
  }
  EXPECT_EQ(logged, 1);
  std::size_t reports = 0, frames = 0;
  for (const SinkMessage& message : run.sent()) {
    if (const auto* text = std::get_if<sink_message::Text>(&message)) {
      EXPECT_EQ(text->text, "font failed: not a font");
      ++reports;
    }
    frames += std::holds_alternative<sink_message::Frame>(message) ? 1 : 0;
  }
  EXPECT_EQ(reports, 1u);
  EXPECT_EQ(frames, 1u);
}

TEST(EngineStart, the_apps_appearance_overrides_every_environments_unless_the_start_record_does) {
  const struct {
    const char* name;
    uint8_t app;
    std::optional<uint8_t> start_override;
    uint32_t seen;  // the appearance byte the tree gets, every time
  } cases[] = {
      {"not given: the environment's", 0xFF, std::nullopt, 1},
      {"dark", 2, std::nullopt, 2},
      {"follow the environment", 0, std::nullopt, 0},
      {"the start record's override wins", 2, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun run;
    run.compiled().appearance = c.app;
    run.start.overrides.appearance = c.start_override;
    run.start.environment.appearance = 1;
    core::SurfaceMetrics later;
    later.appearance = 1;
    later.scale = 2.0f;
    run.channel.send_surface_metrics(later);
    std::unique_ptr<EngineState> state = run.run();
    ASSERT_NE(state, nullptr);
    const std::vector<std::string> flags = run.log->calls_with("flags ");
    ASSERT_GE(flags.size(), 2u) << "the start environment and the later one";
    for (const std::string& call : flags) EXPECT_EQ(std::stoul(call.substr(6)) & 0xFF, c.seen) << call;
  }
}

TEST(EngineStart, a_script_app_is_refused_once_and_builds_no_root) {
  StartRun run;
  run.start.app = ScriptApp{};
  kiz_testing::LogCapture capture;
  EXPECT_EQ(run.run(), nullptr);
  int logged = 0;
  for (const auto& record : capture.records()) {
    if (record.target == "kiz_engine::script::stub" && record.level == kiz_core::base::Level::Error) {
      ++logged;
    }
  }
  EXPECT_EQ(logged, 1);
  EXPECT_TRUE(run.log->calls_with("mount_root").empty());
  EXPECT_EQ(run.count_sent<sink_message::Text>(), 1u);
}

TEST(EngineStart, the_first_frame_line_needs_perf_logging) {
  for (const bool perf : {false, true}) {
    SCOPED_TRACE(perf);
    StartRun run;
    run.start.perf_logging = perf;
    run.configure = [](FakeTree& tree) { tree.mount_items.push_back(one_item()); };
    kiz_testing::LogCapture capture;
    ASSERT_NE(run.run(), nullptr);
    int lines = 0;
    for (const auto& record : capture.records()) {
      if (record.target == "kiz::perf" && record.message.starts_with("first frame: eval 0µs")) {
        ++lines;
      }
    }
    EXPECT_EQ(lines, perf ? 1 : 0);
  }
}

TEST(EngineStart, clock_messages_wait_until_the_first_frame_is_out) {
  StartRun run;
  run.start.manual_clock = std::make_shared<kiz_core::element::task::ManualClock>();
  run.configure = [](FakeTree& tree) { tree.mount_items.push_back(one_item()); };
  bool settled_called = false;
  std::size_t frames_before = 0;
  run.channel.send(message::RunAfterFlush{[&](bool) {
    settled_called = true;
    frames_before = run.log->commits;
  }});
  kiz_core::element::task::install_manual_clock(run.start.manual_clock);
  std::unique_ptr<EngineState> state = run.run();
  kiz_core::element::task::install_manual_clock(nullptr);
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(settled_called);
  EXPECT_GE(frames_before, 1u);
}

}  // namespace
}  // namespace kiz_engine::testing
