// Opened windows: the further top-level windows that an app's desktop
// window nodes open.
//
// Each one is known by its window id, the node id of its window node. A
// `Desktop` open request creates the window and shows it; the window then
// reports its state to its node as a `Window` event (code 0), which is what
// tells the engine that the window is there. Set attributes change its
// title; `Close` hides it and reports code 3; the window's close button
// reports a close request (code 2) and closes it when `close_on_press` is
// set. A window is destroyed when its node's view goes, or with the rest.
//
// User-interface thread only; the windows live in a list of that thread.
#pragma once

#include <cstdint>
#include <functional>

#include <kiz_core/core/platform_request.hpp>
#include <kiz_core/element/node_event.hpp>

namespace kiz_platform_windows::opened_window {

inline constexpr std::string_view kTarget = "kiz_platform_windows::app_window";

// Report: sends `event` (a `Window` event) to the window's node.
using Report = std::function<void(uint32_t window_id, kiz_core::element::NodeEventPayload event)>;

// Default size of a window whose options give none usable.
inline constexpr float kDefaultWidth = 480.0f;
inline constexpr float kDefaultHeight = 360.0f;

// handle_request: the platform's part of a desktop request for window `id`:
// open (an id that is open already does nothing), set attributes or a
// window command. Requests for an unknown id are logged at debug level.
void handle_request(Report report, uint32_t id, const kiz_core::core::DesktopRequest& request);

// remove: destroys the window of `id` (its node unmounted); nothing for an
// unknown id.
void remove(uint32_t id);

// destroy_all: destroys every opened window of the thread.
void destroy_all();

// exists: `id` names an opened window of this thread.
[[nodiscard]] bool exists(uint32_t id);

// hwnd_of: the window of `id`, or 0.
[[nodiscard]] uintptr_t hwnd_of(uint32_t id);

// default_size: the options' `default_size` when both sides are at least
// 1, else 480 × 360.
[[nodiscard]] kiz_core::element::Size default_size(const kiz_core::element::WindowOptions& options);

}  // namespace kiz_platform_windows::opened_window
