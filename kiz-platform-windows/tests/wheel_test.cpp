// Wheel routing: custom content first, then the nearest Wheel listener,
// then the view that scrolls; a gesture stays latched to its view for
// 200 ms, shift turns a notch sideways, and touchpad steps scroll as one
// gesture that ends 150 ms after the last step.
#include <kiz_platform_windows/input.hpp>

#include <gtest/gtest.h>

#include <kiz_platform_windows/hit_test.hpp>
#include <kiz_platform_windows/scroll.hpp>

#include "input_fixture.hpp"

namespace {

using namespace input_testing;
namespace input = kpw::input;
using kpw::scroll::ScrollPhase;
using Events = std::vector<std::string>;

constexpr uint32_t kOuter = 3;  // vertical, the whole window, 3000 of content
constexpr uint32_t kInner = 4;  // vertical, 400 x 300 at the top, 600 of content
constexpr uint32_t kRow = 5;    // inside the inner view

// Knob: content that takes the wheel (all of it, or only when it wants the
// pointer) and records the points it was given.
struct Knob final : kpw::view::ContentProvider {
  bool wants = false;
  bool takes = true;
  std::vector<kpw::view::Point> got;
  void draw(kpw::render::DrawContext&, const std::array<float, 4>&) override {}
  bool hit(float x, float y, const std::array<float, 4>& r) const override {
    return x >= r[0] && y >= r[1] && x < r[0] + r[2] && y < r[1] + r[3];
  }
  bool wants_pointer() const override { return wants; }
  bool on_wheel(kpw::view::Point at, const kpw::window::WheelEvent&) override {
    got.push_back(at);
    return takes;
  }
};

struct WheelFixture : ::testing::Test {
  FakeTimers timers;
  input::MessageCapture capture;
  std::shared_ptr<kpw::surface::Surface> surface = make_surface();
  ViewRef outer, inner, row;
  double clock = 1.0;  // seconds

  void SetUp() override {
    outer = add_view(surface->root_view, kOuter, {0, 0, 400, 800},
                     {EventKind::ScrollDragStart, EventKind::ScrollDragEnd, EventKind::ScrollEnd},
                     kpw::view::kind::kScroll);
    outer->state_mut()->scroll->content_size = {400, 3000};
    inner = add_view(outer, kInner, {0, 0, 400, 300},
                     {EventKind::ScrollDragStart, EventKind::ScrollDragEnd, EventKind::ScrollEnd},
                     kpw::view::kind::kScroll);
    inner->state_mut()->scroll->content_size = {400, 600};
    row = add_view(inner, kRow, {0, 0, 400, 100});
  }
  // notch: a wheel step at (x, y) `dt_ms` after the previous one.
  kpw::window::WheelEvent step(float dx, float dy, double dt_ms, float x = 100, float y = 50) {
    clock += dt_ms / 1000.0;
    kpw::window::WheelEvent w;
    w.time = clock;
    w.x = x;
    w.y = y;
    w.dx = dx;
    w.dy = dy;
    return w;
  }
  void wheel(const kpw::window::WheelEvent& w) { input::handle_wheel(*surface, w); }
  static float offset(const ViewRef& v) {
    const auto s = v->state();
    return s->scroll->horizontal ? s->scroll->offset.x : s->scroll->offset.y;
  }
  static ScrollPhase phase(const ViewRef& v) {
    return static_cast<ScrollPhase>(v->state()->scroll->phase);
  }
  input::InputState& state() { return input::input_state(*surface); }
  const kiz_core::element::payload::Wheel* last_wheel() {
    for (size_t n = capture.messages.size(); n-- > 0;) {
      const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&capture.messages[n]);
      if (e != nullptr && e->kind == static_cast<uint8_t>(EventKind::Wheel)) {
        return std::get_if<kiz_core::element::payload::Wheel>(&e->payload);
      }
    }
    return nullptr;
  }
};

TEST_F(WheelFixture, WheelListenerGetsLinesForNotchesAndPixelsForTouchpads) {
  row->state_mut()->events = mask({EventKind::Wheel});
  struct Case {
    float dy;
    bool precise;
    uint32_t mode;
    float delta_y;
  };
  // One notch away from the user with 3 lines: -48 px, 3 lines; a touchpad
  // delta of 30: -(30 / 120) * 3 * 16 = -12 px.
  for (const Case& c : {Case{-48, false, 1, -3}, Case{-12, true, 0, -12}}) {
    SCOPED_TRACE(c.precise);
    kpw::window::WheelEvent w = step(0, c.dy, 300, 110, 60);
    w.precise = c.precise;
    w.modifiers = kpw::window::Modifiers::of(false, true, false, false);  // ctrl
    wheel(w);
    const auto* p = last_wheel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->delta_mode, c.mode);
    EXPECT_FLOAT_EQ(p->delta.x, 0);
    EXPECT_FLOAT_EQ(p->delta.y, c.delta_y);
    EXPECT_EQ(p->modifiers, 1u) << "ctrl";
    EXPECT_FLOAT_EQ(p->position.x, 110);
    EXPECT_FLOAT_EQ(p->position.y, 60);
    EXPECT_FLOAT_EQ(p->page_position.y, 60);
  }
}

