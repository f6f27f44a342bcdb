#include <kiz_platform_windows/input.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <kiz_core/base/log.hpp>
#include <kiz_core/core/paint_style.hpp>
#include <kiz_platform_windows/hit_test.hpp>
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

// The input state of each surface of this thread, by surface id. An entry
// whose surface is gone is dropped when the next surface's state is made.
using StateMap = std::unordered_map<uint64_t, std::unique_ptr<InputState>>;
thread_local StateMap* t_states = nullptr;

// held_button: the lowest held button as a payload button (0xFFFF none).
uint16_t held_button(uint8_t buttons) noexcept {
  for (uint16_t b = 0; b < 5; ++b) {
    if ((buttons >> b & 1u) != 0) return b;
  }
  return 0xFFFF;
}

bool listens(const ViewRef& v, EventKind k) { return v->state()->events.has(bit(k)); }

// PointerAt: what every Pointer payload of one input carries: the window
// point, the held button and the modifiers.
struct PointerAt {
  Point window;
  uint16_t held = 0xFFFF;
  window::Modifiers modifiers;
};

// send_pointer_event: a Pointer payload to `node` with the point in the
// coordinates of `coords` (the node's view, or the text view of a span).
void send_pointer_event(const Surface& surface, const ViewRef& coords, uint32_t node,
                        EventKind kind, const PointerAt& at, uint16_t changed = 0xFFFF) {
  const Point local = local_point(coords, at.window.x, at.window.y);
  payload::Pointer p;
  p.event.position = {local.x, local.y};
  p.event.page_position = {at.window.x, at.window.y};
  p.event.modifiers = payload_modifiers(at.modifiers);
  p.event.button = at.held;
  p.event.changed_button = changed;
  dispatch_node_event(surface, node, kind, std::move(p));
}

void send_pointer_event(const Surface& surface, const ViewRef& v, EventKind kind,
                        const PointerAt& at, uint16_t changed = 0xFFFF) {
  send_pointer_event(surface, v, v->node_id(), kind, at, changed);
}

