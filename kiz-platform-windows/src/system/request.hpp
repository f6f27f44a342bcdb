// The system request handler: the platform requests that the mounting layer
// does not carry out itself (quit, back, opening a URL, the performance
// overlay, and the service requests whose layers join later), and the small
// surface operations the other operating-system services use: the engine
// link for worker threads, the app events, posted window tasks and surface
// animations.
//
// Everything here runs on the user-interface thread. The Win32 calls sit
// behind `SystemOps` (installed by system_ops_win.cpp on Windows), so that
// the dispatch also runs on the host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kiz_core/core/platform_message.hpp>
#include <kiz_core/element/node_event.hpp>
#include <kiz_engine/engine/channel.hpp>

namespace kiz_platform_windows::surface {
class Surface;
}

namespace kiz_platform_windows::view {
class ContentProvider;
}

namespace kiz_platform_windows::system {

using kiz_core::core::PlatformRequest;
using kiz_core::element::NodeEventPayload;
using Task = std::move_only_function<void()>;

inline constexpr std::string_view kTarget = "kiz_platform_windows::system";

// Node event kinds of the answers and app events.
inline constexpr uint8_t kEventOpenUrl = 65;
inline constexpr uint8_t kEventUrlScheme = 73;
inline constexpr uint8_t kEventSecondInstance = 74;

// SystemOps: the Win32 calls of the handler. Tests replace them.
struct SystemOps {
  // root_of: GetAncestor(window, GA_ROOT), or the window itself for none.
  uintptr_t (*root_of)(uintptr_t window) = nullptr;
  // post_close: PostMessageW(window, WM_CLOSE); false when it failed.
  bool (*post_close)(uintptr_t window) = nullptr;
  // shell_open: ShellExecuteW(null, "open", url, null, null, SW_SHOWNORMAL)
  // gave more than 32.
  bool (*shell_open)(const std::string& url) = nullptr;
  // post_task: posts message 0x8003 with the boxed task to the window; the
  // window procedure runs and frees it. False when the post failed (the
  // task is then dropped unrun).
  bool (*post_task)(uintptr_t window, Task task) = nullptr;
  // task_window: the calling thread's dispatcher window (0 without one).
  uintptr_t (*task_window)() = nullptr;
};
[[nodiscard]] const SystemOps& ops() noexcept;
// set_ops: replaces the operations; returns the previous ones.
SystemOps set_ops(SystemOps ops) noexcept;
#if defined(_WIN32)
// win32_ops: the operations on Windows (request_ops_win.cpp).
[[nodiscard]] SystemOps win32_ops() noexcept;
#endif

// handle_request: carries out one request for the window of `surface`.
void handle_request(const std::shared_ptr<surface::Surface>& surface,
                    const PlatformRequest& request);

// describe: the request's debug rendering: its variant name and fields.
[[nodiscard]] std::string describe(const PlatformRequest& request);

// web_address_openable: the address may go to the system's handler: it
// passes the open-URL address rules and is http or https with a host.
[[nodiscard]] bool web_address_openable(std::string_view url);

// --- Surface operations ---

// engine_sender: a clone of the surface's engine link for a worker thread,
// or none without one.
[[nodiscard]] std::optional<kiz_engine::EngineChannel> engine_sender(
    const surface::Surface& surface);

// send_url_scheme: {"url": url} as a UrlScheme event to node 1; dropped
// without an engine link.
void send_url_scheme(const surface::Surface& surface, std::string url);

// send_second_instance: `payload` as a SecondInstance event to node 1;
// dropped without an engine link.
void send_second_instance(const surface::Surface& surface, NodeEventPayload payload);

// post_task: runs `task` later on the thread of `window`, between its other
// messages. A null window does nothing; a failed post drops the task.
bool post_task(uintptr_t window, Task task);

// Animation: a surface animation. `tick` runs once per frame step with the
// frame time (seconds on the surface clock) and answers whether it goes on.
class Animation {
 public:
  virtual ~Animation() = default;
  virtual bool tick(surface::Surface& surface, double now) = 0;

  // Set when the animation is started: its state (1 running) and the
  // monotonic start time in seconds.
  uint8_t state = 0;
  double started_at = 0.0;
};

// start_animation: adds the animation to the surface's frame steps and asks
// for the next frame.
void start_animation(const std::shared_ptr<surface::Surface>& surface,
                     std::shared_ptr<Animation> animation);

// monotonic_seconds: the current monotonic time in seconds.
[[nodiscard]] double monotonic_seconds() noexcept;

// BackAction: the back navigation of the input layer for a surface.
using BackAction = void (*)(const std::shared_ptr<surface::Surface>& surface);
// set_back_action: installs the input layer's back navigation (null: none).
BackAction set_back_action(BackAction action) noexcept;

// Surface objects: what a system request made for one surface and placed in
// its root view's contents (a menu, picker or dialog drawn in the window).
// add_surface_object: keeps the object in the thread's list, under the
// surface's id.
void add_surface_object(const surface::Surface& surface,
                        std::shared_ptr<view::ContentProvider> object);
// take_surface_objects: takes the surface's objects out of the list.
[[nodiscard]] std::vector<std::shared_ptr<view::ContentProvider>> take_surface_objects(
    const surface::Surface& surface);

// perf_monitor: the surface's performance monitor, if started.
[[nodiscard]] std::shared_ptr<kiz_engine::FrameStats> perf_monitor(const surface::Surface& surface);

}  // namespace kiz_platform_windows::system
