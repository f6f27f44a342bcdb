// The window surface: the host of one component tree on the user-interface
// thread, and the thread's registry of surfaces.
//
// A surface owns its window's view tree (root view, mount table), the link
// to its engine thread, the receiving end of the engine's output, the window
// metrics last told to the engine and the flags that decide when the window
// is redrawn. It is reference-counted and never crosses threads; the engine
// thread shares with it only the channels and the wake state.
//
// The Win32 and Direct3D parts (window invalidation, posting, the render
// pass) sit behind `WindowOps` and `render::render`, so the record and its
// update cycle also run on the host.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <kiz_core/core/engine_tree.hpp>
#include <kiz_core/core/platform_message.hpp>
#include <kiz_engine/engine/channel.hpp>
#include <kiz_engine/engine/engine_main.hpp>
#include <kiz_engine/engine/sink.hpp>
#include <kiz_platform_windows/mount.hpp>
#include <kiz_platform_windows/native.hpp>
#include <kiz_platform_windows/redraw_region.hpp>
#include <kiz_platform_windows/view.hpp>
#include <kiz_platform_windows/view_guard.hpp>

namespace kiz_core::runtime::media {
class AssetProvider;
}

namespace kiz_platform_windows::render {
struct RenderState;  // swap chain and render fields (Windows)
}

namespace kiz_platform_windows::surface {

using view::Frame;
using view::ViewRef;

// Private window messages of the surface window.
inline constexpr uint32_t kMsgEngineOutput = 0x8001;
inline constexpr uint32_t kMsgFrameTick = 0x8002;
inline constexpr uint32_t kMsgFrameReady = 0x800B;

// WindowOps: the window calls the surface makes. Installed once per process;
// tests replace it to observe the calls.
struct WindowOps {
  // invalidate: InvalidateRect(window, null, FALSE).
  void (*invalidate)(uintptr_t window) = nullptr;
  // post: PostMessageW(window, message, 0, 0); false when it failed.
  bool (*post)(uintptr_t window, uint32_t message) = nullptr;
  // refresh_cursor: sets the cursor of the view under the pointer when the
  // pointer is over the window's client area.
  void (*refresh_cursor)(uintptr_t window) = nullptr;
};
const WindowOps& window_ops() noexcept;
// set_window_ops: replaces the operations; returns the previous ones.
WindowOps set_window_ops(WindowOps ops) noexcept;

// EngineHandle: owns a running engine thread. Dropping it sends the stop
// message, waits up to 220 ms and leaves a thread that did not end alone.
class EngineHandle {
 public:
  EngineHandle(kiz_engine::EngineChannel sender, kiz_engine::EngineThread thread)
      : sender_(std::move(sender)), thread_(std::move(thread)) {}
  EngineHandle(const EngineHandle&) = delete;
  EngineHandle& operator=(const EngineHandle&) = delete;
  ~EngineHandle();

 private:
  kiz_engine::EngineChannel sender_;
  kiz_engine::EngineThread thread_;
};

// DeferredTask: work run once per frame step until it answers done.
struct TaskResult {
  enum class Kind : uint8_t { Done = 0, Again = 1, AgainAt = 2 };
  Kind kind = Kind::Done;
  double at = 0.0;  // frame-clock seconds, for AgainAt
  static TaskResult done() noexcept { return {}; }
  static TaskResult again() noexcept { return {Kind::Again, 0.0}; }
  static TaskResult again_at(double t) noexcept { return {Kind::AgainAt, t}; }
};
class Surface;
struct DeferredTask {
  std::function<TaskResult(Surface&, double now)> run;
  std::optional<double> due;
};

// PendingRect: a partial repaint of a view (view coordinates).
struct DirtyRect {
  ViewRef view;
  Frame rect;
};

class Surface : public std::enable_shared_from_this<Surface> {
  struct Private {};

 public:
  explicit Surface(Private);
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface();

  // make: a new surface with an empty view tree rooted at node 1, the next
  // id, entered in the thread's registry, the invalidation hook installed.
  static std::shared_ptr<Surface> make();
  // lookup: the live surface of an id on this thread.
  static std::shared_ptr<Surface> lookup(uint64_t id);
  // all: every live surface of this thread.
  static std::vector<std::shared_ptr<Surface>> all();

  uint64_t id() const noexcept { return id_; }

  // reset: detaches from the engine and empties the view tree.
  static void reset(const std::shared_ptr<Surface>& surface);
  // close_system_objects: takes the surface's system-request objects out of
  // the thread's list, out of the root view's contents, and releases them.
  static void close_system_objects(Surface& surface);
  // invalidate_view: the root view's invalidation hook.
  static void invalidate_view(const std::weak_ptr<Surface>& weak, const ViewRef& view,
                              const view::Invalidation& what);
  // invalidate: a full redraw of the window.
  static void invalidate(Surface& surface);

  // start_engine: stops any previous engine, wires the channels and starts
  // "kiz-engine" with `start`. A failure is logged.
  static void start_engine(const std::shared_ptr<Surface>& surface, kiz_engine::EngineStart start);

