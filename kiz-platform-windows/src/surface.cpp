#include <kiz_platform_windows/surface.hpp>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_engine/engine/start_record.hpp>
#include <kiz_platform_windows/decor/child_walk.hpp>
#include <kiz_platform_windows/decor/decor_rules.hpp>
#include <kiz_platform_windows/input.hpp>
#include <kiz_platform_windows/surface_os.hpp>
#include <kiz_platform_windows/system/request.hpp>

namespace kiz_platform_windows::surface {

using view::View;

namespace {

constexpr std::string_view kTarget = "kiz_platform_windows::surface";

// Surface ids: process-wide, first 1, never reused.
std::atomic<uint64_t> g_next_surface_id{1};

WindowOps g_window_ops = default_window_ops();

// The thread's redraw counter.
thread_local uint64_t t_redraw_counter = 0;

// The thread's surface registry. Made on the first surface and freed when
// the last one leaves, so that the thread-local slot stays a plain pointer.
struct Registry {
  view::Guarded<std::unordered_map<uint64_t, std::weak_ptr<Surface>>> map{"surface registry"};
};
thread_local Registry* t_registry = nullptr;

void register_surface(uint64_t id, const std::shared_ptr<Surface>& surface) {
  if (t_registry == nullptr) t_registry = new Registry();
  (*t_registry->map.write())[id] = surface;
}

void unregister_surface(uint64_t id) {
  Registry* r = t_registry;
  if (r == nullptr) return;
  bool empty = false;
  {
    auto map = r->map.write();
    map->erase(id);
    empty = map->empty();
  }
  if (empty) {
    t_registry = nullptr;
    delete r;
  }
}

void invalidate_window(uintptr_t window) {
  if (window != 0 && g_window_ops.invalidate != nullptr) g_window_ops.invalidate(window);
}

}  // namespace

const WindowOps& window_ops() noexcept { return g_window_ops; }

WindowOps set_window_ops(WindowOps ops) noexcept { return std::exchange(g_window_ops, ops); }

uint64_t redraw_counter() noexcept { return t_redraw_counter; }

EngineHandle::~EngineHandle() {
  // Stop: the quit message, then at most 220 ms for the thread to end; a
  // thread that takes longer is left to finish on its own.
  sender_.send_stop();
  if (!thread_.wait_for(std::chrono::milliseconds(220))) {
    KIZ_WARN(kTarget, "the engine thread did not stop in time");
  }
}

Surface::Surface(Private)
    : epoch(std::chrono::steady_clock::now()),
      root_view(View::make(view::kRootNodeId, view::kind::kContainer)),
      mount_table(std::make_shared<mount::MountTable>()),
      mount_state("surface mount state"),
      id_(g_next_surface_id.fetch_add(1, std::memory_order_relaxed)) {
  mount_table->insert(view::kRootNodeId, root_view);
  auto ms = mount_state.write();
  ms->table = mount_table;
  ms->root_view = root_view;
}

Surface::~Surface() { unregister_surface(id_); }

std::shared_ptr<Surface> Surface::make() {
  auto surface = std::make_shared<Surface>(Private{});
  register_surface(surface->id_, surface);
  std::weak_ptr<Surface> weak = surface;
  surface->root_view->set_invalidation_hook(std::make_shared<view::InvalidationHook>(
      [weak](const ViewRef& v, const view::Invalidation& what) { invalidate_view(weak, v, what); }));
  return surface;
}

std::shared_ptr<Surface> Surface::lookup(uint64_t id) {
  if (t_registry == nullptr) return nullptr;
  auto map = t_registry->map.read();
  auto it = map->find(id);
  return it == map->end() ? nullptr : it->second.lock();
}

std::vector<std::shared_ptr<Surface>> Surface::all() {
  std::vector<std::shared_ptr<Surface>> out;
  if (t_registry == nullptr) return out;
  auto map = t_registry->map.read();
  for (const auto& [id, weak] : *map) {
    if (auto s = weak.lock()) out.push_back(std::move(s));
  }
  return out;
}

void Surface::set_window(uintptr_t window) noexcept {
  window_ = window;
  if (auto drain = platform_receiver_.write(); *drain) (*drain)->set_window(window);
}

std::optional<kiz_engine::EngineChannel> Surface::engine_link() const {
  return *engine_link_.read();
}

bool Surface::has_engine() const { return *engine_handle_.read() != nullptr; }

void Surface::reset(const std::shared_ptr<Surface>& surface) {
  Surface& s = *surface;
  // 1. The engine link: its sender goes.
  { std::optional<kiz_engine::EngineChannel> link = std::exchange(*s.engine_link_.write(), {}); }
  // 2. The engine handle: stops the engine thread.
  { std::unique_ptr<EngineHandle> handle = std::exchange(*s.engine_handle_.write(), nullptr); }
  // 3. The platform receiver.
  { std::optional<kiz_engine::SinkDrain> rx = std::exchange(*s.platform_receiver_.write(), {}); }
  // 4. The view tree: detach the root's children, then every mounted view,
  // and enter the root again.
  {
    auto ms = s.mount_state.write();
    for (const ViewRef& child : View::children(*s.root_view)) View::remove_from_parent(child);
    mount::ViewMap old = ms->table->take_all();
    for (auto& [node, v] : old) {
      if (v != s.root_view) View::remove_from_parent(v);
    }
    old.clear();
    s.root_view->state_mut()->shader.reset();
    ms->table->insert(view::kRootNodeId, s.root_view);
    ms->clear_batch();
  }
  // 5. Native components, then the system-request objects.
  {
    native::ComponentTable components = std::exchange(*s.native_components.write(), {});
    native::reset_components(components);
  }
  close_system_objects(s);
  // 6. FIXME: the animation graph is replaced by an empty one once the
  // surface has one.
  // 7. The input state goes without events. FIXME: the focused text input
  // ends its caret once text inputs exist.
  input::reset(s);
  // 8.
  s.needs_frame = false;
  s.resize_unacknowledged = false;
  // 9. Deferred tasks are dropped unrun.
  { std::vector<DeferredTask> tasks = std::exchange(*s.deferred_tasks_.write(), {}); }
  // 11.
  invalidate(s);
}

void Surface::close_system_objects(Surface& s) {
  std::vector<std::shared_ptr<view::ContentProvider>> objects = system::take_surface_objects(s);
  if (objects.empty()) return;
  {
    auto st = s.root_view->state_mut();
    std::erase_if(st->contents, [&](const view::ContentEntry& e) {
      return std::find(objects.begin(), objects.end(), e.provider) != objects.end();
    });
  }
  objects.clear();
}

void Surface::invalidate_view(const std::weak_ptr<Surface>& weak, const ViewRef& view,
                              const view::Invalidation& what) {
  std::shared_ptr<Surface> surface = weak.lock();
  if (!surface) return;
  Surface& s = *surface;
  if (!s.full_redraw) {
    std::visit(
        [&](const auto& w) {
          using T = std::decay_t<decltype(w)>;
          if constexpr (std::is_same_v<T, view::InvalidateRect>) {
            if (!view->repaint_queued) s.dirty_rects_.write()->push_back({view, w.rect});
          } else {
            view->repaint_queued = true;
            s.dirty_views_.write()->push_back(view);
          }
        },
        what);
  }
  if (s.painting) {
    s.redraw_requested_while_painting = true;
  } else if (!s.redraw_pending) {
    s.redraw_pending = true;
    invalidate_window(s.window_);
  }
}

void Surface::invalidate(Surface& s) {
  s.full_redraw = true;
  s.redraw_serial = ++t_redraw_counter;
  if (s.painting) {
    s.redraw_requested_while_painting = true;
  } else if (!std::exchange(s.redraw_pending, true)) {
    invalidate_window(s.window_);
  }
}

Surface::Dirty Surface::take_dirty() {
  Dirty out;
  out.full = std::exchange(full_redraw, false);
  out.views = std::exchange(*dirty_views_.write(), {});
  out.rects = std::exchange(*dirty_rects_.write(), {});
  for (const ViewRef& v : out.views) v->repaint_queued = false;
  return out;
}

namespace {

// affine_in_plane: m14 = 0, m24 = 0 and m44 = 1.
bool affine_in_plane(const view::Matrix4& m) noexcept {
  return m.m[0][3] == 0.0f && m.m[1][3] == 0.0f && m.m[3][3] == 1.0f;
}

// window_box: the bounding box of a view-space rectangle under the view's
// transform to the window (NaN coordinates ignored).
view::Bounds window_box(const view::Matrix4& m, const view::Bounds& r) noexcept {
  const decor::Bounds b =
      decor::transformed_bounds(decor::two_d(m), decor::Bounds{r.left, r.top, r.right, r.bottom});
  return view::Bounds{b.left, b.top, b.right, b.bottom};
}

// window_bounds: where the view's subtree can paint, in window coordinates;
// none when detached, under a perspective transform or unbounded.
std::optional<view::Bounds> window_bounds(const ViewRef& v) {
  const std::optional<view::Matrix4> m = View::transform_to_root(v);
  if (!m || !affine_in_plane(*m)) return std::nullopt;
  const std::optional<decor::Bounds> local = decor::paint_bounds(*v);
  if (!local) return std::nullopt;
  return window_box(*m, {local->left, local->top, local->right, local->bottom});
}

// reads_backdrop: the view's layer blends with or filters the pixels already
// drawn behind it.
bool reads_backdrop(const view::ViewState& s) {
  const kiz_core::core::PaintStyle& d = decor::decor_of(s);
  return d.mix_blend_mode != 0 || (d.paint_layers && !d.paint_layers->backdrop_filters.empty());
}

}  // namespace

std::optional<std::vector<view::Bounds>> Surface::take_dirty_rects() {
  // 1. Both queues out, the views' queued flags cleared.
  Dirty dirty = take_dirty();
  // 2.
  if (dirty.full) return std::nullopt;
  std::vector<view::Bounds> out;
  // 3. Each view's old and new area.
  for (const ViewRef& v : dirty.views) {
    if (std::optional<view::Bounds> old = View::collect_painted_bounds(*v)) out.push_back(*old);
    const std::optional<view::Matrix4> m = View::transform_to_root(v);
    if (!m) continue;
    if (!affine_in_plane(*m)) return std::nullopt;
    const std::optional<decor::Bounds> local = decor::paint_bounds(*v);
    if (!local) return std::nullopt;
    out.push_back(window_box(*m, {local->left, local->top, local->right, local->bottom}));
  }
  // 4. The rectangles, in their views' coordinates.
  for (const DirtyRect& r : dirty.rects) {
    const std::optional<view::Matrix4> m = View::transform_to_root(r.view);
    if (!m) continue;
    if (!affine_in_plane(*m)) return std::nullopt;
    out.push_back(window_box(
        *m, {r.rect.x, r.rect.y, r.rect.x + r.rect.width, r.rect.y + r.rect.height}));
  }
  // 5.
  if (out.empty()) return std::nullopt;
  return out;
}

std::vector<render::PixelRect> Surface::expand_for_backdrops(float scale, uint32_t width,
                                                             uint32_t height,
                                                             std::vector<render::PixelRect> region) {
  // 1. Prune the list and collect the bounds of the views it keeps.
  std::vector<view::Bounds> bounds;
  {
    auto nodes = backdrop_nodes.write();
    std::erase_if(*nodes, [&](uint32_t id) {
      const ViewRef v = mount_table->get(id);
      if (!v || !reads_backdrop(*v->state())) return true;
      if (std::optional<view::Bounds> b = window_bounds(v)) bounds.push_back(*b);
      return false;
    });
  }
  // 2.
  region = render::simplify_rects(std::move(region));
  if (bounds.empty()) return region;
  // 3.
  struct Backdrop {
    render::PixelRect rect;
    bool added = false;
  };
  std::vector<Backdrop> backdrops;
  backdrops.reserve(bounds.size());
  for (const view::Bounds& b : bounds) {
    const render::PixelRect r = render::to_pixels(b, scale, width, height);
    if (!r.empty()) backdrops.push_back({r});
  }
  // 4 and 5. Add the overlapping ones whole, until a pass adds nothing.
  for (;;) {
    bool appended = false;
    for (Backdrop& b : backdrops) {
      if (b.added) continue;
      const bool overlaps = std::any_of(region.begin(), region.end(), [&](const render::PixelRect& r) {
        return render::strictly_intersect(r, b.rect);
      });
      if (!overlaps) continue;
      region.push_back(b.rect);
      b.added = true;
      appended = true;
    }
    if (!appended) return region;
    region = render::simplify_rects(std::move(region));
  }
}

void Surface::start_engine(const std::shared_ptr<Surface>& surface, kiz_engine::EngineStart start) {
  Surface& s = *surface;
  // 1.
  reset(surface);
  // 2. FIXME: placement refresh and the screen list join with the window
  // environment layer.
  // 3.
  start.environment = s.environment;
  s.image_assets = start.asset_loader;
  s.image_grants = kiz_engine::capabilities_for_start(start);
  // 4 to 6. The platform channel and its wake state.
  auto [sink, drain] = kiz_engine::PlatformSink::create();
  drain.set_window(s.window_);
  *s.platform_receiver_.write() = std::move(drain);
  // 7.
  auto font = std::make_shared<const std::string>(system_font_family());
  // 9.
  std::vector<std::string> urls = std::exchange(*s.pending_urls.write(), {});
  // 10. EngineHandle::start: the engine channel, the queued messages, the
  // thread.
  auto [channel, receiver] = kiz_engine::EngineChannel::create();
  {
    kiz_engine::EngineChannel queue = channel;
    for (std::string& url : urls) {
      kiz_core::element::payload::Fields fields;
      fields.fields.push_back(
          {"url", kiz_core::element::payload::field::Text{std::move(url)}});
      queue.send_node_event(view::kRootNodeId, kEventKindUrlScheme, std::move(fields));
    }
  }
  kiz_engine::EngineLaunch launch{std::move(start), std::move(sink), channel, std::move(receiver),
                                  std::move(font), std::make_shared<std::atomic<bool>>(false)};
  std::optional<kiz_engine::EngineThread> thread;
  try {
    thread.emplace(kiz_engine::EngineThread::spawn(std::move(launch)));
  } catch (const std::system_error& e) {
    // 11.
    KIZ_ERROR(kTarget, "cannot start the engine: {}", e.what());
    return;
  }
  // 12.
  *s.engine_link_.write() = channel;
  std::unique_ptr<EngineHandle> old = std::exchange(
      *s.engine_handle_.write(), std::make_unique<EngineHandle>(channel, std::move(*thread)));
  old.reset();  // stops an engine started meanwhile
}

void Surface::pump(const std::shared_ptr<Surface>& surface) {
  Surface& s = *surface;
  // 2 and 3: clear the wake state, take every item queued now.
  std::vector<kiz_engine::SinkMessage> items;
  {
    auto rx = s.platform_receiver_.write();
    if (!*rx) return;
    (*rx)->drain([&](kiz_engine::SinkMessage& m) { items.push_back(std::move(m)); });
  }
  // 4.
  bool changed = false;
  for (kiz_engine::SinkMessage& item : items) changed |= apply_output(surface, item);
  // 5. FIXME: animated values reach the views once the animation graph
  // exists (apply_animations).
  // 6. FIXME: frame scheduling (request_frames).
  (void)changed;
}

bool Surface::apply_output(const std::shared_ptr<Surface>& surface,
                           kiz_engine::SinkMessage& output) {
  Surface& s = *surface;
  namespace sm = kiz_engine::sink_message;
  return std::visit(
      [&](auto& o) -> bool {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, sm::Frame>) {
          kiz_core::core::MountBatch batch = std::move(o.batch);
          for (const kiz_core::core::PlatformMessage& op : batch) {
            // FIXME: every operation is shown to the animation graph first.
            const size_t index = op.index();
            if (index == 27 || index == 32) continue;  // the graph's own
            auto ms = s.mount_state.write();
            mount::apply(*ms, s, op);
          }
          {
            auto ms = s.mount_state.write();
            ms->clear_batch();
          }
          // FIXME: the selection re-check and the accessibility refresh.
          (void)mount::take_selection_recheck();
          // The cursor of a view whose style changed under the pointer.
          if (std::exchange(s.cursor_dirty, false) && s.window_ != 0 &&
              g_window_ops.refresh_cursor != nullptr) {
            g_window_ops.refresh_cursor(s.window_);
          }
          return true;
        } else if constexpr (std::is_same_v<T, sm::Text>) {
          KIZ_ERROR(kTarget, "{}", o.text);
          auto handler = s.error_handler.read();
          if (*handler) (*handler)(o.text);
          return false;
        } else if constexpr (std::is_same_v<T, sm::RequestTick>) {
          s.needs_frame = true;
          return false;
        } else if constexpr (std::is_same_v<T, sm::Notify>) {
          auto handler = s.notify_handler.read();
          if (*handler) (*handler)();
          return false;
        } else if constexpr (std::is_same_v<T, sm::ResizeDone>) {
          s.resize_unacknowledged = false;
          return false;
        } else {
          std::move_only_function<void()> run = std::move(o.run);
          if (run) run();
          return false;
        }
      },
      output);
}

