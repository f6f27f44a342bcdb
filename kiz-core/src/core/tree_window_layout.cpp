// Desktop window nodes as layout roots: each window's content is laid out
// against the window's client area, apart from the layout of the tree it
// sits in, and a window that follows its content asks for its content's
// size; see desktop_windows.hpp.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_core/core/desktop_windows.hpp>

namespace kiz_core::core {
namespace {

namespace kl = kiz_layout;

DesktopWindows* find_tables(ComponentTree& tree) { return tree.event_state().desktop_windows.get(); }

// content_mode: the window's `sizeToContent`; Off for a window without an entry.
element::SizeToContent content_mode(ComponentTree& tree, uint32_t node) {
  return size_to_content_of(tree, node).value_or(element::SizeToContent::Off);
}

bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

void add_window_root(ComponentTree& tree, uint32_t node) {
  (void)desktop_windows(tree).roots.try_emplace(node);
}

std::vector<uint32_t> window_root_slabs(ComponentTree& tree) {
  std::vector<uint32_t> out;
  DesktopWindows* tables = find_tables(tree);
  if (tables == nullptr) return out;
  for (auto it = tables->roots.begin(); it != tables->roots.end();) {
    const auto slab = tree.lookup(it->first);
    if (!slab || tree.node(*slab).kind != TreeNodeKind::DesktopWindow) {
      it = tables->roots.erase(it);
      continue;
    }
    if (tree.node(*slab).layout_node) out.push_back(*slab);
    ++it;
  }
  return out;
}

void set_window_client_size(ComponentTree& tree, uint32_t node, float width, float height,
                            const Frame& frame) {
  DesktopWindows* tables = find_tables(tree);
  if (tables == nullptr) return;
  const auto found = tables->roots.find(node);
  if (found == tables->roots.end() || !tree.lookup(node)) return;
  if (!std::isfinite(width) || !std::isfinite(height) || width < 0.0f || height < 0.0f) return;
  WindowRoot& root = found->second;
  if (root.reported && root.reported_width == width && root.reported_height == height &&
      same(root.frame.x, frame.x) && same(root.frame.y, frame.y) &&
      same(root.frame.width, frame.width) && same(root.frame.height, frame.height)) {
    return;
  }
  root.reported = true;
  root.reported_width = width;
  root.reported_height = height;
  root.frame = frame;
  tree.layout_dirty = true;
}

std::optional<std::pair<float, float>> window_available_size(ComponentTree& tree, uint32_t slab) {
  const uint32_t id = tree.node(slab).id;
  DesktopWindows* tables = find_tables(tree);
  if (tables != nullptr) {
    // 1. What the platform reported.
    if (const auto root = tables->roots.find(id); root != tables->roots.end() && root->second.reported) {
      return std::pair{root->second.reported_width, root->second.reported_height};
    }
  }
  // 2. A window of its own: the content size sent, else the size it opened with.
  if (tree.window_labels.contains(id)) {
    if (tables == nullptr) return std::nullopt;
    const auto entry = tables->windows.find(id);
    if (entry == tables->windows.end()) return std::nullopt;
    if (entry->second.content_sent) return std::pair{entry->second.sent_width, entry->second.sent_height};
    if (const std::optional<element::Size>& size = entry->second.initial_size) {
      return std::pair{static_cast<float>(size->width), static_cast<float>(size->height)};
    }
    return std::nullopt;
  }
  // 3. The main window's.
  return tree.window_size;
}

void layout_window_roots(ComponentTree& tree, LayoutView& view, const std::vector<uint32_t>& slabs) {
  for (const uint32_t slab : slabs) {
    const TreeNode& n = tree.node(slab);
    if (!n.layout_node) continue;
    const uint32_t row = *n.layout_node;
    const uint32_t id = n.id;
    // The axes that follow the content take their max-content size.
    const element::SizeToContent mode = content_mode(tree, id);
    const std::optional<std::pair<float, float>> size = window_available_size(tree, slab);
    const bool content_width = !size || mode == element::SizeToContent::Both ||
                               mode == element::SizeToContent::Width;
    const bool content_height = !size || mode == element::SizeToContent::Both ||
                                mode == element::SizeToContent::Height;
    const float width = content_width ? NAN : std::max(size->first, 0.0f);
    const float height = content_height ? NAN : std::max(size->second, 0.0f);

    // The root's style with its sized axes set to the window's.
    const style::LayoutStyle& current = tree.layout.style(row);
    const style::Dimension want_width =
        content_width ? style::Dimension::auto_() : style::Dimension::length(width);
    const style::Dimension want_height =
        content_height ? style::Dimension::auto_() : style::Dimension::length(height);
    if (!(current.size.width == want_width) || !(current.size.height == want_height)) {
      style::LayoutStyle sized = current;
      sized.size.width = want_width;
      sized.size.height = want_height;
      tree.layout.set_style(row, std::move(sized));
      tree.layout.invalidate(row);
    }

    WindowRoot& root = desktop_windows(tree).roots[id];
    if (root.laid_out && same(root.width, width) && same(root.height, height) &&
        !tree.layout.is_cache_empty(tree.layout.resolve(row))) {
      continue;
    }
    root.laid_out = true;
    root.width = width;
    root.height = height;
    const kl::Size<kl::AvailableSpace> available{
        content_width ? kl::AvailableSpace::max_content() : kl::AvailableSpace::definite(width),
        content_height ? kl::AvailableSpace::max_content() : kl::AvailableSpace::definite(height)};
    view.layout_root(row, available);
    push_content_size(tree, slab);
  }
}

void push_content_size(ComponentTree& tree, uint32_t slab) {
  if (!tree.is_live(slab)) base::panic("invalid key");
  const TreeNode& n = tree.node(slab);
  if (!n.layout_node || !tree.layout.contains(*n.layout_node)) base::panic("invalid key");
  DesktopWindows* tables = find_tables(tree);
  if (tables == nullptr || tables->windows.empty()) return;
  const auto found = tables->windows.find(n.id);
  if (found == tables->windows.end()) return;
  DesktopWindowEntry& entry = found->second;
  const element::SizeToContent mode = content_mode(tree, n.id);
  if (mode == element::SizeToContent::Off || static_cast<uint8_t>(mode) > 3) {
    entry.content_sent = false;
    return;
  }
  const kl::Layout& box = tree.layout.layout(*n.layout_node);
  const float width = std::ceil(box.size.width);
  const float height = std::ceil(box.size.height);
  if (entry.content_sent && entry.sent_width == width && entry.sent_height == height) return;
  entry.content_sent = true;
  entry.sent_width = width;
  entry.sent_height = height;
  window_command::SetContentSize request;
  if (mode != element::SizeToContent::Height) request.width = width;
  if (mode != element::SizeToContent::Width) request.height = height;
  tree.platform_requests.emplace_back(
      n.id, request::Desktop{Box<DesktopRequest>(desktop::Request{std::move(request)})});
}

}  // namespace kiz_core::core
