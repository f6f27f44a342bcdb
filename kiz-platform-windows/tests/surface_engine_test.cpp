// Engine start from a surface: the queued launch URLs reach the new engine,
// its first batch is mounted through the pump, and a reset stops it.
#include <kiz_platform_windows/surface.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../../kiz-engine/tests/engine/fake_tree.hpp"

namespace {

namespace op = kiz_core::core::mount_op;
using kiz_engine::testing::FakeTree;
using kiz_engine::testing::TreeLog;
using kiz_platform_windows::surface::Surface;
using kiz_platform_windows::view::View;

kiz_engine::EngineStart start_with(std::shared_ptr<TreeLog> log, kiz_core::core::MountBatch first) {
  kiz_engine::EngineStart start;
  auto batch = std::make_shared<kiz_core::core::MountBatch>(std::move(first));
  start.make_tree = [log, batch](const kiz_engine::EngineStart&) {
    auto tree = std::make_unique<FakeTree>(log);
    tree->mount_items.push_back(*batch);
    return tree;
  };
  return start;
}

// pump_until: pumps the surface until `done` or two seconds passed.
template <class F>
bool pump_until(const std::shared_ptr<Surface>& s, F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Surface::pump(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(SurfaceEngine, QueuedUrlsReachTheEngineAndItsFirstBatchIsMounted) {
  auto log = std::make_shared<TreeLog>();
  auto s = Surface::make();
  *s->pending_urls.write() = {"kiz://a", "kiz://b", "kiz://c"};
  Surface::start_engine(s, start_with(log, {op::CreateView{2, 0},
                                            op::InsertChild{std::nullopt, 1, 2}}));
  EXPECT_TRUE(s->has_engine());
  EXPECT_TRUE(s->pending_urls.read()->empty());
  EXPECT_TRUE(pump_until(s, [&] { return View::child_count(*s->root_view) == 1; }));
  Surface::reset(s);  // stops and joins the engine thread
  EXPECT_FALSE(s->has_engine());
  EXPECT_FALSE(s->engine_link());
  EXPECT_EQ(log->calls_with("event 1 73"),
            (std::vector<std::string>{"event 1 73 {url=kiz://a}", "event 1 73 {url=kiz://b}",
                                      "event 1 73 {url=kiz://c}"}));
  EXPECT_EQ(s->mount_table->size(), 1u) << "the reset emptied the tree";
}

TEST(SurfaceEngine, SecondStartReplacesTheRunningEngine) {
  auto first_log = std::make_shared<TreeLog>();
  auto second_log = std::make_shared<TreeLog>();
  auto s = Surface::make();
  Surface::start_engine(s, start_with(first_log, {op::CreateView{2, 0},
                                                  op::InsertChild{std::nullopt, 1, 2}}));
  ASSERT_TRUE(pump_until(s, [&] { return View::child_count(*s->root_view) == 1; }));
  Surface::start_engine(s, start_with(second_log, {op::CreateView{5, 0}, op::CreateView{6, 0},
                                                   op::InsertChild{std::nullopt, 1, 5},
                                                   op::InsertChild{std::nullopt, 1, 6}}));
  EXPECT_FALSE(s->mount_table->get(2)) << "the start reset the old tree";
  EXPECT_TRUE(pump_until(s, [&] { return View::child_count(*s->root_view) == 2; }));
  EXPECT_TRUE(s->mount_table->get(5));
  Surface::reset(s);
}

TEST(SurfaceEngine, EngineWithoutAppEndsAndTheSurfaceStaysUsable) {
  auto s = Surface::make();
  Surface::start_engine(s, kiz_engine::EngineStart{});
  Surface::pump(s);
  Surface::reset(s);
  EXPECT_FALSE(s->has_engine());
  EXPECT_EQ(s->mount_table->get(1), s->root_view);
}

}  // namespace
