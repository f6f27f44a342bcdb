#include <gtest/gtest.h>

#include <kiz_testing/log_capture.hpp>

#include "engine_fixture.hpp"

namespace kiz_engine::testing {
namespace {

using namespace std::chrono_literals;
using core::EventKind;
namespace mount_op = core::mount_op;

TEST_F(EngineFixture, a_wake_with_nothing_to_do_runs_a_step_but_sends_no_frame) {
  state->run_frame();
  EXPECT_EQ(log->commits, 1);
  EXPECT_EQ(log->timer_runs, 1);
  EXPECT_TRUE(sent().empty());
}

TEST_F(EngineFixture, a_commit_stops_after_eight_passes_and_keeps_their_items) {
  tree->more_passes = 100;
  for (core::NodeId node = 1; node <= 10; ++node) {
    core::MountBatch pass;
    pass.push_back(frame_of(node, 0));
    tree->mount_items.push_back(std::move(pass));
  }
  std::optional<core::MountBatch> batch = state->commit();
  ASSERT_TRUE(batch);
  EXPECT_EQ(log->passes, 8);
  EXPECT_EQ(batch->size(), 8u);
}

TEST_F(EngineFixture, multi_pass_batches_keep_the_last_keyed_item_per_node) {
  struct Case {
    const char* name;
    std::vector<core::MountBatch> passes;
    std::vector<std::size_t> kinds;
    std::vector<float> frame_xs;
  };
  auto batch = [](std::initializer_list<core::PlatformMessage> items) {
    core::MountBatch out;
    for (const auto& item : items) out.push_back(item);
    return out;
  };
  std::vector<Case> cases;
  cases.push_back({"second pass wins",
                   {batch({frame_of(3, 1)}), batch({frame_of(3, 2)})},
                   {7},
                   {2}});
  cases.push_back({"one pass keeps both", {batch({frame_of(3, 1), frame_of(3, 2)})}, {7, 7}, {1, 2}});
  cases.push_back({"other nodes and unkeyed items stay",
                   {batch({mount_op::CreateView{3, 0}, frame_of(3, 1), frame_of(4, 1)}),
                    batch({mount_op::CreateView{3, 0}, frame_of(3, 2),
                           mount_op::SetEventMask{{}, 3}})},
                   {1, 7, 1, 7, 11},
                   {2}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree->more_passes = static_cast<int>(c.passes.size()) - 1;
    for (auto& pass : c.passes) tree->mount_items.push_back(std::move(pass));
    std::optional<core::MountBatch> result = state->commit();
    ASSERT_TRUE(result);
    std::vector<std::size_t> kinds;
    std::vector<float> xs;
    for (const auto& item : *result) {
      kinds.push_back(item.index());
      if (const auto* frame = std::get_if<mount_op::SetFrame>(&item); frame && frame->node == 3) {
        xs.push_back(frame->frame.x);
      }
    }
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(xs, c.frame_xs);
  }
}

TEST(FrameBatch, a_later_content_size_updates_the_earlier_one_up_to_a_scroll_offset) {
  core::MountBatch batch;
  batch.push_back(mount_op::SetContentSize{1, 1, 7});
  batch.push_back(mount_op::SetContentSize{1, 1, 8});
  batch.push_back(mount_op::SetScrollOffset{8, 0, 0});
  core::MountBatch later;
  later.push_back(mount_op::SetContentSize{5, 6, 7});
  later.push_back(mount_op::SetContentSize{9, 9, 8});
  frame_batch::append_pass(batch, std::move(later));
  ASSERT_EQ(batch.size(), 5u);
  const auto& first = std::get<mount_op::SetContentSize>(batch[0]);
  EXPECT_EQ(first.width, 5);
  EXPECT_EQ(first.height, 6);
  EXPECT_EQ(std::get<mount_op::SetContentSize>(batch[1]).width, 1);  // behind the offset
}

TEST_F(EngineFixture, pointer_moves_coalesce_per_node_until_another_event) {
  for (float x : {1.0f, 2.0f, 3.0f}) {
    handle(node_event(1, EventKind::MouseMove, payload::Point{{x, 0}}));
  }
  handle(node_event(2, EventKind::MouseMove, payload::Point{{9, 0}}));
  EXPECT_TRUE(log->calls.empty());
  handle(node_event(2, EventKind::Press));
  EXPECT_EQ(log->calls, (std::vector<std::string>{"event 1 56 point:3,0", "event 2 56 point:9,0",
                                                  "event 2 0 form0"}));
}

TEST_F(EngineFixture, pending_pointer_moves_flush_at_most_every_eight_ms) {
  handle(node_event(1, EventKind::MouseMove, payload::Point{{1, 0}}));
  state->run_frame();  // never flushed before: at once
  EXPECT_EQ(log->calls_with("event").size(), 1u);
  handle(node_event(1, EventKind::MouseMove, payload::Point{{2, 0}}));
  EXPECT_EQ(state->next_deadline(), at(8ms));
  advance(7ms);
  state->run_frame();
  EXPECT_EQ(log->calls_with("event").size(), 1u);
  advance(1ms);
  state->run_frame();
  EXPECT_EQ(log->calls_with("event").size(), 2u);
}

TEST_F(EngineFixture, scroll_events_are_throttled_per_node_and_carry_the_latest_offset) {
  struct Case {
    const char* name;
    uint32_t throttle_ms;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"100 ms",
       100,
       {"event 5 33 {offset=(0,0),contentSize=(300,400),size=(30,40),zoomScale=1}",
        "event 5 33 {offset=(100,0),contentSize=(300,400),size=(30,40),zoomScale=1}",
        "event 5 33 {offset=(200,0),contentSize=(300,400),size=(30,40),zoomScale=1}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree->metrics[5] = core::ScrollMetrics{300, 400, 30, 40, 1, c.throttle_ms};
    for (int t = 0; t <= 250; t += 10) {
      handle(message::ScrollOffset{5, static_cast<float>(t), 0, 0});
      state->run_frame();
      advance(10ms);
    }
    EXPECT_EQ(log->calls_with("event"), c.expected);
  }
}

TEST_F(EngineFixture, a_zero_throttle_emits_once_per_step_after_a_scroll) {
  tree->metrics[5] = core::ScrollMetrics{1, 1, 1, 1, 2, 0};
  handle(message::ScrollOffset{5, 1, 0, 0});
  handle(message::ScrollOffset{5, 2, 0, 0});
  state->run_frame();
  state->run_frame();
  handle(message::ScrollOffset{5, 3, 0, 0});
  state->run_frame();
  EXPECT_EQ(log->calls_with("event").size(), 2u);
  // A node that lost its scroll metrics loses its throttle.
  tree->metrics.clear();
  handle(message::ScrollOffset{5, 4, 0, 0});
  state->run_frame();
  EXPECT_TRUE(state->scroll_throttles.empty());
  EXPECT_EQ(log->calls_with("event").size(), 2u);
}

TEST_F(EngineFixture, the_next_deadline_is_the_earliest_candidate) {
  EXPECT_EQ(state->next_deadline(), std::nullopt);
  tree->timer = at(500ms);
  EXPECT_EQ(state->next_deadline(), at(500ms));
  state->live_resize_deadline = at(120ms);
  EXPECT_EQ(state->next_deadline(), at(120ms));
  state->environment.deadline = at(90ms);
  EXPECT_EQ(state->next_deadline(), at(90ms));
  // A throttle that emitted before is due at last emitted + interval.
  tree->metrics[5] = core::ScrollMetrics{1, 1, 1, 1, 1, 50};
  handle(message::ScrollOffset{5, 1, 0, 0});
  state->run_frame();
  handle(message::ScrollOffset{5, 2, 0, 0});
  EXPECT_EQ(state->next_deadline(), at(50ms));
  // Moves that were never flushed are due now.
  state->last_pointer_flush.reset();
  handle(node_event(1, EventKind::MouseMove));
  EXPECT_EQ(state->next_deadline(), at(0ms));
}

TEST_F(EngineFixture, quitting_drops_frame_batches) {
  state->quitting = true;
  core::MountBatch pass;
  pass.push_back(frame_of(1, 0));
  tree->mount_items.push_back(std::move(pass));
  state->run_frame();
  EXPECT_TRUE(frames().empty());
}

TEST_F(EngineFixture, a_step_sends_the_batch_tasks_resize_and_one_tick_request) {
  core::MountBatch pass;
  pass.push_back(frame_of(1, 0));
  tree->mount_items.push_back(std::move(pass));
  tree->ui_tasks.push_back([] {});
  tree->frame_ticks = true;
  handle(message::Resize{30, 40});
  state->run_frame();
  state->run_frame();  // the tick is still requested
  std::vector<std::size_t> kinds;
  for (auto& message : sent()) kinds.push_back(message.index());
  EXPECT_EQ(kinds, (std::vector<std::size_t>{0, 5, 4, 2}));
  handle(message::FrameReady{});
  state->run_frame();
  EXPECT_EQ(sent().size(), 1u);  // a new tick request
}

TEST_F(EngineFixture, deferred_node_events_run_in_the_next_pass_with_the_outbox_delivered) {
  tree->deferred_out.push_back(core::deferred::NodeEvent{4, 0, {}});
  tree->deferred_out.push_back(core::deferred::NodeMessage{4, std::nullopt});
  tree->on_dispatch = [](FakeTree& fake, core::NodeId, uint8_t) {
    fake.outbox.push_back({9, kiz_core::base::AnyBox(1)});
  };
  (void)state->commit();
  EXPECT_EQ(log->passes, 2);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"event 4 0 form0", "message 9"}));
}

TEST_F(EngineFixture, failed_ops_are_logged_and_perf_lines_need_perf_logging) {
  tree->op_failures = {{core::OpErrorKind::UnknownNode, 7}, {core::OpErrorKind::TooManyNodes, 9}};
  tree->ops_per_pass = 2;
  kiz_testing::LogCapture capture;
  state->run_frame();
  std::vector<std::string> lines;
  for (const auto& record : capture.records()) lines.push_back(record.target + " " + record.message);
  EXPECT_EQ(lines, (std::vector<std::string>{"kiz_engine invalid op: UnknownNode(7)",
                                             "kiz_engine invalid op: TooManyNodes(9)"}));

  state->perf_logging = true;
  core::MountBatch pass;
  pass.push_back(frame_of(1, 0));
  tree->mount_items.push_back(std::move(pass));
  kiz_testing::LogCapture perf;
  state->run_frame();
  std::vector<std::string> perf_lines;
  for (const auto& record : perf.records()) {
    if (record.target == "kiz::perf") perf_lines.push_back(record.message.substr(0, record.message.find(':')));
  }
  EXPECT_EQ(perf_lines, (std::vector<std::string>{"commit", "turn"}));
}

TEST_F(EngineFixture, commits_add_to_the_statistics_only_with_a_recorder) {
  tree->ops_per_pass = 3;
  (void)state->commit();
  EXPECT_EQ(state->accumulators.ops, 0u);
  handle(message::StatsRecorder{std::make_shared<FrameStats>()});
  core::MountBatch pass;
  pass.push_back(frame_of(1, 0));
  tree->mount_items.push_back(std::move(pass));
  (void)state->commit();
  EXPECT_EQ(state->accumulators.ops, 3u);
  EXPECT_EQ(state->accumulators.mount_items, 1u);
}

}  // namespace
}  // namespace kiz_engine::testing
