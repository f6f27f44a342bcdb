// The surface record: ids and the registry, the invalidation hook, redraw
// requests, reset, engine output and the frame step.
#include <kiz_platform_windows/surface.hpp>

#include <gtest/gtest.h>

#include <kiz_core/core/paint_style.hpp>

#include <vector>

#include <kiz_testing/log_capture.hpp>

namespace {

namespace op = kiz_core::core::mount_op;
namespace sm = kiz_engine::sink_message;
using kiz_platform_windows::surface::DeferredTask;
using kiz_platform_windows::surface::Surface;
using kiz_platform_windows::surface::TaskResult;
using kiz_platform_windows::surface::WindowOps;
using namespace kiz_platform_windows::view;

// Records the window calls of the surface.
struct WindowCalls {
  static inline std::vector<uintptr_t> invalidated;
  static inline std::vector<std::pair<uintptr_t, uint32_t>> posted;
  WindowOps previous;
  WindowCalls() {
    invalidated.clear();
    posted.clear();
    previous = kiz_platform_windows::surface::set_window_ops(
        {[](uintptr_t w) { invalidated.push_back(w); },
         [](uintptr_t w, uint32_t m) {
           posted.push_back({w, m});
           return true;
         }});
  }
  ~WindowCalls() { kiz_platform_windows::surface::set_window_ops(previous); }
};

constexpr uintptr_t kWindow = 0x1234;

std::shared_ptr<Surface> windowed() {
  auto s = Surface::make();
  s->set_window(kWindow);
  return s;
}

TEST(Surface, IdsGrowAndAreNeverReused) {
  uint64_t first;
  {
    auto a = Surface::make();
    first = a->id();
  }
  auto b = Surface::make();
  EXPECT_EQ(b->id(), first + 1);
}

TEST(Surface, RegistryFindsLiveSurfacesOnly) {
  EXPECT_TRUE(Surface::all().empty());
  uint64_t gone_id;
  {
    auto gone = Surface::make();
    gone_id = gone->id();
  }
  auto live = Surface::make();
  EXPECT_EQ(Surface::lookup(live->id()), live);
  EXPECT_EQ(Surface::lookup(gone_id), nullptr);
  EXPECT_EQ(Surface::all(), (std::vector<std::shared_ptr<Surface>>{live}));
}

TEST(Surface, NewSurfaceHasRootViewAttachedAsNodeOne) {
  auto s = Surface::make();
  EXPECT_EQ(s->root_view->node_id(), kRootNodeId);
  EXPECT_EQ(s->mount_table->get(1), s->root_view);
  EXPECT_TRUE(View::is_attached(*s->root_view));
}

TEST(Surface, WholeViewInvalidationsQueueAgainButRectsOfQueuedViewsDoNot) {
  WindowCalls calls;
  auto s = windowed();
  ViewRef v = View::make(2, 0);
  View::insert_child(s->root_view, v, nullptr);  // queues v
  View::mark_ancestors(v, InvalidateRect{Frame{1, 1, 2, 2}});  // v is queued: skipped
  v->repaint_queued = false;
  View::mark_ancestors(v, InvalidateRect{Frame{1, 1, 2, 2}});
  // Whole-view invalidation of a queued view reaches the hook only through a
  // direct call (the view skips the hook while queued).
  v->repaint_queued = true;
  Surface::invalidate_view(s, v, InvalidateWhole{});
  auto dirty = s->take_dirty();
  EXPECT_EQ(dirty.views.size(), 2u);
  ASSERT_EQ(dirty.rects.size(), 1u);
  EXPECT_EQ(dirty.rects[0].rect, (Frame{1, 1, 2, 2}));
  EXPECT_FALSE(v->repaint_queued);
  // Several invalidations before the paint: one InvalidateRect.
  EXPECT_EQ(calls.invalidated, (std::vector<uintptr_t>{kWindow}));
}

TEST(Surface, FullRedrawQueuesNothingButStillRequestsAPaint) {
  WindowCalls calls;
  auto s = windowed();
  Surface::invalidate(*s);
  EXPECT_EQ(calls.invalidated.size(), 1u);
  s->redraw_pending = false;
  ViewRef v = View::make(2, 0);
  View::insert_child(s->root_view, v, nullptr);
  auto dirty = s->take_dirty();
  EXPECT_TRUE(dirty.full);
  EXPECT_TRUE(dirty.views.empty());
  EXPECT_EQ(calls.invalidated.size(), 2u);
}

TEST(Surface, InvalidateDuringPaintIsKeptForAfterThePaint) {
  WindowCalls calls;
  auto s = windowed();
  s->painting = true;
  Surface::invalidate(*s);
  EXPECT_TRUE(calls.invalidated.empty());
  EXPECT_TRUE(s->redraw_requested_while_painting);
  s->painting = false;
  s->redraw_requested_while_painting = false;
  const uint64_t serial = s->redraw_serial;
  Surface::invalidate(*s);
  Surface::invalidate(*s);
  EXPECT_EQ(calls.invalidated.size(), 1u);
  EXPECT_EQ(s->redraw_serial, serial + 2);
}

TEST(Surface, FrameReadyPostsWhenARedrawCameDuringThePaint) {
  WindowCalls calls;
  auto s = windowed();
  s->redraw_pending = true;
  Surface::on_frame_ready(s);  // the host render draws nothing
  EXPECT_FALSE(s->redraw_pending);
  EXPECT_TRUE(calls.posted.empty());
  s->redraw_requested_while_painting = true;
  Surface::on_frame_ready(s);
  EXPECT_TRUE(s->redraw_pending);
  EXPECT_FALSE(s->redraw_requested_while_painting);
  EXPECT_EQ(calls.posted,
            (std::vector<std::pair<uintptr_t, uint32_t>>{
                {kWindow, kiz_platform_windows::surface::kMsgFrameReady}}));
}

TEST(Surface, ResetWithoutEngineEmptiesTheTreeAndRequestsARedraw) {
  WindowCalls calls;
  auto s = windowed();
  {
    auto ms = s->mount_state.write();
    for (const kiz_core::core::PlatformMessage& m :
         std::vector<kiz_core::core::PlatformMessage>{
             op::CreateView{2, 0}, op::CreateView{3, 0}, op::CreateView{4, 0},
             op::InsertChild{std::nullopt, 1, 2}, op::InsertChild{std::nullopt, 2, 3}}) {
      kiz_platform_windows::mount::apply(*ms, *s, m);
    }
  }
  ViewRef two = s->mount_table->get(2), three = s->mount_table->get(3);
  s->redraw_pending = false;
  calls.invalidated.clear();
  Surface::reset(s);
  EXPECT_EQ(s->mount_table->size(), 1u);
  EXPECT_EQ(s->mount_table->get(1), s->root_view);
  EXPECT_EQ(View::child_count(*s->root_view), 0u);
  EXPECT_EQ(View::parent(*three), nullptr);
  EXPECT_FALSE(s->has_engine());
  EXPECT_EQ(calls.invalidated, (std::vector<uintptr_t>{kWindow}));
}

TEST(Surface, OutputItemsSetFlagsAndCallHandlers) {
  auto s = Surface::make();
  std::vector<std::string> errors;
  int notices = 0, callbacks = 0;
  *s->error_handler.write() = [&](const std::string& t) { errors.push_back(t); };
  *s->notify_handler.write() = [&] { ++notices; };
  kiz_testing::LogCapture log;
  std::vector<kiz_engine::SinkMessage> items;
  items.emplace_back(sm::Text{"boom"});
  items.emplace_back(sm::RequestTick{});
  items.emplace_back(sm::Notify{});
  items.emplace_back(sm::Task{[&] { ++callbacks; }});
  s->resize_unacknowledged = true;
  items.emplace_back(sm::ResizeDone{10, 20});
  for (auto& item : items) EXPECT_FALSE(Surface::apply_output(s, item));
  EXPECT_EQ(errors, (std::vector<std::string>{"boom"}));
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(callbacks, 1);
  EXPECT_TRUE(s->needs_frame);
  EXPECT_FALSE(s->resize_unacknowledged);
  auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, kiz_core::base::Level::Error);
  EXPECT_EQ(records[0].target, "kiz_platform_windows::surface");
  EXPECT_EQ(records[0].message, "boom");
}

