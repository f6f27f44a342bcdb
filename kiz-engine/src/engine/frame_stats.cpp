#include <kiz_engine/engine/frame_stats.hpp>

namespace kiz_engine {

void FrameStats::record_frame(const FrameSample& sample) {
  const auto now = SteadyClock::now();
  std::lock_guard guard(lock_);
  if (skip_ > 0) {
    --skip_;
    return;
  }
  frames_.emplace_back(now, sample);
  while (frames_.size() > kFrameRing) frames_.pop_front();
}

void FrameStats::record_turn(std::chrono::nanoseconds duration) {
  const auto now = SteadyClock::now();
  std::lock_guard guard(lock_);
  turns_.emplace_back(now, duration);
  while (!turns_.empty() && now - turns_.front().first > kTurnWindow) turns_.pop_front();
}

void FrameStats::skip_frames(uint32_t count) {
  std::lock_guard guard(lock_);
  skip_ = count;
}

std::vector<std::pair<SteadyClock::time_point, FrameSample>> FrameStats::frames() const {
  std::lock_guard guard(lock_);
  return {frames_.begin(), frames_.end()};
}

std::vector<std::pair<SteadyClock::time_point, std::chrono::nanoseconds>> FrameStats::turns()
    const {
  std::lock_guard guard(lock_);
  return {turns_.begin(), turns_.end()};
}

}  // namespace kiz_engine
