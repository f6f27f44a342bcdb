// The pointer dispatcher and the press recogniser: sequences of pointer
// messages and the node events they give (taps, press-in delay inside
// scroll views, long presses, cancels, release slop, touch drags of scroll
// views, hover, pressed styles).
#include <kiz_platform_windows/input.hpp>

#include <gtest/gtest.h>

#include <kiz_platform_windows/hit_test.hpp>
#include <kiz_platform_windows/scroll.hpp>
#include <kiz_testing/log_capture.hpp>

#include "input_fixture.hpp"

namespace {

using namespace input_testing;
namespace input = kpw::input;
using input::PointerInput;
using input::PointerPhase;
using Events = std::vector<std::string>;

constexpr uint32_t kRow = 2;        // listens to presses, outside any scroll view
constexpr uint32_t kScroller = 3;   // scroll view at (0, 200) 400 x 400
constexpr uint32_t kInnerRow = 4;   // first row inside the scroll view

struct PressFixture : ::testing::Test {
  FakeTimers timers;
  input::MessageCapture capture;
  std::shared_ptr<kpw::surface::Surface> surface = make_surface();
  ViewRef row, scroller, inner;
  double clock = 1.0;  // seconds

  void SetUp() override {
    const auto presses = {EventKind::Press, EventKind::PressDown, EventKind::PressUp};
    row = add_view(surface->root_view, kRow, {0, 0, 400, 100}, presses);
    scroller = add_view(surface->root_view, kScroller, {0, 200, 400, 400},
                        {EventKind::ScrollDragStart, EventKind::ScrollDragEnd},
                        kpw::view::kind::kScroll);
    scroller->state_mut()->scroll->content_size = {400, 2000};
    inner = add_view(scroller, kInnerRow, {0, 0, 400, 100}, presses);
  }

  PointerInput at(PointerPhase phase, float x, float y, double dt_ms) {
    clock += dt_ms / 1000.0;
    PointerInput p;
    p.time = clock;
    p.x = x;
    p.y = y;
    p.phase = phase;
    p.buttons = phase == PointerPhase::Down || phase == PointerPhase::Move ? 1 : 0;
    return p;
  }
  void mouse(PointerPhase phase, float x, float y, double dt_ms = 10) {
    input::dispatch_pointer(*surface, at(phase, x, y, dt_ms));
  }
  void finger(PointerPhase phase, float x, float y, double dt_ms = 10) {
    PointerInput p = at(phase, x, y, dt_ms);
    p.touch = true;
    p.pointer_id = 7;
    input::dispatch_pointer(*surface, p);
  }
  Events events() { return events_only(capture); }
  void forget() { capture.messages.clear(); }
};

TEST_F(PressFixture, ClickOnARowOutsideScrollViewsPressesInAtOnce) {
  mouse(PointerPhase::Down, 50, 50);
  EXPECT_EQ(events(), (Events{"PressDown 2"}));
  mouse(PointerPhase::Up, 50, 50);
  EXPECT_EQ(events(), (Events{"PressDown 2", "PressUp 2", "Press 2"}));
  EXPECT_EQ(sent(capture).front(), "modality pointer");
}

TEST_F(PressFixture, ASurfaceResetForgetsAPressThatWasDown) {
  // The engine goes away while the button is down (a reset before a new
  // engine starts): the release must not press a node of the old tree.
  mouse(PointerPhase::Move, 50, 50);
  mouse(PointerPhase::Down, 50, 50);
  forget();
  kpw::surface::Surface::reset(surface);
  EXPECT_TRUE(input::input_state(*surface).records.read()->empty());
  EXPECT_TRUE(input::input_state(*surface).hovered_chain.read()->empty());
  mouse(PointerPhase::Up, 50, 50);
  EXPECT_EQ(events(), Events{});
}

TEST_F(PressFixture, ViewListeningOnlyToPressGetsExactlyOnePress) {
  row->state_mut()->events = mask({EventKind::Press});
  mouse(PointerPhase::Down, 50, 50);
  mouse(PointerPhase::Move, 51, 50);
  mouse(PointerPhase::Up, 51, 50);
  EXPECT_EQ(events(), (Events{"Press 2"}));
}

TEST_F(PressFixture, ShortClickInsideAScrollViewSendsEverythingAtRelease) {
  mouse(PointerPhase::Down, 50, 250);
  EXPECT_TRUE(events().empty()) << "PressDown waits 130 ms inside a scroll view";
  EXPECT_TRUE(FakeTimers::has_delay(130));
  mouse(PointerPhase::Up, 50, 250, 50);
  EXPECT_EQ(events(), (Events{"PressDown 4", "PressUp 4", "Press 4"}));
  FakeTimers::fire_delay(130);  // too late: the press is gone
  EXPECT_EQ(events().size(), 3u);
}

TEST_F(PressFixture, HeldPressInsideAScrollViewPressesInAfter130ms) {
  mouse(PointerPhase::Down, 50, 250);
  EXPECT_EQ(FakeTimers::fire_delay(130), 1u);
  EXPECT_EQ(events(), (Events{"PressDown 4"}));
  mouse(PointerPhase::Up, 50, 250, 200);
  EXPECT_EQ(events(), (Events{"PressDown 4", "PressUp 4", "Press 4"}));
}

TEST_F(PressFixture, PressPayloadCarriesLocalAndWindowPoints) {
  scroller->state_mut()->scroll->offset = {0, 40};  // the row now starts at window y 160
  mouse(PointerPhase::Down, 30, 210);  // 50 into the row
  mouse(PointerPhase::Up, 30, 210);
  ASSERT_FALSE(capture.messages.empty());
  const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&capture.messages.back());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, static_cast<uint8_t>(EventKind::Press));
  EXPECT_EQ(e->node, kInnerRow);
  const auto* p = std::get_if<kiz_core::element::payload::Press>(&e->payload);
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->event.position.x, 30);
  EXPECT_FLOAT_EQ(p->event.position.y, 50);
  EXPECT_FLOAT_EQ(p->event.page_position.y, 210);
}

