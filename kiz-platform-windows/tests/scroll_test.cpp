// Scroll views: bounds, reported offsets, the position message, scroll-to
// animation, requests, momentum, wheel steps clamped to the content, drags
// with rubber banding and snapping.
#include <kiz_platform_windows/scroll.hpp>

#include <gtest/gtest.h>

#include <cmath>

#include <kiz_platform_windows/hit_test.hpp>
#include <kiz_platform_windows/input.hpp>

#include "input_fixture.hpp"

namespace {

using namespace input_testing;
namespace scroll = kpw::scroll;
using scroll::ScrollPhase;
using scroll::ScrollView;
namespace rq = kiz_core::core::request;

struct ScrollFixture : ::testing::Test {
  FakeTimers timers;
  kpw::input::MessageCapture capture;
  std::shared_ptr<kpw::surface::Surface> surface = make_surface();
  ViewRef view;

  // A vertical scroll view of 200 x 500 with 2000 of content (node 3).
  void SetUp() override {
    view = add_view(surface->root_view, 3, {0, 0, 200, 500},
                    {EventKind::ScrollEnd, EventKind::MomentumStart, EventKind::MomentumEnd,
                     EventKind::ScrollDragStart, EventKind::ScrollDragEnd, EventKind::Refresh},
                    kpw::view::kind::kScroll);
    view->state_mut()->scroll->content_size = {200, 2000};
  }
  kpw::view::ScrollState& st() { return *view->state_mut()->scroll; }
  float offset() { return view->state()->scroll->offset.y; }
  ScrollPhase phase() { return static_cast<ScrollPhase>(view->state()->scroll->phase); }
  double now() { return kpw::input::surface_now_ms(*surface); }
};

TEST_F(ScrollFixture, BoundsFollowContentInsetsAndRefreshing) {
  struct Case {
    const char* what;
    float content;
    std::array<float, 4> insets;
    bool refreshing;
    std::optional<float> indicator;
    float min, max, upper;
  };
  const Case cases[] = {
      {"plain", 2000, {0, 0, 0, 0}, false, std::nullopt, 0, 1500, 1500},
      {"insets count", 2000, {20, 0, 30, 0}, false, std::nullopt, 0, 1550, 1550},
      {"short content", 100, {0, 0, 0, 0}, false, std::nullopt, 0, 0, 0},
      {"refreshing, built-in indicator", 2000, {0, 0, 0, 0}, true, std::nullopt, -56, 1500, 1500},
      {"refreshing, own indicator", 100, {0, 0, 0, 0}, true, 40.0f, -40, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kpw::view::ScrollState s;
    s.content_size = {200, c.content};
    s.props.insets = c.insets;
    s.refreshing = c.refreshing;
    s.props.refresh_offset = c.indicator;
    const scroll::Bounds b = scroll::bounds_of(s, 200, 500);
    EXPECT_FLOAT_EQ(b.min, c.min);
    EXPECT_FLOAT_EQ(b.max, c.max);
    EXPECT_FLOAT_EQ(b.upper, c.upper);
  }
}

TEST_F(ScrollFixture, ReportedOffsetHidesOverscrollAndPull) {
  kpw::view::ScrollState s;
  s.content_size = {200, 2000};
  s.props.insets = {20, 0, 0, 0};
  EXPECT_FLOAT_EQ(scroll::reported_offset(s, 200, 500).y, -20);  // at rest
  s.offset.y = -50;  // a pull
  EXPECT_FLOAT_EQ(scroll::reported_offset(s, 200, 500).y, -20);
  s.offset.y = 5000;  // past the end
  EXPECT_FLOAT_EQ(scroll::reported_offset(s, 200, 500).y, 1520 - 20);
}

TEST_F(ScrollFixture, OffsetChangeTicksAndReportsThePositionOncePerFrame) {
  ScrollView::set_offset(*surface, view, 100);
  ScrollView::set_offset(*surface, view, 120);
  EXPECT_TRUE(st().ticking);
  EXPECT_FLOAT_EQ(st().indicator_opacity, 1);
  EXPECT_TRUE(sent(capture).empty()) << "the position waits for the tick";
  EXPECT_TRUE(ScrollView::tick(*surface, view, now()));  // the indicator still shows
  EXPECT_EQ(sent(capture), (std::vector<std::string>{"scroll 3 0 120 seq 0"}));
  // The indicator fades from 700 ms after the last move and the ticker ends.
  const double shown = st().indicator_shown_ms;
  EXPECT_TRUE(ScrollView::tick(*surface, view, shown + 850));
  EXPECT_NEAR(st().indicator_opacity, 0.5f, 1e-4);
  EXPECT_FALSE(ScrollView::tick(*surface, view, shown + 1000));
  EXPECT_FALSE(st().ticking);
  EXPECT_EQ(sent(capture).size(), 1u);
}

TEST_F(ScrollFixture, DetachedViewSendsItsPositionAtOnce) {
  View::remove_from_parent(view);
  ScrollView::set_offset(*surface, view, 40);
  EXPECT_FALSE(st().ticking);
  EXPECT_EQ(sent(capture), (std::vector<std::string>{"scroll 3 0 40 seq 0"}));
}

TEST_F(ScrollFixture, ScrollToOffsetWithinHalfAPixelEndsAtOnce) {
  st().offset.y = 100;
  ScrollView::scroll_to_offset(*surface, view, 100.4f, 300, false, true);
  EXPECT_EQ(phase(), ScrollPhase::Idle);
  EXPECT_FLOAT_EQ(offset(), 100.4f);
  EXPECT_EQ(events_only(capture), (std::vector<std::string>{"ScrollEnd 3"}));
}

TEST_F(ScrollFixture, AnimatedScrollToEasesOutAndEndsWithScrollEnd) {
  ScrollView::scroll_to_offset(*surface, view, 300, 300, false, true);
  ASSERT_EQ(phase(), ScrollPhase::Animating);
  const double start = st().anim_start_ms;
  EXPECT_EQ(ScrollView::next_deadline(view, start), start + 300 + 1);
  ScrollView::tick(*surface, view, start + 150);
  EXPECT_NEAR(offset(), 300 * scroll::ease_out_cubic(0.5), 1e-3);
  EXPECT_TRUE(events_only(capture).empty());
  ScrollView::tick(*surface, view, start + 300);
  EXPECT_FLOAT_EQ(offset(), 300);
  EXPECT_EQ(phase(), ScrollPhase::Idle);
  EXPECT_EQ(events_only(capture), (std::vector<std::string>{"ScrollEnd 3"}));
}

TEST_F(ScrollFixture, RequestsClampToTheContentAndCountTheSequence) {
  struct Case {
    const char* what;
    kiz_core::core::PlatformRequest request;
    float expected;
  };
  const Case cases[] = {
      {"inside", rq::ScrollTo{0, 700, false}, 700},
      {"beyond the content: the upper bound", rq::ScrollTo{0, 9000, false}, 1500},
      {"negative: the min offset", rq::ScrollTo{0, -30, false}, 0},
      {"to the end", rq::ScrollToEnd{false}, 1500},
  };
  uint32_t sequence = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capture.messages.clear();
    st().offset.y = 10;
    ScrollView::handle_request(*surface, view, c.request);
    ++sequence;
    EXPECT_FLOAT_EQ(offset(), c.expected);
    EXPECT_EQ(sent(capture), (std::vector<std::string>{
                                 fmt::format("scroll 3 0 {} seq {}", c.expected, sequence)}));
  }
  // Not scroll requests: nothing.
  EXPECT_FALSE(ScrollView::apply_request(view, rq::ScrollToIndex{3, false, 0, 0}));
  EXPECT_FALSE(ScrollView::apply_request(view, rq::Focus{}));
}

TEST_F(ScrollFixture, EngineOffsetsAreClampedInsetAndSetAtOnce) {
  struct Case {
    const char* what;
    float x, y;
    float top_inset;
    bool refreshing;
    float expected;
  };
  const Case cases[] = {
      {"inside", 0, 700, 0, false, 700},
      {"beyond the content: the upper bound", 0, 9000, 0, false, 1500},
      {"negative: the min offset", 0, -30, 0, false, 0},
      {"NaN: the min offset", 0, std::nanf(""), 0, false, 0},
      {"the x of a vertical view is not read", 500, 10, 0, false, 10},
      {"the near inset is added", 0, 100, 20, false, 120},
      {"a refreshing view may rest on its indicator", 0, -100, 0, true, -56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capture.messages.clear();
    st().props.insets = {c.top_inset, 0, 0, 0};
    st().refreshing = c.refreshing;
    st().offset.y = 10;
    ScrollView::scroll_to_offset(*surface, view, c.x, c.y);
    EXPECT_FLOAT_EQ(offset(), c.expected);
    EXPECT_EQ(view->state()->scroll->offset.x, 0.0f);
    EXPECT_EQ(phase(), ScrollPhase::Idle);
    EXPECT_TRUE(events_only(capture).empty());
  }
}

TEST_F(ScrollFixture, AnEngineOffsetStopsARunningAnimation) {
  ScrollView::scroll_to_offset(*surface, view, 900, 300, true, true);
  ASSERT_EQ(phase(), ScrollPhase::Animating);
  ScrollView::scroll_to_offset(*surface, view, 0.0f, 200.0f);
  EXPECT_EQ(phase(), ScrollPhase::Idle);
  EXPECT_FLOAT_EQ(offset(), 200);
  // The animation asked for its end events; it ends without ScrollEnd.
  EXPECT_EQ(events_only(capture), (std::vector<std::string>{"MomentumEnd 3"}));
  ScrollView::tick(*surface, view, now() + 400);
  EXPECT_FLOAT_EQ(offset(), 200);
}

TEST_F(ScrollFixture, ContentThatShrankSnapsBackOnTheNextTickWithoutEvents) {
  st().offset.y = 1500;
  st().content_size = {200, 600};  // upper bound now 100
  ScrollView::tick(*surface, view, now());
  EXPECT_FLOAT_EQ(offset(), 100);
  EXPECT_EQ(phase(), ScrollPhase::Idle);
  EXPECT_TRUE(events_only(capture).empty());
}

TEST_F(ScrollFixture, MomentumDecaysStopsAtTheEndAndDoesNotMoveWithinOneMillisecond) {
  st().offset.y = 1400;
  ScrollView::release(*surface, view, 2.0f, 0);  // 2 DIPs per ms towards the end
  ASSERT_EQ(phase(), ScrollPhase::Momentum);
  const double t0 = st().phase_time_ms;
  ScrollView::tick(*surface, view, t0);  // the same millisecond: decay 1
  EXPECT_FLOAT_EQ(offset(), 1400);
  ScrollView::tick(*surface, view, t0 + 500);  // would pass 1500
  EXPECT_FLOAT_EQ(offset(), 1500);
  EXPECT_EQ(phase(), ScrollPhase::Idle);
  EXPECT_EQ(events_only(capture),
            (std::vector<std::string>{"MomentumStart 3", "MomentumEnd 3", "ScrollEnd 3"}));
}

TEST_F(ScrollFixture, WheelStepsAreClampedToTheContentAndEndAfter150ms) {
  struct Step {
    float dy;
    float expected;
  };
  const Step steps[] = {{-48, 0}, {48, 48}, {1000, 1048}, {1000, 1500}, {48, 1500}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.dy);
    ScrollView::wheel(*surface, view, 0, s.dy);
    EXPECT_FLOAT_EQ(offset(), s.expected);
    EXPECT_EQ(phase(), ScrollPhase::WheelScrolling);
  }
  const double last = st().phase_time_ms;
  ScrollView::tick(*surface, view, last + 100);
  EXPECT_EQ(phase(), ScrollPhase::WheelScrolling);
  ScrollView::tick(*surface, view, last + 151);
  EXPECT_EQ(phase(), ScrollPhase::Idle);
  EXPECT_EQ(events_only(capture), (std::vector<std::string>{"ScrollEnd 3"}));
  EXPECT_EQ(sent(capture).front(), "scroll 3 0 1500 seq 0");
}

TEST_F(ScrollFixture, WheelStepDoesNotPullBackAnOverscrolledOffset) {
  st().offset.y = -30;
  ScrollView::wheel(*surface, view, 0, 10);
  EXPECT_FLOAT_EQ(offset(), -20);
  view->state_mut()->scroll->scrollable = false;
  ScrollView::wheel(*surface, view, 0, 10);
  EXPECT_FLOAT_EQ(offset(), -20) << "not scrollable: the wheel does nothing";
}

TEST_F(ScrollFixture, WheelTargetIsTheInnermostViewThatCanStillMove) {
  ViewRef inner = add_view(view, 4, {0, 0, 200, 300}, {}, kpw::view::kind::kScroll);
  inner->state_mut()->scroll->content_size = {200, 600};
  const std::vector<ViewRef> path = kpw::input::ancestors(inner);
  EXPECT_EQ(scroll::find_wheel_target(path, 0, 10), inner);
  inner->state_mut()->scroll->offset.y = 300;  // at its end
  EXPECT_EQ(scroll::find_wheel_target(path, 0, 10), view);
  EXPECT_EQ(scroll::find_wheel_target(path, 0, -10), inner);
  st().offset.y = 0;
  EXPECT_EQ(scroll::find_wheel_target({view}, 0, -10), nullptr) << "already at the start";
}

TEST_F(ScrollFixture, WheelMessageScrollsTheScrollViewUnderThePointer) {
  kpw::window::WheelEvent w;
  w.x = 100;
  w.y = 100;
  w.dy = 48;
  kpw::input::handle_wheel(*surface, w);
  EXPECT_FLOAT_EQ(offset(), 48);
  w.x = 300;  // outside the scroll view, once the gesture's latch is over
  w.time = 0.3;
  kpw::input::handle_wheel(*surface, w);
  EXPECT_FLOAT_EQ(offset(), 48);
}

TEST_F(ScrollFixture, DragPastTheTopMeetsRubberBandResistance) {
  ScrollView::begin_drag(*surface, view);
  ScrollView::drag_to(*surface, view, 0, 100, false);  // the finger moves down 100
  EXPECT_NEAR(offset(), -(1 - 1 / (100 * 0.55 / 500 + 1)) * 500, 1e-3);
  st().bounces = false;
  ScrollView::drag_to(*surface, view, 0, 10, false);
  EXPECT_FLOAT_EQ(offset(), 0);
  EXPECT_EQ(events_only(capture), (std::vector<std::string>{"ScrollDragStart 3"}));
}

TEST_F(ScrollFixture, PullPastTheTriggerRefreshesAndSettlesAtTheIndicator) {
  ScrollView::begin_drag(*surface, view);
  st().offset.y = -64;  // as a long pull leaves it
  ScrollView::end_drag(*surface, view, 0, 0);
  EXPECT_TRUE(st().refreshing);
  EXPECT_EQ(phase(), ScrollPhase::Animating);
  EXPECT_FLOAT_EQ(st().anim_to, -56);
  EXPECT_EQ(events_only(capture), (std::vector<std::string>{"ScrollDragStart 3", "ScrollDragEnd 3",
                                                            "Refresh 3"}));
}

TEST_F(ScrollFixture, ReleaseSnapsToTheIntervalInTheFlingDirection) {
  st().snap_interval = 100;
  st().offset.y = 420;
  ASSERT_EQ(scroll::snap_target(st(), 200, 500, 0, 0.6f), 500);
  ASSERT_EQ(scroll::snap_target(st(), 200, 500, 0, -0.6f), 400);
  ASSERT_EQ(scroll::snap_target(st(), 200, 500, 0, 0), 400);
  ScrollView::release(*surface, view, 0, 0.6f);
  EXPECT_EQ(phase(), ScrollPhase::Animating);
  EXPECT_FLOAT_EQ(st().anim_to, 500);
  EXPECT_EQ(events_only(capture), (std::vector<std::string>{"MomentumStart 3"}));
}

TEST_F(ScrollFixture, KeyEndOnShortContentTargetsZero) {
  st().content_size = {200, 100};
  ScrollView::key_scroll(*surface, view, 3, 0, false);
  EXPECT_FLOAT_EQ(offset(), 0);
}

TEST(ScrollMath, EasingAndSettleDuration) {
  EXPECT_FLOAT_EQ(scroll::ease_out_cubic(-1), 0);
  EXPECT_FLOAT_EQ(scroll::ease_out_cubic(0.5), 0.875f);
  EXPECT_FLOAT_EQ(scroll::ease_out_cubic(2), 1);
  EXPECT_EQ(scroll::settle_duration(0.4f, 1), 0);
  EXPECT_EQ(scroll::settle_duration(100, 0), 300);
  EXPECT_EQ(scroll::settle_duration(100, -1), 300);
  EXPECT_EQ(scroll::settle_duration(100, 1), 300);
  EXPECT_EQ(scroll::settle_duration(100, 10), 180);
  EXPECT_EQ(scroll::settle_duration(1000, 1), 600);
}

}  // namespace