TEST_F(WheelFixture, ListenerTakesTheWheelUnlessAScrollViewLiesOnTheWayToIt) {
  struct Case {
    const char* what;
    ViewRef listener;
    float inner_offset;  // after one notch of 48
    float outer_offset;
  };
  const Case cases[] = {
      {"on the view under the pointer: it takes the wheel", row, 0, 0},
      {"on the scroll view itself: the view scrolls too", inner, 48, 0},
      {"above the inner scroll view: the inner view scrolls", outer, 48, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const ViewRef& v : {row, inner, outer}) v->state_mut()->events = {};
    c.listener->state_mut()->events = mask({EventKind::Wheel});
    inner->state_mut()->scroll->offset.y = 0;
    capture.messages.clear();
    wheel(step(0, 48, 300, 100, 20));
    EXPECT_EQ(events_only(capture), (Events{fmt::format("Wheel {}", c.listener->node_id())}));
    EXPECT_FLOAT_EQ(offset(inner), c.inner_offset);
    EXPECT_FLOAT_EQ(offset(outer), c.outer_offset);
  }
}

TEST_F(WheelFixture, GestureStaysLatchedToTheInnerViewFor200ms) {
  inner->state_mut()->scroll->offset.y = 260;  // 40 short of its end
  wheel(step(0, 48, 0));
  EXPECT_FLOAT_EQ(offset(inner), 300);
  // 150 ms later: still the inner view, though it cannot move.
  wheel(step(0, 48, 150));
  EXPECT_FLOAT_EQ(offset(inner), 300);
  EXPECT_FLOAT_EQ(offset(outer), 0);
  wheel(step(0, 48, 150));
  EXPECT_FLOAT_EQ(offset(outer), 0) << "each latched step renews the latch";
  // 250 ms after the last step the latch is gone: the outer view scrolls.
  wheel(step(0, 48, 250));
  EXPECT_FLOAT_EQ(offset(outer), 48);
  EXPECT_EQ(state().wheel_latch.view, outer);
}

TEST_F(WheelFixture, LatchEndsWhenTheAxisChangesOrTheViewIsHidden) {
  inner->state_mut()->scroll->offset.y = 260;
  wheel(step(0, 48, 0));
  ASSERT_EQ(state().wheel_latch.view, inner);
  inner->state_mut()->hidden = true;
  EXPECT_FALSE(input::wheel_latch_alive(state().wheel_latch));
  inner->state_mut()->hidden = false;
  EXPECT_TRUE(input::wheel_latch_alive(state().wheel_latch));
  // A sideways step: no view scrolls that way; the latch is cleared.
  wheel(step(30, 0, 10));
  EXPECT_EQ(state().wheel_latch.view, nullptr);
  EXPECT_EQ(state().wheel_latch.axis, 2);
  wheel(step(0, 48, 10));
  EXPECT_FLOAT_EQ(offset(outer), 48) << "a fresh search: the inner view is at its end";
}

TEST_F(WheelFixture, ShiftTurnsANotchIntoAHorizontalScroll) {
  ViewRef strip = add_view(row, 8, {0, 0, 400, 100}, {}, kpw::view::kind::kScroll);
  {
    auto s = strip->state_mut();
    s->scroll->horizontal = true;
    s->scroll->content_size = {2000, 100};
    s->scroll->offset.x = 500;
  }
  kpw::window::WheelEvent w = step(0, -48, 0);  // one notch away from the user
  w.modifiers = kpw::window::Modifiers::of(true, false, false, false);  // shift
  wheel(w);
  EXPECT_FLOAT_EQ(offset(strip), 452);
  EXPECT_FLOAT_EQ(offset(inner), 0);
}

TEST_F(WheelFixture, TouchpadStepsScrollAsOneGestureThatEndsAfter150msIdle) {
  kpw::window::WheelEvent w = step(0, 12, 0);
  w.precise = true;
  wheel(w);
  EXPECT_EQ(phase(inner), ScrollPhase::WheelScrolling);
  EXPECT_TRUE(inner->state()->scroll->wheel_gesture);
  EXPECT_TRUE(FakeTimers::has_delay(150));
  w = step(0, 20, 16);
  w.precise = true;
  w.y = 500;  // the pointer left the inner view: the gesture stays with it
  wheel(w);
  EXPECT_FLOAT_EQ(offset(inner), 32);
  EXPECT_FLOAT_EQ(offset(outer), 0);
  // The end timers (frame requests are armed for 16 ms).
  const auto end_timers = [] {
    std::vector<uint32_t> delays;
    for (const FakeTimers::Armed& a : FakeTimers::armed) {
      if (a.delay > 16) delays.push_back(a.delay);
    }
    return delays;
  };
  EXPECT_EQ(end_timers(), (std::vector<uint32_t>{150})) << "one end timer";
  // The timer fires before the gesture has been idle 150 ms: it waits on.
  FakeTimers::fire_delay(150);
  EXPECT_EQ(phase(inner), ScrollPhase::WheelScrolling);
  ASSERT_EQ(end_timers().size(), 1u);
  EXPECT_GT(end_timers().front(), 100u);
  state().precise_scroll.time_ms -= 200;
  FakeTimers::fire_delay(end_timers().front());
  EXPECT_EQ(phase(inner), ScrollPhase::Idle);
  EXPECT_EQ(state().precise_scroll.view, nullptr);
  EXPECT_FALSE(state().precise_scroll.timer_armed);
  EXPECT_EQ(events_only(capture), (Events{"ScrollDragStart 4", "ScrollDragEnd 4", "ScrollEnd 4"}));
}

