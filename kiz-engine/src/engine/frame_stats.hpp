// The shared frame-statistics recorder: the engine records the duration of
// each turn and a sample per frame; whoever shows the statistics reads them
// under the recorder's lock from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace kiz_engine {

using SteadyClock = std::chrono::steady_clock;

// FrameSample: one frame: the turn's time outside the commit, the commit
// time, the ops applied and the mount items sent.
struct FrameSample {
  std::chrono::nanoseconds duration{0};
  std::chrono::nanoseconds commit{0};
  uint32_t ops = 0;
  uint32_t mount_items = 0;
};

class FrameStats {
 public:
  static constexpr std::size_t kFrameRing = 120;
  static constexpr std::chrono::seconds kTurnWindow{1};

  // record_frame: appends (now, sample), keeping the last kFrameRing, unless
  // a skip is pending (then one skip is used up instead).
  void record_frame(const FrameSample& sample);
  // record_turn: appends (now, duration) and drops turns older than the
  // window.
  void record_turn(std::chrono::nanoseconds duration);
  // skip_frames: the next `count` frame samples are not recorded.
  void skip_frames(uint32_t count);

  std::vector<std::pair<SteadyClock::time_point, FrameSample>> frames() const;
  std::vector<std::pair<SteadyClock::time_point, std::chrono::nanoseconds>> turns() const;

 private:
  mutable std::mutex lock_;
  uint32_t skip_ = 0;
  std::deque<std::pair<SteadyClock::time_point, FrameSample>> frames_;
  std::deque<std::pair<SteadyClock::time_point, std::chrono::nanoseconds>> turns_;
};

}  // namespace kiz_engine
