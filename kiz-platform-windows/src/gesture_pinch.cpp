// Pinch and rotation: two touch or pen pointers on one target, and ctrl held
// while the wheel turns (a pinch without rotation). The target's node hears
// only of the start and the end.
#include <cmath>
#include <string>
#include <utility>

#include <kiz_platform_windows/gesture.hpp>
#include <kiz_platform_windows/hit_test.hpp>
#include <kiz_platform_windows/input.hpp>
#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/input_timer.hpp>
#include <kiz_platform_windows/scroll.hpp>
#include <kiz_platform_windows/surface.hpp>

namespace kiz_platform_windows::input {

namespace payload = kiz_core::element::payload;
using kiz_core::core::EventKind;

namespace {

constexpr uint8_t bit(EventKind k) noexcept { return static_cast<uint8_t>(k); }
constexpr float kDegreesPerRadian = 57.29578f;

bool listens(const ViewRef& v, EventKind k) { return v->state()->events.has(bit(k)); }

// send_fields: `kind` with [(name, value), ("velocity", 0)] when listened.
void send_fields(const Surface& surface, const ViewRef& target, EventKind kind, const char* name,
                 float value) {
  if (!listens(target, kind)) return;
  payload::Fields p;
  p.fields.push_back({name, payload::field::Number{value}});
  p.fields.push_back({"velocity", payload::field::Number{0.0}});
  dispatch_node_event(surface, target->node_id(), kind, std::move(p));
}

// Channels: which of scale and rotation the target takes.
struct Channels {
  bool scale = false;
  bool rotation = false;
};
Channels channels_of(InputState& st, const ViewRef& target, bool wheel) {
  GestureOptions options;
  {
    const auto registry = st.gestures.read();
    const GestureRegistry::Entry* e = registry->get(target->node_id());
    if (e != nullptr && e->view == target) options = e->options;
  }
  Channels c;
  c.scale = listens(target, EventKind::PinchStart) || listens(target, EventKind::PinchEnd) ||
            options.pinch.has_value();
  if (!wheel) {
    c.rotation = listens(target, EventKind::RotationStart) ||
                 listens(target, EventKind::RotationEnd) || options.rotation.has_value();
  }
  return c;
}

// find_point: the last point of a stored touch or pen record.
std::optional<Point> find_point(InputState& st, uint32_t pointer_id) {
  const auto list = st.records.read();
  for (const PointerRecord& r : *list) {
    if (r.touch_or_pen && r.pointer_id == pointer_id) return r.last;
  }
  return std::nullopt;
}

// end_first_gesture: the first finger stops panning or dragging content.
void end_first_gesture(Surface& surface, PointerRecord& r) {
  switch (r.gesture) {
    case GestureState::Pan:
      end_pan(surface, r.gesture_view, r, true);
      break;
    case GestureState::NativeScroll:
      scroll::ScrollView::end_drag(surface, r.gesture_view, 0, 0);
      break;
    default:
      break;
  }
}

}  // namespace

void start_pinch(Surface& surface, const ViewRef& target, bool scale_enabled,
                 bool rotation_enabled) {
  // FIXME: the bases of the node's scale and rotation channels are captured
  // here once animated values are bound to gestures.
  if (scale_enabled) send_fields(surface, target, EventKind::PinchStart, "scale", 1.0f);
  if (rotation_enabled) send_fields(surface, target, EventKind::RotationStart, "rotation", 0.0f);
}

void update_pinch(Surface&, const ViewRef&, float, float, bool, bool) {
  // FIXME: the scale and rotation channels of the node's animated values
  // follow here; no node event is sent while a pinch moves.
}

void end_pinch(Surface& surface, const ViewRef& target, float scale, float rotation,
               bool scale_enabled, bool rotation_enabled) {
  if (scale_enabled) send_fields(surface, target, EventKind::PinchEnd, "scale", scale);
  if (rotation_enabled) send_fields(surface, target, EventKind::RotationEnd, "rotation", rotation);
}

void two_finger_begin(Surface& surface, PointerRecord& first, PointerRecord& second,
                      const ViewRef& target) {
  InputState& st = input_state(surface);
  // 1.
  for (PointerRecord* r : {&first, &second}) {
    cancel_press(surface, *r);
    clear_active_state(surface, *r);
  }
  // 2.
  end_first_gesture(surface, first);
  first.gesture = GestureState::TwoFinger;
  second.gesture = GestureState::TwoFinger;
  // 3.
  const Channels c = channels_of(st, target, false);
  TwoFingerGesture g;
  g.first_pointer = first.pointer_id;
  g.second_pointer = second.pointer_id;
  g.target = target;
  g.scale_enabled = c.scale;
  g.rotation_enabled = c.rotation;
  g.start = two_finger_start(first.last, second.last);
  { std::optional<TwoFingerGesture> old = std::exchange(st.two_finger, std::move(g)); }
  // 4.
  start_pinch(surface, target, c.scale, c.rotation);
}

void two_finger_move(Surface& surface) {
  InputState& st = input_state(surface);
  if (!st.two_finger) return;
  const std::optional<Point> p1 = find_point(st, st.two_finger->first_pointer);
  const std::optional<Point> p2 = find_point(st, st.two_finger->second_pointer);
  if (!p1 || !p2) return;
  const TwoFingerUpdate u = two_finger_update(st.two_finger->start, *p1, *p2);
  st.two_finger->scale = u.scale;
  st.two_finger->rotation = u.rotation * kDegreesPerRadian;
  const TwoFingerGesture g = *st.two_finger;
  update_pinch(surface, g.target, g.scale, g.rotation, g.scale_enabled, g.rotation_enabled);
}

void two_finger_end(Surface& surface) {
  InputState& st = input_state(surface);
  std::optional<TwoFingerGesture> g = std::exchange(st.two_finger, std::nullopt);
  if (!g) return;
  {
    auto list = st.records.write();
    for (PointerRecord& r : *list) {
      if (r.touch_or_pen && (r.pointer_id == g->first_pointer || r.pointer_id == g->second_pointer)) {
        r.gesture = GestureState::Decided;
      }
    }
  }
  end_pinch(surface, g->target, g->scale, g->rotation, g->scale_enabled, g->rotation_enabled);
}

bool wheel_pinch_step(Surface& surface, Point at, float dy) {
  InputState& st = input_state(surface);
  // 1.
  const uint64_t n = ++st.wheel_pinch_counter;
  // 2.
  if (!st.wheel_pinch) {
    const HitResult hit = hit_at(surface, at.x, at.y, true);
    if (!hit) return false;
    ViewRef target;
    {
      const std::vector<ViewRef> path = ancestors(hit.view);
      const auto registry = st.gestures.read();
      target = pinch_target(path, *registry);
    }
    if (!target) return false;
    const Channels c = channels_of(st, target, true);
    start_pinch(surface, target, c.scale, false);
    st.wheel_pinch = WheelPinch{target, 1.0f, c.scale, n};
  }
  // 3.
  st.wheel_pinch->scale *= static_cast<float>(std::pow(1.1, static_cast<double>(dy) / -48.0));
  const WheelPinch p = *st.wheel_pinch;
  update_pinch(surface, p.target, p.scale, 0.0f, p.scale_enabled, false);
  // 4. A failed timer leaves the pinch open until a later step arms one.
  if (st.wheel_pinch) st.wheel_pinch->sequence = n;
  (void)schedule_once(kWheelPinchEndMs, [weak = surface.weak_from_this(), n] {
    if (std::shared_ptr<Surface> s = weak.lock()) wheel_pinch_timeout(*s, n);
  });
  return true;
}

void wheel_pinch_timeout(Surface& surface, uint64_t sequence) {
  InputState& st = input_state(surface);
  if (!st.wheel_pinch || st.wheel_pinch->sequence != sequence) return;
  const WheelPinch p = *std::exchange(st.wheel_pinch, std::nullopt);
  end_pinch(surface, p.target, p.scale, 0.0f, p.scale_enabled, false);
}

}  // namespace kiz_platform_windows::input
