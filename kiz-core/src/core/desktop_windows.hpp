// The tree's desktop windows: the attribute patches that travel to the
// platform, and the tables of the windows that desktop window nodes opened.
//
// A window node's description opens its window the first time it is
// applied and sends its attribute set on every later change; the tree
// keeps, per window, the attributes the platform shows and a pending patch
// that the update pass takes, so that only what really changes goes out.
// Engine thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <kiz_core/core/layout_bridge.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/desktop/signals.hpp>
#include <kiz_core/element/window_options.hpp>

namespace kiz_core::core {

using element::WindowAttributes;
using element::WindowKind;

namespace window_attributes {

// for_kind: the attributes a window of `kind` starts with, `patch` merged
// over them.
WindowAttributes for_kind(WindowKind kind, const WindowAttributes& patch);
// sanitize: drops a minimum or maximum size that is not finite and above
// 0, clamps a progress value to [0, 1] (a NaN or infinite one becomes
// progress without a value), drops a title-bar height that is not finite
// and above 0 and lowers one above 200 to 200. False when a size or a
// progress value had to be dropped.
bool sanitize(WindowAttributes& patch);
// diff: the fields that `requested` sets and that differ from `current`;
// none when there is no such field.
std::optional<WindowAttributes> diff(const WindowAttributes& current,
                                     const WindowAttributes& requested);

}  // namespace window_attributes

// WindowState: the attributes a window shows and the patch waiting for the
// next pass.
struct WindowState {
  WindowAttributes current;
  WindowAttributes pending;

  // take_pending: takes the pending patch, keeps what really changes,
  // merges that into `current` and returns it; none when nothing changes.
  std::optional<WindowAttributes> take_pending();
};

// window_storage_key: where a window's placement is saved.
std::string window_storage_key(std::string_view label);

// DesktopWindowEntry: one window of the window-attributes table.
struct DesktopWindowEntry {
  WindowState state;
  // The content size last sent (`size_to_content`).
  bool content_sent = false;
  float sent_width = 0.0f;
  float sent_height = 0.0f;
  std::optional<element::Size> initial_size;
  // The id signal of the element that described the window; the tree
  // writes the window's id into it once the platform reports the window.
  std::optional<element::desktop::Signal<element::desktop::WindowId>> id_signal;
  // The platform reported the window and has not closed it since.
  bool reported = false;
  // An open request went out for it (a refused one leaves none).
  bool opened = false;
};

// WindowRoot: a desktop window node, laid out as a root of its own against
// its window's client area.
struct WindowRoot {
  // The client size the platform reported last.
  bool reported = false;
  float reported_width = 0.0f;
  float reported_height = 0.0f;
  Frame frame;
  // The available size of the last layout (NaN for an axis that follows
  // the content).
  bool laid_out = false;
  float width = 0.0f;
  float height = 0.0f;
};

// DesktopWindows: the tree's window tables.
struct DesktopWindows {
  // Window labels: label to the window's node id and kind.
  std::unordered_map<std::string, std::pair<uint32_t, WindowKind>> labels;
  // The window-attributes table by node id, in ascending id order.
  std::map<uint32_t, DesktopWindowEntry> windows;
  // The window nodes in the tree by node id; each is a layout root.
  std::map<uint32_t, WindowRoot> roots;
};

// desktop_windows: the tables of `tree`, made on first use.
DesktopWindows& desktop_windows(ComponentTree& tree);

// desktop_window_update: a window node's `OpenWindow`, `SetAttributes` or
// window command: checked against the grants, kept in the window tables
// and queued for the platform; consumes the request.
void desktop_window_update(ComponentTree& tree, uint32_t node, DesktopRequest request);

// apply_window_description: the window step of applying attributes: opens
// the window of a description that is new, sends the attributes of one
// that changed; a description that went sends nothing.
void apply_window_description(ComponentTree& tree, uint32_t node, const element::ElementAttrs& next,
                              const element::ElementAttrs& old);

// queue_window_changes: the desktop-window step of the pass: forgets the
// windows whose node went (their platform window is closed) and queues each
// remaining window's pending patch, in node id order.
void queue_window_changes(ComponentTree& tree);

// window_reported: a `Window` event the platform sent for `node`: the
// window's id signal learns the id once the window is there (its state or
// metrics), and 0 again when it closed.
void window_reported(ComponentTree& tree, uint32_t node, const element::NodeEventPayload& payload);

// size_to_content_of: how the window of node `id` follows its content: the
// pending patch's mode when it sets one, else the current one; none when
// the window tables have no entry for it.
std::optional<element::SizeToContent> size_to_content_of(ComponentTree& tree, uint32_t id);


// --- Window roots (tree_window_layout.cpp) -----------------------------------------

// lays_out_alone: the node is the root of a layout of its own and takes no
// place in its parent's layout.
inline bool lays_out_alone(const TreeNode& node) noexcept {
  return node.kind == TreeNodeKind::DesktopWindow;
}
// add_window_root: `node` (a window node) entered the tree.
void add_window_root(ComponentTree& tree, uint32_t node);
// window_root_slabs: the slab indexes of the window nodes with a layout
// node, in node id order; the roots whose node went are forgotten.
std::vector<uint32_t> window_root_slabs(ComponentTree& tree);
// set_window_client_size: the platform reported the client area of the
// window of node `node`; a new size lays its content out again. Unknown ids
// are ignored.
void set_window_client_size(ComponentTree& tree, uint32_t node, float width, float height,
                            const Frame& frame);
// window_available_size: the size a window root is laid out in: its
// reported size, else the content size sent or the size it opened with,
// else (no window of its own) the main window's; none when nothing is known.
std::optional<std::pair<float, float>> window_available_size(ComponentTree& tree, uint32_t slab);
// layout_window_roots: lays each window root of `slabs` out against its
// available size (`sizeToContent` axes at their content size) unless it
// was laid out with that size and kept its cache, then sends its content
// size.
void layout_window_roots(ComponentTree& tree, LayoutView& view, const std::vector<uint32_t>& slabs);
// push_content_size: a window that follows its content asks the platform
// for the laid-out size of its root, in whole units, when it changed.
void push_content_size(ComponentTree& tree, uint32_t slab);

}  // namespace kiz_core::core
