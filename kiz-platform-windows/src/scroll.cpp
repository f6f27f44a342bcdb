#include <kiz_platform_windows/scroll.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <kiz_core/base/log.hpp>
#include <kiz_platform_windows/hit_test.hpp>
#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/surface.hpp>

namespace kiz_platform_windows::scroll {

namespace payload = kiz_core::element::payload;
using view::View;

namespace {

constexpr uint8_t bit(EventKind k) noexcept { return static_cast<uint8_t>(k); }

ScrollPhase phase_of(const ScrollState& s) noexcept { return static_cast<ScrollPhase>(s.phase); }

// set_phase: enters a phase with its data cleared.
void set_phase(ScrollState& s, ScrollPhase p) noexcept {
  s.phase = static_cast<uint8_t>(p);
  s.drag_start = 0;
  s.accumulated = 0;
  s.phase_time_ms = 0;
  s.velocity = 0;
  s.wheel_gesture = false;
  s.anim_momentum_end = false;
  s.anim_scroll_end = false;
  s.anim_from = s.anim_to = 0;
  s.anim_start_ms = s.anim_duration_ms = 0;
}

float main_offset(const ScrollState& s) noexcept { return s.horizontal ? s.offset.x : s.offset.y; }

bool snapping_configured(const ScrollState& s) noexcept {
  return s.snap_interval > 0 || !s.snap_offsets.empty() || s.paging;
}

double decay_rate(const ScrollState& s) noexcept {
  if (s.deceleration_rate > 0 && s.deceleration_rate < 1) return s.deceleration_rate;
  return snapping_configured(s) ? 0.99 : 0.998;
}

// clamp_to: std::clamp without its precondition on NaN bounds; a NaN value
// or bound leaves the value where the comparisons put it.
float clamp_to(float v, float lo, float hi) noexcept { return std::max(lo, std::min(v, hi)); }

// The main-axis offset delta of a pointer movement (pointer direction).
float pointer_delta(const ScrollState& s, float dx, float dy) noexcept {
  if (!s.horizontal) return -dy;
  return s.mirrored ? dx : -dx;
}

// The main-axis delta of a wheel step or gesture velocity (offset direction).
float wheel_delta(const ScrollState& s, float dx, float dy) noexcept {
  if (!s.horizontal) return dy;
  if (dx != 0) return s.mirrored ? -dx : dx;
  return dy;
}

struct Snapshot {
  Bounds b;
  float offset = 0;
  ScrollPhase phase = ScrollPhase::Idle;
};

// snapshot: the bounds, offset and phase; none without a scroll state.
std::optional<Snapshot> snapshot(const ViewRef& view) {
  const auto st = view->state();
  if (!st->scroll) return std::nullopt;
  const ScrollState& s = *st->scroll;
  return Snapshot{bounds_of(s, st->frame.width, st->frame.height), main_offset(s), phase_of(s)};
}

// update_sticky_children: moves each sticky child along the main axis so
// that it stays in view between its start and limit.
void update_sticky_children(Surface& surface, const ViewRef& view) {
  std::vector<view::StickyEntry> sticky;
  float p = 0;
  bool horizontal = false;
  {
    const auto st = view->state();
    if (!st->scroll || st->scroll->sticky.empty()) return;
    const ScrollState& s = *st->scroll;
    sticky = s.sticky;
    horizontal = s.horizontal;
    p = main_offset(s) - (horizontal ? s.props.insets[3] : s.props.insets[0]);
  }
  for (const view::StickyEntry& e : sticky) {
    ViewRef child = surface.mount_table->get(e.node_id);
    if (!child) continue;
    const float t = clamp_to(p - e.start, 0.0f, std::max(e.limit - e.start, 0.0f));
    const view::Point next = horizontal ? view::Point{t, 0} : view::Point{0, t};
    bool changed = false;
    {
      auto cs = child->state_mut();
      changed = !(cs->translation == next);
      cs->translation = next;
    }
    if (changed) View::mark_ancestors(child);
  }
}

// finish_scroll_end: the end of a scroll: ScrollEnd (the scroll-end
// animations of bound values settle here once they exist).
void finish_scroll_end(Surface& surface, const ViewRef& view) {
  ScrollView::dispatch_event(surface, view, EventKind::ScrollEnd);
}

}  // namespace

Bounds bounds_of(const ScrollState& s, float width, float height) noexcept {
  Bounds b;
  const float near = s.horizontal ? s.props.insets[3] : s.props.insets[0];
  const float far = s.horizontal ? s.props.insets[1] : s.props.insets[2];
  const float content = s.horizontal ? s.content_size.x : s.content_size.y;
  b.extent = s.horizontal ? width : height;
  b.near_inset = near;
  b.max = std::max(0.0f, content + near + far - b.extent);
  b.min = 0;
  if (!s.horizontal && s.refreshing) {
    b.min = -s.props.refresh_offset.value_or(kBuiltInIndicatorExtent);
  }
  b.upper = std::max(b.max, b.min);
  return b;
}

view::Point reported_offset(const ScrollState& s, float width, float height) noexcept {
  const float max_x = std::max(0.0f, s.content_size.x + s.props.insets[3] + s.props.insets[1] - width);
  const float max_y = std::max(0.0f, s.content_size.y + s.props.insets[0] + s.props.insets[2] - height);
  return {clamp_to(s.offset.x, 0.0f, max_x) - s.props.insets[3],
          clamp_to(s.offset.y, 0.0f, max_y) - s.props.insets[0]};
}

void ScrollView::dispatch_event(Surface& surface, const ViewRef& view, EventKind kind) {
  view::Point at;
  uint32_t node = 0;
  {
    const auto st = view->state();
    if (!st->scroll || !st->events.has(bit(kind))) return;
    at = reported_offset(*st->scroll, st->frame.width, st->frame.height);
    node = st->node_id;
  }
  input::dispatch_node_event(surface, node, kind, payload::Point{{at.x, at.y}});
}

void ScrollView::send_position(Surface& surface, const ViewRef& view) {
  view::Point at;
  uint32_t node = 0, sequence = 0;
  {
    auto st = view->state_mut();
    if (!st->scroll || !std::exchange(st->scroll->position_pending, false)) return;
    at = reported_offset(*st->scroll, st->frame.width, st->frame.height);
    node = st->node_id;
    sequence = st->scroll->request_sequence;
  }
  if (input::has_engine_link(surface)) input::send_scroll_position(surface, node, at.x, at.y, sequence);
}

void ScrollView::set_offset(Surface& surface, const ViewRef& view, float offset) {
  // 1 to 3.
  {
    auto st = view->state_mut();
    if (!st->scroll) return;
    ScrollState& s = *st->scroll;
    const float current = main_offset(s);
    if (offset == current) return;  // NaN is never equal: it is stored
    (s.horizontal ? s.offset.x : s.offset.y) = offset;
    if (s.scrollbar) {
      s.indicator_shown_ms = input::surface_now_ms(surface);
      s.indicator_opacity = 1.0f;
      s.indicator_fading = false;
    }
    s.position_pending = true;
  }
  // 4.
  View::mark_ancestors(view);
  update_sticky_children(surface, view);
  // 5. FIXME: scroll- and pull-bound animated values join with the
  // animation graph.
  // 6.
  if (View::is_attached(*view)) {
    ensure_ticking(surface, view);
  } else {
    send_position(surface, view);
  }
}

void ScrollView::ensure_ticking(Surface& surface, const ViewRef& view) {
  {
    auto st = view->state_mut();
    if (!st->scroll || st->scroll->ticking) return;
    st->scroll->ticking = true;
  }
  std::weak_ptr<View> weak = view;
  surface.defer(surface::DeferredTask{
      [weak](Surface& s, double now_s) -> surface::TaskResult {
        ViewRef v = weak.lock();
        if (!v) return surface::TaskResult::done();
        if (!View::is_attached(*v)) {
          {
            auto st = v->state_mut();
            if (st->scroll) set_phase(*st->scroll, ScrollPhase::Idle);
          }
          send_position(s, v);
          if (auto st = v->state_mut(); st->scroll) st->scroll->ticking = false;
          return surface::TaskResult::done();
        }
        if (!tick(s, v, now_s * 1000.0)) return surface::TaskResult::done();
        // Every frame while the view moves or fades; the deadline only tells
        // when the next change is due at the latest.
        input::request_frame(s);
        return surface::TaskResult::again();
      },
      std::nullopt});
  input::request_frame(surface);
}

void ScrollView::scroll_to_offset(Surface& surface, const ViewRef& view, float target,
                                  double duration_ms, bool momentum_end, bool scroll_end) {
  std::optional<Snapshot> snap = snapshot(view);
  if (!snap) return;
  // 1.
  target = clamp_to(target, snap->b.min, snap->b.upper);
  // 2.
  if (duration_ms <= 0 || std::fabs(target - snap->offset) < 0.5f) {
    if (auto st = view->state_mut(); st->scroll) set_phase(*st->scroll, ScrollPhase::Idle);
    set_offset(surface, view, target);
    if (momentum_end) dispatch_event(surface, view, EventKind::MomentumEnd);
    if (scroll_end) finish_scroll_end(surface, view);
    return;
  }
  // 3.
  {
    auto st = view->state_mut();
    ScrollState& s = *st->scroll;
    set_phase(s, ScrollPhase::Animating);
    s.anim_momentum_end = momentum_end;
    s.anim_scroll_end = scroll_end;
    s.anim_from = snap->offset;
    s.anim_to = target;
    s.anim_start_ms = input::surface_now_ms(surface);
    s.anim_duration_ms = duration_ms;
  }
  ensure_ticking(surface, view);
}

void ScrollView::scroll_to_offset(Surface& surface, const ViewRef& view, float x, float y) {
  float target = 0;
  {
    const auto st = view->state();
    if (!st->scroll) return;
    const ScrollState& s = *st->scroll;
    target = bounds_of(s, st->frame.width, st->frame.height).near_inset + (s.horizontal ? x : y);
  }
  stop_animation(surface, view);
  scroll_to_offset(surface, view, target, 0.0, false, false);
}

void ScrollView::stop_animation(Surface& surface, const ViewRef& view) {
  bool momentum_end = false;
  {
    auto st = view->state_mut();
    if (!st->scroll) return;
    ScrollState& s = *st->scroll;
    const ScrollPhase p = phase_of(s);
    momentum_end = p == ScrollPhase::Momentum || (p == ScrollPhase::Animating && s.anim_momentum_end);
    set_phase(s, ScrollPhase::Idle);
  }
  if (momentum_end) dispatch_event(surface, view, EventKind::MomentumEnd);
}

std::optional<RequestTarget> ScrollView::apply_request(const ViewRef& view,
                                                       const kiz_core::core::PlatformRequest& r) {
  namespace rq = kiz_core::core::request;
  auto st = view->state_mut();
  if (!st->scroll) return std::nullopt;
  ScrollState& s = *st->scroll;
  const Bounds b = bounds_of(s, st->frame.width, st->frame.height);
  std::optional<RequestTarget> out;
  if (const auto* to = std::get_if<rq::ScrollTo>(&r)) {
    out = RequestTarget{to->animated, b.near_inset + (s.horizontal ? to->x : to->y)};
  } else if (const auto* end = std::get_if<rq::ScrollToEnd>(&r)) {
    out = RequestTarget{end->animated, b.max};
  } else if (std::holds_alternative<rq::ScrollToIndex>(r) || std::holds_alternative<rq::ZoomTo>(r)) {
    KIZ_DEBUG("kiz_core::scroll", "scroll: {} is not supported", r);
    return std::nullopt;
  } else {
    return std::nullopt;
  }
  ++s.request_sequence;
  s.position_pending = true;
  out->target = clamp_to(out->target, b.min, b.upper);
  return out;
}

void ScrollView::handle_request(Surface& surface, const ViewRef& view,
                                const kiz_core::core::PlatformRequest& r) {
  std::optional<RequestTarget> t = apply_request(view, r);
  if (!t) return;
  stop_animation(surface, view);
  if (t->animated) {
    scroll_to_offset(surface, view, t->target, 300.0, false, true);
  } else {
    set_offset(surface, view, t->target);
  }
  send_position(surface, view);
}

void ScrollView::shift_by(Surface& surface, const ViewRef& view, float dx, float dy) {
  float next = 0, delta = 0;
  {
    auto st = view->state_mut();
    if (!st->scroll) return;
    ScrollState& s = *st->scroll;
    // 1.
    ++s.request_sequence;
    delta = s.horizontal ? dx : dy;
    // 2.
    switch (phase_of(s)) {
      case ScrollPhase::Animating:
        s.anim_from += delta;
        s.anim_to += delta;
        break;
      case ScrollPhase::Dragging:
      case ScrollPhase::ScrollbarDragging:
        s.drag_start += delta;
        break;
      default:
        break;
    }
    // 3.
    s.position_pending = true;
    next = main_offset(s) + delta;
  }
  if (delta != 0) set_offset(surface, view, next);
  // 4.
  send_position(surface, view);
}

void ScrollView::key_scroll(Surface& surface, const ViewRef& view, uint8_t kind, float amount,
                            bool horizontal_key) {
  float target = 0;
  {
    const auto st = view->state();
    if (!st->scroll) return;
    const ScrollState& s = *st->scroll;
    const Bounds b = bounds_of(s, st->frame.width, st->frame.height);
    // 1.
    const float base = phase_of(s) == ScrollPhase::Animating ? s.anim_to : main_offset(s);
    // 2.
    if (kind == 0 && horizontal_key && s.mirrored) amount = -amount;
    // 3.
    switch (kind) {
      case 0: target = base + amount; break;
      case 1: target = base + amount * std::max(0.875f * b.extent, 40.0f); break;
      case 2: target = b.min; break;
      default: target = b.upper; break;
    }
    target = clamp_to(target, b.min, b.upper);
  }
  // 4.
  stop_animation(surface, view);
  scroll_to_offset(surface, view, target, 200.0, false, true);
}

std::optional<PropsChange> ScrollView::apply_props(const ViewRef& view,
                                                   const ScrollPropsRecord& p) {
  auto st = view->state_mut();
  if (!st->scroll) return std::nullopt;
  ScrollState& s = *st->scroll;
  PropsChange change;
  change.insets_changed = s.props.insets != p.content_inset;
  change.indicator_changed = s.props.refresh_offset != p.refresh_indicator_extent;
  s.snap_offsets = p.snap_offsets;
  s.props.refresh_offset = p.refresh_indicator_extent;
  s.props.insets = p.content_inset;
  s.snap_interval = p.snap_interval;
  s.deceleration_rate = p.deceleration_rate;
  s.paging = p.paging;
  s.scrollable = p.scrollable;
  s.bounces = p.bounces;
  s.disable_interval_momentum = p.disable_interval_momentum;
  s.snap_alignment = p.snap_alignment;
  // 1.
  const ScrollPhase phase = phase_of(s);
  if (!s.scrollable && (phase == ScrollPhase::Dragging || phase == ScrollPhase::ScrollbarDragging ||
                        phase == ScrollPhase::WheelScrolling)) {
    set_phase(s, ScrollPhase::Idle);
  }
  // 3.
  if (change.indicator_changed && !s.horizontal && s.refreshing && s.offset.y < 0 &&
      phase_of(s) != ScrollPhase::Dragging) {
    change.resettle = true;
    change.rest_offset = s.props.refresh_offset.value_or(kBuiltInIndicatorExtent);
  }
  return change;
}

bool ScrollView::tick(Surface& surface, const ViewRef& view, double now) {
  std::optional<Snapshot> snap = snapshot(view);
  if (!snap) return false;
  const Bounds& b = snap->b;
  switch (snap->phase) {
    case ScrollPhase::Idle:
      // Content shrank below the offset: back to the bound, without events.
      if (snap->offset > b.upper + 0.5f) set_offset(surface, view, b.upper);
      break;
    case ScrollPhase::Dragging:
    case ScrollPhase::ScrollbarDragging:
      break;
    case ScrollPhase::WheelScrolling: {
      bool ended = false, snapping = false;
      float accumulated = 0;
      {
        auto st = view->state_mut();
        ScrollState& s = *st->scroll;
        if (!s.wheel_gesture && now - s.phase_time_ms > 150) {
          ended = true;
          accumulated = s.accumulated;
          snapping = snapping_configured(s);
          set_phase(s, ScrollPhase::Idle);
        }
      }
      if (ended) {
        if (snapping) {
          const float direction =
              std::fabs(accumulated) >= 1 ? 0.6f * (accumulated > 0 ? 1.0f : -1.0f) : 0.0f;
          release(surface, view, 0.0f, direction);
        } else {
          finish_scroll_end(surface, view);
        }
      }
      break;
    }
    case ScrollPhase::Momentum: {
      double rate = 0, velocity = 0, last = 0;
      {
        const auto st = view->state();
        rate = decay_rate(*st->scroll);
        velocity = st->scroll->velocity;
        last = st->scroll->phase_time_ms;
      }
      const double dt = std::max(0.0, now - last);
      const double decay = std::pow(rate, dt);
      const auto next = static_cast<float>(snap->offset + velocity * (decay - 1) / std::log(rate));
      velocity *= decay;
      bool finish = false;
      if (std::fabs(velocity) < 0.01 || next <= b.min) {
        set_offset(surface, view, clamp_to(next, b.min, b.upper));
        finish = true;
      } else {
        set_offset(surface, view, clamp_to(next, b.min, b.upper));
        if (next < b.max) {
          auto st = view->state_mut();
          st->scroll->velocity = static_cast<float>(velocity);
          st->scroll->phase_time_ms = now;
        } else {
          finish = true;
        }
      }
      if (finish) {
        if (auto st = view->state_mut(); st->scroll) set_phase(*st->scroll, ScrollPhase::Idle);
        dispatch_event(surface, view, EventKind::MomentumEnd);
        finish_scroll_end(surface, view);
      }
      break;
    }
    case ScrollPhase::Animating: {
      float from = 0, to = 0;
      double start = 0, duration = 0;
      bool momentum_end = false, scroll_end = false;
      {
        const auto st = view->state();
        const ScrollState& s = *st->scroll;
        from = s.anim_from;
        to = s.anim_to;
        start = s.anim_start_ms;
        duration = s.anim_duration_ms;
        momentum_end = s.anim_momentum_end;
        scroll_end = s.anim_scroll_end;
      }
      const double p = duration > 0 ? (now - start) / duration : 1.0;
      set_offset(surface, view, from + (to - from) * ease_out_cubic(p));
      if (p >= 1) {
        if (auto st = view->state_mut(); st->scroll) set_phase(*st->scroll, ScrollPhase::Idle);
        if (momentum_end) dispatch_event(surface, view, EventKind::MomentumEnd);
        if (scroll_end) finish_scroll_end(surface, view);
      }
      break;
    }
  }
  // After the phase step, every tick: 1. the position message.
  send_position(surface, view);
  // 2 and 3. The indicator and the built-in spinner.
  bool repaint = false, keep = false;
  {
    auto st = view->state_mut();
    if (!st->scroll) return false;
    ScrollState& s = *st->scroll;
    const ScrollPhase phase = phase_of(s);
    if (phase == ScrollPhase::ScrollbarDragging) {
      s.indicator_shown_ms = now;
    } else if (s.indicator_opacity > 0) {
      const double elapsed = now - s.indicator_shown_ms;
      const float opacity =
          elapsed < 700 ? 1.0f : std::max(0.0f, static_cast<float>(1 - (elapsed - 700) / 300));
      if (opacity != s.indicator_opacity) {
        s.indicator_opacity = opacity;
        repaint = true;
      }
    }
    bool spinning = false;
    if (!s.horizontal && s.offset.y < 0 && s.refreshing && !s.props.refresh_offset) {
      constexpr double kTurn = 2 * std::numbers::pi;
      s.spinner_angle = static_cast<float>(std::fmod(kTurn * now / 1000.0, kTurn));
      spinning = true;
      repaint = true;
    }
    // 4.
    keep = (phase == ScrollPhase::WheelScrolling && !s.wheel_gesture) ||
           phase == ScrollPhase::Momentum || phase == ScrollPhase::Animating ||
           (phase != ScrollPhase::ScrollbarDragging && s.indicator_opacity > 0) || spinning;
    if (!keep) s.ticking = false;
  }
  if (repaint) View::mark_ancestors(view);
  return keep;
}

std::optional<double> ScrollView::next_deadline(const ViewRef& view, double now) {
  const auto st = view->state();
  if (!st->scroll) return std::nullopt;
  const ScrollState& s = *st->scroll;
  std::optional<double> t;
  switch (phase_of(s)) {
    case ScrollPhase::WheelScrolling:
      if (!s.wheel_gesture) t = s.phase_time_ms + 150;
      break;
    case ScrollPhase::Momentum: {
      const double rate = decay_rate(s);
      const double v = std::fabs(s.velocity);
      t = s.phase_time_ms;
      if (v >= 0.01 && rate >= 0 && rate < 1) {
        *t += std::max(0.0, std::log(0.01 / v) / std::log(rate));
      }
      break;
    }
    case ScrollPhase::Animating:
      t = s.anim_start_ms + s.anim_duration_ms;
      break;
    default:
      break;
  }
  if (t) *t = std::max(*t, now) + 1;
  return t;
}

// --- Gestures ------------------------------------------------------------------

void ScrollView::begin_drag(Surface& surface, const ViewRef& view) {
  {
    const auto st = view->state();
    if (!st->scroll || !st->scroll->scrollable) return;
  }
  stop_animation(surface, view);
  {
    auto st = view->state_mut();
    ScrollState& s = *st->scroll;
    const float start = main_offset(s);
    set_phase(s, ScrollPhase::Dragging);
    s.drag_start = start;
  }
  dispatch_event(surface, view, EventKind::ScrollDragStart);
}

void ScrollView::drag_to(Surface& surface, const ViewRef& view, float dx, float dy,
                         bool absolute) {
  float result = 0;
  {
    auto st = view->state_mut();
    if (!st->scroll || phase_of(*st->scroll) != ScrollPhase::Dragging) return;
    ScrollState& s = *st->scroll;
    const Bounds b = bounds_of(s, st->frame.width, st->frame.height);
    // 1 and 2.
    const float d = pointer_delta(s, dx, dy);
    s.accumulated = absolute ? d : s.accumulated + d;
    const float raw = s.drag_start + s.accumulated;
    // 3 to 5. Past a bound the drag meets a resistance that grows with the
    // distance (or stops at the bound without `bounces`).
    const float l = std::max(b.extent, 1.0f);
    const auto rubber = [l](float x) { return (1 - 1 / (x * 0.55f / l + 1)) * l; };
    if (raw < b.min) {
      result = s.bounces ? b.min - rubber(b.min - raw) : b.min;
    } else if (raw <= b.upper) {
      result = raw;
    } else {
      result = s.bounces ? b.upper + rubber(raw - b.upper) : b.upper;
    }
  }
  // 6.
  set_offset(surface, view, result);
}

void ScrollView::end_drag(Surface& surface, const ViewRef& view, float vx, float vy) {
  float v = 0;
  bool refresh = false;
  {
    auto st = view->state_mut();
    if (!st->scroll || phase_of(*st->scroll) != ScrollPhase::Dragging) return;
    ScrollState& s = *st->scroll;
    // 1.
    v = !s.horizontal ? -vy : (s.mirrored ? vx : -vx);
    // 2.
    if (!s.horizontal && !s.refreshing && st->events.has(bit(EventKind::Refresh))) {
      const float threshold =
          s.props.refresh_offset ? -*s.props.refresh_offset : -kBuiltInRefreshTrigger;
      refresh = s.offset.y <= threshold;
    }
    // 3.
    set_phase(s, ScrollPhase::Idle);
  }
  dispatch_event(surface, view, EventKind::ScrollDragEnd);
  // 4.
  if (refresh) {
    uint32_t node = 0;
    {
      auto st = view->state_mut();
      st->scroll->refreshing = true;
      node = st->node_id;
    }
    input::dispatch_node_event(surface, node, EventKind::Refresh, payload::Other<0>{});
  }
  // 5.
  release(surface, view, v / 1000.0f, 0.0f);
}

void ScrollView::wheel(Surface& surface, const ViewRef& view, float dx, float dy) {
  bool restart = false;
  {
    const auto st = view->state();
    if (!st->scroll || !st->scroll->scrollable) return;
    restart = phase_of(*st->scroll) != ScrollPhase::WheelScrolling;
  }
  if (restart) stop_animation(surface, view);
  float next = 0;
  {
    auto st = view->state_mut();
    ScrollState& s = *st->scroll;
    const Bounds b = bounds_of(s, st->frame.width, st->frame.height);
    const float current = main_offset(s);
    const float d = wheel_delta(s, dx, dy);
    // A step never pushes past a bound, nor pulls back an offset that is
    // already beyond one.
    next = clamp_to(current + d, std::min(b.min, current), std::max(b.upper, current));
    if (restart) set_phase(s, ScrollPhase::WheelScrolling);
    s.phase = static_cast<uint8_t>(ScrollPhase::WheelScrolling);
    s.accumulated += d;
    s.phase_time_ms = input::surface_now_ms(surface);
  }
  set_offset(surface, view, next);
  ensure_ticking(surface, view);
}

void ScrollView::begin_scrollbar_drag(Surface& surface, const ViewRef& view) {
  if (!view->state()->scroll) return;
  stop_animation(surface, view);
  {
    auto st = view->state_mut();
    ScrollState& s = *st->scroll;
    const float start = main_offset(s);
    set_phase(s, ScrollPhase::ScrollbarDragging);
    s.drag_start = start;
    s.indicator_shown_ms = input::surface_now_ms(surface);
    s.indicator_opacity = 1.0f;
    s.indicator_fading = false;
  }
  View::mark_ancestors(view);
  dispatch_event(surface, view, EventKind::ScrollDragStart);
}

void ScrollView::end_scrollbar_drag(Surface& surface, const ViewRef& view) {
  {
    auto st = view->state_mut();
    if (!st->scroll || phase_of(*st->scroll) != ScrollPhase::ScrollbarDragging) return;
    ScrollState& s = *st->scroll;
    set_phase(s, ScrollPhase::Idle);
    s.indicator_shown_ms = input::surface_now_ms(surface);
  }
  ensure_ticking(surface, view);  // the bar fades
  dispatch_event(surface, view, EventKind::ScrollDragEnd);
  release(surface, view, 0.0f, 0.0f);
}

void ScrollView::drag_thumb_by(Surface& surface, const ViewRef& view, float dx, float dy) {
  float start = 0;
  {
    const auto st = view->state();
    if (!st->scroll || phase_of(*st->scroll) != ScrollPhase::ScrollbarDragging) return;
    start = st->scroll->drag_start;
  }
  const ThumbDragResult r = thumb_drag_offset(view, start, dx, dy);
  if (r.kind == ThumbDrag::Offset) set_offset(surface, view, r.offset);
}

void ScrollView::hover_scrollbar(Surface& surface, const ViewRef& view, float x, float y) {
  bool hit = false;
  {
    const std::array<float, 4> visible = input::visible_rect(view);
    const auto st = view->state();
    if (!st->scroll) return;
    hit = thumb_hit(*st->scroll, st->frame.width, st->frame.height, visible, x, y);
  }
  if (!hit || wake_indicator(view, surface) != WakeResult::Woken) return;
  View::mark_ancestors(view);
  ensure_ticking(surface, view);  // the bar fades later
}

void ScrollView::begin_wheel_gesture(Surface& surface, const ViewRef& view) {
  {
    const auto st = view->state();
    if (!st->scroll || !st->scroll->scrollable) return;
  }
  stop_animation(surface, view);
  {
    auto st = view->state_mut();
    ScrollState& s = *st->scroll;
    set_phase(s, ScrollPhase::WheelScrolling);
    s.wheel_gesture = true;
    s.phase_time_ms = input::surface_now_ms(surface);
  }
  dispatch_event(surface, view, EventKind::ScrollDragStart);
}

void ScrollView::end_wheel_gesture(Surface& surface, const ViewRef& view, float vx, float vy) {
  float v = 0, accumulated = 0;
  bool gesture = false;
  {
    auto st = view->state_mut();
    if (!st->scroll || phase_of(*st->scroll) != ScrollPhase::WheelScrolling) return;
    ScrollState& s = *st->scroll;
    v = wheel_delta(s, vx, vy) / 1000.0f;
    accumulated = s.accumulated;
    gesture = s.wheel_gesture;
    set_phase(s, ScrollPhase::Idle);
  }
  if (gesture) dispatch_event(surface, view, EventKind::ScrollDragEnd);
  const float direction =
      std::fabs(accumulated) >= 1 && v == 0 ? std::copysign(0.6f, accumulated) : 0.0f;
  release(surface, view, v, direction);
}

void ScrollView::release(Surface& surface, const ViewRef& view, float velocity,
                         float direction) {
  float c = 0;
  Bounds b;
  std::optional<float> snap;
  {
    const auto st = view->state();
    if (!st->scroll) return;
    const ScrollState& s = *st->scroll;
    b = bounds_of(s, st->frame.width, st->frame.height);
    c = main_offset(s);
    snap = snap_target(s, st->frame.width, st->frame.height, velocity, direction);
  }
  // 2. Overscrolled: settle back inside.
  if (c < b.min - 0.5f || c > b.max + 0.5f) {
    scroll_to_offset(surface, view, clamp_to(c, b.min, b.upper), 300.0, false, true);
    return;
  }
  // 3. Snapping.
  if (snap) {
    const double duration = settle_duration(*snap - c, velocity);
    if (duration > 0) dispatch_event(surface, view, EventKind::MomentumStart);
    scroll_to_offset(surface, view, *snap, duration, duration > 0, true);
    return;
  }
  // 4. A fling into the range.
  if (std::fabs(velocity) > 0.05f && ((velocity > 0 && c < b.max) || (velocity < 0 && c > b.min))) {
    {
      auto st = view->state_mut();
      ScrollState& s = *st->scroll;
      set_phase(s, ScrollPhase::Momentum);
      s.velocity = velocity;
      s.phase_time_ms = input::surface_now_ms(surface);
    }
    dispatch_event(surface, view, EventKind::MomentumStart);
    ensure_ticking(surface, view);
    return;
  }
  // 5.
  if (auto st = view->state_mut(); st->scroll) set_phase(*st->scroll, ScrollPhase::Idle);
  finish_scroll_end(surface, view);
}

ViewRef find_wheel_target(const std::vector<ViewRef>& views, float dx, float dy) {
  // 1 and 2.
  const bool horizontal = std::fabs(dx) > std::fabs(dy);
  bool axis_match = false;
  for (const ViewRef& v : views) {
    const auto st = v->state();
    if (st->scroll && st->scroll->horizontal == horizontal) axis_match = true;
  }
  // 3 to 6.
  for (const ViewRef& v : views) {
    const auto st = v->state();
    if (!st->scroll) continue;  // text inputs do not scroll by wheel yet
    const ScrollState& s = *st->scroll;
    if (axis_match && s.horizontal != horizontal) continue;
    if (!s.scrollable) continue;
    const Bounds b = bounds_of(s, st->frame.width, st->frame.height);
    if (!(b.max > b.min)) continue;
    const float d = wheel_delta(s, dx, dy);
    const float offset = main_offset(s);
    if ((d > 0 && offset < b.max - 0.5f) || (d < 0 && offset > b.min + 0.5f)) return v;
  }
  return nullptr;
}

std::optional<decor::Thumb> visible_thumb_rect(const ScrollState& s, float width, float height,
                                               const std::array<float, 4>& visible) noexcept {
  // A NaN component takes the visible maximum.
  const float vx1 = std::isnan(width) ? visible[0] + visible[2]
                                      : std::min(visible[0] + visible[2], width);
  const float vy1 = std::isnan(height) ? visible[1] + visible[3]
                                       : std::min(visible[1] + visible[3], height);
  const float vx0 = std::max(visible[0], 0.0f), vy0 = std::max(visible[1], 0.0f);
  if (!(vx0 < vx1) || !(vy0 < vy1)) return std::nullopt;
  std::optional<decor::Thumb> t = decor::scroll_thumb_rect(s, width, height);
  if (!t) return std::nullopt;
  if (s.horizontal) {
    t->rect.y = vy1 - 5.0f;
  } else {
    t->rect.x = vx1 - 5.0f;
  }
  return t;
}

bool thumb_hit(const ScrollState& s, float width, float height,
               const std::array<float, 4>& visible, float x, float y) noexcept {
  if (!s.scrollbar || !s.scrollable) return false;
  const std::optional<decor::Thumb> t = visible_thumb_rect(s, width, height, visible);
  if (!t) return false;
  const float vx1 = std::isnan(width) ? visible[0] + visible[2]
                                      : std::min(visible[0] + visible[2], width);
  const float vy1 = std::isnan(height) ? visible[1] + visible[3]
                                       : std::min(visible[1] + visible[3], height);
  const decor::RectF& r = t->rect;
  if (s.horizontal) {
    return vy1 - 12 <= y && y <= vy1 && r.x - 4 <= x && x <= r.x + r.width + 4;
  }
  return vx1 - 12 <= x && x <= vx1 && r.y - 4 <= y && y <= r.y + r.height + 4;
}

ViewRef scrollbar_target(const std::vector<ViewRef>& path, float x, float y) {
  for (const ViewRef& v : path) {
    if (!v->state()->scroll) continue;
    const view::Point p = input::local_point(v, x, y);
    const std::array<float, 4> visible = input::visible_rect(v);
    const auto st = v->state();
    if (thumb_hit(*st->scroll, st->frame.width, st->frame.height, visible, p.x, p.y)) return v;
  }
  return nullptr;
}

ThumbDragResult thumb_drag_offset(const ViewRef& view, float start_offset, float dx, float dy) {
  const auto st = view->state();
  if (!st->scroll) return {};
  const ScrollState& s = *st->scroll;
  const std::optional<decor::Thumb> t = decor::scroll_thumb_rect(s, st->frame.width, st->frame.height);
  if (!t) return {ThumbDrag::NoThumb, 0};
  const Bounds b = bounds_of(s, st->frame.width, st->frame.height);
  float delta = s.horizontal ? dx : dy;
  if (s.horizontal && s.mirrored) delta = -delta;
  const float moved = t->free > 0 ? delta * b.max / t->free : 0.0f;
  return {ThumbDrag::Offset, clamp_to(start_offset + moved, b.min, std::max(b.max, b.min))};
}

WakeResult wake_indicator(const ViewRef& view, const Surface& surface) {
  auto st = view->state_mut();
  if (!st->scroll) return WakeResult::NoState;
  ScrollState& s = *st->scroll;
  if (!decor::scroll_thumb_rect(s, st->frame.width, st->frame.height) || !s.scrollbar ||
      !s.scrollable) {
    return WakeResult::Unchanged;
  }
  s.indicator_shown_ms = input::surface_now_ms(surface);
  if (s.indicator_opacity == 1.0f) return WakeResult::Unchanged;
  s.indicator_opacity = 1.0f;
  s.indicator_fading = false;
  return WakeResult::Woken;
}

float ease_out_cubic(double t) noexcept {
  const double c = std::clamp(std::isnan(t) ? 1.0 : t, 0.0, 1.0);
  return static_cast<float>(1 - (1 - c) * (1 - c) * (1 - c));
}

double settle_duration(float distance, float velocity) noexcept {
  if (std::fabs(distance) < 0.5f) return 0;
  if (distance * velocity <= 0) return 300;
  return std::clamp(3.0 * std::fabs(distance) / std::fabs(velocity), 180.0, 600.0);
}

std::optional<float> snap_target(const ScrollState& s, float width, float height, float velocity,
                                 float direction) {
  if (!snapping_configured(s)) return std::nullopt;
  const Bounds b = bounds_of(s, width, height);
  const float c = main_offset(s);
  const double rate = decay_rate(s);
  // Reported coordinates.
  const float current = c - b.near_inset;
  const auto projected = static_cast<float>(c + velocity / -std::log(rate) - b.near_inset);
  const float dir = direction != 0 ? direction : velocity;
  const float top = std::max(0.0f, b.max - b.near_inset);
  // 1. The snap list.
  std::vector<float> list;
  if (s.snap_interval > 0) {
    const float h = s.snap_interval;
    const float shift = s.snap_alignment == 1   ? (b.extent - h) / 2
                        : s.snap_alignment == 2 ? b.extent - h
                                                : 0.0f;
    const float n = std::max(0.0f, std::floor((top + shift) / h));
    for (float k = 0; k <= n && list.size() < 100000; ++k) {
      list.push_back(clamp_to(k * h - shift, 0.0f, top));
    }
  } else if (!s.snap_offsets.empty()) {
    for (float o : s.snap_offsets) list.push_back(clamp_to(o, 0.0f, top));
  } else {
    const float page = std::max(b.extent, 1.0f);
    const float n = std::floor(top / page);
    for (float k = 0; k <= n && list.size() < 100000; ++k) list.push_back(std::min(k * page, top));
  }
  if (list.empty()) list.push_back(0.0f);
  // 2.
  const bool strict =
      s.disable_interval_momentum || (s.snap_interval <= 0 && s.snap_offsets.empty());
  const float ref = strict ? current : projected;
  // 3 to 5.
  float out = 0;
  if (dir > 0.3f) {
    out = top;
    for (float l : list) {
      if (strict ? l > ref + 0.5f : l >= ref - 0.5f) {
        out = l;
        break;
      }
    }
  } else if (dir < -0.3f) {
    out = 0;
    for (size_t i = list.size(); i-- > 0;) {
      const float l = list[i];
      if (strict ? l < ref - 0.5f : l <= ref + 0.5f) {
        out = l;
        break;
      }
    }
  } else {
    out = list.front();
    for (float l : list) {
      if (std::fabs(l - ref) < std::fabs(out - ref)) out = l;
    }
  }
  return out + b.near_inset;
}

}  // namespace kiz_platform_windows::scroll