  // pump: drains the engine's output and applies it (0x8001).
  static void pump(const std::shared_ptr<Surface>& surface);
  // apply_output: one item; true when views changed.
  static bool apply_output(const std::shared_ptr<Surface>& surface,
                           kiz_engine::SinkMessage& output);
  // frame_step / on_tick: one frame of animation and deferred work (0x8002).
  static void frame_step(const std::shared_ptr<Surface>& surface);
  static void on_tick(const std::shared_ptr<Surface>& surface);
  // on_frame_ready: one paint (WM_PAINT, 0x800B).
  static void on_frame_ready(const std::shared_ptr<Surface>& surface);
  // defer: queues a task for the next frame steps.
  void defer(DeferredTask task);
  // take_dirty: the queued whole-view repaints and rectangles; clears the
  // views' queued flags and `full_redraw`.
  struct Dirty {
    bool full = false;
    std::vector<ViewRef> views;
    std::vector<DirtyRect> rects;
  };
  Dirty take_dirty();
  // take_dirty_rects: the queued damage in window coordinates (DIPs): where
  // each queued view's subtree was last painted and where it paints now, and
  // the queued rectangles. None means a full redraw: `full_redraw` was set,
  // nothing was queued, or a queued view has a perspective transform or no
  // known paint bounds. Empties both queues.
  std::optional<std::vector<view::Bounds>> take_dirty_rects();
  // expand_for_backdrops: grows a pixel region by the whole window bounds of
  // every view whose layer reads the pixels behind it and that overlaps the
  // region, until no more join; forgets views that no longer read them.
  std::vector<render::PixelRect> expand_for_backdrops(float scale, uint32_t width, uint32_t height,
                                                      std::vector<render::PixelRect> region);

  // The window handle (0 before the window exists).
  uintptr_t window() const noexcept { return window_; }
  void set_window(uintptr_t window) noexcept;

  // engine_link: a copy of the sending end to the engine, if one runs.
  std::optional<kiz_engine::EngineChannel> engine_link() const;
  bool has_engine() const;

  // Fields (user-interface thread only).
  const std::chrono::steady_clock::time_point epoch;
  const ViewRef root_view;
  const std::shared_ptr<mount::MountTable> mount_table;
  view::Guarded<mount::MountState> mount_state;
  bool cursor_dirty = false;
  view::Guarded<std::vector<std::string>> pending_urls{"surface pending urls"};
  uint32_t pixel_width = 0;
  uint32_t pixel_height = 0;
  uint64_t redraw_serial = 0;
  kiz_core::core::SurfaceMetrics environment;
  // direction: 1 when the window's layout runs right to left (the user's
  // reading layout), else 0; keyboard context menus open at the right edge.
  uint8_t direction = 0;
  float logical_width = 0.0f;
  float logical_height = 0.0f;
  double frame_time = 0.0;
  view::Guarded<std::function<void(const std::string&)>> error_handler{"surface error handler"};
  view::Guarded<std::function<void()>> notify_handler{"surface notify handler"};
  float scale = 1.0f;
  bool redraw_pending = false;
  bool painting = false;
  bool redraw_requested_while_painting = false;
  bool full_redraw = false;
  bool needs_frame = false;
  bool resize_unacknowledged = false;
  uint8_t color_scheme_override = 0;
  // The native-component instances of the surface's views, by node id.
  view::Guarded<native::ComponentTable> native_components{"surface native components"};
  // Node ids of views whose layer reads the pixels behind them, each once.
  view::Guarded<std::vector<uint32_t>> backdrop_nodes{"surface backdrop nodes"};
  // The render fields of the window (swap chain, last render scale); made
  // by the render pass.
  std::shared_ptr<render::RenderState> render_state;
  // The app's asset files, as the engine started last reads them; image
  // views load "asset:/" pictures through them.
  std::shared_ptr<kiz_core::runtime::media::AssetProvider> image_assets;
  // The grants of the engine started last; the redirects of http(s)
  // pictures are checked against them.
  std::shared_ptr<const kiz_core::access::AccessGrants> image_grants;

 private:
  uint64_t id_;
  uintptr_t window_ = 0;
  view::Guarded<std::unique_ptr<EngineHandle>> engine_handle_{"surface engine handle"};
  view::Guarded<std::optional<kiz_engine::EngineChannel>> engine_link_{"surface engine link"};
  view::Guarded<std::optional<kiz_engine::SinkDrain>> platform_receiver_{
      "surface platform receiver"};
  view::Guarded<std::vector<ViewRef>> dirty_views_{"surface dirty views"};
  view::Guarded<std::vector<DirtyRect>> dirty_rects_{"surface dirty rects"};
  view::Guarded<std::vector<DeferredTask>> deferred_tasks_{"surface deferred tasks"};
};

// The thread's redraw counter.
uint64_t redraw_counter() noexcept;

}  // namespace kiz_platform_windows::surface

namespace kiz_platform_windows::render {
// render: draws and presents the surface's window; true when the frame was
// deferred because the swap chain cannot take one yet. Without a graphics
// device (the host build) nothing is drawn.
bool render(const std::shared_ptr<surface::Surface>& surface);
}  // namespace kiz_platform_windows::render
