#include <kiz_platform_windows/input_uia.hpp>

#include <kiz_platform_windows/input.hpp>
#include <kiz_platform_windows/mount.hpp>
#include <kiz_platform_windows/surface.hpp>

namespace kiz_platform_windows::mount {

std::expected<view::ViewRef, int32_t> view_for_node(uint64_t surface_id, uint32_t node) {
  const std::shared_ptr<surface::Surface> surface = surface::Surface::lookup(surface_id);
  if (!surface) return std::unexpected(kUiaElementNotAvailable);
  // The root view is mounted as node 1.
  view::ViewRef view = surface->mount_table->get(node);
  if (!view) return std::unexpected(kUiaElementNotAvailable);
  return view;
}

}  // namespace kiz_platform_windows::mount

namespace kiz_platform_windows::input {

int32_t show_context_menu(uint64_t surface_id, uint32_t node) noexcept {
  const std::expected<view::ViewRef, int32_t> view = mount::view_for_node(surface_id, node);
  if (!view) return view.error();
  const std::shared_ptr<surface::Surface> surface = surface::Surface::lookup(surface_id);
  if (!surface) return mount::kUiaElementNotAvailable;
  return context_menu_for_view(*surface, *view) ? 0 : kUiaNotSupported;
}

}  // namespace kiz_platform_windows::input
