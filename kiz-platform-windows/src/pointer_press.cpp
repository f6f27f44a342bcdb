// The press recogniser: each pressed pointer gets one `PointerRecord` that
// decides what the press becomes: a tap, a long press, a pan of a component
// or a drag of a scroll view's content.
#include <algorithm>
#include <cmath>

#include <kiz_core/base/log.hpp>
#include <kiz_platform_windows/hit_test.hpp>
#include <kiz_platform_windows/input.hpp>
#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/input_timer.hpp>
#include <kiz_platform_windows/scroll.hpp>
#include <kiz_platform_windows/surface.hpp>

namespace kiz_platform_windows::input {

namespace payload = kiz_core::element::payload;
using kiz_core::core::EventKind;
using view::View;

namespace {

constexpr uint8_t bit(EventKind k) noexcept { return static_cast<uint8_t>(k); }

bool same_pointer(const PointerRecord& r, bool touch_or_pen, uint32_t id) noexcept {
  // At most one mouse record exists: its id is not compared.
  return touch_or_pen ? r.touch_or_pen && r.pointer_id == id : !r.touch_or_pen;
}

// take_record: the pointer's record out of the list (the last record moves
// into its place).
std::optional<PointerRecord> take_record(InputState& st, bool touch_or_pen, uint32_t id) {
  auto list = st.records.write();
  for (size_t i = 0; i < list->size(); ++i) {
    if (same_pointer((*list)[i], touch_or_pen, id)) {
      PointerRecord r = std::move((*list)[i]);
      if (i + 1 != list->size()) (*list)[i] = std::move(list->back());
      list->pop_back();
      return r;
    }
  }
  return std::nullopt;
}

void put_record(InputState& st, PointerRecord r) { st.records.write()->push_back(std::move(r)); }

bool target_listens(const PointerRecord& r, EventKind k) noexcept {
  return r.target_events.has(bit(k));
}

void arm_press_timer(Surface& surface, const PointerRecord& r, double delay_ms, bool long_press) {
  PressTimerCapture capture{r.touch_or_pen, r.pointer_id, surface.weak_from_this(), r.press_id};
  const double d = std::isnan(delay_ms) ? 0.0 : std::clamp(delay_ms, 0.0, 4294967295.0);
  (void)schedule_once(static_cast<uint64_t>(d), [capture, long_press] {
    if (long_press) {
      long_press_timer(capture);
    } else {
      press_in_timer(capture);
    }
  });
}

// The release slop: the point mapped into the press view lies within 8 px
// of its bounds grown by its hit slop.
bool inside_release_slop(const PointerRecord& r) {
  if (!r.press_view) return false;
  const Point p = local_point(r.press_view, r.last.x, r.last.y);
  const auto s = r.press_view->state();
  const HitSlop slop = hit_slop_of(*s);
  return -kReleaseSlop - slop.left <= p.x && -kReleaseSlop - slop.top <= p.y &&
         p.x <= s->frame.width + slop.right + kReleaseSlop &&
         p.y <= s->frame.height + slop.bottom + kReleaseSlop;
}

void press_down_if_due(const Surface& surface, PointerRecord& r) {
  if (r.pressed_in) return;
  r.pressed_in = true;
  if (target_listens(r, EventKind::PressDown)) {
    detail::send_press_event(surface, r, EventKind::PressDown);
  }
}

// pan_payload: the Pan payload of a record: the node's pan offsets (none
// until animated values are bound to pans), the translation since the press
// and the release velocity.
payload::Pan pan_payload(const PointerRecord& r, Point translation) {
  payload::Pan p;
  p.translation = {translation.x, translation.y};
  const Point v = r.release_velocity();
  p.velocity = {v.x, v.y};
  return p;
}

void send_pan_start(const Surface& surface, const PointerRecord& r) {
  if (!r.gesture_view || !r.gesture_view->state()->events.has(bit(EventKind::PanStart))) return;
  dispatch_node_event(surface, r.gesture_view->node_id(), EventKind::PanStart,
                      pan_payload(r, {0, 0}));
}

// deliver_to_handler: one input of a press to the content that follows it,
// at a window point; as from the mouse's left button, whatever the pointer.
bool deliver_to_handler(const ContentHandler& h, uint8_t phase, Point window,
                        uint32_t click_count, window::Modifiers modifiers) {
  const Point local = local_point(h.view, window.x, window.y);
  view::HandlerPointerEvent e;
  e.modifiers = modifiers.bits;
  e.local = {local.x - h.rect[0], local.y - h.rect[1]};
  e.click_count = static_cast<int32_t>(click_count);
  e.phase = phase;
  return h.handler->on_pointer(e);
}

// press_timer_body: the shared part of the two press timers.
template <class F>
void press_timer_body(const PressTimerCapture& c, F&& on_press) {
  std::shared_ptr<Surface> surface = c.surface.lock();
  if (!surface) return;
  InputState& st = input_state(*surface);
  std::optional<PointerRecord> r = take_record(st, c.touch_or_pen, c.pointer_id);
  if (!r) return;
  if (r->press_state != 2 && r->press_id == c.press_id) on_press(*surface, *r);
  put_record(st, std::move(*r));
}

}  // namespace

void PointerRecord::add_sample(double time_ms, Point p) noexcept {
  samples[next_sample] = Sample{time_ms, p.x, p.y};
  next_sample = (next_sample + 1) % samples.size();
  if (sample_count < samples.size()) ++sample_count;
}

Point PointerRecord::release_velocity() const noexcept {
  if (sample_count < 2) return {};
  const size_t n = samples.size();
  const auto at = [&](uint64_t back) -> const Sample& {  // 0 the newest
    return samples[(next_sample + n - 1 - back) % n];
  };
  const Sample& newest = at(0);
  const Sample* oldest = &newest;
  for (uint64_t back = 1; back < sample_count; ++back) {
    const Sample& s = at(back);
    if (newest.time - s.time > kVelocityWindowMs) break;
    oldest = &s;
  }
  const double dt = newest.time - oldest->time;
  if (dt < 1) return {};
  const double k = 1000.0 / dt;
  return Point{static_cast<float>((newest.x - oldest->x) * k),
               static_cast<float>((newest.y - oldest->y) * k)};
}

void press_start(Surface& surface, const PointerInput& in) {
  InputState& st = input_state(surface);
  const bool touch_or_pen = in.touch || in.pen;
  const double now = in.time * 1000.0;
  const Point at{in.x, in.y};
  // 1. A lost up: the old record ends as canceled.
  if (std::optional<PointerRecord> stale = take_record(st, touch_or_pen, in.pointer_id)) {
    finish_pointer(surface, *stale, true);
  }
  // 2.
  HitResult hit = hit_at(surface, at.x, at.y, true);
  if (!hit) return;
  const uint32_t click_count = std::max<uint32_t>(in.click_count, 1);
  // 3. Custom content under the point takes the press when it handles the
  // down; else the view under the point is used.
  std::optional<ContentHandler> handler;
  if (hit.handler) {
    ContentHandler h{hit.view, hit.handler, hit.rect};
    if (deliver_to_handler(h, 0, at, click_count, in.modifiers)) {
      handler = std::move(h);
    } else {
      hit = hit_at(surface, at.x, at.y, false);
      if (!hit) return;
    }
  }
  ViewRef press_view = hit.view;
  // 4. A mouse press on a scroll bar's thumb drags it.
  if (!touch_or_pen && !handler) {
    if (ViewRef bar = scroll::scrollbar_target(ancestors(press_view), at.x, at.y)) {
      PointerRecord r;
      r.touch_or_pen = false;
      r.pointer_id = in.pointer_id;
      r.gesture = GestureState::ScrollBarDrag;
      r.gesture_view = bar;
      r.anchor = r.start = r.last = at;
      r.last_time = now;
      r.add_sample(now, at);
      r.press_state = 2;
      r.input_modifiers = in.modifiers;
      scroll::ScrollView::begin_scrollbar_drag(surface, bar);
      put_record(st, std::move(r));
      return;
    }
  }
  // 5. FIXME: text inputs and the selection handlers take presses once
  // those layers exist.
  // 6.
  const bool sole = st.records.read()->empty();
  if (sole) st.gesture_block = false;
  const std::vector<ViewRef> path = ancestors(press_view);
  GestureCandidates c;
  {
    const CandidateSwitches sw{touch_or_pen, handler.has_value(), false, sole};
    const auto registry = st.gestures.read();
    for (const ViewRef& v : path) collect_candidates(c, v, candidate_input(v, &*registry), sw);
  }
  PointerRecord r;
  // 7. The press target: an interactive text span under the point that
  // takes presses (its events go to the span's node, in the coordinates of
  // the press view), else the innermost pressable view of the path that is
  // not disabled.
  bool target = false;
  if (handler) {
    // Content that follows the press gets no press events.
  } else if (std::optional<HoveredSpan> span = span_at(press_view, at);
             span && is_pressable(span->events)) {
    target = true;
    r.press_node = span->node;
    r.target_events = span->events;
    r.long_press_delay = press_view->state()->long_press_delay.value_or(kDefaultLongPressMs);
  } else {
    for (const ViewRef& v : path) {
      const auto s = v->state();
      if (!is_pressable(s->events) || s->disabled) continue;
      target = true;
      r.press_node = v->node_id();
      r.target_events = s->events;
      r.long_press_delay = s->long_press_delay.value_or(kDefaultLongPressMs);
      break;
    }
  }
  if (target) {
    r.press_id = st.press_counter++;
  } else {
    r.press_state = 2;
  }
  r.press_view = press_view;
  // 8.
  r.record_number = ++st.record_counter;
  r.touch_or_pen = touch_or_pen;
  r.pointer_id = in.pointer_id;
  r.press_handler = std::move(handler);
  r.click_count = click_count;
  r.input_modifiers = in.modifiers;
  r.start = r.last = at;
  r.last_time = now;
  r.add_sample(now, at);
  r.touch_listeners = std::move(c.touch_nodes);
  r.pan_candidates = std::move(c.pan_candidates);
  r.active_views = std::move(c.press_trackers);
  r.pending_pan = std::move(c.pending_pan);
  r.pinch_target = std::move(c.two_finger_target);
  r.touch_events_wanted = !r.touch_listeners.empty();
  // 9.
  if (r.touch_events_wanted) send_touch(surface, 0, r, std::nullopt);
  // 10.
  for (const ViewRef& v : r.active_views) detail::set_state_bit(surface, v, kStylePressed, true);
  // 11. A second finger beside exactly one other finger pinches when either
  // press path has a pinch target (this one's first).
  if (touch_or_pen) {
    std::optional<PointerRecord> first;
    {
      auto list = st.records.write();
      const auto count = std::count_if(list->begin(), list->end(),
                                       [](const PointerRecord& o) { return o.touch_or_pen; });
      if (count == 1) {
        auto it = std::find_if(list->begin(), list->end(),
                               [](const PointerRecord& o) { return o.touch_or_pen; });
        first = std::move(*it);
        list->erase(it);
      }
    }
    if (first) {
      const ViewRef pinch = r.pinch_target ? r.pinch_target : first->pinch_target;
      if (pinch) {
        two_finger_begin(surface, *first, r, pinch);
        put_record(st, std::move(*first));
        put_record(st, std::move(r));
        return;
      }
      put_record(st, std::move(*first));
    }
  }
  // 12.
  if (target) {
    if (c.has_scroll_view) {
      arm_press_timer(surface, r, kPressInDelayMs, false);
    } else {
      press_down_if_due(surface, r);
    }
    // 13.
    if (target_listens(r, EventKind::LongPress)) {
      arm_press_timer(surface, r, r.long_press_delay, true);
    }
  }
  // 14.
  put_record(st, std::move(r));
}

void move_pointer(Surface& surface, const PointerInput& in) {
  InputState& st = input_state(surface);
  const bool touch_or_pen = in.touch || in.pen;
  const Point at{in.x, in.y};
  const double now = in.time * 1000.0;
  // 1.
  std::optional<PointerRecord> taken = take_record(st, touch_or_pen, in.pointer_id);
  if (!taken) return;
  PointerRecord& r = *taken;
  if (at == r.last) {
    put_record(st, std::move(r));
    return;
  }
  const bool first_move = !r.moved;
  r.moved = true;
  // 2.
  r.last = at;
  r.last_time = now;
  r.add_sample(now, at);
  // 3.
  if (r.press_handler) (void)deliver_to_handler(*r.press_handler, 1, at, 1, r.input_modifiers);
  // 4.
  const float dx = at.x - r.start.x, dy = at.y - r.start.y;
  std::optional<uint32_t> activated;
  if (r.pending_pan) {
    activated = resolve_pending_pan(r.pending_pan, r.pan_candidates, dx, dy);
    if (activated && r.gesture == GestureState::Idle) r.gesture = GestureState::Decided;
  }
  // 5.
  if (r.touch_events_wanted) send_touch(surface, 1, r, activated);
  // 6.
  if (r.gesture != GestureState::TwoFinger) {
    const float distance = std::hypot(dx, dy);
    if (r.gesture == GestureState::Idle && distance > kPanSlop &&
        !(first_move && r.touch_events_wanted)) {
      if (!r.pending_pan) r.gesture = GestureState::Decided;
      if (!st.gesture_block) {
        std::optional<PanCandidate> chosen = choose_candidate(r.pan_candidates, r.pending_pan, dx, dy);
        if (chosen && chosen->kind == 2) {
          if (r.touch_events_wanted) send_touch(surface, 3, r, std::nullopt);
          scroll::ScrollView::begin_drag(surface, chosen->view);
          scroll::ScrollView::drag_to(surface, chosen->view, dx, dy, false);
          r.gesture = GestureState::NativeScroll;
          r.anchor = at;
          r.gesture_view = chosen->view;
        } else if (chosen) {
          // FIXME: the pan base of the node's animated values.
          r.gesture = GestureState::Pan;
          r.gesture_view = chosen->view;
          send_pan_start(surface, r);
        }
      }
    }
    if (r.gesture == GestureState::Pan || r.gesture == GestureState::NativeScroll ||
        distance > kPressCancelDistance) {
      cancel_press(surface, r);
      clear_active_state(surface, r);
    }
    if (r.gesture == GestureState::NativeScroll && !(at == r.anchor)) {
      scroll::ScrollView::drag_to(surface, r.gesture_view, at.x - r.anchor.x, at.y - r.anchor.y,
                                  false);
      r.anchor = at;
    }
    // The thumb follows the pointer from the press point.
    if (r.gesture == GestureState::ScrollBarDrag) {
      scroll::ScrollView::drag_thumb_by(surface, r.gesture_view, at.x - r.anchor.x,
                                        at.y - r.anchor.y);
    }
  }
  // 7 and 8.
  const bool two_fingers = r.gesture == GestureState::TwoFinger;
  put_record(st, std::move(r));
  if (two_fingers) two_finger_move(surface);
}

void release_pointer(Surface& surface, bool touch_or_pen, uint32_t pointer_id,
                     std::optional<Point> point, double time_ms, bool canceled) {
  InputState& st = input_state(surface);
  std::optional<PointerRecord> taken = take_record(st, touch_or_pen, pointer_id);
  if (!taken) return;
  PointerRecord& r = *taken;
  if (point) {
    if (r.gesture == GestureState::NativeScroll && !(*point == r.anchor)) {
      scroll::ScrollView::drag_to(surface, r.gesture_view, point->x - r.anchor.x,
                                  point->y - r.anchor.y, false);
      r.anchor = *point;
    }
    if (r.gesture == GestureState::ScrollBarDrag) {
      scroll::ScrollView::drag_thumb_by(surface, r.gesture_view, point->x - r.anchor.x,
                                        point->y - r.anchor.y);
    }
    r.last = *point;
  }
  r.add_sample(time_ms, r.last);
  r.last_time = time_ms;
  finish_pointer(surface, r, canceled);
}

void finish_pointer(Surface& surface, PointerRecord& r, bool canceled) {
  // 1.
  if (std::optional<ContentHandler> h = std::exchange(r.press_handler, std::nullopt)) {
    (void)deliver_to_handler(*h, canceled ? 3 : 2, r.last, 1, r.input_modifiers);
  }
  // 2.
  if (r.touch_events_wanted) send_touch(surface, canceled ? 3 : 2, r, std::nullopt);
  // 3.
  clear_active_state(surface, r);
  // 4.
  const GestureState g = std::exchange(r.gesture, GestureState::Decided);
  switch (g) {
    case GestureState::Pan:
      end_pan(surface, r.gesture_view, r, true);
      return;
    case GestureState::NativeScroll: {
      const Point v = r.release_velocity();
      scroll::ScrollView::end_drag(surface, r.gesture_view, v.x, v.y);
      return;
    }
    case GestureState::ScrollBarDrag:
      scroll::ScrollView::end_scrollbar_drag(surface, r.gesture_view);
      return;
    case GestureState::TwoFinger:
      two_finger_end(surface);
      return;
    case GestureState::Idle:
    case GestureState::Decided:
      break;
  }
  if (r.press_state == 2) return;
  const uint8_t was = std::exchange(r.press_state, 2);
  if (canceled) {
    if (r.pressed_in && target_listens(r, EventKind::PressUp)) {
      detail::send_press_event(surface, r, EventKind::PressUp);
    }
    return;
  }
  press_down_if_due(surface, r);
  const bool inside = inside_release_slop(r);
  if (target_listens(r, EventKind::PressUp)) detail::send_press_event(surface, r, EventKind::PressUp);
  if (target_listens(r, EventKind::Press) && inside && was == 0) {
    detail::send_press_event(surface, r, EventKind::Press);
  }
}

void end_pan(Surface& surface, const ViewRef& pan_view, const PointerRecord& r, bool apply) {
  // FIXME: with `apply`, the animation graph's changed outputs reach the
  // views first, once animated values are bound to pans.
  (void)apply;
  if (!pan_view || !pan_view->state()->events.has(bit(EventKind::PanEnd))) return;
  dispatch_node_event(surface, pan_view->node_id(), EventKind::PanEnd,
                      pan_payload(r, {r.last.x - r.start.x, r.last.y - r.start.y}));
}

void cancel_press(Surface& surface, PointerRecord& r) {
  if (r.press_state == 2) return;
  r.press_state = 2;
  if (r.pressed_in && target_listens(r, EventKind::PressUp)) {
    detail::send_press_event(surface, r, EventKind::PressUp);
  }
}

void clear_active_state(Surface& surface, PointerRecord& r) {
  for (const ViewRef& v : r.active_views) detail::set_state_bit(surface, v, kStylePressed, false);
  r.active_views.clear();
}

void send_touch(Surface& surface, uint8_t phase, const PointerRecord& r,
                std::optional<uint32_t> activated_pan) {
  auto record = std::make_unique<payload::TouchRecord>();
  const auto entry = [&](const PointerRecord& p, bool own) {
    payload::TouchPoint t;
    if (own && phase == 0) t.hits = p.touch_listeners;
    t.position = {p.last.x, p.last.y};
    const Point local = p.press_view ? local_point(p.press_view, p.last.x, p.last.y) : p.last;
    t.second = {local.x, local.y};
    t.touch_id = p.record_number;
    t.view_node = p.press_view ? p.press_view->node_id() : 0;
    t.active = own ? 1 : 0;
    t.pointer_kind = p.touch_or_pen ? payload::TouchPoint::kTouchOrPen : payload::TouchPoint::kMouse;
    return t;
  };
  {
    const auto list = input_state(surface).records.read();
    for (const PointerRecord& other : *list) {
      if (other.touch_events_wanted) record->points.push_back(entry(other, false));
    }
  }
  record->points.push_back(entry(r, true));
  record->gesture_flag = activated_pan ? 1 : 0;
  record->gesture_node = activated_pan.value_or(0);
  record->time = r.last_time;
  record->phase = phase;
  dispatch_node_event(surface, view::kRootNodeId, EventKind::Touch,
                      payload::Touches{std::move(record)});
}

void press_in_timer(const PressTimerCapture& capture) {
  press_timer_body(capture, [](Surface& surface, PointerRecord& r) {
    press_down_if_due(surface, r);
  });
}

void long_press_timer(const PressTimerCapture& capture) {
  press_timer_body(capture, [](Surface& surface, PointerRecord& r) {
    press_down_if_due(surface, r);
    r.press_state = 1;
    // The target listens to LongPress: the timer is armed only then.
    detail::send_press_event(surface, r, EventKind::LongPress);
  });
}

}  // namespace kiz_platform_windows::input