TEST_F(PressFixture, PressPayloadCarriesTheModifiersAndClickCountOfThePressStart) {
  using kpw::window::Modifiers;
  struct Case {
    const char* what;
    Modifiers down;
    uint32_t clicks;
    uint32_t modifiers;  // ctrl, alt, shift, meta bytes
  } const cases[] = {
      {"plain single click", Modifiers{}, 1, 0},
      {"ctrl double click", Modifiers::of(false, true, false, false), 2, 0x1},
      {"shift triple click", Modifiers::of(true, false, false, false), 3, 0x10000},
      {"alt and windows key", Modifiers::of(false, false, true, true), 1, 0x01000100},
      {"a count of 0 counts as 1", Modifiers{}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forget();
    PointerInput down = at(PointerPhase::Down, 50, 50, 10);
    down.modifiers = c.down;
    down.click_count = c.clicks;
    input::dispatch_pointer(*surface, down);
    // The release's own modifiers and count do not matter.
    PointerInput up = at(PointerPhase::Up, 50, 50, 10);
    up.modifiers = Modifiers::of(true, true, true, true);
    input::dispatch_pointer(*surface, up);
    std::vector<const kiz_core::element::payload::PressEvent*> presses;
    for (const auto& m : capture.messages) {
      const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&m);
      if (e == nullptr) continue;
      const auto* p = std::get_if<kiz_core::element::payload::Press>(&e->payload);
      if (p != nullptr) presses.push_back(&p->event);
    }
    ASSERT_EQ(presses.size(), 3u) << "PressDown, PressUp, Press";
    for (const auto* p : presses) {
      EXPECT_EQ(p->modifiers, c.modifiers);
      EXPECT_EQ(p->click_count, std::max<uint32_t>(c.clicks, 1));
    }
  }
}