bool contains(const std::vector<ViewRef>& list, const ViewRef& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Algorithm 6: the hovered chain becomes `next` (innermost first).
void update_hover_chain(Surface& surface, InputState& st, std::vector<ViewRef> next,
                        const PointerAt& at) {
  std::vector<ViewRef> old = std::exchange(*st.hovered_chain.write(), next);
  for (const ViewRef& v : old) {
    if (contains(next, v)) continue;
    detail::set_state_bit(surface, v, kStyleHovered, false);
    if (listens(v, EventKind::MouseLeave)) {
      send_pointer_event(surface, v, EventKind::MouseLeave, at);
    }
  }
  for (size_t i = next.size(); i-- > 0;) {
    const ViewRef& v = next[i];
    if (contains(old, v)) continue;
    detail::set_state_bit(surface, v, kStyleHovered, true);
    if (listens(v, EventKind::MouseEnter)) {
      send_pointer_event(surface, v, EventKind::MouseEnter, at);
    }
  }
}

// Algorithm 7: the hovered text span becomes `next`; a span left gets
// MouseLeave, the span entered MouseEnter, each when its events hold it.
void update_hovered_span(Surface& surface, InputState& st, std::optional<HoveredSpan> next,
                         const PointerAt& at) {
  std::optional<HoveredSpan> old = std::exchange(st.hovered_span, next);
  if (old && next && old->node == next->node) return;
  if (old && old->events.has(bit(EventKind::MouseLeave))) {
    send_pointer_event(surface, old->view, old->node, EventKind::MouseLeave, at);
  }
  if (next && next->events.has(bit(EventKind::MouseEnter))) {
    send_pointer_event(surface, next->view, next->node, EventKind::MouseEnter, at);
  }
}

// Algorithm 9: MouseMove to every listener of the hit path.
void mouse_move_to_listeners(Surface& surface, const InputState& st, const PointerAt& at) {
  if (st.move_set.empty()) return;
  HitResult hit = hit_at(surface, at.window.x, at.window.y, true);
  if (!hit) return;
  for (const ViewRef& v : ancestors(hit.view)) {
    if (listens(v, EventKind::MouseMove)) send_pointer_event(surface, v, EventKind::MouseMove, at);
  }
}

// hover_handler: one hover input to custom content (phase 1 move, 4 leave).
void hover_handler(const HoveredHandler& h, Point at, uint32_t modifiers, uint8_t phase) {
  const Point local = local_point(h.view, at.x, at.y);
  view::HandlerPointerEvent e;
  e.modifiers = modifiers;
  e.local = {local.x - h.rect[0], local.y - h.rect[1]};
  e.click_count = 0;
  e.phase = phase;
  (void)h.handler->on_pointer(e);
}

// update_hovered_handler: the hovered content becomes `next`; content left
// gets a leave, the content under the mouse a move.
void update_hovered_handler(InputState& st, std::optional<HoveredHandler> next, Point at,
                            uint32_t modifiers) {
  std::optional<HoveredHandler> old = std::exchange(st.hovered_handler, next);
  if (old && (!next || old->view != next->view || old->handler != next->handler)) {
    hover_handler(*old, at, modifiers, 4);
  }
  if (next) hover_handler(*next, at, modifiers, 1);
}

bool mouse_pressed(InputState& st) {
  const auto records = st.records.read();
  return std::any_of(records->begin(), records->end(),
                     [](const PointerRecord& r) { return !r.touch_or_pen; });
}

// Algorithm 2.1: hover processing of a mouse move.
void mouse_hover(Surface& surface, InputState& st, const PointerAt& pointer) {
  const Point at = pointer.window;
  const uint32_t modifiers = pointer.modifiers.bits;
  st.last_mouse = at;
  HitResult hit = hit_at(surface, at.x, at.y, true);
  std::vector<ViewRef> path;
  if (hit) path = ancestors(hit.view);
  // Scroll views under the pointer wake their scroll bar over its thumb.
  for (const ViewRef& v : path) {
    if (v->state()->kind != view::kind::kScroll) continue;
    const Point local = local_point(v, at.x, at.y);
    scroll::ScrollView::hover_scrollbar(surface, v, local.x, local.y);
  }
  const bool chain_empty = st.hovered_chain.read()->empty();
  if (!st.hover_set.empty() || !chain_empty) {
    std::vector<ViewRef> next = std::move(path);
    hover_candidates(next);
    update_hover_chain(surface, st, std::move(next), pointer);
  }
  // The interactive span under the pointer, in the hit text view.
  std::optional<HoveredSpan> span;
  if (hit) span = span_at(hit.view, at);
  if (span || st.hovered_span) update_hovered_span(surface, st, std::move(span), pointer);
  if (!mouse_pressed(st)) {
    std::optional<HoveredHandler> next;
    if (hit.handler) next = HoveredHandler{hit.view, hit.handler, hit.rect};
    update_hovered_handler(st, std::move(next), at, modifiers);
  }
  mouse_move_to_listeners(surface, st, pointer);
}

// Algorithm 3.1: MouseUp to every listener of the hit path; no button is
// held, the changed one went up.
void mouse_up_to_listeners(Surface& surface, const PointerAt& at, uint8_t button) {
  HitResult hit = hit_at(surface, at.window.x, at.window.y, true);
  if (!hit) return;
  for (const ViewRef& v : ancestors(hit.view)) {
    if (listens(v, EventKind::MouseUp)) send_pointer_event(surface, v, EventKind::MouseUp, at, button);
  }
}

// find_capture: a copy of the pointer's capture entry, if any.
std::optional<PointerCapture> find_capture(InputState& st, bool touch_or_pen, uint32_t id) {
  const auto list = st.captures.read();
  for (const PointerCapture& c : *list) {
    if (touch_or_pen ? c.touch_or_pen && c.pointer_id == id : !c.touch_or_pen) return c;
  }
  return std::nullopt;
}

// Algorithm 1.6: the input goes to the capturing content; the capture lasts
// while a button of the pointer is held.
void deliver_captured(Surface& surface, InputState& st, PointerCapture capture,
                      const PointerInput& r, uint16_t held) {
  // FIXME: a down is first offered to the text-view and selectable-view
  // selections once those layers exist.
  const Point local = local_point(capture.view, r.x, r.y);
  view::HandlerPointerEvent e;
  e.modifiers = r.modifiers.bits;
  e.local = {local.x - capture.rect[0], local.y - capture.rect[1]};
  e.click_count = static_cast<int32_t>(r.click_count);
  e.pointer_id = r.pointer_id;
  e.touch = r.touch;
  e.pen = r.pen;
  e.phase = static_cast<uint8_t>(r.phase);
  e.button = r.button;
  (void)capture.handler->on_pointer(e);
  const uint8_t button_bit = static_cast<uint8_t>(1u << std::min<uint8_t>(r.button, 7));
  uint8_t mask = capture.buttons;
  switch (r.phase) {
    case PointerPhase::Down: mask = static_cast<uint8_t>(mask | button_bit); break;
    case PointerPhase::Move: break;
    case PointerPhase::Up: mask = static_cast<uint8_t>(mask & ~button_bit); break;
    case PointerPhase::Cancel:
    case PointerPhase::Leave: mask = 0; break;
  }
  const bool mouse = !r.touch && !r.pen;
  {
    auto list = st.captures.write();
    remove_pointer_captures(*list, capture.touch_or_pen, capture.pointer_id);
    if (mask != 0) {
      capture.buttons = mask;
      list->push_back(std::move(capture));
    }
  }
  if (mouse && r.phase == PointerPhase::Move) {
    mouse_move_to_listeners(surface, st, PointerAt{{r.x, r.y}, held, r.modifiers});
  }
}

// send_context_menu: a ContextMenu event with the view's local point, the
// window point, the modifiers and where it came from (pointer or keyboard).
void send_context_menu(const Surface& surface, const ViewRef& v, Point local, Point window,
                       uint32_t modifiers, uint8_t source) {
  payload::ContextMenu p;
  p.position = {local.x, local.y};
  p.page_position = {window.x, window.y};
  p.modifiers = modifiers;
  p.exclude = source;
  dispatch_node_event(surface, v->node_id(), EventKind::ContextMenu, std::move(p));
}

// selectable_content: selectable text or a view that declares the
// selectable style.
bool selectable_content(const view::ViewState& s) noexcept {
  const bool text = s.text_content && s.text_content->selection;
  return text || declares_selectable(s);
}

// pointer_context_menu: a right button down opens the context menu of the
// first ContextMenu listener up from the view under the pointer.
void pointer_context_menu(Surface& surface, InputState& st, const PointerInput& r) {
  const HitResult hit = hit_at(surface, r.x, r.y, true);
  if (!hit) return;
  ViewRef root = context_menu_root(hit.view);
  { ViewRef old = std::move(st.context_menu_anchor); }
  for (ViewRef at = hit.view; at; at = View::parent(*at)) {
    bool listener = false, text_input = false, selectable = false;
    {
      const auto s = at->state();
      listener = s->events.has(bit(EventKind::ContextMenu));
      text_input = s->kind == view::kind::kTextInput;
      selectable = selectable_content(*s);
    }
    if (listener) {
      st.context_menu_anchor = std::move(root);
      const Point local = local_point(at, r.x, r.y);
      send_context_menu(surface, at, local, {r.x, r.y}, payload_modifiers(r.modifiers),
                        payload::ContextMenu::kFromPointer);
      return;
    }
    // A text input's edit menu and the selection menu of selectable content
    // belong to the text services, which this build does not have: the
    // click ends there.
    if (text_input) return;
    if (root || !selectable) continue;
    return;
  }
}

// back_button: the mouse's back button runs the back action once per press.
void back_button(Surface& surface) {
  const ViewRef root = hit_root(surface);
  (void)back_action(surface, root && listens(root, EventKind::BackPress));
}

}  // namespace

