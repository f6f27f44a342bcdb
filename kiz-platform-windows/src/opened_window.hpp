// Opened windows: the further top-level windows that an app's desktop
// window nodes open.
//
// Each one is known by its window id, the node id of its window node, and
// shows that node's view as its root view, drawn by the frame render pass
// into a swap chain of its own. A `Desktop` open request creates the window
// hidden; it is shown once the engine has flushed the window's first content
// (or after 500 ms), and then reports its state to its node as a `Window`
// event (code 0), which is what tells the engine that the window is there;
// a later change of screen, scale, mode, focus or visibility is reported at
// once, a move or resize when it pauses for 150 ms or its drag ends.
// Set attributes change its title and its chrome (size limits, the system
// commands it allows); `SetContentSize` sizes its client area (an axis left
// out keeps its size); `Close` hides it and reports code 3, as
// do Escape and focus loss for the kinds that close on them, and closing a
// window closes the windows it owns first. The close button reports a close
// request (code 2) and closes it when `close_on_press` is set. A modal
// window disables its owner while it is open. Mouse input reaches the
// surface's input dispatcher, which hit-tests it from the window's root
// view while the message is handled. A window is destroyed when its
// node's view goes, or with the rest.
//
// User-interface thread only; the windows live in a list of that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <kiz_core/core/platform_request.hpp>
#include <kiz_core/element/node_event.hpp>
#include <kiz_platform_windows/view.hpp>
#include <kiz_platform_windows/window.hpp>

namespace kiz_platform_windows::opened_window {

inline constexpr std::string_view kTarget = "kiz_platform_windows::app_window";

// Report: sends `event` (a `Window` event) to the window's node.
using Report = std::function<void(uint32_t window_id, kiz_core::element::NodeEventPayload event)>;

// Default size of a window whose options give none usable.
inline constexpr float kDefaultWidth = 480.0f;
inline constexpr float kDefaultHeight = 360.0f;

// Close causes of the closed report (code 3).
inline constexpr uint8_t kClosedOnRequest = 0;
inline constexpr uint8_t kClosedOnEscape = 1;
inline constexpr uint8_t kClosedOnBlur = 2;
inline constexpr uint8_t kClosedWithOwner = 3;

// Private messages of an opened window.
inline constexpr uint32_t kMsgFirstContent = 0x8009;
inline constexpr uint32_t kMsgBlurCheck = 0x800A;
inline constexpr uint32_t kMsgFrame = 0x800B;

// Host: what the surface gives an opened window at its open request.
struct Host {
  // report: where the window's events go.
  Report report;
  // root: the window node's view, the window's content.
  view::ViewRef root;
  // main_window: the main window (owner for parent 1, title source).
  uintptr_t main_window = 0;
  // after_engine_flush: runs the callback on the engine thread once it has
  // flushed its next frame; absent without an engine, and the window is
  // then shown as soon as its messages are handled.
  std::function<void(std::move_only_function<void()>)> after_engine_flush;
  // take_output: applies the engine's pending output, before the first show.
  std::function<void()> take_output;
  // pointer, wheel: hand the window's mouse input, in its client DIPs, to
  // the surface's input dispatcher; hit tests then start at the window's
  // root view.
  std::function<void(const window::PointerEvent&)> pointer;
  std::function<void(const window::WheelEvent&)> wheel;
};

// handle_request: the platform's part of a desktop request for window `id`:
// open (an id that is open already does nothing; without a root view the
// warning "window: no view <id>"), set attributes or a window command.
// Requests for an unknown id are logged at debug level.
void handle_request(Host host, uint32_t id, const kiz_core::core::DesktopRequest& request);

// remove: destroys the window of `id` (its node unmounted); the windows it
// owns are closed (cause 3) unless it was closing already. Nothing for an
// unknown id.
void remove(uint32_t id);

// destroy_all: destroys every opened window of the thread.
void destroy_all();

// exists: `id` names an opened window of this thread.
[[nodiscard]] bool exists(uint32_t id);

// hwnd_of: the window of `id`, or 0.
[[nodiscard]] uintptr_t hwnd_of(uint32_t id);

// root_of: the root view of window `id`, or none.
[[nodiscard]] view::ViewRef root_of(uint32_t id);

// enter: the root view of window `id` becomes where input hit tests start,
// for one message; returns the root before, for `leave`. Entering a second
// window before leaving the first stops the program.
[[nodiscard]] view::ViewRef enter(uint32_t id);
// leave: hit tests start at `previous` again.
void leave(view::ViewRef previous);

// render: draws window `id` now (a test's or the first show's frame); false
// when there is no such window or nothing was drawn.
bool render(uint32_t id);

// default_size: the options' `default_size` when both sides are at least
// 1, else 480 × 360.
[[nodiscard]] kiz_core::element::Size default_size(const kiz_core::element::WindowOptions& options);

}  // namespace kiz_platform_windows::opened_window