TEST_F(PressFixture, LongPressSendsNoPressAtRelease) {
  row->state_mut()->events =
      mask({EventKind::Press, EventKind::PressDown, EventKind::PressUp, EventKind::LongPress});
  mouse(PointerPhase::Down, 50, 50);
  EXPECT_EQ(FakeTimers::fire_delay(500), 1u);
  mouse(PointerPhase::Up, 50, 50, 600);
  EXPECT_EQ(events(), (Events{"PressDown 2", "LongPress 2", "PressUp 2"}));
}

TEST_F(PressFixture, LongPressWithoutPressDownListenerSendsOnlyLongPress) {
  row->state_mut()->events = mask({EventKind::LongPress});
  mouse(PointerPhase::Down, 50, 50);
  FakeTimers::fire_delay(500);
  mouse(PointerPhase::Up, 50, 50, 600);
  EXPECT_EQ(events(), (Events{"LongPress 2"}));
}

TEST_F(PressFixture, MovingBeyondTenPixelsCancelsThePress) {
  mouse(PointerPhase::Down, 50, 50);
  mouse(PointerPhase::Move, 58, 50);  // past the pan slop, nothing takes a drag
  EXPECT_EQ(events(), (Events{"PressDown 2"}));
  mouse(PointerPhase::Move, 61, 50);
  EXPECT_EQ(events(), (Events{"PressDown 2", "PressUp 2"}));
  mouse(PointerPhase::Up, 61, 50);
  EXPECT_EQ(events(), (Events{"PressDown 2", "PressUp 2"})) << "never a Press";
}