bool back_action(Surface& surface, bool root_handles_back_press) {
  InputState& st = input_state(surface);
  if (st.back_running) return false;
  st.back_running = true;
  struct Done {
    InputState& st;
    ~Done() { st.back_running = false; }
  } done{st};
  if (!root_handles_back_press) return false;
  dispatch_node_event(surface, view::kRootNodeId, EventKind::BackPress, payload::Other<0>{});
  return true;
}

void deferred_back(uint64_t surface_id) {
  if (std::shared_ptr<Surface> surface = Surface::lookup(surface_id)) {
    (void)back_action(*surface, false);
  }
}

bool context_menu_for_view(Surface& surface, const ViewRef& view) {
  InputState& st = input_state(surface);
  { ViewRef old = std::move(st.context_menu_anchor); }
  ViewRef root = context_menu_root(view);
  ViewRef target;
  for (ViewRef at = view; at; at = View::parent(*at)) {
    const auto s = at->state();
    if (s->events.has(bit(EventKind::ContextMenu))) {
      target = at;
      break;
    }
    if (s->kind == view::kind::kTextInput) break;
    if (!root && selectable_content(*s)) break;
  }
  if (!target) return false;
  st.context_menu_anchor = std::move(root);
  // The bottom corner of the target where lines start (the bottom-right one
  // in a right-to-left window), in its own and in window terms.
  const view::Frame frame = target->state()->frame;
  Point local{surface.direction != 0 ? frame.width : 0.0f, frame.height};
  Point window = local;
  if (std::optional<view::Matrix4> m = View::transform_to_root(target)) {
    const auto& a = m->m;
    const float w = local.x * a[0][3] + local.y * a[1][3] + a[3][3];
    if (w > 1e-6f) window = view::transform_point(*m, local);
  }
  send_context_menu(surface, target, local, window, 0, payload::ContextMenu::kFromKeyboard);
  return true;
}

