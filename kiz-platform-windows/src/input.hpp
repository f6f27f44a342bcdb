// The pointer input dispatcher: the first stop of every mouse, touch and pen
// message after the window procedure.
//
// The window procedure turns each message into one `PointerInput` and hands
// it here with the window's surface. The dispatcher keeps the surface's input
// state (hover chain, pointer records), hit-tests the window point, tracks
// hover (MouseEnter, MouseLeave, MouseMove, hovered styles), sends MouseUp,
// and runs the press recogniser of each pressed pointer: a tap (PressDown,
// PressUp, Press), a long press, a pan of a component or a drag of a scroll
// view's content. Node events leave through the surface's engine link.
// User-interface thread only; records are taken out of their list while
// events are sent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include <kiz_core/core/event_kind.hpp>
#include <kiz_core/core/text_record.hpp>
#include <kiz_platform_windows/gesture.hpp>
#include <kiz_platform_windows/view.hpp>
#include <kiz_platform_windows/view_guard.hpp>
#include <kiz_platform_windows/window.hpp>

namespace kiz_platform_windows::surface {
class Surface;
}

namespace kiz_platform_windows::input {

using surface::Surface;
using view::Point;
using view::ViewRef;
using PointerInput = window::PointerEvent;
using window::PointerPhase;

// Press constants.
inline constexpr double kPressInDelayMs = 130;  // inside a scroll container
inline constexpr float kDefaultLongPressMs = 500;
inline constexpr float kPanSlop = 6;             // movement before a pan starts
inline constexpr float kPressCancelDistance = 10;
inline constexpr float kReleaseSlop = 8;         // around the bounds and hit slop
inline constexpr double kVelocityWindowMs = 100;

// GestureState: what a pressed pointer has become.
enum class GestureState : uint8_t {
  Idle = 0,
  Decided = 1,  // nothing more is recognised
  Pan = 2,
  NativeScroll = 3,
  ScrollBarDrag = 4,
  TwoFinger = 5,
};

struct Sample {
  double time = 0;  // ms
  float x = 0, y = 0;
};

// ContentHandler: custom content of a view, with its rectangle in the view.
struct ContentHandler {
  ViewRef view;
  std::shared_ptr<view::ContentProvider> handler;
  std::array<float, 4> rect{};
};
// HoveredHandler: the custom content under the mouse.
using HoveredHandler = ContentHandler;

// PointerRecord: one pressed pointer, from press start to release.
struct PointerRecord {
  // press_handler: custom content that took the press's down; it follows
  // the press (moves, then the up or cancel) and no press events are sent.
  std::optional<ContentHandler> press_handler;
  std::vector<uint32_t> touch_listeners;
  std::vector<PanCandidate> pan_candidates;
  std::vector<ViewRef> active_views;  // shown pressed while the press lasts
  bool touch_or_pen = false;
  uint32_t pointer_id = 1;
  std::optional<PendingPan> pending_pan;
  GestureState gesture = GestureState::Idle;
  ViewRef gesture_view;  // Pan: the panned view; NativeScroll: the scroll view
  Point anchor;          // NativeScroll: the last point given to the drag
  view::EventMask target_events;
  uint64_t press_id = 0;
  ViewRef press_view;
  uint32_t press_node = 0;
  float long_press_delay = kDefaultLongPressMs;
  uint32_t click_count = 1;
  bool pressed_in = false;
  uint8_t press_state = 0;  // 0 pending, 1 long-pressed, 2 finished or no target
  Point start;
  double last_time = 0;
  std::array<Sample, 16> samples{};
  uint64_t sample_count = 0;
  uint64_t next_sample = 0;
  ViewRef pinch_target;
  window::Modifiers input_modifiers;
  uint32_t record_number = 0;
  Point last;
  bool touch_events_wanted = false;
  bool moved = false;