TEST_F(PressFixture, ReleaseSlopDecidesWhetherPressFollows) {
  struct Case {
    const char* what;
    float x, y;
    bool press;
  };
  // The row ends at y 100; the press starts near its bottom edge so that
  // the release stays within the cancel distance.
  const Case cases[] = {
      {"5 px below the row", 50, 105, true},
      {"9 px below the row", 50, 109, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forget();
    mouse(PointerPhase::Down, 50, 99);
    mouse(PointerPhase::Up, c.x, c.y);
    Events expected{"PressDown 2", "PressUp 2"};
    if (c.press) expected.push_back("Press 2");
    EXPECT_EQ(events(), expected);
  }
}

TEST_F(PressFixture, HitSlopWidensThePressTargetAndTheReleaseSlop) {
  row->state_mut()->hit_rect = kpw::view::Frame{0, 0, 400, 110};  // 10 px below
  mouse(PointerPhase::Down, 50, 109);
  mouse(PointerPhase::Up, 50, 117);
  EXPECT_EQ(events(), (Events{"PressDown 2", "PressUp 2", "Press 2"}));
}

TEST_F(PressFixture, FingerDragInAScrollViewScrollsAndCancelsThePress) {
  finger(PointerPhase::Down, 50, 250);  // on the first row inside the scroll view
  finger(PointerPhase::Move, 50, 243);  // 7 px up: the content drag starts
  EXPECT_EQ(events(), (Events{"ScrollDragStart 3"}));
  EXPECT_FLOAT_EQ(scroller->state()->scroll->offset.y, 7);
  finger(PointerPhase::Move, 50, 213);
  EXPECT_FLOAT_EQ(scroller->state()->scroll->offset.y, 37);
  finger(PointerPhase::Up, 50, 213);
  EXPECT_EQ(events(), (Events{"ScrollDragStart 3", "ScrollDragEnd 3"}))
      << "no PressUp (never pressed in), no Press";
}

TEST_F(PressFixture, MouseDragOverAScrollViewDoesNotScrollIt) {
  mouse(PointerPhase::Down, 50, 400);
  mouse(PointerPhase::Move, 50, 380);
  mouse(PointerPhase::Up, 50, 380);
  EXPECT_FLOAT_EQ(scroller->state()->scroll->offset.y, 0);
  EXPECT_TRUE(events().empty()) << "no view there listens to presses";
}

TEST_F(PressFixture, PressedStyleIsReportedWhileThePressLasts) {
  row->state_mut()->watched_states = input::kStylePressed;
  mouse(PointerPhase::Down, 50, 50);
  EXPECT_EQ(row->state()->state_flags & input::kStylePressed, input::kStylePressed);
  mouse(PointerPhase::Up, 50, 50);
  EXPECT_EQ(row->state()->state_flags & input::kStylePressed, 0);
  Events states = sent(capture);
  std::erase_if(states, [](const std::string& s) { return !s.starts_with("state"); });
  EXPECT_EQ(states, (Events{"state 2 1", "state 2 0"}));
}

TEST_F(PressFixture, LostUpIsCanceledByTheNextDown) {
  mouse(PointerPhase::Down, 50, 50);
  mouse(PointerPhase::Down, 50, 50);
  EXPECT_EQ(events(), (Events{"PressDown 2", "PressUp 2", "PressDown 2"}));
}

TEST_F(PressFixture, CaptureLossCancelsWithPressUpOnly) {
  mouse(PointerPhase::Down, 50, 50);
  mouse(PointerPhase::Cancel, -1, -1);
  EXPECT_EQ(events(), (Events{"PressDown 2", "PressUp 2"}));
}

TEST_F(PressFixture, ResetDuringAPressSendsNothing) {
  mouse(PointerPhase::Down, 50, 50);
  forget();
  input::reset(*surface);
  mouse(PointerPhase::Up, 50, 50);
  EXPECT_TRUE(events().empty());
}

TEST_F(PressFixture, FailedTimerStillCompletesThePressAtRelease) {
  kiz_testing::LogCapture logs;
  FakeTimers::fail = true;
  mouse(PointerPhase::Down, 50, 250);
  mouse(PointerPhase::Up, 50, 250, 300);
  EXPECT_EQ(events(), (Events{"PressDown 4", "PressUp 4", "Press 4"}));
  bool warned = false;
  for (const auto& r : logs.records()) warned |= r.message == "SetTimer failed";
  EXPECT_TRUE(warned);
}

TEST_F(PressFixture, RightAndMiddleButtonsDoNotPress) {
  PointerInput p = at(PointerPhase::Down, 50, 50, 10);
  for (uint8_t button : {1, 2}) {
    p.button = button;
    input::dispatch_pointer(*surface, p);
    p.phase = PointerPhase::Up;
    input::dispatch_pointer(*surface, p);
    p.phase = PointerPhase::Down;
  }
  EXPECT_TRUE(events().empty());
}

TEST_F(PressFixture, BackButtonSendsBackPressToTheRootOncePerPress) {
  PointerInput p = at(PointerPhase::Down, 50, 50, 10);
  p.button = 3;  // X1
  input::dispatch_pointer(*surface, p);
  EXPECT_TRUE(events().empty()) << "the root does not listen to BackPress";
  surface->root_view->state_mut()->events = mask({EventKind::BackPress});
  for (uint8_t button : {3, 2, 4}) {  // X1, middle, X2
    p.button = button;
    p.phase = PointerPhase::Down;
    input::dispatch_pointer(*surface, p);
    p.phase = PointerPhase::Up;
    input::dispatch_pointer(*surface, p);
  }
  EXPECT_EQ(events(), (Events{"BackPress 1"}));
  EXPECT_FALSE(input::input_state(*surface).back_running);
}

TEST_F(PressFixture, ABackRequestOfTheAppIsNotHandedBackToTheRoot) {
  surface->root_view->state_mut()->events = mask({EventKind::BackPress});
  input::deferred_back(surface->id());
  input::deferred_back([] { return make_surface()->id(); }());  // a gone surface
  EXPECT_TRUE(events().empty()) << "the root sent the request; BackPress would loop";
  input::input_state(*surface).back_running = true;
  EXPECT_FALSE(input::back_action(*surface, true)) << "one back action at a time";
  input::input_state(*surface).back_running = false;
  EXPECT_TRUE(input::back_action(*surface, true));
  EXPECT_EQ(events(), (Events{"BackPress 1"}));
}

TEST_F(PressFixture, LongPressDelayComesFromTheTargetView) {
  row->state_mut()->events = mask({EventKind::LongPress});
  row->state_mut()->long_press_delay = 800.0f;
  mouse(PointerPhase::Down, 50, 50);
  EXPECT_FALSE(FakeTimers::has_delay(500));
  EXPECT_EQ(FakeTimers::fire_delay(800), 1u);
  EXPECT_EQ(events(), (Events{"LongPress 2"}));
}

TEST_F(PressFixture, PanCarriesTranslationAndVelocity) {
  ViewRef pad = add_view(surface->root_view, 9, {0, 650, 400, 100},
                         {EventKind::PanStart, EventKind::PanEnd, EventKind::Press});
  const auto pan_of = [&](EventKind kind) -> const kiz_core::element::payload::Pan* {
    for (const auto& m : capture.messages) {
      const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&m);
      if (e != nullptr && e->kind == static_cast<uint8_t>(kind)) {
        return std::get_if<kiz_core::element::payload::Pan>(&e->payload);
      }
    }
    return nullptr;
  };
  finger(PointerPhase::Down, 100, 700);
  finger(PointerPhase::Move, 110, 700, 10);  // 10 px in 10 ms: past the pan slop
  const auto* start = pan_of(EventKind::PanStart);
  ASSERT_NE(start, nullptr);
  EXPECT_FLOAT_EQ(start->translation.x, 0);
  EXPECT_FLOAT_EQ(start->velocity.x, 1000);
  EXPECT_FALSE(start->offset_x.has_value()) << "no animated values are bound to the pan";
  finger(PointerPhase::Move, 130, 690, 10);
  finger(PointerPhase::Up, 130, 690, 10);
  const auto* end = pan_of(EventKind::PanEnd);
  ASSERT_NE(end, nullptr);
  EXPECT_FLOAT_EQ(end->translation.x, 30);
  EXPECT_FLOAT_EQ(end->translation.y, -10);
  // Samples at 0, 10, 20 and 30 ms: (130 - 100) px over 30 ms.
  EXPECT_FLOAT_EQ(end->velocity.x, 1000);
  EXPECT_NEAR(end->velocity.y, -333.33f, 0.01f);
  EXPECT_EQ(events(), (Events{"PanStart 9", "PanEnd 9"}));
}

