// The desktop window element: what an app places in its tree to open a
// further desktop window.
//
// The element's node (a desktop window node) carries the window's
// description, a `WindowOptions` that the component tree turns into
// platform window requests; the description is recomputed whenever a
// reactive input of it changes, without the element being built again. The
// platform reports back through `Window` node events (state, metrics, close
// requests, closed) and `Dismiss` events. The window's content finds the
// window's signals through `DesktopWindowContext`.
//
// Engine thread only, inside the reactive runtime: without one every
// operation stops the program with `reactive::kNoRuntime`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/desktop/opened_windows.hpp>
#include <kiz_core/element/desktop/signals.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/window_options.hpp>

namespace kiz_core::element::desktop {

// DesktopWindowContext: what a window element provides to its content
// through the owner chain (`Owner::context`). The element fills every
// handle; key bindings made under the window are scoped to its `id`.
struct DesktopWindowContext {
  CloseHandler close;
  base::SharedStr label;  // the `id` text of the window's options
  std::optional<Signal<WindowId>> id;
  std::optional<Signal<std::optional<WindowStateRecord>>> state;
  std::optional<Signal<WindowMetrics>> metrics;
  std::optional<Signal<CloseRequest>> close_request;
  std::optional<Signal<WindowAttributes>> attributes;
};

// WindowClosed: what a window's close callback receives: 0 and the reason
// (0 for a dismissal, else the platform's byte).
struct WindowClosed {
  uint8_t kind = 0;
  uint8_t reason = 0;
  friend bool operator==(const WindowClosed&, const WindowClosed&) = default;
};

// WindowModifier: changes the attributes of the options being computed.
using WindowModifier = SharedFn<void(WindowAttributes&)>;
// AttributeSource: a patch, or a function that yields one (it may read
// reactive values; they become inputs of the description).
using AttributeSource = std::variant<WindowAttributes, SharedFn<WindowAttributes()>>;

// DesktopWindowDescription: what `desktop_window::build` makes a window of.
struct DesktopWindowDescription {
  // The app's close callback.
  SharedFn<void(WindowClosed)> on_close;
  // Called with the reason of each close request.
  SharedFn<void(uint8_t)> on_close_request;
  // Builds the window's content.
  SharedFn<std::vector<Element>()> children;
  // The window's closed flag (see `desktop_window::open_state`).
  Signal<bool> closed;
  // The description before modifiers and sources; none counts as default
  // options.
  std::shared_ptr<const WindowOptions> base;
  std::shared_ptr<const std::vector<WindowModifier>> modifiers;
  std::shared_ptr<const std::vector<AttributeSource>> sources;
  // A registered window rebuilt with its signals kept.
  std::optional<OpenedWindowEntry> existing;
};

// OpenCondition: whether a conditional window is wanted: a constant, or a
// function asked each time.
using OpenCondition = std::variant<bool, SharedFn<bool()>>;

namespace desktop_window {

// build: the window element, alone in the list. It
//  1. takes the signals of `existing`, or makes the five;
//  2. resets `attributes` to an empty patch (a write that its equality may
//     swallow);
//  3. makes the close handler (`on_closed` over `closed` and `on_close`) and
//     the label, a new shared text of the base's `id`;
//  4. registers the window (`OpenedWindows::register_`) and puts the
//     `DesktopWindowContext` at the head of the current owner's context
//     chain, shadowing an enclosing window's;
//  5. makes the element: a desktop window node whose description follows
//     `effective_options`, a `Window` and a `Dismiss` handler (run under the
//     current owner), and the elements `children` builds.
std::vector<Element> build(DesktopWindowDescription description);

// set_description: stores `options` in the element's description slot,
// releasing the previous description.
Element set_description(Element element, WindowOptions options);
// set_description: adds a binding to the element; each of its runs stores a
// fresh description from `source` in the node's slot, so that the node's
// description changes whenever a reactive input of `source` does.
Element set_description(Element element, SharedFn<WindowOptions()> source);

// window_id_signal: the id signal of the window whose element made
// `description`; none for a description made another way (a plain
// `set_description`, a copy).
std::optional<Signal<WindowId>> window_id_signal(const WindowDescription& description);

// effective_options: a copy of `base` with every modifier called in order
// on its attributes, then every source's patch applied in order, then the
// `attributes` patch (read tracked) applied last, so that changes made at
// run time win over every source.
WindowOptions effective_options(const WindowOptions& base, std::span<const WindowModifier> modifiers,
                                std::span<const AttributeSource> sources,
                                Signal<WindowAttributes> attributes);

// open_state: whether a window shown only while `condition` holds is open.
// While it holds: not `closed` (read tracked). While it does not: false, and
// `closed` is cleared (untracked), so that a window the user closed opens
// again the next time the condition becomes true.
bool open_state(const OpenCondition& condition, Signal<bool> closed);

// on_closed: the close handler: sets `closed`, then calls `on_close` (when
// given) with (0, `reason`).
void on_closed(Signal<bool> closed, const SharedFn<void(WindowClosed)>& on_close, uint8_t reason);

}  // namespace desktop_window

}  // namespace kiz_core::element::desktop
