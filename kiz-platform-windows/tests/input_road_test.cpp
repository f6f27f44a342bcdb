// The road of a click: views mounted from an engine's batch, pointer input
// on the surface, and node events that reach the engine's tree.
#include <kiz_platform_windows/input.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../../kiz-engine/tests/engine/fake_tree.hpp"
#include "input_fixture.hpp"

namespace {

namespace op = kiz_core::core::mount_op;
using namespace input_testing;
using kiz_engine::testing::FakeTree;
using kiz_engine::testing::TreeLog;
using kpw::surface::Surface;

TEST(InputRoad, HoverAndClickOnAMountedRowReachTheEngineTree) {
  FakeTimers timers;
  auto log = std::make_shared<TreeLog>();
  auto s = make_surface();
  kiz_engine::EngineStart start;
  auto batch = std::make_shared<kiz_core::core::MountBatch>(kiz_core::core::MountBatch{
      op::CreateView{2, 0}, op::InsertChild{std::nullopt, 1, 2},
      op::SetFrame{{0, 0, 400, 100}, 2},
      op::SetEventMask{mask({EventKind::Press, EventKind::MouseEnter}), 2}});
  start.make_tree = [log, batch](const kiz_engine::EngineStart&) {
    auto tree = std::make_unique<FakeTree>(log);
    tree->mount_items.push_back(*batch);
    return tree;
  };
  Surface::start_engine(s, std::move(start));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  ViewRef row;
  while (!row || !row->state()->events.has(static_cast<uint8_t>(EventKind::Press))) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the batch was not mounted";
    Surface::pump(s);
    row = s->mount_table->get(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kpw::input::PointerInput p;
  p.time = 1;
  p.x = 50;
  p.y = 50;
  p.phase = kpw::input::PointerPhase::Move;
  kpw::input::dispatch_pointer(*s, p);
  p.phase = kpw::input::PointerPhase::Down;
  p.buttons = 1;
  kpw::input::dispatch_pointer(*s, p);
  p.phase = kpw::input::PointerPhase::Up;
  p.buttons = 0;
  p.time = 1.05;
  kpw::input::dispatch_pointer(*s, p);
  Surface::reset(s);  // the engine handles what was queued, then stops
  EXPECT_EQ(log->calls_with("event 2 51").size(), 1u) << "MouseEnter";
  EXPECT_EQ(log->calls_with("event 2 0 ").size(), 1u) << "Press";
}

}  // namespace