TEST_F(PressFixture, TwoFingersPinchTheTargetAndEndAtTheFirstRelease) {
  ViewRef pad = add_view(surface->root_view, 9, {0, 650, 400, 100},
                         {EventKind::PinchStart, EventKind::PinchEnd, EventKind::Press});
  const auto touch = [&](PointerPhase phase, uint32_t id, float x, float y) {
    PointerInput p = at(phase, x, y, 10);
    p.touch = true;
    p.pointer_id = id;
    input::dispatch_pointer(*surface, p);
  };
  const auto scale_of = [&](EventKind kind) -> std::optional<double> {
    for (const auto& m : capture.messages) {
      const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&m);
      if (e == nullptr || e->kind != static_cast<uint8_t>(kind)) continue;
      const auto* f = std::get_if<kiz_core::element::payload::Fields>(&e->payload);
      if (f == nullptr || f->fields.size() != 2 || f->fields[0].name != "scale") return std::nullopt;
      return std::get<kiz_core::element::payload::field::Number>(f->fields[0].value).value;
    }
    return std::nullopt;
  };
  touch(PointerPhase::Down, 7, 100, 700);
  touch(PointerPhase::Down, 8, 200, 700);
  EXPECT_EQ(events(), (Events{"PinchStart 9"}));
  EXPECT_EQ(scale_of(EventKind::PinchStart), 1.0);
  touch(PointerPhase::Move, 8, 300, 700);
  touch(PointerPhase::Move, 7, 100, 700 + 1e-3f);
  EXPECT_EQ(events(), (Events{"PinchStart 9"})) << "nothing while the fingers move";
  ASSERT_TRUE(input::input_state(*surface).two_finger);
  EXPECT_NEAR(input::input_state(*surface).two_finger->scale, 2.0f, 1e-4);
  touch(PointerPhase::Up, 7, 100, 700);
  touch(PointerPhase::Up, 8, 300, 700);
  EXPECT_EQ(events(), (Events{"PinchStart 9", "PinchEnd 9"})) << "no press, no rotation";
  ASSERT_TRUE(scale_of(EventKind::PinchEnd));
  EXPECT_NEAR(*scale_of(EventKind::PinchEnd), 2.0, 1e-3);
  // Fingers on the same point start at a distance of 1, not 0.
  forget();
  touch(PointerPhase::Down, 7, 100, 700);
  touch(PointerPhase::Down, 8, 100, 700);
  touch(PointerPhase::Move, 8, 103, 700);
  EXPECT_NEAR(input::input_state(*surface).two_finger->scale, 3.0f, 1e-4);
  // A third finger does not start another gesture.
  touch(PointerPhase::Down, 9, 200, 700);
  EXPECT_EQ(input::input_state(*surface).two_finger->second_pointer, 8u);
}

