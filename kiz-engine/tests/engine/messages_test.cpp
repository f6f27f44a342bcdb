#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <kiz_core/base/panic.hpp>
#include <kiz_testing/log_capture.hpp>

#include "engine_fixture.hpp"

namespace kiz_engine::testing {
namespace {

using namespace std::chrono_literals;
using core::EventKind;
namespace field = payload::field;

TEST_F(EngineFixture, every_engine_message_reaches_its_handling) {
  struct Case {
    std::size_t index;
    std::function<EngineMessage()> make;
    std::vector<std::string> calls;
  };
  const auto metrics = [] {
    auto record = std::make_unique<core::SurfaceMetrics>();
    record->kind = 0;
    record->geometry[0][0] = 5;
    return EngineMessage(message::SurfaceMetrics{std::move(record)});
  };
  const Case cases[] = {
      {0, [] { return EngineMessage(node_event(3, EventKind::Press)); }, {"event 3 0 form0"}},
      {1, [] { return EngineMessage(message::ScrollOffset{3, 1, 2, 9}); }, {"scroll_offset 3 1 2 9"}},
      {2, [] { return EngineMessage(message::SelectionNodes{{1, 2}}); }, {"selection 2"}},
      {3, [] { return EngineMessage(message::SetActive{true}); }, {"active true"}},
      {4, [] { return EngineMessage(message::TextInputGeometry{3, {0, 0, 0, 0, 0, 6}}); },
       {"text_geometry 3 6"}},
      {5, [] { return EngineMessage(message::NodeValue{3, 4}); }, {"node_value 3 4"}},
      {6, [] { return EngineMessage(message::NodeSize{7, 8, 3}); }, {"measured 3 7 8"}},
      {7, [] { return EngineMessage(message::QueryAnswers{{{1, 5, 11, 0}, {0, 0, 12, 0}}}); },
       {"answer 11 5", "answer 12 0"}},
      {8, [] { return EngineMessage(message::Resize{30, 40}); }, {"root_size 30 40"}},
      {9, [] { return EngineMessage(message::Wake{}); }, {}},
      {10, metrics, {"flags 0", "environment 5"}},
      {11, [] { return EngineMessage(message::ShadersUnavailable{}); }, {}},
      {12, [] { return EngineMessage(message::Displays{nullptr}); }, {"displays 0"}},
      {13, [] { return EngineMessage(message::ViewOffset{3, 1, 2, {}}); }, {"view_offset 3 1 2"}},
      {14, [] { return EngineMessage(message::ZoomScale{1, 2, 3}); }, {"zoom 3 true 2"}},
      {15, [] { return EngineMessage(message::FrameReady{}); }, {"animations"}},
      {16, [] { return EngineMessage(message::InteractionState{3, 0x1ff}); }, {"interaction 3 255"}},
      {17, [] { return EngineMessage(message::InputModality{false}); }, {"modality false"}},
      {18, [] { return EngineMessage(message::Relayout{}); }, {"relayout"}},
      {19, [] { return EngineMessage(message::Restyle{}); }, {"restyle"}},
      {20, [] { return EngineMessage(message::HttpResponse{http_result::End{}, {}}); }, {}},
      {21, [] { return EngineMessage(message::HttpBlockingResult{{}, {}, {}}); }, {}},
      {22, [] { return EngineMessage(message::KeepAlive{}); }, {}},
      {23, [] { return EngineMessage(message::Ignored{}); }, {}},
      {24, [] { return EngineMessage(message::StatsRecorder{nullptr}); }, {"stats false"}},
      {25, [] { return EngineMessage(message::ThemeOverride{}); }, {"theme false"}},
      {26, [] { return EngineMessage(message::RegisterFont{{1, 2, 3}}); }, {"font 3"}},
      {27, [] { return EngineMessage(message::HostEvent{"quit", {}}); }, {}},
      {28, [] { return EngineMessage(message::HostReply{nlohmann::json(1)}); }, {}},
      {29, [] { return EngineMessage(message::NodeText{"hi", 3, false}); }, {"node_text 3 hi false"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    log->calls.clear();
    EngineMessage message = c.make();
    ASSERT_EQ(message.index(), c.index);
    EXPECT_TRUE(handle(std::move(message)));
    EXPECT_EQ(log->calls, c.calls);
  }
  EXPECT_FALSE(handle(message::Stop{}));
}

TEST_F(EngineFixture, driver_messages_reaching_the_handler_stop_the_program) {
  const std::string expected = "internal error: entered unreachable code: the driver moves the clock";
  try {
    handle(message::AdvanceClock{[] {}, {}});
    FAIL() << "no panic";
  } catch (const kiz_core::base::Panic& panic) {
    EXPECT_EQ(panic.message(), expected);
  }
  EXPECT_THROW(handle(message::RunAfterFlush{[](bool) {}}), kiz_core::base::Panic);
}

TEST_F(EngineFixture, a_move_then_a_press_on_one_node_arrive_in_order) {
  handle(node_event(1, EventKind::MouseMove));
  handle(node_event(1, EventKind::Press));
  EXPECT_EQ(log->calls, (std::vector<std::string>{"event 1 56 form0", "event 1 0 form0"}));
  EXPECT_EQ(state->node_event_count, 2u);
}

TEST_F(EngineFixture, a_touch_move_does_not_flush_pointer_moves) {
  handle(node_event(1, EventKind::MouseMove));
  auto record = std::make_unique<payload::TouchRecord>();
  record->phase = 1;
  handle(node_event(2, EventKind::Touch, payload::Touches{std::move(record)}));
  EXPECT_EQ(log->calls, std::vector<std::string>{"event 2 39 form10"});
}

TEST_F(EngineFixture, paste_payloads_become_clipboard_content) {
  handle(node_event(1, EventKind::Paste));
  payload::Fields object;
  object.fields.push_back({"text", field::Text{"plain"}});
  object.fields.push_back({"image/png", field::Text{"png"}});
  object.fields.push_back({"html", field::Text{"<b>x</b>"}});
  handle(node_event(1, EventKind::Paste, std::move(object)));
  EXPECT_EQ(log->calls, (std::vector<std::string>{"event 1 67 clipboard:||0",
                                                  "event 1 67 clipboard:plain|<b>x</b>|0"}));
}

TEST_F(EngineFixture, caret_and_selection_events_gain_page_bounds) {
  tree->page = kiz_core::element::PointF{100, 200};
  handle(node_event(1, EventKind::CaretMove));
  payload::Fields with_bounds;
  with_bounds.fields.push_back({"bounds", field::Rect{1, 2, 3, 4}});
  handle(node_event(1, EventKind::SelectionChange, std::move(with_bounds)));
  payload::Fields without_bounds;
  handle(node_event(1, EventKind::SelectionChange, std::move(without_bounds)));
  payload::Fields already;
  already.fields.push_back({"pageBounds", field::Rect{0, 0, 1, 1}});
  handle(node_event(1, EventKind::CaretMove, std::move(already)));
  EXPECT_EQ(log->calls,
            (std::vector<std::string>{"event 1 66 {bounds=(0,0,0,0),pageBounds=(100,200,0,0)}",
                                      "event 1 40 {bounds=(1,2,3,4),pageBounds=(101,202,3,4)}",
                                      "event 1 40 {}", "event 1 66 {pageBounds=(0,0,1,1)}"}));
}

TEST_F(EngineFixture, edited_text_is_recorded_before_dispatch_and_presses_reach_overlays) {
  handle(node_event(1, EventKind::ChangeText, payload::Text{"abc", 2}));
  tree->overlays = {8, 9};
  handle(node_event(1, EventKind::ContextMenu, payload::PointerPress{{5, 5}, 0}));
  handle(node_event(1, EventKind::ContextMenu, payload::PointerPress{{5, 5}, 1}));
  EXPECT_EQ(log->calls, (std::vector<std::string>{"input_text 1 abc 2", "event 1 9 text:abc",
                                                  "event 8 59 form12", "event 9 59 form12",
                                                  "event 1 57 form12", "event 1 57 form12"}));
}

TEST_F(EngineFixture, resizes_close_together_switch_live_resize_on_until_120_ms_pass) {
  handle(message::Resize{1, 1});
  EXPECT_TRUE(log->calls_with("live_resize").empty());
  advance(50ms);
  handle(message::Resize{2, 2});
  EXPECT_EQ(log->calls_with("live_resize"), std::vector<std::string>{"live_resize true"});
  advance(119ms);
  state->run_frame();
  EXPECT_EQ(log->calls_with("live_resize").size(), 1u);
  advance(1ms);
  state->run_frame();
  EXPECT_EQ(log->calls_with("live_resize").back(), "live_resize false");
}

core::SurfaceMetrics metrics_with(float width, float scale) {
  core::SurfaceMetrics record;
  record.kind = 0;
  record.geometry[0][0] = width;
  record.scale = scale;
  return record;
}

TEST_F(EngineFixture, geometry_only_changes_wait_150_ms_and_others_apply_at_once) {
  state->environment.applied = metrics_with(100, 1);
  state->environment.applied.system_dark = 1;
  auto send = [&](core::SurfaceMetrics record) {
    handle(message::SurfaceMetrics{std::make_unique<core::SurfaceMetrics>(record)});
  };
  send(metrics_with(200, 1));
  // At once: everything but the geometry.
  EXPECT_EQ(log->calls_with("environment"), std::vector<std::string>{"environment 100"});
  advance(100ms);
  send(metrics_with(300, 1));  // the same window: the deadline stays
  advance(50ms);
  state->run_frame();
  EXPECT_EQ(log->calls_with("environment").back(), "environment 300");
  log->calls.clear();
  send(metrics_with(400, 2));  // a scale change applies at once
  EXPECT_EQ(log->calls_with("environment"), std::vector<std::string>{"environment 400"});
  EXPECT_FALSE(state->environment.pending);
}

TEST_F(EngineFixture, a_scale_that_is_not_finite_and_positive_applies_as_one) {
  const float cases[] = {0.0f, -2.0f, std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
  for (float scale : cases) {
    SCOPED_TRACE(scale);
    tree->current_scale = 3.0f;
    state->apply_environment(metrics_with(1, scale));
    EXPECT_EQ(tree->current_scale, 1.0f);
  }
  state->apply_environment(metrics_with(1, 1.5f));
  EXPECT_EQ(tree->current_scale, 1.5f);
}

TEST_F(EngineFixture, unavailable_shaders_clear_the_shader_flag_of_environments) {
  core::SurfaceMetrics record = metrics_with(1, 1);
  record.shader_effects = 1;
  handle(message::SurfaceMetrics{std::make_unique<core::SurfaceMetrics>(record)});
  EXPECT_EQ(state->environment.applied.shader_effects, 1);
  log->calls.clear();
  handle(message::ShadersUnavailable{});
  EXPECT_EQ(log->calls_with("environment").size(), 1u);
  record.geometry[1][0] = 9;  // differs, so it is offered anew
  record.scale = 2;
  handle(message::SurfaceMetrics{std::make_unique<core::SurfaceMetrics>(record)});
  EXPECT_EQ(state->environment.applied.shader_effects, 0);
}

TEST_F(EngineFixture, a_font_that_fails_is_logged_and_the_engine_goes_on) {
  tree->font_fails = true;
  kiz_testing::LogCapture capture;
  EXPECT_TRUE(handle(message::RegisterFont{{1}}));
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "kiz_engine");
  EXPECT_EQ(records[0].message, "font failed: not a font");
}

TEST_F(EngineFixture, kept_values_live_until_the_end_of_the_next_step) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  handle(message::KeepAlive{"a", "b", kiz_core::base::AnyRc(std::move(held))});
  EXPECT_FALSE(watch.expired());
  state->run_frame();
  EXPECT_TRUE(watch.expired());
}

TEST_F(EngineFixture, a_stats_recorder_resets_the_accumulators) {
  state->accumulators.ops = 5;
  handle(message::StatsRecorder{std::make_shared<FrameStats>()});
  EXPECT_EQ(state->accumulators.ops, 0u);
  EXPECT_NE(state->stats, nullptr);
}

}  // namespace
}  // namespace kiz_engine::testing
