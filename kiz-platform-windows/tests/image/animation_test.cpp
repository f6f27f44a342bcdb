// Playback of animated pictures: the clock's steps on a test time base with
// timers that fire when the test says, and the clock inside an image view:
// it moves only while the view is drawn and stops with the view.
#include <kiz_platform_windows/image/animation.hpp>

#include <gtest/gtest.h>

#include <vector>

#include <kiz_platform_windows/image/image_view.hpp>
#include <kiz_platform_windows/input_timer.hpp>
#include <kiz_platform_windows/mount.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/system/request.hpp>

#include "input_fixture.hpp"

namespace {

namespace image = kiz_platform_windows::image;
namespace kpw = kiz_platform_windows;
namespace op = kiz_core::core::mount_op;
using image::AnimationClock;

// FakeTime: the animation time base and the thread timers, under the
// test's control. Timers are listed with their delays; `fire` runs one.
struct FakeTime {
  static inline uint64_t now_us = 0;
  static inline uintptr_t next_id = 0;
  static inline std::vector<std::pair<uintptr_t, uint32_t>> armed;  // (id, delay ms)

  kpw::input::TimerOps previous;
  FakeTime() {
    now_us = 1'000'000;
    armed.clear();
    image::set_animation_time_for_tests([] { return now_us; });
    previous = kpw::input::set_timer_ops(kpw::input::TimerOps{
        [](uint32_t delay) {
          armed.emplace_back(++next_id, delay);
          return next_id;
        },
        [](uintptr_t id) { std::erase_if(armed, [id](const auto& t) { return t.first == id; }); }});
  }
  ~FakeTime() {
    // Timers left in the table would outlive the test.
    while (!armed.empty()) kpw::input::run_timer(armed.front().first);
    kpw::input::set_timer_ops(previous);
    image::set_animation_time_for_tests(nullptr);
  }
  static uint32_t last_delay() { return armed.empty() ? 0 : armed.back().second; }
  // fire: the newest timer, at `at_us`.
  static void fire(uint64_t at_us) {
    now_us = at_us;
    kpw::input::run_timer(armed.back().first);
  }
};

std::shared_ptr<const image::ImageAnimation> animation(std::vector<uint32_t> delays, uint32_t loops) {
  auto a = std::make_shared<image::ImageAnimation>();
  for (size_t i = 0; i < delays.size(); ++i) a->frames.push_back(image::make_pixel_image({0, 0, 0, 255}, 1, 1));
  a->delays = std::move(delays);
  a->loop_count = loops;
  return a;
}

constexpr uint64_t kMs = 1000;

TEST(ImageAnimationClock, plays_each_frame_for_its_delay_and_rests_on_the_last) {
  FakeTime time;
  const uint64_t t0 = FakeTime::now_us;
  AnimationClock clock = image::start_animation_clock(animation({100, 100, 100}, 1), 1, 5);
  EXPECT_EQ(clock.frame_index, 0u);
  EXPECT_EQ(clock.deadline, t0 + 100 * kMs) << "anchored at the start";
  EXPECT_TRUE(clock.timer_armed);
  EXPECT_EQ(FakeTime::last_delay(), 100u);
  for (uint64_t frame : {1u, 2u}) {
    FakeTime::now_us = t0 + 100 * kMs * frame;
    EXPECT_TRUE(image::advance_animation(clock, 1, 5));
    EXPECT_EQ(clock.frame_index, frame);
    EXPECT_EQ(FakeTime::last_delay(), 100u);
  }
  const size_t timers = FakeTime::armed.size();
  FakeTime::now_us = t0 + 300 * kMs;
  EXPECT_FALSE(image::advance_animation(clock, 1, 5)) << "the one pass is over";
  EXPECT_EQ(clock.frame_index, 2u) << "rests on the last frame";
  EXPECT_EQ(clock.state, AnimationClock::kIdle);
  EXPECT_TRUE(clock.finished());
  EXPECT_EQ(FakeTime::armed.size(), timers) << "no timer after the end";
  FakeTime::now_us += 1000 * kMs;
  EXPECT_FALSE(image::advance_animation(clock, 1, 5));
  EXPECT_EQ(FakeTime::armed.size(), timers);
}

TEST(ImageAnimationClock, late_timers_skip_frames_and_a_second_late_reanchors) {
  struct Case {
    const char* name;
    uint64_t late_ms;
    uint64_t frame;
    uint64_t deadline_after_old_ms;  // the new deadline, from the old one
    uint32_t timer_ms;
  };
  const Case cases[] = {
      // Frames 1 to 4 were due at +0, +100, +200, +300: frame 4 shows until +400.
      {"350 ms late: four frames on", 350, 4, 400, 50},
      {"on time: the next frame", 0, 1, 100, 100},
      // 1.5 s late: the next frame, its span counted from now.
      {"1.5 s late: re-anchored", 1500, 1, 1600, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTime time;
    AnimationClock clock = image::start_animation_clock(animation({100, 100, 100, 100, 100, 100, 100}, 0), 1, 5);
    const uint64_t old_deadline = clock.deadline;
    FakeTime::now_us = old_deadline + c.late_ms * kMs;
    EXPECT_TRUE(image::advance_animation(clock, 1, 5));
    EXPECT_EQ(clock.frame_index, c.frame);
    EXPECT_EQ(clock.deadline, old_deadline + c.deadline_after_old_ms * kMs);
    EXPECT_EQ(FakeTime::last_delay(), c.timer_ms);
  }
}

TEST(ImageAnimationClock, endless_loops_single_frames_and_timer_delays) {
  FakeTime time;
  AnimationClock endless = image::start_animation_clock(animation({20, 30}, 0), 1, 5);
  for (int i = 0; i < 1000; ++i) {
    FakeTime::now_us = endless.deadline;
    ASSERT_TRUE(image::advance_animation(endless, 1, 5));
  }
  EXPECT_EQ(endless.loops_done, 500u);
  EXPECT_FALSE(endless.finished());

  const size_t timers = FakeTime::armed.size();
  AnimationClock still = image::start_animation_clock(animation({100}, 0), 1, 5);
  EXPECT_FALSE(still.timer_armed) << "one frame never arms a timer";
  EXPECT_EQ(FakeTime::armed.size(), timers);

  EXPECT_EQ(image::timer_delay_ms(400), 1u);
  EXPECT_EQ(image::timer_delay_ms(0), 1u);
  EXPECT_EQ(image::timer_delay_ms(-5), 1u);
  EXPECT_EQ(image::timer_delay_ms(50'001), 51u);
  EXPECT_EQ(image::timer_delay_ms(5'000'000'000'000), 0xFFFFFFFFu);
}

// PostedTicks: ticks posted to the dispatcher window, run by the test.
struct PostedTicks {
  static inline std::vector<kpw::system::Task> queue;
  kpw::system::SystemOps previous;
  PostedTicks() {
    queue.clear();
    kpw::system::SystemOps ops = kpw::system::ops();
    ops.task_window = [] { return uintptr_t{1}; };
    ops.post_task = [](uintptr_t, kpw::system::Task task) {
      queue.push_back(std::move(task));
      return true;
    };
    previous = kpw::system::set_ops(ops);
  }
  ~PostedTicks() {
    kpw::system::set_ops(previous);
    queue.clear();
  }
  static void run_all() {
    std::vector<kpw::system::Task> tasks = std::exchange(queue, {});
    for (auto& t : tasks) t();
  }
};

// An image view (node 5) whose main picture is a three-frame animation of
// 100 ms frames playing forever.
struct AnimatedView {
  FakeTime time;
  PostedTicks ticks;
  std::shared_ptr<kpw::surface::Surface> surface = input_testing::make_surface();
  kpw::view::ViewRef view;

  AnimatedView() {
    apply(op::CreateView{5, kpw::view::kind::kImage});
    apply(op::InsertChild{std::nullopt, 1, 5});
    view = surface->mount_table->get(5);
    auto a = animation({100, 100, 100}, 0);
    auto s = view->state_mut();
    image::ImageViewState& st = *s->image;
    st.surface_id = surface->id();
    st.node_id = 5;
    st.main = image::Picture{a->frames[0], image::natural_size::Pixels{1, 1}, a, nullptr};
    st.clock = image::start_animation_clock(a, surface->id(), 5);
  }
  void apply(const kiz_core::core::PlatformMessage& m) {
    auto ms = surface->mount_state.write();
    kpw::mount::apply(*ms, *surface, m);
  }
  AnimationClock clock() const { return *view->state()->image->clock; }
  // draw: what drawing the view does to its clock.
  void draw() {
    auto s = view->state_mut();
    image::note_animation_drawn(*s->image->clock, surface->id(), 5);
  }
};

TEST(ImageAnimationView, the_clock_moves_only_while_the_view_is_drawn) {
  AnimatedView v;
  const uint64_t start = v.clock().deadline;
  v.draw();
  EXPECT_TRUE(PostedTicks::queue.empty()) << "a timer is armed: no tick";
  (void)v.surface->take_dirty();
  FakeTime::fire(start);
  EXPECT_EQ(v.clock().frame_index, 1u);
  EXPECT_FALSE(v.clock().drawn);
  EXPECT_FALSE(v.surface->take_dirty().views.empty()) << "the new frame is drawn";
  // Not drawn since: the next timer lets the clock rest.
  FakeTime::fire(start + 100 * kMs);
  EXPECT_EQ(v.clock().frame_index, 1u);
  EXPECT_EQ(v.clock().state, AnimationClock::kIdle);
  EXPECT_FALSE(v.clock().timer_armed);
  EXPECT_TRUE(FakeTime::armed.empty()) << "no wake-ups for a view not drawn";
  // Ten seconds later it is drawn again: a tick starts it from that moment.
  FakeTime::now_us = start + 10'100 * kMs;
  v.draw();
  v.draw();
  ASSERT_EQ(PostedTicks::queue.size(), 1u) << "one tick for both draws";
  PostedTicks::run_all();
  EXPECT_EQ(v.clock().frame_index, 1u) << "it goes on from the frame it showed";
  EXPECT_EQ(v.clock().deadline, FakeTime::now_us + 100 * kMs);
  EXPECT_EQ(FakeTime::last_delay(), 100u);
}

TEST(ImageAnimationView, a_replaced_or_removed_view_ignores_its_pending_timer) {
  {
    AnimatedView v;
    const uint64_t deadline = v.clock().deadline;
    v.draw();
    // A new picture: its clock is not the one the pending timer was set for.
    {
      auto s = v.view->state_mut();
      image::stop_animation_clock(*s->image->clock);
      s->image->clock = image::start_animation_clock(animation({100, 100}, 0), v.surface->id(), 5);
      s->image->clock->drawn = true;
    }
    ASSERT_EQ(FakeTime::armed.size(), 2u);
    FakeTime::now_us = deadline;
    kpw::input::run_timer(FakeTime::armed.front().first);
    EXPECT_EQ(v.clock().frame_index, 0u) << "the stale timer did nothing";
    EXPECT_TRUE(v.clock().timer_armed);
  }
  {
    AnimatedView v;
    v.draw();
    const uint64_t deadline = v.clock().deadline;
    v.apply(op::DestroyView{5});
    (void)v.surface->take_dirty();
    v.view.reset();
    FakeTime::fire(deadline);
    EXPECT_TRUE(FakeTime::armed.empty()) << "the timer of a removed view arms no other";
    EXPECT_EQ(kpw::input::pending_timers(), 0u);
  }
}

}  // namespace
