// Desktop windows in the tree: what a window node's description sends to
// the platform, the window tables that keep it, and the id a window's
// signal learns when the platform reports the window; see
// desktop_windows.hpp.
#include <kiz_core/core/desktop_windows.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <kiz_core/access/capabilities.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_core/element/desktop/desktop_window.hpp>

namespace kiz_core::core {

using element::Nullable;
using element::Size;
using element::WindowLevel;
using element::WindowProgress;

// --- Attribute patches ------------------------------------------------------------

namespace window_attributes {

WindowAttributes for_kind(WindowKind kind, const WindowAttributes& patch) {
  // Normal, Dialog, Panel, Popup, Overlay.
  struct Row {
    bool frameless, resizable, movable, minimizable, maximizable, closable, focusable, activate,
        close_on_escape, close_on_blur, taskbar, workspaces, pointer_events_none, transparent,
        shadow;
    WindowLevel level;
  };
  static constexpr Row kRows[] = {
      {false, true, true, true, true, true, true, true, false, false, true, false, false, false,
       true, WindowLevel::Normal},
      {false, true, true, false, false, true, true, true, true, false, false, false, false, false,
       true, WindowLevel::Normal},
      {false, true, true, false, false, true, true, false, false, false, false, false, false,
       false, true, WindowLevel::Floating},
      {true, false, true, false, false, true, true, true, true, true, false, true, false, false,
       true, WindowLevel::Floating},
      {true, false, false, false, false, false, false, false, false, false, false, true, true,
       true, false, WindowLevel::AboveDock},
  };
  const Row& row = kRows[std::min<std::size_t>(static_cast<std::size_t>(kind), 4)];
  WindowAttributes a;
  a.title = std::string();
  a.title_bar = element::TitleBarOptions{};
  a.frame = row.frameless ? element::FrameStyle::None : element::FrameStyle::Default;
  a.min_size = Nullable<Size>::null();
  a.max_size = Nullable<Size>::null();
  a.size_to_content = element::SizeToContent::Off;
  a.resizable = row.resizable;
  a.movable = row.movable;
  a.minimizable = row.minimizable;
  a.maximizable = row.maximizable;
  a.closable = row.closable;
  a.focusable = row.focusable;
  a.activate = row.activate;
  a.close_on_press = true;
  a.close_on_escape = row.close_on_escape;
  a.close_on_blur = row.close_on_blur;
  a.level = row.level;
  a.taskbar = row.taskbar;
  a.workspaces = row.workspaces ? element::WindowWorkspaces::All : element::WindowWorkspaces::Current;
  a.pointer_events =
      row.pointer_events_none ? element::WindowPointerEvents::None : element::WindowPointerEvents::Auto;
  a.transparent = row.transparent;
  a.backdrop = element::WindowBackdrop::None;
  a.shadow = row.shadow;
  a.progress = Nullable<WindowProgress>::null();
  a.apply(patch);
  return a;
}

namespace {

bool usable_size(const Size& size) {
  return std::isfinite(size.width) && size.width > 0.0f && std::isfinite(size.height) &&
         size.height > 0.0f;
}

// changed: the requested field when it is set and differs from the
// current one. Floats compare as numbers, so a NaN always differs.
template <class T>
void take_changed(std::optional<T>& out, const std::optional<T>& current,
                  const std::optional<T>& requested, bool& any) {
  if (!requested || requested == current) return;
  out = requested;
  any = true;
}

template <class T>
void take_changed(Nullable<T>& out, const Nullable<T>& current, const Nullable<T>& requested,
                  bool& any) {
  if (requested.is_absent() || requested == current) return;
  out = requested;
  any = true;
}

}  // namespace

bool sanitize(WindowAttributes& patch) {
  bool clean = true;
  for (Nullable<Size>* size : {&patch.min_size, &patch.max_size}) {
    if (size->has_value() && !usable_size(**size)) {
      *size = Nullable<Size>();
      clean = false;
    }
  }
  if (patch.progress.has_value() && patch.progress->value) {
    const float value = *patch.progress->value;
    if (std::isfinite(value)) {
      patch.progress->value = std::clamp(value, 0.0f, 1.0f);
    } else {
      patch.progress->value.reset();
      clean = false;
    }
  }
  if (patch.title_bar && patch.title_bar->height) {
    const float height = *patch.title_bar->height;
    if (!std::isfinite(height) || height <= 0.0f) {
      patch.title_bar->height.reset();
    } else if (height > 200.0f) {
      patch.title_bar->height = 200.0f;
    }
  }
  return clean;
}

std::optional<WindowAttributes> diff(const WindowAttributes& current,
                                     const WindowAttributes& requested) {
  WindowAttributes out;
  bool any = false;
  take_changed(out.title, current.title, requested.title, any);
  take_changed(out.title_bar, current.title_bar, requested.title_bar, any);
  take_changed(out.frame, current.frame, requested.frame, any);
  take_changed(out.min_size, current.min_size, requested.min_size, any);
  take_changed(out.max_size, current.max_size, requested.max_size, any);
  take_changed(out.size_to_content, current.size_to_content, requested.size_to_content, any);
  take_changed(out.resizable, current.resizable, requested.resizable, any);
  take_changed(out.movable, current.movable, requested.movable, any);
  take_changed(out.minimizable, current.minimizable, requested.minimizable, any);
  take_changed(out.maximizable, current.maximizable, requested.maximizable, any);
  take_changed(out.closable, current.closable, requested.closable, any);
  take_changed(out.focusable, current.focusable, requested.focusable, any);
  take_changed(out.activate, current.activate, requested.activate, any);
  take_changed(out.close_on_press, current.close_on_press, requested.close_on_press, any);
  take_changed(out.close_on_escape, current.close_on_escape, requested.close_on_escape, any);
  take_changed(out.close_on_blur, current.close_on_blur, requested.close_on_blur, any);
  take_changed(out.level, current.level, requested.level, any);
  take_changed(out.taskbar, current.taskbar, requested.taskbar, any);
  take_changed(out.workspaces, current.workspaces, requested.workspaces, any);
  take_changed(out.pointer_events, current.pointer_events, requested.pointer_events, any);
  take_changed(out.transparent, current.transparent, requested.transparent, any);
  take_changed(out.backdrop, current.backdrop, requested.backdrop, any);
  take_changed(out.shadow, current.shadow, requested.shadow, any);
  take_changed(out.progress, current.progress, requested.progress, any);
  if (!any) return std::nullopt;
  return out;
}

}  // namespace window_attributes

std::optional<WindowAttributes> WindowState::take_pending() {
  const WindowAttributes requested = std::exchange(pending, WindowAttributes{});
  std::optional<WindowAttributes> changes = window_attributes::diff(current, requested);
  if (changes) current.apply(*changes);
  return changes;
}

std::string window_storage_key(std::string_view label) {
  return fmt::format("kiz.window:{}", label);
}

// --- The window tables --------------------------------------------------------------

namespace {

const access::AccessGrants& grants_of(const ComponentTree& tree) {
  static const access::AccessGrants kDefaults{};
  return tree.grants ? *tree.grants : kDefaults;
}

void queue_desktop(ComponentTree& tree, uint32_t node, DesktopRequest request) {
  tree.platform_requests.emplace_back(node, request::Desktop{Box<DesktopRequest>(std::move(request))});
}

// find_tables: the tables of `tree` when it has any.
DesktopWindows* find_tables(ComponentTree& tree) { return tree.event_state().desktop_windows.get(); }

}  // namespace

DesktopWindows& desktop_windows(ComponentTree& tree) {
  std::shared_ptr<DesktopWindows>& tables = tree.event_state().desktop_windows;
  if (!tables) tables = std::make_shared<DesktopWindows>();
  return *tables;
}

void desktop_window_update(ComponentTree& tree, uint32_t node, DesktopRequest request) {
  DesktopWindows& tables = desktop_windows(tree);
  if (auto* open = std::get_if<desktop::OpenWindow>(&request)) {
    OpenWindow& window = *open->window;
    element::WindowOptions& options = window.options;
    // 1. The grants.
    if (std::optional<std::string> refused =
            access::check_window(grants_of(tree), options.kind, options.attributes,
                                 static_cast<uint32_t>(tables.labels.size()))) {
      tree.warn_once(fmt::format("kiz/desktop: {}: the window does not open", *refused));
      return;
    }
    // 2. The kind's defaults under the description's attributes.
    options.attributes = window_attributes::for_kind(options.kind, options.attributes);
    // 3. The parent: "main" is the main window, other labels are looked up.
    window.parent.reset();
    if (options.parent) {
      if (*options.parent == "main") {
        window.parent = ComponentTree::kRootId;
      } else if (auto found = tables.labels.find(*options.parent); found != tables.labels.end()) {
        window.parent = found->second.first;
      }
    }
    // 4. FIXME: a saved placement is restored once the tree reaches the app
    // storage; until then every window opens with its own default placement.
    // 5. The window's attribute state, its id signal kept.
    DesktopWindowEntry& entry = tables.windows[node];
    std::optional<element::desktop::Signal<element::desktop::WindowId>> id_signal = entry.id_signal;
    entry = DesktopWindowEntry{};
    entry.state.current = options.attributes;
    entry.initial_size = options.default_size;
    entry.id_signal = id_signal;
    entry.opened = true;
    // 6.
    tables.labels.insert_or_assign(options.id, std::pair{node, options.kind});
    tree.window_labels.insert_or_assign(node, base::SharedStr::from_string(options.id));
    // 7.
    queue_desktop(tree, node, std::move(request));
    return;
  }
  if (auto* set = std::get_if<desktop::SetAttributes>(&request)) {
    WindowAttributes patch = *set->attributes;
    // 1.
    (void)window_attributes::sanitize(patch);
    // 2. Refused attributes keep the values they have.
    const std::vector<std::string_view> refused =
        access::filter_window_attributes(grants_of(tree), patch);
    if (!refused.empty()) {
      for (const std::string_view name : refused) {
        if (name == "pointerEvents") patch.pointer_events.reset();
        if (name == "level") patch.level.reset();
      }
      tree.warn_once(fmt::format(
          "kiz/desktop: the window attributes {}: are not granted by capabilities.windows: left "
          "as they are",
          fmt::join(refused, ", ")));
    }
    // 3. A size that follows the content needs a layout.
    if (patch.size_to_content) {
      if (const auto slab = tree.lookup(node)) {
        if (const std::optional<uint32_t> layout_node = tree.node(*slab).layout_node) {
          tree.layout.invalidate(*layout_node);
          tree.layout_dirty = true;
        }
      }
    }
    // 4. The pass sends what really changes.
    tables.windows[node].state.pending.apply(patch);
    return;
  }
  // Window commands go out as they are.
  queue_desktop(tree, node, std::move(request));
}

void apply_window_description(ComponentTree& tree, uint32_t node, const element::ElementAttrs& next,
                              const element::ElementAttrs& old) {
  const std::shared_ptr<const element::WindowOptions>& options = next.window.options;
  if (options == nullptr) return;
  if (old.window.options != nullptr && next.window == old.window) return;
  DesktopRequest request;
  if (old.window.options != nullptr) {
    request = desktop::SetAttributes{Box<WindowAttributes>(options->attributes)};
  } else {
    request = desktop::OpenWindow{Box<OpenWindow>(OpenWindow{*options, std::nullopt, std::nullopt})};
  }
  (void)tree.apply(op::Request{request::Desktop{Box<DesktopRequest>(std::move(request))}, node});
  // The element's id signal, for the window's report.
  if (std::optional<element::desktop::Signal<element::desktop::WindowId>> id =
          element::desktop::desktop_window::window_id_signal(next.window)) {
    if (DesktopWindows* tables = find_tables(tree)) {
      if (auto found = tables->windows.find(node); found != tables->windows.end()) {
        found->second.id_signal = id;
      }
    }
  }
}

void queue_window_changes(ComponentTree& tree) {
  DesktopWindows* found = find_tables(tree);
  if (found == nullptr || found->windows.empty()) return;
  DesktopWindows& tables = *found;
  for (auto it = tables.windows.begin(); it != tables.windows.end();) {
    const uint32_t id = it->first;
    if (!tree.lookup(id)) {
      // The node went: its window closes and the tables forget it.
      if (it->second.opened) {
        queue_desktop(tree, id, desktop::Request{window_command::Close{}});
      }
      std::erase_if(tables.labels, [id](const auto& label) { return label.second.first == id; });
      tree.window_labels.erase(id);
      it = tables.windows.erase(it);
      continue;
    }
    if (std::optional<WindowAttributes> patch = it->second.state.take_pending()) {
      queue_desktop(tree, id, desktop::SetAttributes{Box<WindowAttributes>(std::move(*patch))});
    }
    ++it;
  }
}

void window_reported(ComponentTree& tree, uint32_t node, const element::NodeEventPayload& payload) {
  const auto* event = std::get_if<element::payload::Window>(&payload);
  DesktopWindows* tables = event != nullptr ? find_tables(tree) : nullptr;
  if (tables == nullptr) return;
  // A state report carries the client area the window's content is laid out in.
  if (event->code == 0 && event->state) {
    const element::payload::WindowBounds& frame = event->state->frame;
    set_window_client_size(tree, node, event->state->content.size.width,
                           event->state->content.size.height,
                           Frame{frame.origin.x, frame.origin.y, frame.size.width, frame.size.height});
  }
  auto found = tables->windows.find(node);
  if (found == tables->windows.end()) return;
  DesktopWindowEntry& entry = found->second;
  uint32_t id = 0;
  switch (event->code) {
    case 0:  // its state, or
    case 1:  // its metrics: the window is there
      if (entry.reported) return;
      entry.reported = true;
      id = node;
      break;
    case 3:  // closed
      if (!entry.reported) return;
      entry.reported = false;
      break;
    default:
      return;
  }
  if (!entry.id_signal) return;
  // The write may run component code: nothing of the table is held across it.
  const element::desktop::Signal<element::desktop::WindowId> signal = *entry.id_signal;
  if (!element::desktop::signal_exists(signal.handle)) return;
  element::desktop::WindowId value = signal.get_untracked();
  value.id = id;
  signal.set(std::move(value));
}

std::optional<element::SizeToContent> size_to_content_of(ComponentTree& tree, uint32_t id) {
  DesktopWindows* tables = find_tables(tree);
  if (tables == nullptr) return std::nullopt;
  auto found = tables->windows.find(id);
  if (found == tables->windows.end()) return std::nullopt;
  const WindowState& state = found->second.state;
  if (state.pending.size_to_content) return state.pending.size_to_content;
  return state.current.size_to_content.value_or(element::SizeToContent::Off);
}

}  // namespace kiz_core::core