void remove_pointer_captures(std::vector<PointerCapture>& captures, bool touch_or_pen,
                             uint32_t pointer_id) {
  std::erase_if(captures, [&](const PointerCapture& c) {
    return touch_or_pen ? c.touch_or_pen && c.pointer_id == pointer_id : !c.touch_or_pen;
  });
}

InputState& input_state(const Surface& surface) {
  if (t_states == nullptr) t_states = new StateMap();
  auto it = t_states->find(surface.id());
  if (it != t_states->end()) return *it->second;
  std::erase_if(*t_states, [](const auto& e) { return surface::Surface::lookup(e.first) == nullptr; });
  std::unique_ptr<InputState>& slot = (*t_states)[surface.id()];
  slot = std::make_unique<InputState>();
  return *slot;
}

void dispatch_pointer(Surface& surface, const PointerInput& r) {
  InputState& st = input_state(surface);
  const bool mouse = !r.touch && !r.pen;
  const Point at{r.x, r.y};
  // 1.
  if (r.phase == PointerPhase::Down) {
    { ViewRef old = std::move(st.context_menu_anchor); }
    set_input_modality(surface, true);
  }
  // 2.
  const uint16_t held = held_button(r.buttons);
  if (mouse) st.held_mouse_buttons = r.buttons;
  // 3. A captured pointer goes on to its content.
  if (std::optional<PointerCapture> c = find_capture(st, !mouse, r.pointer_id)) {
    deliver_captured(surface, st, std::move(*c), r, held);
    return;
  }
  // 4. A down on content that takes pointer input itself captures it.
  if (r.phase == PointerPhase::Down) {
    HitResult hit = hit_at(surface, r.x, r.y, true);
    if (hit.handler && hit.handler->wants_pointer()) {
      deliver_captured(surface, st,
                       PointerCapture{hit.view, hit.handler, hit.rect, !mouse, r.pointer_id, 0}, r,
                       held);
      return;
    }
  }
  // 5.
  switch (r.phase) {
    case PointerPhase::Down:
      if (!mouse) {
        press_start(surface, r);
        break;
      }
      // Algorithm 5. FIXME: the text and selectable-view selections are
      // offered the position first once those layers exist.
      if (r.button == 1) {
        pointer_context_menu(surface, st, r);
        break;
      }
      st.last_mouse = at;
      if (r.button == 0) press_start(surface, r);
      if (r.button == 3) back_button(surface);
      break;
    case PointerPhase::Move:
      if (mouse) mouse_hover(surface, st, PointerAt{at, held, r.modifiers});
      move_pointer(surface, r);
      break;
    case PointerPhase::Up:
      if (mouse) {
        st.last_mouse = at;
        if (r.button > 4) break;
        mouse_up_to_listeners(surface, PointerAt{at, 0xFFFF, r.modifiers}, r.button);
        if (r.button != 0) break;
      }
      release_pointer(surface, !mouse, r.pointer_id, at, r.time * 1000.0, false);
      break;
    case PointerPhase::Cancel:
      release_pointer(surface, !mouse, r.pointer_id, std::nullopt, r.time * 1000.0, true);
      break;
    case PointerPhase::Leave: {
      // Algorithm 4.
      const Point where = st.last_mouse.value_or(at);
      st.last_mouse.reset();
      const PointerAt pointer{where, 0xFFFF, r.modifiers};
      update_hover_chain(surface, st, {}, pointer);
      update_hovered_span(surface, st, std::nullopt, pointer);
      update_hovered_handler(st, std::nullopt, where, r.modifiers.bits);
      break;
    }
  }
}