TEST(Surface, BatchesAreAppliedInOrderAndReportAChange) {
  auto s = Surface::make();
  kiz_engine::SinkMessage first{sm::Frame{{op::CreateView{2, 0}, op::InsertChild{std::nullopt, 1, 2}}}};
  kiz_engine::SinkMessage graph_only{sm::Frame{{op::SetAnimationEntries{}, op::AnimationCommand{}}}};
  EXPECT_TRUE(Surface::apply_output(s, first));
  EXPECT_TRUE(Surface::apply_output(s, graph_only));
  EXPECT_EQ(View::child_count(*s->root_view), 1u);
}

TEST(Surface, ABatchThatChangesACursorRefreshesItOnce) {
  static std::vector<uintptr_t> refreshed;
  refreshed.clear();
  WindowCalls calls;
  WindowOps ops = kiz_platform_windows::surface::window_ops();
  ops.refresh_cursor = [](uintptr_t w) { refreshed.push_back(w); };
  kiz_platform_windows::surface::set_window_ops(ops);
  auto s = windowed();
  auto pointer = std::make_shared<kiz_core::core::PaintStyle>();
  pointer->cursor = 3;
  kiz_engine::SinkMessage batch{sm::Frame{{op::CreateView{2, 0}, op::InsertChild{std::nullopt, 1, 2},
                                           op::SetStyle{pointer, 2}, op::SetStyle{pointer, 2}}}};
  EXPECT_TRUE(Surface::apply_output(s, batch));
  EXPECT_EQ(refreshed, (std::vector<uintptr_t>{kWindow}));
  EXPECT_FALSE(s->cursor_dirty);
  // The same cursor again: nothing to refresh.
  kiz_engine::SinkMessage same{sm::Frame{{op::SetStyle{pointer, 2}}}};
  EXPECT_TRUE(Surface::apply_output(s, same));
  EXPECT_EQ(refreshed.size(), 1u);
}

