// Playback of animated pictures in image views: one clock per view, moved on
// by one-shot thread timers of the user-interface thread. The clock moves
// only while the view keeps being drawn: a timer that finds no draw since
// the last step lets the clock rest, and the next draw starts it again from
// that moment. Late timers skip frames instead of replaying them; a
// finished animation rests on its last frame.
//
// Everything here runs on the user-interface thread. Timer and tick tasks
// carry only numbers; a task whose view or clock generation is gone does
// nothing.
#pragma once

#include <cstdint>
#include <memory>

#include <kiz_platform_windows/image/decode.hpp>

namespace kiz_platform_windows::image {

// AnimationClock: where a view's animation stands.
struct AnimationClock {
  enum State : uint32_t { kIdle = 0, kScheduled = 1 };
  uint32_t state = kIdle;
  uint64_t deadline = 0;  // microseconds on the animation time base
  uint64_t frame_index = 0;
  uint32_t loops_done = 0;
  bool timer_armed = false;
  std::shared_ptr<const ImageAnimation> animation;
  // generation: taken anew for every timer armed (unique in the process);
  // an older timer's task is stale.
  uint64_t generation = 0;
  bool drawn = false;
  bool tick_requested = false;

  // finished: the animation has played as many times as it should.
  bool finished() const noexcept;
  // frame: the picture to draw now.
  const std::shared_ptr<const PixelImage>& frame() const;
};

// animation_time_us: a monotonic clock in whole microseconds from the first
// call in the process.
uint64_t animation_time_us();
// set_animation_time_for_tests: replaces the time base (nullptr restores it).
void set_animation_time_for_tests(uint64_t (*now)());

// timer_delay_ms: the delay of a timer for `remaining_us`: whole
// milliseconds rounded up, 1 to 0xFFFFFFFF.
uint32_t timer_delay_ms(int64_t remaining_us) noexcept;

// start_animation_clock: a new clock for `animation`, advanced at once, so
// that it is anchored now and its first timer is armed.
AnimationClock start_animation_clock(std::shared_ptr<const ImageAnimation> animation, uint64_t surface_id,
                                     uint32_t node_id);

// advance_animation: moves the clock to the frame due now and arms the
// timer for the next one; whether the frame shown changed.
bool advance_animation(AnimationClock& clock, uint64_t surface_id, uint32_t node_id);

// stop_animation_clock: disarms the clock. A timer already set still fires
// once; its task finds a stale generation or no clock.
void stop_animation_clock(AnimationClock& clock);

// animation_timer_fired: a timer of the clock of (surface, node) fired.
void animation_timer_fired(uint64_t surface_id, uint32_t node_id, uint64_t generation);

// animation_tick: a posted tick: starts a resting clock again.
void animation_tick(uint64_t surface_id, uint32_t node_id);

// note_animation_drawn: the view drew its animation: marks the clock drawn,
// and posts a tick when the clock rests and has not finished.
void note_animation_drawn(AnimationClock& clock, uint64_t surface_id, uint32_t node_id);

}  // namespace kiz_platform_windows::image
