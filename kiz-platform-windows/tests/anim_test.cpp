// View animations: curves and their sampling, the animator's slots and
// keyframes, decor transitions and their mix, and its frame step on a
// surface.
#include <kiz_platform_windows/anim.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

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

// --- decor transitions -----------------------------------------------------

using kiz_core::core::PaintStyle;

// decor: a decor with a background, a border, a radius, a shadow and a
// translation, which transitions the groups of `mask` over 100 ms.
std::shared_ptr<PaintStyle> decor(uint32_t background, float radius, float translate,
                                  std::optional<uint8_t> mask = decor_group::kColours | decor_group::kGeometry |
                                                                decor_group::kOpacity | decor_group::kTransform |
                                                                decor_group::kShadows) {
  auto d = std::make_shared<PaintStyle>();
  d->background_color = background;
  d->border_radius = radius;
  d->border_widths = {1, 1, 1, 1};
  d->components[0] = {translate, kiz_core::transform::TransformKind::TranslateX};
  d->component_count = 1;
  auto layers = std::make_shared<kiz_core::style::PaintLayers>();
  layers->box_shadows.push_back({0, radius, radius, 0, 0x000000FF, false});
  d->paint_layers = layers;
  if (mask) {
    kiz_core::style::TransitionSpec t;
    t.timing_function = {0, 0, 1, 1};  // linear
    t.duration_ms = 100;
    t.properties = *mask;
    d->transition = t;
  }
  return d;
}

TEST(ViewAnimation, decor_mix_mixes_only_the_masked_groups) {
  const auto from = decor(0x000000FF, 0, 0);
  auto to = decor(0xFF0000FF, 10, 20);
  to->radius_top_left = 30;
  to->opacity = 0.5f;
  to->text_color = 0x00FF00FF;
  {
    PaintStyle t = *to;
    decor_mix(t, *from, *to, decor_group::kColours | decor_group::kGeometry, 0.5f);
    EXPECT_EQ(t.background_color, 0x800000FFu);
    EXPECT_EQ(t.text_color, 0x00FF00FFu) << "a text colour only one side has is not mixed";
    EXPECT_FLOAT_EQ(t.border_radius, 5);
    EXPECT_FLOAT_EQ(*t.radius_top_left, 15) << "the missing corner takes its side's uniform radius";
    EXPECT_FALSE(t.radius_top_right);
    EXPECT_FLOAT_EQ(t.opacity, 0.5f) << "opacity is not in the mask";
    EXPECT_FLOAT_EQ(t.components[0].value, 20) << "nor the transform";
    EXPECT_FLOAT_EQ(t.paint_layers->box_shadows[0].blur, 10) << "nor the shadows";
  }
  {
    PaintStyle t = *to;
    decor_mix(t, *from, *to, decor_group::kOpacity | decor_group::kTransform | decor_group::kShadows, 0.25f);
    EXPECT_FLOAT_EQ(t.opacity, 0.875f);
    EXPECT_FLOAT_EQ(t.components[0].value, 5);
    EXPECT_FLOAT_EQ(t.paint_layers->box_shadows[0].blur, 2.5f);
    EXPECT_FLOAT_EQ(t.paint_layers->box_shadows[0].offset_y, 2.5f);
    EXPECT_EQ(to->paint_layers->box_shadows[0].blur, 10) << "the shared layers stay as they were";
    EXPECT_EQ(t.background_color, 0xFF0000FFu);
  }
  // Transforms of other kinds and shadow lists of other shapes are not mixed.
  auto rotated = decor(0xFF0000FF, 10, 20);
  rotated->components[0].kind = kiz_core::transform::TransformKind::Rotate;
  rotated->paint_layers = nullptr;
  PaintStyle t = *rotated;
  decor_mix(t, *from, *rotated, decor_group::kTransform | decor_group::kShadows, 0.5f);
  EXPECT_FLOAT_EQ(t.components[0].value, 20);
  EXPECT_FALSE(t.paint_layers);
}

