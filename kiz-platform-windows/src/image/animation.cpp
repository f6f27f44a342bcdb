#include <kiz_platform_windows/image/animation.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <kiz_core/base/log.hpp>
#include <kiz_platform_windows/image/image_view.hpp>
#include <kiz_platform_windows/input_timer.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/system/request.hpp>

namespace kiz_platform_windows::image {

namespace {

using surface::Surface;
using view::View;
using view::ViewRef;

uint64_t (*g_time_for_tests)() = nullptr;

// Timer generations are unique in the process: a timer that outlives its
// clock can never match the generation of a later clock of the same view.
std::atomic<uint64_t> g_timer_generation{0};

uint64_t real_time_us() {
  static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::steady_clock::now() - origin;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

// delay_us: a frame's display time; under 1 ms counts as 1 ms.
uint64_t delay_us(const ImageAnimation& a, uint64_t index) {
  return uint64_t{std::max<uint32_t>(a.delays[index], 1)} * 1000;
}

// past_last_loop: loops_done > loop_count - 1, as u32 (a loop count of 0
// never ends).
bool past_last_loop(uint32_t loops_done, uint32_t loop_count) noexcept {
  return loops_done > loop_count - 1u;
}

// view_of: the image view of (surface, node), when both are there.
ViewRef view_of(uint64_t surface_id, uint32_t node_id) {
  std::shared_ptr<Surface> s = Surface::lookup(surface_id);
  if (!s) return nullptr;
  return s->mount_table->get(node_id);
}

void arm_timer(AnimationClock& clock, uint64_t surface_id, uint32_t node_id, uint32_t delay_ms) {
  const uint64_t generation = clock.generation;
  clock.timer_armed = input::schedule_once(delay_ms, [surface_id, node_id, generation] {
    animation_timer_fired(surface_id, node_id, generation);
  });
  if (!clock.timer_armed) KIZ_WARN(kImageTarget, "image: cannot start a timer");
}

}  // namespace

bool AnimationClock::finished() const noexcept {
  return !animation || (animation->loop_count != 0 && loops_done >= animation->loop_count);
}

const std::shared_ptr<const PixelImage>& AnimationClock::frame() const {
  return animation->frames[std::min<uint64_t>(frame_index, animation->frames.size() - 1)];
}

uint64_t animation_time_us() { return g_time_for_tests != nullptr ? g_time_for_tests() : real_time_us(); }

void set_animation_time_for_tests(uint64_t (*now)()) { g_time_for_tests = now; }

uint32_t timer_delay_ms(int64_t remaining_us) noexcept {
  if (remaining_us <= 0) return 1;
  const uint64_t ms = (static_cast<uint64_t>(remaining_us) + 999) / 1000;
  return static_cast<uint32_t>(std::clamp<uint64_t>(ms, 1, 0xFFFFFFFFu));
}

AnimationClock start_animation_clock(std::shared_ptr<const ImageAnimation> animation, uint64_t surface_id,
                                     uint32_t node_id) {
  AnimationClock clock;
  clock.animation = std::move(animation);
  (void)advance_animation(clock, surface_id, node_id);
  return clock;
}

bool advance_animation(AnimationClock& clock, uint64_t surface_id, uint32_t node_id) {
  // 1.
  const uint64_t t = animation_time_us();
  // 2.
  if (!clock.animation) return false;
  const ImageAnimation& a = *clock.animation;
  const uint64_t count = std::min(a.frames.size(), a.delays.size());
  if (count < 2 || past_last_loop(clock.loops_done, a.loop_count)) return false;
  // 3.
  uint64_t k = clock.frame_index;
  uint64_t e = 0;
  int64_t lateness = 0;
  if (clock.state == AnimationClock::kScheduled) {
    e = clock.deadline;
    lateness = static_cast<int64_t>(t - e);
  } else {
    clock.state = AnimationClock::kScheduled;
    e = t + delay_us(a, k);
    clock.deadline = e;
    lateness = -static_cast<int64_t>(delay_us(a, k));
  }
  // step: the next frame; false when the last pass has ended.
  auto step = [&] {
    if (++k >= count) {
      ++clock.loops_done;
      if (past_last_loop(clock.loops_done, a.loop_count)) return false;
      k = 0;
    }
    return true;
  };
  // 4.
  const bool due = t >= e;
  if (due) {
    if (!step()) {
      clock.state = AnimationClock::kIdle;
      return false;
    }
    if (lateness >= 1000001) e = t;
    for (;;) {
      clock.frame_index = k;
      e += delay_us(a, k);
      if (t < e) break;
      if (!step()) {
        clock.state = AnimationClock::kIdle;
        return true;
      }
    }
    clock.state = AnimationClock::kScheduled;
    clock.deadline = e;
  }
  // 5.-6.
  clock.generation = g_timer_generation.fetch_add(1) + 1;
  arm_timer(clock, surface_id, node_id, timer_delay_ms(static_cast<int64_t>(e - t)));
  // 7.
  return due;
}

void stop_animation_clock(AnimationClock& clock) {
  clock.timer_armed = false;
  // A timer set before the stop is stale from now on.
  clock.generation = g_timer_generation.fetch_add(1) + 1;
}

void animation_timer_fired(uint64_t surface_id, uint32_t node_id, uint64_t generation) {
  // 1.
  ViewRef v = view_of(surface_id, node_id);
  if (!v) return;
  bool changed = false;
  {
    auto s = v->state_mut();
    if (!s->image || !s->image->clock || s->image->clock->generation != generation) return;
    AnimationClock& clock = *s->image->clock;
    // 2.
    clock.timer_armed = false;
    // 3.-4. Only a clock whose view was drawn since the last step moves on.
    if (clock.drawn) {
      changed = advance_animation(clock, surface_id, node_id);
      if (changed) clock.drawn = false;
    } else {
      clock.state = AnimationClock::kIdle;
    }
  }
  if (changed) View::mark_ancestors(v);
}

void animation_tick(uint64_t surface_id, uint32_t node_id) {
  // 1.-2.
  ViewRef v = view_of(surface_id, node_id);
  if (!v) return;
  bool changed = false;
  {
    // 3.
    auto s = v->state_mut();
    if (!s->image || !s->image->clock) return;
    AnimationClock& clock = *s->image->clock;
    // 4.-6.
    clock.tick_requested = false;
    if (clock.timer_armed || clock.finished()) return;
    changed = advance_animation(clock, surface_id, node_id);
  }
  if (changed) View::mark_ancestors(v);
}

void note_animation_drawn(AnimationClock& clock, uint64_t surface_id, uint32_t node_id) {
  clock.drawn = true;
  if (clock.timer_armed || clock.finished() || clock.tick_requested) return;
  clock.tick_requested = true;
  // A tick that cannot be posted leaves the flag set: this clock posts no
  // more ticks until its picture is replaced.
  (void)system::ops().post_task(system::ops().task_window(),
                                [surface_id, node_id] { animation_tick(surface_id, node_id); });
}

}  // namespace kiz_platform_windows::image