TEST_F(WheelFixture, FailedEndTimerLeavesTheTouchpadScrollOpenUntilAReset) {
  FakeTimers::fail = true;
  kpw::window::WheelEvent w = step(0, 12, 0);
  w.precise = true;
  wheel(w);
  EXPECT_EQ(state().precise_scroll.view, inner);
  EXPECT_TRUE(state().precise_scroll.timer_armed);
  input::reset(*surface);
  EXPECT_EQ(state().precise_scroll.view, nullptr);
  EXPECT_FALSE(state().precise_scroll.timer_armed);
  EXPECT_EQ(state().wheel_latch.view, nullptr);
}

TEST_F(WheelFixture, CtrlWheelPinchesAPinchTargetAndEnds300msAfterTheLastNotch) {
  const auto ctrl_notch = [&](double dt_ms) {
    kpw::window::WheelEvent w = step(0, -48, dt_ms);  // away from the user
    w.modifiers = kpw::window::Modifiers::of(false, true, false, false);
    wheel(w);
  };
  // Without a pinch target ctrl + wheel scrolls.
  inner->state_mut()->scroll->offset.y = 100;
  ctrl_notch(0);
  EXPECT_FLOAT_EQ(offset(inner), 52);
  EXPECT_FALSE(state().wheel_pinch);
  row->state_mut()->events = mask({EventKind::PinchStart, EventKind::PinchEnd});
  inner->state_mut()->scroll->offset.y = 0;
  capture.messages.clear();
  for (int i = 0; i < 3; ++i) ctrl_notch(100);
  ASSERT_TRUE(state().wheel_pinch);
  EXPECT_NEAR(state().wheel_pinch->scale, 1.331f, 1e-4);
  EXPECT_FLOAT_EQ(offset(inner), 0) << "the pinch took the wheel";
  EXPECT_EQ(events_only(capture), (Events{"PinchStart 5"}));
  // The timers of the first two notches find a newer step; the last one ends.
  std::vector<uintptr_t> ends;
  for (const FakeTimers::Armed& a : FakeTimers::armed) {
    if (a.delay == 300) ends.push_back(a.id);
  }
  ASSERT_EQ(ends.size(), 3u);
  input::run_timer(ends[0]);
  input::run_timer(ends[1]);
  EXPECT_TRUE(state().wheel_pinch);
  input::run_timer(ends[2]);
  EXPECT_FALSE(state().wheel_pinch);
  EXPECT_EQ(events_only(capture), (Events{"PinchStart 5", "PinchEnd 5"}));
  const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&capture.messages.back());
  ASSERT_NE(e, nullptr);
  const auto* f = std::get_if<kiz_core::element::payload::Fields>(&e->payload);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->fields.size(), 2u);
  EXPECT_EQ(f->fields[0].name, "scale");
  EXPECT_NEAR(std::get<kiz_core::element::payload::field::Number>(f->fields[0].value).value,
              1.331, 1e-4);
  EXPECT_EQ(f->fields[1].name, "velocity");
}

TEST_F(WheelFixture, ContentUnderThePointerTakesTheWheelFirst) {
  auto knob = std::make_shared<Knob>();
  kpw::view::View::set_content(row, knob, {10, 20, 50, 50});
  wheel(step(0, 48, 0, 30, 30));
  ASSERT_EQ(knob->got.size(), 1u);
  EXPECT_FLOAT_EQ(knob->got[0].x, 20);
  EXPECT_FLOAT_EQ(knob->got[0].y, 10);
  EXPECT_FLOAT_EQ(offset(inner), 0) << "handled by the content";
  // Content that declines lets the view scroll.
  knob->takes = false;
  knob->wants = true;
  wheel(step(0, 48, 300, 30, 30));
  EXPECT_EQ(knob->got.size(), 2u);
  EXPECT_FLOAT_EQ(offset(inner), 48);
  // A step that goes on with the latched gesture skips the content.
  knob->takes = true;
  wheel(step(0, 48, 50, 30, 30));
  EXPECT_EQ(knob->got.size(), 2u);
  EXPECT_FLOAT_EQ(offset(inner), 96);
}

}  // namespace