namespace {

// offer_wheel_to_content: custom content under the point: one that takes
// pointer input itself, else the hit view's other content in order.
bool offer_wheel_to_content(Surface& surface, const window::WheelEvent& w) {
  HitResult hit = hit_at(surface, w.x, w.y, true);
  if (!hit) return false;
  const Point local = local_point(hit.view, w.x, w.y);
  if (hit.handler && hit.handler->wants_pointer()) {
    return hit.handler->on_wheel({local.x - hit.rect[0], local.y - hit.rect[1]}, w);
  }
  std::vector<view::ContentEntry> contents;
  {
    const auto s = hit.view->state();
    if (s->contents.empty()) return false;
    contents = s->contents;
  }
  for (const view::ContentEntry& e : contents) {
    if (!e.provider || e.provider->wants_pointer()) continue;
    if (e.provider->on_wheel({local.x - e.params[0], local.y - e.params[1]}, w)) return true;
  }
  return false;
}

// send_wheel_event: Wheel to the nearest listener up from the view under the
// point; true when that ends the wheel (no scroll view or text input lies
// between the hit view and the listener, nor is the listener one).
bool send_wheel_event(Surface& surface, const window::WheelEvent& w) {
  if (w.dx == 0 && w.dy == 0) return false;
  HitResult hit = hit_at(surface, w.x, w.y, true);
  if (!hit) return false;
  const WheelTarget target = wheel_target(ancestors(hit.view));
  if (!target.view) return false;
  const float scale = w.precise ? 1.0f : kWheelLineScale;
  const Point local = local_point(target.view, w.x, w.y);
  payload::Wheel p;
  p.delta_mode = w.precise ? 0 : 1;
  p.delta = {w.dx * scale, w.dy * scale};
  p.modifiers = payload_modifiers(w.modifiers);
  p.position = {local.x, local.y};
  p.page_position = {w.x, w.y};
  dispatch_node_event(surface, target.view->node_id(), EventKind::Wheel, std::move(p));
  return target.byte == 1;
}

// scroll_view_by: one step on the view that takes it.
void scroll_view_by(Surface& surface, const ViewRef& view, float dx, float dy) {
  // Multiline text inputs scroll their text once the text services exist;
  // the step does nothing on them until then.
  scroll::ScrollView::wheel(surface, view, dx, dy);
}

}  // namespace

void handle_wheel(Surface& surface, const window::WheelEvent& w) {
  InputState& st = input_state(surface);
  const double t = w.time * 1000.0;
  // 1. Custom content, unless a touchpad scroll is open or the step goes on
  // with a latched gesture.
  if (!st.precise_scroll.view) {
    const WheelLatch& l = st.wheel_latch;
    const uint8_t axis = std::fabs(w.dx) > std::fabs(w.dy) ? 1 : 0;
    const bool latched =
        l.axis == axis && t - l.time_ms < kWheelLatchMs && wheel_latch_alive(l);
    if (!latched && offer_wheel_to_content(surface, w)) return;
  }
  // 2.
  st.last_mouse = Point{w.x, w.y};
  // 3.
  if (send_wheel_event(surface, w)) return;
  // 4. Ctrl + wheel pinches a pinch target.
  if (w.dy != 0 && w.modifiers.ctrl() && wheel_pinch_step(surface, {w.x, w.y}, w.dy)) return;
  // 5. Shift turns a vertical notch into a horizontal scroll.
  float dx = w.dx, dy = w.dy;
  ScrollMode mode = ScrollMode::Precise;
  if (!w.precise) {
    mode = ScrollMode::Discrete;
    if (dx == 0 && w.modifiers.shift()) {
      dx = dy;
      dy = 0;
    }
  }
  (void)scroll_at_point(surface, w.x, w.y, dx, dy, t, mode);
}