// Touch events go to the root with one entry per stored record whose press
// path listens to touches; each entry names its press view and pointer kind.
TEST_F(PressFixture, TouchEntriesNameTheirPressViewAndPointerKind) {
  using kiz_core::element::payload::TouchPoint;
  ViewRef pad = add_view(surface->root_view, 9, {0, 650, 400, 100}, {EventKind::Touch});
  ViewRef key = add_view(pad, 10, {100, 0, 100, 100}, {EventKind::Touch, EventKind::Press});
  const auto touch = [&](PointerPhase phase, uint32_t id, float x, float y) {
    PointerInput p = at(phase, x, y, 10);
    p.touch = true;
    p.pointer_id = id;
    input::dispatch_pointer(*surface, p);
  };
  const auto last_touch = [&]() -> const kiz_core::element::payload::TouchRecord* {
    for (auto it = capture.messages.rbegin(); it != capture.messages.rend(); ++it) {
      const auto* e = std::get_if<kiz_engine::message::NodeEvent>(&*it);
      if (e == nullptr || e->kind != static_cast<uint8_t>(EventKind::Touch)) continue;
      EXPECT_EQ(e->node, 1u) << "touch events go to the root";
      const auto* t = std::get_if<kiz_core::element::payload::Touches>(&e->payload);
      return t != nullptr ? t->record.get() : nullptr;
    }
    return nullptr;
  };

  touch(PointerPhase::Down, 7, 150, 700);
  const auto* down = last_touch();
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->phase, 0);
  ASSERT_EQ(down->points.size(), 1u);
  const TouchPoint first = down->points[0];
  EXPECT_EQ(first.hits, (std::vector<uint32_t>{10, 9})) << "the listeners, innermost first";
  EXPECT_EQ(first.position, (kiz_core::element::PointF{150, 700}));
  EXPECT_EQ(first.second, (kiz_core::element::PointF{50, 50})) << "in the press view";
  EXPECT_EQ(first.view_node, 10u);
  EXPECT_EQ(first.active, 1);
  EXPECT_EQ(first.pointer_kind, TouchPoint::kTouchOrPen);

  // A second finger on the pad: the first finger's entry comes first, with
  // no targets and unchanged; the new one names the pad.
  touch(PointerPhase::Down, 8, 50, 720);
  const auto* second = last_touch();
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->points.size(), 2u);
  EXPECT_EQ(second->points[0].touch_id, first.touch_id);
  EXPECT_TRUE(second->points[0].hits.empty());
  EXPECT_EQ(second->points[0].view_node, 10u);
  EXPECT_EQ(second->points[0].active, 0);
  EXPECT_EQ(second->points[0].pointer_kind, TouchPoint::kTouchOrPen);
  EXPECT_EQ(second->points[1].touch_id, first.touch_id + 1);
  EXPECT_EQ(second->points[1].hits, (std::vector<uint32_t>{9}));
  EXPECT_EQ(second->points[1].view_node, 9u);
  EXPECT_EQ(second->points[1].second, (kiz_core::element::PointF{50, 70}));
  EXPECT_EQ(second->points[1].active, 1);

  touch(PointerPhase::Up, 8, 50, 720);
  const auto* up = last_touch();
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->phase, 2);
  ASSERT_EQ(up->points.size(), 2u);
  EXPECT_TRUE(up->points[1].hits.empty()) << "targets only on a down";
  EXPECT_EQ(up->points[1].view_node, 9u);
  touch(PointerPhase::Up, 7, 150, 700);

  // The mouse over a touch listener is of pointer kind 0.
  mouse(PointerPhase::Down, 50, 700);
  const auto* mouse_down = last_touch();
  ASSERT_NE(mouse_down, nullptr);
  ASSERT_EQ(mouse_down->points.size(), 1u);
  EXPECT_EQ(mouse_down->points[0].view_node, 9u);
  EXPECT_EQ(mouse_down->points[0].pointer_kind, TouchPoint::kMouse);
}