TEST(ViewAnimation, decor_changes_plan_a_transition_only_where_one_is_asked_for) {
  const auto from = decor(0x000000FF, 0, 0);
  const auto to = decor(0xFF0000FF, 10, 20);
  struct Case {
    const char* name;
    SharedDecor old_decor, new_decor;
    bool suppress;
    bool change, slot;
  };
  auto plain = std::make_shared<PaintStyle>();
  auto no_transition = decor(0xFF0000FF, 10, 20, std::nullopt);
  auto geometry_only = decor(0xFF0000FF, 0, 0, decor_group::kGeometry);
  auto with_delay_only = decor(0xFF0000FF, 10, 20);
  with_delay_only->transition->duration_ms = 0;
  const Case cases[] = {
      {"a change in the masked groups", from, to, false, true, true},
      {"the same decor", from, decor(0x000000FF, 0, 0), false, false, false},
      {"suppressed", from, to, true, false, false},
      {"without transition settings", from, no_transition, false, false, false},
      {"the change lies outside the mask", from, geometry_only, false, false, false},
      {"no duration or delay", from, with_delay_only, false, false, false},
      {"from the default decor", plain, to, false, false, false},
      {"a view's first decor", nullptr, to, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<DecorChange> change = ViewAnimator::plan_decor_change(c.old_decor, c.new_decor, c.suppress);
    EXPECT_EQ(change.has_value(), c.change);
    if (change) EXPECT_EQ(change->slot.has_value(), c.slot);
  }
  // Keyframes: a new one starts (with or without a transition), a change
  // from the default decor that has keyframes is animated.
  auto spinning = decor(0xFF0000FF, 10, 20);
  spinning->animation = kiz_core::style::AnimationSpec{};
  spinning->animation->name = 0;
  std::optional<DecorChange> start = ViewAnimator::plan_decor_change(no_transition, spinning, false);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->keyframes, DecorChange::Keyframes::Start);
  EXPECT_EQ(start->setting->kind, KeyframeKind::Spin);
  auto plain_spinning = std::make_shared<PaintStyle>();
  plain_spinning->animation = spinning->animation;
  std::optional<DecorChange> from_keys = ViewAnimator::plan_decor_change(plain_spinning, to, false);
  ASSERT_TRUE(from_keys);
  EXPECT_TRUE(from_keys->slot) << "the old decor had keyframes";
  EXPECT_EQ(from_keys->keyframes, DecorChange::Keyframes::Stop);
  std::optional<DecorChange> suppressed = ViewAnimator::plan_decor_change(no_transition, spinning, true);
  ASSERT_TRUE(suppressed);
  EXPECT_EQ(suppressed->keyframes, DecorChange::Keyframes::Stop);
}

TEST(ViewAnimation, a_decor_transition_mixes_until_it_ends_and_restarts_from_what_is_shown) {
  const auto from = decor(0x000000FF, 0, 0);
  const auto to = decor(0xFF0000FF, 10, 20);
  std::optional<DecorChange> change = ViewAnimator::plan_decor_change(from, to, false);
  ASSERT_TRUE(change && change->slot);
  ASSERT_TRUE(change->shown);
  EXPECT_EQ(change->shown->background_color, 0x000000FFu) << "the old values show until the first step";
  ViewAnimator a;
  ViewAnimator::apply_decor_change(a, std::move(*change));
  view::Frame f;
  SharedDecor shown;
  EXPECT_NE(ViewAnimator::step(a, 0, f, shown) & kStepDecorChanged, 0u);
  EXPECT_EQ(ViewAnimator::next_deadline(a, 0), 100.0);
  ViewAnimator::step(a, 50, f, shown);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->background_color, 0x800000FFu);
  EXPECT_FLOAT_EQ(shown->border_radius, 5);
  EXPECT_FLOAT_EQ(shown->components[0].value, 10);
  // A new decor while it runs starts from the mix shown, not the old target.
  const auto blue = decor(0x0000FFFF, 0, 0);
  std::optional<DecorChange> again = ViewAnimator::plan_decor_change(shown, blue, false);
  ASSERT_TRUE(again && again->slot);
  ViewAnimator::apply_decor_change(a, std::move(*again));
  ViewAnimator::step(a, 100, f, shown);
  ViewAnimator::step(a, 150, f, shown);
  EXPECT_EQ(shown->background_color, 0x400080FFu);
  const uint32_t flags = ViewAnimator::step(a, 200, f, shown);
  EXPECT_EQ(shown, blue) << "the end shows the new decor itself";
  EXPECT_NE(flags & kStepIdle, 0u);
  EXPECT_FALSE(a.decor);
}

TEST(ViewAnimation, the_surface_step_writes_the_decor_into_the_view) {
  input_testing::FakeTimers timers;
  auto surface = surface::Surface::make();
  auto v = view::View::make(2, 0);
  const auto from = decor(0x000000FF, 0, 0);
  auto to = decor(0xFF0000FF, 10, 20);
  to->opacity = 0.5f;
  std::optional<DecorChange> change = ViewAnimator::plan_decor_change(from, to, false);
  ASSERT_TRUE(change);
  ViewAnimator::apply_decor_change(*animator_of(v), std::move(*change));
  schedule(*surface, v);
  surface::Surface::frame_step(surface);
  ASSERT_TRUE(v->state()->paint->style);
  EXPECT_NE(v->state()->paint->style, to) << "a mix while it runs";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (v->state()->animation && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    surface::Surface::frame_step(surface);
  }
  EXPECT_FALSE(v->state()->animation) << "dropped at the end";
  EXPECT_EQ(v->state()->paint->style, to);
  EXPECT_FLOAT_EQ(v->state()->paint->opacity, 0.5f);
}

}  // namespace