bool scroll_at_point(Surface& surface, float x, float y, float dx, float dy, double time_ms,
                     ScrollMode mode) {
  InputState& st = input_state(surface);
  switch (mode) {
    case ScrollMode::Discrete: {
      if (dx == 0 && dy == 0) return false;
      const uint8_t axis = std::fabs(dy) < std::fabs(dx) ? 1 : 0;
      const WheelLatch& l = st.wheel_latch;
      ViewRef target = l.axis == axis && time_ms - l.time_ms < kWheelLatchMs &&
                               wheel_latch_alive(l)
                           ? l.view
                           : find_scroll_target(surface, x, y, dx, dy);
      if (!target) {
        st.wheel_latch = {};
        return false;
      }
      st.wheel_latch = WheelLatch{target, axis, time_ms};
      scroll_view_by(surface, target, dx, dy);
      return true;
    }
    case ScrollMode::Precise: {
      if (dx == 0 && dy == 0) return st.precise_scroll.view != nullptr;
      if (!st.precise_scroll.view) {
        ViewRef target = find_scroll_target(surface, x, y, dx, dy);
        if (!target) return false;
        st.precise_scroll.view = target;
        if (target->state()->scroll) scroll::ScrollView::begin_wheel_gesture(surface, target);
        if (!st.precise_scroll.timer_armed) arm_scroll_end_timer(surface, kPreciseScrollEndMs);
      }
      // The end timer measures on the surface's clock.
      st.precise_scroll.time_ms = surface_now_ms(surface);
      const ViewRef view = st.precise_scroll.view;
      if (view) scroll_view_by(surface, view, dx, dy);
      return true;
    }
    case ScrollMode::PreciseEnd: {
      const ViewRef view = std::exchange(st.precise_scroll.view, nullptr);
      if (!view) return false;
      if (view->state()->scroll) scroll::ScrollView::end_wheel_gesture(surface, view, 0, 0);
      return true;
    }
  }
  return false;
}

ViewRef find_scroll_target(const Surface& surface, float x, float y, float dx, float dy) {
  const HitResult hit = hit_at(surface, x, y, true);
  if (!hit) return nullptr;
  return scroll::find_wheel_target(ancestors(hit.view), dx, dy);
}

bool wheel_latch_alive(const WheelLatch& latch) {
  if (!latch.view || !View::is_attached(*latch.view)) return false;
  for (ViewRef at = latch.view; at; at = View::parent(*at)) {
    if (at->state()->hidden) return false;
  }
  return true;
}

void arm_scroll_end_timer(Surface& surface, double ms) {
  input_state(surface).precise_scroll.timer_armed = true;
  const double delay = std::isnan(ms) ? 0.0 : std::clamp(std::ceil(ms), 0.0, 4294967295.0);
  // A failed arming keeps the flag: the scroll then ends only at a reset.
  (void)schedule_once(static_cast<uint64_t>(delay), [weak = surface.weak_from_this()] {
    if (std::shared_ptr<Surface> s = weak.lock()) precise_scroll_end(*s);
  });
}

void precise_scroll_end(Surface& surface) {
  InputState& st = input_state(surface);
  if (!st.precise_scroll.view) {
    st.precise_scroll.timer_armed = false;
    return;
  }
  const double elapsed = surface_now_ms(surface) - st.precise_scroll.time_ms;
  if (elapsed < kPreciseScrollEndMs) {
    arm_scroll_end_timer(surface, std::max(kPreciseScrollEndMs - elapsed, 1.0));
    return;
  }
  st.precise_scroll.timer_armed = false;
  (void)scroll_at_point(surface, 0, 0, 0, 0, 0, ScrollMode::PreciseEnd);
}