// A disabled view takes no presses: the press goes to the next pressable
// view up the path.
TEST_F(PressFixture, ADisabledPressTargetIsSkipped) {
  const auto presses = {EventKind::Press, EventKind::PressDown, EventKind::PressUp};
  ViewRef button = add_view(row, 9, {10, 10, 50, 50}, presses);
  const struct {
    bool disabled;
    Events expected;
  } cases[] = {
      {false, {"PressDown 9", "PressUp 9", "Press 9"}},
      {true, {"PressDown 2", "PressUp 2", "Press 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disabled ? "disabled" : "enabled");
    forget();
    button->state_mut()->disabled = c.disabled;
    mouse(PointerPhase::Down, 20, 20);
    mouse(PointerPhase::Up, 20, 20);
    EXPECT_EQ(events(), c.expected);
  }
  // A disabled view with nothing pressable above it sends nothing.
  forget();
  row->state_mut()->disabled = true;
  mouse(PointerPhase::Down, 20, 20);
  mouse(PointerPhase::Up, 20, 20);
  EXPECT_EQ(events(), Events{});
}

// The scroll view's thumb: viewport 400, content 2000: a 79.2 long thumb on
// a 396 track (free 316.8) at x 395 of the view, from y 2 at offset 0.
TEST_F(PressFixture, MousePressOnTheThumbDragsIt) {
  mouse(PointerPhase::Down, 396, 240);
  EXPECT_EQ(events(), (Events{"ScrollDragStart 3"}));
  EXPECT_FLOAT_EQ(scroller->state()->scroll->indicator_opacity, 1.0f);
  mouse(PointerPhase::Move, 396, 240 + 31.68f);
  EXPECT_NEAR(scroller->state()->scroll->offset.y, 160, 0.01);  // 31.68 * 1600 / 316.8
  mouse(PointerPhase::Move, 380, 2000);
  EXPECT_FLOAT_EQ(scroller->state()->scroll->offset.y, 1600) << "clamped to the end";
  mouse(PointerPhase::Up, 380, 240);
  EXPECT_FLOAT_EQ(scroller->state()->scroll->offset.y, 0);
  EXPECT_EQ(events(), (Events{"ScrollDragStart 3", "ScrollDragEnd 3"})) << "no press of the row";
  // A press 13 px from the right edge is on the row, not on the thumb.
  forget();
  mouse(PointerPhase::Down, 387, 240);
  mouse(PointerPhase::Up, 387, 240);
  EXPECT_EQ(events(), (Events{"PressDown 4", "PressUp 4", "Press 4"}));
}

TEST_F(PressFixture, HoverOverTheThumbWakesTheScrollBar) {
  mouse(PointerPhase::Move, 300, 240);
  EXPECT_FLOAT_EQ(scroller->state()->scroll->indicator_opacity, 0.0f);
  mouse(PointerPhase::Move, 390, 240);
  EXPECT_FLOAT_EQ(scroller->state()->scroll->indicator_opacity, 1.0f);
  EXPECT_TRUE(scroller->state()->scroll->ticking) << "the bar fades later";
  mouse(PointerPhase::Move, 390, 500);  // below the thumb
  scroller->state_mut()->scroll->indicator_opacity = 0.5f;
  mouse(PointerPhase::Move, 391, 500);
  EXPECT_FLOAT_EQ(scroller->state()->scroll->indicator_opacity, 0.5f);
}

// Hover: A (hover style, MouseLeave) holds B (MouseEnter).
struct HoverFixture : PressFixture {
  ViewRef a, b;
  void SetUp() override {
    PressFixture::SetUp();
    a = add_view(surface->root_view, 6, {0, 650, 200, 100}, {EventKind::MouseLeave});
    a->state_mut()->watched_states = input::kStyleHovered;
    b = add_view(a, 7, {0, 0, 100, 100}, {EventKind::MouseEnter, EventKind::MouseLeave});
    for (const ViewRef& v : {a, b}) input::update_hover_registration(*surface, v);
  }
};

TEST_F(HoverFixture, EnterInnerViewThenLeaveTheWindow) {
  mouse(PointerPhase::Move, 150, 700);  // over A only
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(a->state()->state_flags & input::kStyleHovered, input::kStyleHovered);
  mouse(PointerPhase::Move, 50, 700);  // into B
  EXPECT_EQ(events(), (Events{"MouseEnter 7"}));
  mouse(PointerPhase::Leave, -1, -1);
  EXPECT_EQ(events(), (Events{"MouseEnter 7", "MouseLeave 7", "MouseLeave 6"}));
  EXPECT_EQ(a->state()->state_flags & input::kStyleHovered, 0);
}

TEST_F(HoverFixture, MouseMoveGoesOnlyToRegisteredListeners) {
  b->state_mut()->events = mask({EventKind::MouseMove});
  mouse(PointerPhase::Move, 50, 700);
  EXPECT_TRUE(events().empty()) << "the move set is empty until registration";
  input::update_hover_registration(*surface, b);
  mouse(PointerPhase::Move, 51, 700);
  EXPECT_EQ(events(), (Events{"MouseMove 7"}));
}

TEST_F(HoverFixture, MouseUpGoesToListenersOfEveryButton) {
  b->state_mut()->events = mask({EventKind::MouseUp});
  PointerInput p = at(PointerPhase::Up, 50, 700, 10);
  p.button = 1;
  input::dispatch_pointer(*surface, p);
  EXPECT_EQ(events(), (Events{"MouseUp 7"}));
  const auto& e = std::get<kiz_engine::message::NodeEvent>(capture.messages.back());
  const auto& pointer = std::get<kiz_core::element::payload::Pointer>(e.payload).event;
  EXPECT_EQ(pointer.button, 0xFFFF) << "no button is held";
  EXPECT_EQ(pointer.changed_button, 1) << "the right button went up";
  EXPECT_EQ(pointer.page_position, (kiz_core::element::PointF{50, 700}));
  EXPECT_EQ(pointer.position, (kiz_core::element::PointF{50, 50}));
}

TEST(ReleaseVelocity, UsesSamplesOfTheLast100ms) {
  input::PointerRecord r;
  r.add_sample(0, {0, 0});
  r.add_sample(50, {0, 50});
  r.add_sample(100, {0, 150});
  EXPECT_FLOAT_EQ(r.release_velocity().y, 1500);  // 150 px in 100 ms
  r.add_sample(220, {0, 200});  // 120 ms after the last one
  EXPECT_FLOAT_EQ(r.release_velocity().y, 0);
  input::PointerRecord single;
  single.add_sample(0, {5, 5});
  EXPECT_FLOAT_EQ(single.release_velocity().x, 0);
}

}  // namespace