TEST(Surface, DeferredTasksRunUntilDoneAndNewOnesQueueBehind) {
  auto s = Surface::make();
  std::vector<std::string> ran;
  int again = 0;
  s->defer({[&](Surface& surface, double) {
              ran.push_back("once");
              surface.defer({[&](Surface&, double) {
                               ran.push_back("added");
                               return TaskResult::done();
                             },
                             std::nullopt});
              return TaskResult::done();
            },
            std::nullopt});
  s->defer({[&](Surface&, double) {
              ran.push_back("twice");
              return ++again < 2 ? TaskResult::again() : TaskResult::done();
            },
            std::nullopt});
  Surface::frame_step(s);
  EXPECT_EQ(ran, (std::vector<std::string>{"once", "twice"}));
  Surface::frame_step(s);
  EXPECT_EQ(ran, (std::vector<std::string>{"once", "twice", "twice", "added"}));
  ran.clear();
  Surface::frame_step(s);
  EXPECT_TRUE(ran.empty());
}

TEST(Surface, FrameStepAnswersAFrameRequestWithoutAnEngine) {
  auto s = Surface::make();
  s->needs_frame = true;
  Surface::frame_step(s);
  EXPECT_FALSE(s->needs_frame);
  EXPECT_GE(s->frame_time, 0.0);
}

TEST(Surface, PumpWithoutReceiverAppliesNothing) {
  auto s = Surface::make();
  Surface::pump(s);
  EXPECT_EQ(View::child_count(*s->root_view), 0u);
}

}  // namespace