void reset(Surface& surface) {
  InputState& st = input_state(surface);
  // FIXME: the file drop and the title bar's interaction record, once they
  // exist. Records go without events.
  { std::vector<PointerRecord> gone = std::exchange(*st.records.write(), {}); }
  st.two_finger.reset();
  st.wheel_pinch.reset();
  { PreciseScroll gone = std::exchange(st.precise_scroll, {}); }
  { WheelLatch gone = std::exchange(st.wheel_latch, {}); }
  st.hover_set.clear();
  st.move_set.clear();
  { std::vector<ViewRef> gone = std::exchange(*st.hovered_chain.write(), {}); }
  st.hovered_span.reset();
  { std::vector<PointerCapture> gone = std::exchange(*st.captures.write(), {}); }
  st.gestures.write()->clear();
  st.gesture_block = false;
  st.last_mouse.reset();
  { ViewRef gone = std::move(st.context_menu_anchor); }
  st.hovered_handler.reset();
}

void update_hover_registration(Surface& surface, const ViewRef& v) {
  InputState& st = input_state(surface);
  bool move = false, hover = false;
  {
    const auto s = v->state();
    move = s->events.has(bit(EventKind::MouseMove));
    hover = tracks_hover(*s);
  }
  const uint32_t node = v->node_id();
  if (move) {
    st.move_set.insert(node);
  } else {
    st.move_set.erase(node);
  }
  if (hover) {
    st.hover_set.insert(node);
  } else {
    st.hover_set.erase(node);
    std::erase(*st.hovered_chain.write(), v);
  }
}

void set_interaction_styles(Surface& surface, const ViewRef& v, uint16_t styles) {
  {
    auto s = v->state_mut();
    s->watched_states = styles;
    s->state_flags = static_cast<uint16_t>(s->state_flags & (styles | view::kStateTextFocus));
  }
  update_hover_registration(surface, v);
}

void set_gesture_options(Surface& surface, const ViewRef& v, const GestureOptions& options) {
  input_state(surface).gestures.write()->set(v, options);
}

void handle_responder_request(Surface& surface, bool set, bool block) {
  InputState& st = input_state(surface);
  if (!set) {
    st.gesture_block = false;
    return;
  }
  st.gesture_block = block;
  std::vector<PointerRecord> records = std::exchange(*st.records.write(), {});
  for (PointerRecord& r : records) {
    if (r.moved) {
      cancel_press(surface, r);
      clear_active_state(surface, r);
    }
    if (block && r.gesture == GestureState::Pan) {
      end_pan(surface, r.gesture_view, r, false);
      r.gesture = GestureState::Decided;
    }
  }
  auto list = st.records.write();
  for (PointerRecord& r : *list) records.push_back(std::move(r));
  *list = std::move(records);
}

namespace detail {

void set_state_bit(const Surface& surface, const ViewRef& v, uint16_t state_bit, bool on) {
  uint16_t flags = 0;
  uint32_t node = 0;
  {
    auto s = v->state_mut();
    if ((s->watched_states & state_bit) == 0) return;
    const bool is_on = (s->state_flags & state_bit) != 0;
    if (is_on == on) return;
    s->state_flags = static_cast<uint16_t>(on ? s->state_flags | state_bit
                                              : s->state_flags & ~state_bit);
    flags = s->state_flags;
    node = s->node_id;
  }
  if (has_engine_link(surface)) send_interaction_state(surface, node, flags);
}

void send_press_event(const Surface& surface, const PointerRecord& r, EventKind kind) {
  KIZ_DEBUG("kiz::input", "{} on {}", kiz_core::core::event_prop_name(kind), r.press_node);
  const Point local = r.press_view ? local_point(r.press_view, r.last.x, r.last.y) : r.last;
  payload::Press p;
  p.event.position = {local.x, local.y};
  p.event.page_position = {r.last.x, r.last.y};
  p.event.modifiers = payload_modifiers(r.input_modifiers);
  p.event.click_count = r.click_count;
  dispatch_node_event(surface, r.press_node, kind, std::move(p));
}

}  // namespace detail

}  // namespace kiz_platform_windows::input
