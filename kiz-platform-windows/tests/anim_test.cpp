// View animations: curves and their sampling, the animator's slots and
// keyframes, and its frame step on a surface.
#include <kiz_platform_windows/anim.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <kiz_platform_windows/surface.hpp>

#include "input_fixture.hpp"

namespace {

using namespace kiz_platform_windows;
using namespace kiz_platform_windows::anim;

LayoutTransition linear(float duration, float delay = 0, PresenceProperty property = PresenceProperty::Opacity) {
  return {Linear{}, duration, delay, property};
}

TEST(ViewAnimation, bezier_curves_meet_their_ends_and_the_standard_midpoints) {
  EXPECT_EQ(cubic_bezier(0.42f, 0, 0.58f, 1, 0), 0.0f);
  EXPECT_EQ(cubic_bezier(0.42f, 0, 0.58f, 1, 1), 1.0f);
  EXPECT_NEAR(cubic_bezier(0.42f, 0, 0.58f, 1, 0.5f), 0.5f, 1e-4) << "ease-in-out is symmetric";
  EXPECT_NEAR(cubic_bezier(0, 0, 1, 1, 0.3f), 0.3f, 1e-4);
  EXPECT_LT(cubic_bezier(0.42f, 0, 1, 1, 0.3f), 0.3f) << "ease-in starts slowly";
  // A steep curve whose Newton step fails still lands on y(s) with x(s) = t.
  const float y = cubic_bezier(1, 0, 0, 1, 0.5f);
  EXPECT_NEAR(y, 0.5f, 1e-3);
}

TEST(ViewAnimation, springs_settle_and_invalid_ones_jump_to_the_end) {
  EXPECT_GT(spring_settle_ms(100, 10, 1), 0.0f);
  EXPECT_NEAR(spring_progress(100, 10, 1, spring_settle_ms(100, 10, 1)), 1.0f, 2e-3);
  EXPECT_EQ(spring_progress(100, 10, 1, 0), 0.0f);
  for (const Spring bad : {Spring{-1, 10, 1}, Spring{100, 0, 1}, Spring{100, 10, INFINITY}}) {
    TimingState t = TimingState::of({bad, 500, 0});
    EXPECT_EQ(t.duration, 0.0f);
    EXPECT_EQ(t.sample(10).status, SampleStatus::Finished);
  }
  // Critically damped and over-damped springs rise without overshooting.
  EXPECT_LT(spring_progress(100, 20, 1, 200), 1.0f);
  EXPECT_LT(spring_progress(100, 60, 1, 200), 1.0f);
}

TEST(ViewAnimation, sampling_waits_for_the_delay_then_runs_to_the_end) {
  TimingState t = TimingState::of(linear(100, 50));
  EXPECT_EQ(t.sample(1000).status, SampleStatus::Waiting) << "the first sample starts the clock";
  EXPECT_EQ(t.sample(1040).status, SampleStatus::Waiting);
  const Sample mid = t.sample(1100);
  EXPECT_EQ(mid.status, SampleStatus::Running);
  EXPECT_FLOAT_EQ(mid.progress, 0.5f);
  EXPECT_EQ(t.sample(1150).status, SampleStatus::Finished);
  EXPECT_DOUBLE_EQ(t.end(0), 1150.0);
}

TEST(ViewAnimation, frame_transitions_move_and_resize_the_frame) {
  ViewAnimator a;
  a.frame = ViewAnimator::start_frame_transition(linear(100), {{0, 0}, {10, 10}}, {{100, 50}, {30, 10}});
  view::Frame f{0, 0, 10, 10};
  EXPECT_EQ(ViewAnimator::step(a, 0, f) & kStepSizeChanged, 0u);
  const std::uint32_t flags = ViewAnimator::step(a, 50, f);
  EXPECT_EQ(f, (view::Frame{50, 25, 20, 10}));
  EXPECT_NE(flags & kStepSizeChanged, 0u);
  EXPECT_EQ(flags & kStepIdle, 0u);
  EXPECT_NE(ViewAnimator::step(a, 100, f) & kStepIdle, 0u);
  EXPECT_EQ(f, (view::Frame{100, 50, 30, 10}));
  EXPECT_FALSE(a.frame);
}

TEST(ViewAnimation, views_fade_and_zoom_in_and_out) {
  ViewAnimator a;
  ViewAnimator::start_appear(a, linear(100, 0, PresenceProperty::Scale));
  EXPECT_EQ(a.opacity_factor, 0.0f) << "nothing shows before the first step";
  EXPECT_EQ(a.scale_factor, 0.01f);
  view::Frame f;
  ViewAnimator::step(a, 0, f);
  EXPECT_EQ(a.scale_factor, 0.01f);
  EXPECT_EQ(a.opacity_factor, 1.0f) << "a zoom does not fade";
  ViewAnimator::step(a, 60, f);
  EXPECT_FLOAT_EQ(a.scale_factor, 0.6f);
  EXPECT_NE(ViewAnimator::step(a, 100, f) & kStepIdle, 0u);
  EXPECT_EQ(a.scale_factor, 1.0f);

  ViewAnimator out;
  ViewAnimator::start_disappear(out, linear(100));
  EXPECT_TRUE(out.exiting);
  ViewAnimator::step(out, 0, f);
  ViewAnimator::step(out, 25, f);
  EXPECT_FLOAT_EQ(out.opacity_factor, 0.75f);
  // Reversed half way: from the value shown.
  ViewAnimator::start_disappear(out, linear(100));
  EXPECT_FLOAT_EQ(out.presence->from, 0.75f);
  ViewAnimator::step(out, 30, f);
  const std::uint32_t flags = ViewAnimator::step(out, 130, f);
  EXPECT_NE(flags & kStepRemoveView, 0u) << "the view can go";
  EXPECT_NE(flags & kStepIdle, 0u);
}

TEST(ViewAnimation, keyframes_spin_ping_pulse_and_bounce) {
  const auto at = [](KeyframeKind kind, double t_ms) {
    ViewAnimator a;
    KeyframeAnimation k;
    k.kind = kind;
    k.period = 1000;
    ViewAnimator::set_keyframes(a, k);
    view::Frame f;
    ViewAnimator::step(a, 0, f);
    ViewAnimator::step(a, t_ms, f);
    return a;
  };
  EXPECT_NEAR(at(KeyframeKind::Spin, 500).rotation, std::numbers::pi_v<float>, 1e-4);
  const ViewAnimator ping = at(KeyframeKind::Ping, 800);
  EXPECT_FLOAT_EQ(ping.scale_factor, 2.0f) << "from 75 % of the period on";
  EXPECT_FLOAT_EQ(ping.opacity_factor, 0.0f);
  EXPECT_NEAR(at(KeyframeKind::Pulse, 500).opacity_factor, 0.5f, 1e-5);
  EXPECT_NEAR(at(KeyframeKind::Bounce, 0).lift, -0.25f, 1e-5);
  EXPECT_NEAR(at(KeyframeKind::Bounce, 500).lift, 0.0f, 1e-5);
  EXPECT_NEAR(at(KeyframeKind::Bounce, 999.9).lift, -0.25f, 1e-3);
}

TEST(ViewAnimation, keyframe_repeats_end_the_animation_and_give_its_deadline) {
  ViewAnimator a;
  KeyframeAnimation k;
  k.period = 100;
  k.repeat = 0;
  ViewAnimator::set_keyframes(a, k);
  view::Frame f;
  EXPECT_NE(ViewAnimator::step(a, 5, f) & kStepIdle, 0u) << "a count of 0 ends at once";

  k.repeat = 3;
  k.delay = 20;
  ViewAnimator::set_keyframes(a, k);
  EXPECT_EQ(ViewAnimator::next_deadline(a, 7), 7.0) << "not started yet";
  ViewAnimator::step(a, 10, f);
  EXPECT_EQ(ViewAnimator::next_deadline(a, 11), 330.0);
  k.repeat.reset();
  ViewAnimator::set_keyframes(a, k);
  ViewAnimator::step(a, 10, f);
  EXPECT_FALSE(ViewAnimator::next_deadline(a, 11)) << "endless keyframes give none";
  ViewAnimator::set_keyframes(a, std::nullopt);
  EXPECT_EQ(a.rotation, 0.0f);
  EXPECT_TRUE(a.idle());
}

TEST(ViewAnimation, text_colour_runs_from_the_colour_shown) {
  ViewAnimator a;
  ViewAnimator::start_text_colour(a, 0x000000FF, 0xFF0000FF, TimingState::of(linear(100)));
  view::Frame f;
  ViewAnimator::step(a, 0, f);
  EXPECT_NE(ViewAnimator::step(a, 50, f) & kStepDecorChanged, 0u);
  EXPECT_EQ(a.text_colour->current, 0x800000FFu);
  ViewAnimator::start_text_colour(a, 0xFF0000FF, 0x0000FFFF, TimingState::of(linear(100)));
  EXPECT_EQ(a.text_colour->from, 0x800000FFu);
}

TEST(ViewAnimation, the_surface_steps_animators_and_drops_them_when_done) {
  input_testing::FakeTimers timers;
  auto surface = surface::Surface::make();
  auto parent = view::View::make(2, 0);
  auto child = view::View::make(3, 0);
  view::View::insert_child(parent, child, nullptr);
  ViewAnimator::start_disappear(*animator_of(child), linear(0));
  EXPECT_FLOAT_EQ(child->state()->effective_opacity(), 1.0f);
  {
    KeyframeAnimation k;
    k.kind = KeyframeKind::Pulse;
    k.period = 1000;
    ViewAnimator::set_keyframes(*animator_of(parent), k);
  }
  schedule(*surface, child);
  schedule(*surface, child);  // once only
  schedule(*surface, parent);
  surface::Surface::frame_step(surface);
  EXPECT_EQ(view::View::parent(*child), nullptr) << "the finished exit takes the view out";
  EXPECT_FALSE(child->state()->animation) << "a finished animator is dropped";
  ASSERT_TRUE(parent->state()->animation) << "endless keyframes go on";
  surface::Surface::frame_step(surface);
  EXPECT_LE(parent->state()->effective_opacity(), 1.0f);
}

}  // namespace
