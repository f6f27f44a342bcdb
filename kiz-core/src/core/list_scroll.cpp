// Scroll reports and correction logs.
//
// The engine moves scroll offsets (to keep content steady, to serve scroll
// requests) while the platform scrolls the same views and reports their
// offsets some time later. Each change the engine makes is logged under a
// running sequence number; a report carries the last number the platform
// has applied, so the engine drops the entries up to it and replays the
// rest on the reported offset.
#include <algorithm>
#include <cmath>

#include <kiz_core/core/list_state.hpp>
#include <kiz_core/core/tree_node.hpp>

namespace kiz_core::core {

float replay_scroll_log(float base, const std::vector<ScrollLogEntry>& log) noexcept {
  for (const ScrollLogEntry& e : log) base = e.kind == kScrollTarget ? e.value : base + e.value;
  return base;
}

// --- Scroll views ------------------------------------------------------------------

void ScrollState::log_change(uint8_t kind, float value) {
  const uint32_t sequence = ++log_sequence;
  if (request_outstanding) {
    request_sequence = sequence;
    if (kind == kScrollCorrection) (horizontal ? request_x : request_y) += value;
  }
  if (!inner_lists.empty()) log.push_back(ScrollLogEntry{sequence, kind, value});
}

float ScrollState::expected_offset() const noexcept {
  const float x = replay_scroll_log(horizontal ? replay_x : replay_y, log);
  if (pending_kind == 0xFF) return x;
  if (pending_kind == 2) return x + pending_delta;
  return pending_target + pending_delta;
}

// --- Lists ------------------------------------------------------------------------------

void ListState::log_correction(float value) {
  log.push_back(ScrollLogEntry{++log_sequence, kScrollCorrection, value});
}

void ListState::log_target(float value) {
  log.push_back(ScrollLogEntry{++log_sequence, kScrollTarget, value});
}

void ListState::update_step(float step) {
  // 1.
  float s = end_anchored ? -step : step;
  const float p = last_step;
  // 2. A smaller step in the same direction only lets the estimate decay by
  // a quarter.
  if (!std::isnan(p) && std::fabs(step) < 0.75f * std::fabs(p) &&
      viewport_extent >= std::fabs(p) && std::signbit(s) == std::signbit(p) && s != 0.0f) {
    s = std::copysign(0.75f * std::fabs(p), p);
  }
  // 3.
  last_step = s;
  if (std::fabs(step) > 1.0f) moved = true;
}

void ListState::settle_reached_target(float value) {
  ListPendingScroll& p = pending_scroll;
  if (std::fabs(value - p.target) <= 1.0f) {
    // The target is reached.
    if (p.animated) {
      p.animated = false;
      dirty = true;
    }
  } else if (!p.animated) {
    // The user's scrolling wins over a jump that has not landed.
    p.kind = 2;
  }
}

bool ListState::set_viewport(float origin_value, float viewport_offset, float extent,
                             float viewport_max, bool idle) {
  in_viewport = true;
  // 1.
  if (origin_value != origin && pending_scroll.kind != 2) {
    pending_scroll.target += origin - origin_value;
  }
  // 2.
  origin = origin_value;
  const float low = -origin_value;
  scroll_range = {low, std::isnan(low) ? viewport_max - origin_value
                                       : std::max(viewport_max - origin_value, low)};
  const bool extent_changed = extent != viewport_extent;
  viewport_extent = extent;
  // 3.
  const float n = viewport_offset - origin_value;
  bool offset_changed = false;
  if (n != offset) {
    update_step(n - offset);
    offset = n;
    dirty = true;
    offset_changed = true;
  }
  // 4.
  if (idle && pending_scroll.kind != 2) settle_reached_target(n);
  // 5.
  return offset_changed || extent_changed;
}

void ListState::apply_scroll_report(float reported, uint32_t sequence) {
  // 1. The platform has applied everything up to `sequence`.
  std::erase_if(log, [sequence](const ScrollLogEntry& e) { return e.sequence <= sequence; });
  // 2.
  const float result = replay_scroll_log(reported, log);
  // 3.
  if (result != offset) {
    update_step(result - offset);
    offset = result;
    dirty = true;
  }
  // 4. Changes still on their way decide nothing.
  if (log.empty() && pending_scroll.kind != 2) settle_reached_target(result);
}

}  // namespace kiz_core::core