void Surface::defer(DeferredTask task) { deferred_tasks_.write()->push_back(std::move(task)); }

void Surface::frame_step(const std::shared_ptr<Surface>& surface) {
  Surface& s = *surface;
  // 3.
  const auto since = std::chrono::steady_clock::now() - s.epoch;
  const double now = std::chrono::duration<double>(since).count();
  s.frame_time = now;
  // 4. FIXME: the animation graph's step.
  // 5.
  if (std::exchange(s.needs_frame, false)) {
    if (auto link = s.engine_link()) link->send_frame_ready();
  }
  // 6. Tasks run with the list out; tasks they queue go behind the kept ones.
  std::vector<DeferredTask> tasks = std::exchange(*s.deferred_tasks_.write(), {});
  std::vector<DeferredTask> kept;
  for (DeferredTask& task : tasks) {
    if (task.due && *task.due > now) {
      kept.push_back(std::move(task));
      continue;
    }
    auto run = task.run;  // the task may queue others
    const TaskResult r = run(s, now);
    switch (r.kind) {
      case TaskResult::Kind::Done:
        break;
      case TaskResult::Kind::Again:
        task.due.reset();
        kept.push_back(std::move(task));
        break;
      case TaskResult::Kind::AgainAt:
        task.due = r.at;
        kept.push_back(std::move(task));
        break;
    }
  }
  auto list = s.deferred_tasks_.write();
  for (DeferredTask& t : *list) kept.push_back(std::move(t));
  *list = std::move(kept);
}

void Surface::on_tick(const std::shared_ptr<Surface>& surface) {
  frame_step(surface);
  // FIXME: the frame ticker's posted and active flags (frame scheduling).
}

void Surface::on_frame_ready(const std::shared_ptr<Surface>& surface) {
  Surface& s = *surface;
  s.redraw_pending = false;
  s.painting = true;
  bool deferred = false;
  try {
    deferred = render::render(surface);
  } catch (...) {
    s.painting = false;
    throw;
  }
  s.painting = false;
  if (deferred) {
    s.redraw_pending = true;
    return;
  }
  if (std::exchange(s.redraw_requested_while_painting, false)) {
    s.redraw_pending = true;
    if (s.window_ != 0 && g_window_ops.post != nullptr) {
      (void)g_window_ops.post(s.window_, kMsgFrameReady);
    }
  }
}

}  // namespace kiz_platform_windows::surface
