#include <kiz_platform_windows/system/request.hpp>

#include <chrono>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include <kiz_core/base/log.hpp>
#include <kiz_core/core/components/requests.hpp>
#include <kiz_engine/engine/frame_stats.hpp>
#include <kiz_platform_windows/input_channel.hpp>
#include <kiz_platform_windows/surface.hpp>
#include <kiz_platform_windows/system/clipboard.hpp>
#include <kiz_platform_windows/system/file_requests.hpp>
#include <kiz_platform_windows/view.hpp>

namespace kiz_platform_windows::system {
namespace {

namespace request = kiz_core::core::request;
namespace payload = kiz_core::element::payload;
using surface::Surface;

SystemOps initial_ops() noexcept {
#if defined(_WIN32)
  return win32_ops();
#else
  // The host has no system to reach.
  return SystemOps{
      [](uintptr_t window) { return window; },
      [](uintptr_t) { return false; },
      [](const std::string&) { return false; },
      [](uintptr_t, Task) { return false; },
      []() -> uintptr_t { return 0; },
  };
#endif
}

SystemOps g_ops = initial_ops();

BackAction g_back_action = nullptr;

// The system-request objects of this thread's surfaces, by surface id.
struct SurfaceObject {
  uint64_t surface = 0;
  std::shared_ptr<view::ContentProvider> object;
};
thread_local std::vector<SurfaceObject>* t_surface_objects = nullptr;

// The performance monitors of this thread's surfaces, by surface id.
thread_local std::unordered_map<uint64_t, std::shared_ptr<kiz_engine::FrameStats>>* t_monitors =
    nullptr;

std::unordered_map<uint64_t, std::shared_ptr<kiz_engine::FrameStats>>& monitors() {
  if (t_monitors == nullptr) t_monitors = new std::unordered_map<uint64_t, std::shared_ptr<kiz_engine::FrameStats>>();
  return *t_monitors;
}

void start_perf_monitor(Surface& surface) {
  auto& map = monitors();
  if (map.contains(surface.id())) return;
  auto stats = std::make_shared<kiz_engine::FrameStats>();
  map.emplace(surface.id(), stats);
  if (std::optional<kiz_engine::EngineChannel> link = surface.engine_link()) {
    link->send_stats_recorder(std::move(stats));
  }
}

void stop_perf_monitor(Surface& surface) {
  if (t_monitors == nullptr || t_monitors->erase(surface.id()) == 0) return;
  if (std::optional<kiz_engine::EngineChannel> link = surface.engine_link()) {
    link->send_stats_recorder(nullptr);
  }
}

void exit_app(const Surface& surface) {
  const uintptr_t window = surface.window();
  if (window == 0) return;
  uintptr_t root = g_ops.root_of(window);
  if (root == 0) root = window;
  (void)g_ops.post_close(root);  // a failed post is ignored
}

void back(const Surface& surface) {
  const uint64_t id = surface.id();
  (void)post_task(g_ops.task_window(), [id] {
    std::shared_ptr<Surface> target = Surface::lookup(id);
    if (!target) return;  // the window went meanwhile
    if (BackAction action = g_back_action) action(target);
  });
}

void open_url(const Surface& surface, uint32_t id, const std::string& url) {
  bool opened = false;
  if (web_address_openable(url)) {
    opened = g_ops.shell_open(url);
  } else {
    KIZ_WARN(kTarget, "windows: only web addresses are opened; refused {:?}", url);
  }
  // The answer carries the request's number and whether it opened.
  payload::Fields answer;
  answer.fields.push_back({"id", payload::field::Number{static_cast<double>(id)}});
  answer.fields.push_back({"opened", payload::field::Bool{opened}});
  input::dispatch_node_event(surface, view::kRootNodeId,
                             static_cast<kiz_core::core::EventKind>(kEventOpenUrl),
                             std::move(answer));
}

void unsupported(const PlatformRequest& r) {
  KIZ_DEBUG(kTarget, "windows: command {} is not supported", describe(r));
}

struct Dispatch {
  const std::shared_ptr<Surface>& surface;
  const PlatformRequest& whole;