  void add_sample(double time_ms, Point p) noexcept;
  // release_velocity: pixels per second over the samples of the last 100 ms.
  Point release_velocity() const noexcept;
};

// PointerCapture: a pointer held by content that takes pointer input itself,
// with the buttons it holds (bit n for button n; buttons above 7 count as 7).
struct PointerCapture {
  ViewRef view;
  std::shared_ptr<view::ContentProvider> handler;
  std::array<float, 4> rect{};  // the content's rectangle in the view
  bool touch_or_pen = false;
  uint32_t pointer_id = 1;
  uint8_t buttons = 0;
};

// remove_pointer_captures: drops, keeping the order of the rest, the
// captures of a touch or pen pointer (same id), or of the mouse (every
// mouse capture, whatever its id).
void remove_pointer_captures(std::vector<PointerCapture>& captures, bool touch_or_pen,
                             uint32_t pointer_id);


// HoveredSpan: an interactive span of a text view's text (its node and the
// events it reports), with that text view.
struct HoveredSpan {
  ViewRef view;
  uint32_t node = 0;
  view::EventMask events;
};

// Wheel constants.
inline constexpr double kWheelLatchMs = 200;     // a latched gesture's lifetime
inline constexpr double kPreciseScrollEndMs = 150;  // idle end of a touchpad scroll
inline constexpr float kWheelLineScale = 0.0625f;   // pixels to lines

// WheelLatch: the view a wheel gesture scrolls, on its axis (0 vertical,
// 1 horizontal, 2 none), since the last latched step (ms, wheel clock).
struct WheelLatch {
  ViewRef view;
  uint8_t axis = 2;
  double time_ms = 0;
};

// PreciseScroll: an open touchpad scroll (while `view` is set), the time of
// its last step on the surface's clock, and whether its end timer is armed.
struct PreciseScroll {
  ViewRef view;
  double time_ms = 0;
  bool timer_armed = false;
};

// TwoFingerGesture: a pinch and rotation by two touch or pen pointers; the
// rotation in degrees.
struct TwoFingerGesture {
  uint32_t first_pointer = 0;
  uint32_t second_pointer = 0;
  ViewRef target;
  float scale = 1;
  float rotation = 0;
  bool scale_enabled = false;
  bool rotation_enabled = false;
  TwoFingerStart start;
};

// WheelPinch: a pinch by ctrl + wheel, open until 300 ms after its last step
// (`sequence`).
struct WheelPinch {
  ViewRef target;
  float scale = 1;
  bool scale_enabled = false;
  uint64_t sequence = 0;
};
inline constexpr uint32_t kWheelPinchEndMs = 300;

// InputState: the input state of one surface.
struct InputState {
  std::optional<Point> last_mouse;
  uint8_t held_mouse_buttons = 0;
  view::Guarded<std::vector<PointerRecord>> records{"input pointer records"};
  uint64_t press_counter = 0;
  uint32_t record_counter = 0;
  view::Guarded<std::vector<ViewRef>> hovered_chain{"input hovered chain"};
  std::unordered_set<uint32_t> hover_set;  // nodes that track hover
  std::unordered_set<uint32_t> move_set;   // nodes that listen to MouseMove
  view::Guarded<std::vector<PointerCapture>> captures{"input pointer captures"};
  view::Guarded<GestureRegistry> gestures{"input gesture options"};
  WheelLatch wheel_latch;
  PreciseScroll precise_scroll;
  std::optional<TwoFingerGesture> two_finger;
  std::optional<WheelPinch> wheel_pinch;
  uint64_t wheel_pinch_counter = 0;
  bool gesture_block = false;
  bool back_running = false;  // a back action runs
  // The selectable root that the last context menu was opened in.
  ViewRef context_menu_anchor;
  // The custom content handler under the mouse (hover while no mouse press
  // runs).
  std::optional<HoveredHandler> hovered_handler;
  // The interactive text span under the mouse.
  std::optional<HoveredSpan> hovered_span;
};

// input_state: the surface's input state, made on first use.
InputState& input_state(const Surface& surface);

// dispatch_pointer: the entry from the window procedure.
void dispatch_pointer(Surface& surface, const PointerInput& input);
// handle_wheel: a wheel step is offered to custom content under the
// pointer, then to the nearest Wheel listener, then scrolls the nearest view
// that can move that way (latched for 200 ms; touchpad steps as a gesture).
void handle_wheel(Surface& surface, const window::WheelEvent& wheel);
// ScrollMode: how `scroll_at_point` takes a step.
enum class ScrollMode : uint8_t { Discrete = 0, Precise = 1, PreciseEnd = 2 };
// scroll_at_point: one scroll step at a window point; true when a view took
// it (for the end of a precise scroll: when one was open).
bool scroll_at_point(Surface& surface, float x, float y, float dx, float dy, double time_ms,
                     ScrollMode mode);
// find_scroll_target: the innermost view under the point that can scroll by
// (dx, dy).
ViewRef find_scroll_target(const Surface& surface, float x, float y, float dx, float dy);
// wheel_latch_alive: the latched view is still in a window's tree and
// neither it nor an ancestor is hidden.
bool wheel_latch_alive(const WheelLatch& latch);
// arm_scroll_end_timer: the end timer of the open precise scroll in `ms`.
void arm_scroll_end_timer(Surface& surface, double ms);
// precise_scroll_end: the end timer's body: ends the precise scroll once
// its last step is 150 ms old, else waits for the rest.
void precise_scroll_end(Surface& surface);
// reset: forgets all input state without sending events.
void reset(Surface& surface);
// update_hover_registration: a view's listeners or declared styles changed.
void update_hover_registration(Surface& surface, const ViewRef& view);
// set_interaction_styles: stores a view's declared styles, keeps only the
// matching current states (and the focus bit), then updates the hover
// registration.
void set_interaction_styles(Surface& surface, const ViewRef& view, uint16_t styles);
// context_menu_for_view: opens the context menu of a view from the keyboard
// or accessibility: the first ContextMenu listener up from the view gets the
// event at its bottom-left corner. False when no listener takes it.
bool context_menu_for_view(Surface& surface, const ViewRef& view);
// back_action: the app's back action: BackPress to the root node when
// `root_handles_back_press`. Dialogs and page stacks, which would take it
// first, are not in this build. Skipped while a back action runs; true when
// handled.
bool back_action(Surface& surface, bool root_handles_back_press);
// deferred_back: a back request carried out for the app, posted by the
// system layer: the back action of the live surface of that id, never
// handing the request back to the root (which sent it).
void deferred_back(uint64_t surface_id);
// set_gesture_options: the component side's gesture options of a node.
void set_gesture_options(Surface& surface, const ViewRef& view, const GestureOptions& options);
// handle_responder_request: a component's responder takes the gesture
// (`set`, blocking pans when `block`) or lets it go.
void handle_responder_request(Surface& surface, bool set, bool block);

// --- Text under the pointer (input_text.cpp) -----------------------------------

// text_position_at: the UTF-16 position of the glyph under a point in the
// view's coordinates: the first glyph of the first line whose box holds y
// that covers x. None off the glyphs, and for a view without a prepared
// text layout.
std::optional<uint32_t> text_position_at(const ViewRef& view, float x, float y);
// innermost_span: the shortest interactive span of the text that holds the
// position (the earliest of equal length); null when none does.
const kiz_core::core::InteractiveSpan* innermost_span(const kiz_core::core::TextRecord& text,
                                                      uint32_t position);
// span_at: the innermost interactive span under a window point in a text
// view; none when the view's text has no interactive spans.
std::optional<HoveredSpan> span_at(const ViewRef& view, Point window);

// --- The press recogniser (pointer_press.cpp) ----------------------------------

// press_start: a pointer went down without capture (the mouse: left button).
void press_start(Surface& surface, const PointerInput& input);
// move_pointer: a move of a pointer that may have a record.
void move_pointer(Surface& surface, const PointerInput& input);
// release_pointer: the pointer went up (a point) or was canceled.
void release_pointer(Surface& surface, bool touch_or_pen, uint32_t pointer_id,
                     std::optional<Point> point, double time_ms, bool canceled);
// finish_pointer: the end of a record taken out of the list.
void finish_pointer(Surface& surface, PointerRecord& record, bool canceled);
// end_pan: PanEnd, when the pan view listens, with the record's translation
// and release velocity.
void end_pan(Surface& surface, const ViewRef& pan_view, const PointerRecord& record, bool apply);
void cancel_press(Surface& surface, PointerRecord& record);
void clear_active_state(Surface& surface, PointerRecord& record);
void send_touch(Surface& surface, uint8_t phase, const PointerRecord& record,
                std::optional<uint32_t> activated_pan);

// --- Pinch and rotation (gesture_pinch.cpp) ---------------------------------

// start_pinch / update_pinch / end_pinch: the pinch of a target, shared by
// both gestures: PinchStart and RotationStart at the start, PinchEnd and
// RotationEnd (scale, rotation in degrees) at the end, each only for an
// enabled channel that the target listens to.
void start_pinch(Surface& surface, const ViewRef& target, bool scale_enabled,
                 bool rotation_enabled);
void update_pinch(Surface& surface, const ViewRef& target, float scale, float rotation,
                  bool scale_enabled, bool rotation_enabled);
void end_pinch(Surface& surface, const ViewRef& target, float scale, float rotation,
               bool scale_enabled, bool rotation_enabled);
// two_finger_begin: a second finger went down beside `first`: both stop
// pressing and panning and pinch `target` together.
void two_finger_begin(Surface& surface, PointerRecord& first, PointerRecord& second,
                      const ViewRef& target);
// two_finger_move: the stored records' last points give the scale and
// rotation.
void two_finger_move(Surface& surface);
// two_finger_end: a finger went up: the pinch ends.
void two_finger_end(Surface& surface);
// wheel_pinch_step: ctrl + wheel over a pinch target (or while a wheel pinch
// is open) scales by 1.1 per notch away from the user; false when there is
// nothing to pinch.
bool wheel_pinch_step(Surface& surface, Point at, float dy);
// wheel_pinch_timeout: the end timer of step `sequence`.
void wheel_pinch_timeout(Surface& surface, uint64_t sequence);

// PressTimerCapture: what the press-in and long-press timers find their
// press by.
struct PressTimerCapture {
  bool touch_or_pen = false;
  uint32_t pointer_id = 1;
  std::weak_ptr<Surface> surface;
  uint64_t press_id = 0;
};
void press_in_timer(const PressTimerCapture& capture);
void long_press_timer(const PressTimerCapture& capture);

// payload_modifiers: the modifiers of a pointer input in node-event payload
// order: one byte each for ctrl, alt, shift and meta.
constexpr uint32_t payload_modifiers(window::Modifiers m) noexcept {
  return uint32_t{m.ctrl()} | uint32_t{m.alt()} << 8 | uint32_t{m.shift()} << 16 |
         uint32_t{m.win()} << 24;
}

// Internal helpers shared by the dispatcher and the recogniser.
namespace detail {
// set_state_bit: sets or clears a current interaction state bit of a view
// that declares the matching style, reporting a change to the engine.
void set_state_bit(const Surface& surface, const ViewRef& view, uint16_t bit, bool on);
// send_press_event: a Press payload at the record's last point.
void send_press_event(const Surface& surface, const PointerRecord& record,
                      kiz_core::core::EventKind kind);
}  // namespace detail

}  // namespace kiz_platform_windows::input
