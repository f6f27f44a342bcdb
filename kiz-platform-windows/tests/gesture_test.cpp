// Gesture candidates, the choice of a pan candidate, pan activation, the
// options registry and the two-finger geometry; the one-shot input timers.
#include <kiz_platform_windows/gesture.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <kiz_platform_windows/input_timer.hpp>

#include "input_fixture.hpp"

namespace {

using namespace input_testing;
namespace input = kpw::input;
using input::PanActivation;
using input::PanCandidate;

TEST(GestureCandidates, CollectsPanRecognizersScrollViewsTrackersAndTouchListeners) {
  auto s = make_surface();
  ViewRef pan_y = add_view(s->root_view, 2, {0, 0, 100, 100}, {EventKind::Touch});
  ViewRef scroller = add_view(pan_y, 3, {0, 0, 100, 100}, {EventKind::PinchStart},
                              kpw::view::kind::kScroll);
  ViewRef pressed = add_view(scroller, 4, {0, 0, 10, 10}, {EventKind::PanStart});
  pressed->state_mut()->watched_states = 1;

  input::GestureRegistry registry;
  registry.set(pan_y, {std::nullopt, 5.0f, std::nullopt, std::nullopt});
  struct Case {
    const char* what;
    input::CandidateSwitches sw;
    std::vector<std::pair<uint32_t, std::pair<int, int>>> pans;  // node, kind, axis
  };
  const Case cases[] = {
      {"mouse: no scroll view candidate", {false, false, false, true},
       {{4, {1, 1}}, {2, {0, 1}}}},
      {"touch: the scroll view joins", {true, false, false, true},
       {{4, {1, 1}}, {3, {2, 0}}, {2, {0, 1}}}},
      {"a custom handler took the press: no pans", {true, true, false, true}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    input::GestureCandidates out;
    for (const ViewRef& v : {pressed, scroller, pan_y}) {
      input::collect_candidates(out, v, input::candidate_input(v, &registry), c.sw);
    }
    std::vector<std::pair<uint32_t, std::pair<int, int>>> pans;
    for (const PanCandidate& p : out.pan_candidates) {
      pans.push_back({p.view->node_id(), {p.kind, p.axis}});
    }
    EXPECT_EQ(pans, c.pans);
    EXPECT_EQ(out.touch_nodes, (std::vector<uint32_t>{2}));
    EXPECT_EQ(out.press_trackers, (std::vector<ViewRef>{pressed}));
    EXPECT_TRUE(out.has_scroll_view);
    EXPECT_EQ(out.two_finger_target, scroller);
  }
}

TEST(GestureCandidates, ChoiceFollowsTheDirectionAndThePendingDepth) {
  auto s = make_surface();
  ViewRef vertical = add_view(s->root_view, 2, {0, 0, 10, 10});
  ViewRef horizontal_scroll = add_view(s->root_view, 3, {0, 0, 10, 10});
  const std::vector<PanCandidate> list{{vertical, 0, 1}, {horizontal_scroll, 2, 1}};
  EXPECT_EQ(input::choose_candidate(list, std::nullopt, 0, 8)->view, vertical);
  EXPECT_EQ(input::choose_candidate(list, std::nullopt, 8, 1)->view, horizontal_scroll);
  EXPECT_EQ(input::choose_candidate(list, std::nullopt, 5, 5)->view, vertical) << "ties: vertical";
  const input::PendingPan pending{{}, 1, 2};
  EXPECT_FALSE(input::choose_candidate(list, pending, 8, 1)) << "beyond the pending depth";
}

TEST(PanActivationTest, ThresholdsDecide) {
  using R = PanActivation::Result;
  struct Case {
    const char* what;
    PanActivation a;
    float dx, dy;
    R expected;
  };
  const Case cases[] = {
      {"default distance 10: undetermined", {}, 6, 6, R::Undetermined},
      {"default distance 10: activate", {}, 8, 8, R::Activate},
      {"x threshold", {20.0f, std::nullopt, std::nullopt, std::nullopt}, 21, 0, R::Activate},
      {"x threshold not met, y absent", {20.0f, std::nullopt, std::nullopt, std::nullopt}, 5, 50,
       R::Undetermined},
      {"y only", {std::nullopt, 10.0f, std::nullopt, std::nullopt}, 0, -11, R::Activate},
      {"fail wins", {1.0f, std::nullopt, 5.0f, std::nullopt}, 6, 0, R::Fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.test(c.dx, c.dy), c.expected);
  }
}

TEST(PanActivationTest, UndeterminedStaysPendingAndActivationCutsTheCandidates) {
  auto s = make_surface();
  ViewRef a = add_view(s->root_view, 2, {0, 0, 10, 10});
  ViewRef b = add_view(s->root_view, 3, {0, 0, 10, 10});
  std::vector<PanCandidate> list{{a, 1, 1}, {b, 1, 1}};
  std::optional<input::PendingPan> pending =
      input::PendingPan{{30.0f, std::nullopt, std::nullopt, std::nullopt}, 1, 9};
  EXPECT_FALSE(input::resolve_pending_pan(pending, list, 10, 0));
  ASSERT_TRUE(pending) << "undetermined: still pending";
  EXPECT_EQ(input::resolve_pending_pan(pending, list, 31, 0), 9u);
  EXPECT_FALSE(pending);
  EXPECT_EQ(list.size(), 1u);
}

TEST(PanActivationTest, ComesFromTheViewAndOnlyTheFirstOneOfTheSolePressIsPending) {
  auto s = make_surface();
  ViewRef outer = add_view(s->root_view, 2, {0, 0, 100, 100}, {EventKind::PanStart});
  ViewRef inner = add_view(outer, 3, {0, 0, 50, 50}, {EventKind::PanStart});
  outer->state_mut()->pan_activation = {std::nullopt, 20.0f, std::nullopt, std::nullopt};
  EXPECT_FALSE(input::candidate_input(inner, nullptr).pan_activation) << "no limits set";
  const input::CandidateInput in = input::candidate_input(outer, nullptr);
  ASSERT_TRUE(in.pan_activation);
  EXPECT_EQ(in.pan_activation->activate_y, 20.0f);
  EXPECT_FALSE(in.pan_activation->activate_x);
  for (const bool sole : {true, false}) {
    input::GestureCandidates c;
    for (const ViewRef& v : {inner, outer}) {
      input::collect_candidates(c, v, input::candidate_input(v, nullptr),
                                input::CandidateSwitches{true, false, false, sole});
    }
    ASSERT_EQ(c.pending_pan.has_value(), sole);
    if (sole) {
      EXPECT_EQ(c.pending_pan->node, 2u);
      EXPECT_EQ(c.pending_pan->depth, 2u) << "the inner candidate and the view's own";
    }
  }
}

TEST(GestureRegistryTest, EmptyOptionsRemoveAndDetachedViewsAreDropped) {
  auto s = make_surface();
  ViewRef a = add_view(s->root_view, 2, {0, 0, 10, 10});
  ViewRef b = add_view(s->root_view, 3, {0, 0, 10, 10});
  input::GestureRegistry r;
  r.set(a, {1.0f, std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(r.size(), 1u);
  r.set(a, {});
  EXPECT_EQ(r.get(2), nullptr);
  r.set(a, {std::nullopt, std::nullopt, 1.0f, std::nullopt});
  View::remove_from_parent(a);
  r.set(b, {std::nullopt, std::nullopt, std::nullopt, 1.0f});
  EXPECT_EQ(r.get(2), nullptr) << "detached view dropped";
  ASSERT_NE(r.get(3), nullptr);
}

TEST(TwoFinger, StartDistanceIsAtLeastOneAndUpdatesScaleAndRotate) {
  const auto start = input::two_finger_start({5, 5}, {5, 5});
  EXPECT_FLOAT_EQ(start.distance, 1);
  const auto s2 = input::two_finger_start({0, 0}, {10, 0});
  const auto u = input::two_finger_update(s2, {0, 0}, {0, 20});
  EXPECT_FLOAT_EQ(u.scale, 2);
  EXPECT_FLOAT_EQ(u.rotation, std::numbers::pi_v<float> / 2);
}

TEST(InputTimers, FireOnceClampLongDelaysAndMayArmAgain) {
  FakeTimers timers;
  int runs = 0;
  ASSERT_TRUE(input::schedule_once(uint64_t{1} << 33, [&] { ++runs; }));
  ASSERT_EQ(FakeTimers::armed.size(), 1u);
  EXPECT_EQ(FakeTimers::armed[0].delay, 0xFFFFFFFFu);
  const uintptr_t id = FakeTimers::armed[0].id;
  input::run_timer(id);
  input::run_timer(id);  // killed: an unknown id does nothing
  EXPECT_EQ(runs, 1);
  // A callback may arm another timer.
  ASSERT_TRUE(input::schedule_once(5, [&] {
    ++runs;
    EXPECT_TRUE(input::schedule_once(6, [&] { ++runs; }));
  }));
  FakeTimers::fire_delay(5);
  FakeTimers::fire_delay(6);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(input::pending_timers(), 0u);
}

TEST(InputTimers, FailedArmingDropsTheCallback) {
  FakeTimers timers;
  FakeTimers::fail = true;
  bool ran = false;
  EXPECT_FALSE(input::schedule_once(10, [&] { ran = true; }));
  EXPECT_EQ(input::pending_timers(), 0u);
  EXPECT_FALSE(ran);
}

}  // namespace