  void operator()(const request::ExitApp&) const { exit_app(*surface); }
  void operator()(const request::Back&) const { back(*surface); }
  void operator()(const request::OpenUrl& r) const { open_url(*surface, r.id, r.url); }
  // The clipboard, at once on this thread.
  void operator()(const request::SetClipboard& r) const { clipboard::set_text(r.text); }
  void operator()(const request::SetClipboardImage& r) const { clipboard::set_image(r.uri); }
  void operator()(const request::ReadClipboard& r) const {
    clipboard::read_text(*surface, r.id, r.has_only);
  }
  void operator()(const request::ReadClipboardImage& r) const {
    clipboard::read_image(*surface, r.id, r.has_only);
  }
  void operator()(const request::ReadClipboardFiles& r) const {
    clipboard::read_files(*surface, r.id);
  }
  // Dialogs and the Shell, on a worker thread.
  void operator()(const request::FileRequest& r) const {
    file_requests::run(*surface, r.id, *r.request);
  }
  void operator()(const request::PerfMonitor& r) const {
    if (r.enabled) {
      start_perf_monitor(*surface);
    } else {
      stop_perf_monitor(*surface);
    }
  }
  // Requests with nothing to do on this platform.
  void operator()(const request::CancelPress&) const {}
  void operator()(const request::LayoutAnimation&) const {}
  void operator()(const request::StatusBar&) const {}
  void operator()(const request::SetStatusBar&) const {}
  template <class R>
  void operator()(const R&) const {
    unsupported(whole);
  }
};

}  // namespace

const SystemOps& ops() noexcept { return g_ops; }

void add_surface_object(const Surface& surface, std::shared_ptr<view::ContentProvider> object) {
  if (t_surface_objects == nullptr) t_surface_objects = new std::vector<SurfaceObject>();
  t_surface_objects->push_back({surface.id(), std::move(object)});
}

std::vector<std::shared_ptr<view::ContentProvider>> take_surface_objects(const Surface& surface) {
  std::vector<std::shared_ptr<view::ContentProvider>> out;
  if (t_surface_objects == nullptr) return out;
  std::erase_if(*t_surface_objects, [&](SurfaceObject& e) {
    if (e.surface != surface.id()) return false;
    out.push_back(std::move(e.object));
    return true;
  });
  return out;
}
SystemOps set_ops(SystemOps ops) noexcept { return std::exchange(g_ops, ops); }

BackAction set_back_action(BackAction action) noexcept {
  return std::exchange(g_back_action, action);
}

void handle_request(const std::shared_ptr<Surface>& surface, const PlatformRequest& request) {
  std::visit(Dispatch{surface, request}, request);
}

std::string describe(const PlatformRequest& r) { return kiz_core::core::debug_form(r); }

bool web_address_openable(std::string_view url) {
  if (kiz_core::core::components::open_url::check_address(url)) return false;
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  if (scheme != "http" && scheme != "https") return false;
  // A host: "//" and at least one character before the path.
  const std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
  const std::size_t at = authority.rfind('@');
  const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  return !host.empty() && host.front() != ':';
}

std::optional<kiz_engine::EngineChannel> engine_sender(const Surface& surface) {
  return surface.engine_link();
}

void send_url_scheme(const Surface& surface, std::string url) {
  if (!input::has_engine_link(surface)) return;
  payload::Fields fields;
  fields.fields.push_back({"url", payload::field::Text{std::move(url)}});
  input::dispatch_node_event(surface, view::kRootNodeId,
                             static_cast<kiz_core::core::EventKind>(kEventUrlScheme),
                             std::move(fields));
}

void send_second_instance(const Surface& surface, NodeEventPayload event) {
  if (!input::has_engine_link(surface)) return;
  input::dispatch_node_event(surface, view::kRootNodeId,
                             static_cast<kiz_core::core::EventKind>(kEventSecondInstance),
                             std::move(event));
}

bool post_task(uintptr_t window, Task task) {
  if (window == 0) return false;
  return g_ops.post_task(window, std::move(task));
}

double monotonic_seconds() noexcept {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  return static_cast<double>(seconds.count()) + static_cast<double>(nanoseconds.count()) / 1e9;
}

void start_animation(const std::shared_ptr<Surface>& surface, std::shared_ptr<Animation> animation) {
  animation->state = 1;
  animation->started_at = monotonic_seconds();
  surface::DeferredTask task;
  task.run = [animation](Surface& s, double now) {
    if (!animation->tick(s, now)) {
      animation->state = 0;
      return surface::TaskResult::done();
    }
    input::request_frame(s);
    return surface::TaskResult::again();
  };
  surface->defer(std::move(task));
  // The next frame: the tasks run on the frame step, and the window redraws.
  input::request_frame(*surface);
  Surface::invalidate(*surface);
}

std::shared_ptr<kiz_engine::FrameStats> perf_monitor(const Surface& surface) {
  if (t_monitors == nullptr) return nullptr;
  auto it = t_monitors->find(surface.id());
  return it == t_monitors->end() ? nullptr : it->second;
}

}  // namespace kiz_platform_windows::system
