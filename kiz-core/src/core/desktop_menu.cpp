// Menus and tray records; see desktop_menu.hpp.
#include <kiz_core/core/desktop_menu.hpp>

#include <utility>

#include <kiz_core/access/network.hpp>
#include <kiz_core/core/node_messages.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {

bool menu_item::operator==(const Submenu& a, const Submenu& b) {
  return a.label == b.label && a.enabled == b.enabled && a.items == b.items && a.icon == b.icon;
}

bool same_menu(const SharedMenu& a, const SharedMenu& b) noexcept {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return *a == *b;
}

void walk_menu(std::vector<DesktopMenuItem>& items,
               const std::function<void(DesktopMenuIcon&)>& visit) {
  for (DesktopMenuItem& item : items) {
    if (auto* action = std::get_if<menu_item::Action>(&item.value)) {
      visit(action->action.icon);
    } else if (auto* submenu = std::get_if<menu_item::Submenu>(&item.value)) {
      visit(submenu->icon);
      walk_menu(submenu->items, visit);
    }
  }
}

void resolve_menu_icon(ComponentTree& tree, DesktopMenuIcon& icon) {
  if (!icon.present() || !tree.grants) return;
  const access::CheckOutcome outcome = tree.resolve_source(icon.source.view());
  if (const auto* rewritten = std::get_if<access::outcome::Rewritten>(&outcome)) {
    icon.source = base::SharedStr::from_string(rewritten->text);
    icon.cached.reset();
    return;
  }
  if (!access::refused(outcome)) return;
  const std::string_view base = tree.base_location ? std::string_view(*tree.base_location) : "";
  std::string message = not_granted_message("the menu icon", icon.source.view(), base);
  icon = DesktopMenuIcon{};
  tree.warn_once(std::move(message));
}

SharedMenu share_menu(ComponentTree& tree, std::vector<DesktopMenuItem> items) {
  walk_menu(items, [&tree](DesktopMenuIcon& icon) { resolve_menu_icon(tree, icon); });
  return std::make_shared<const std::vector<DesktopMenuItem>>(std::move(items));
}

Tray share_tray(ComponentTree& tree, Tray tray, std::vector<DesktopMenuItem> menu) {
  resolve_menu_icon(tree, tray.icon);
  tray.menu = share_menu(tree, std::move(menu));
  return tray;
}

}  // namespace kiz_core::core
