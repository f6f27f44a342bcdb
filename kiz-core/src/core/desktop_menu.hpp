// Menus and the tray icon as desktop requests carry them: the menu entries
// of an application menu, a context menu or a tray menu, their shortcuts
// and icons, and the tray icon's description. A menu travels to the
// platform as one shared, immutable list whose icons the app's grants have
// passed (`share_menu`).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/base/shared_str.hpp>

namespace kiz_core::core {

class ComponentTree;

// DesktopMenuIcon: the picture of a menu entry or of the tray. `tag` is
// kMenuIconSource while `source` names a picture and kMenuIconNone when
// there is none; `tint` asks for the picture to take the menu text's
// colour. `cached` holds what the platform made of the picture; it is
// derived from the source and takes no part in equality.
inline constexpr uint8_t kMenuIconSource = 0;
inline constexpr uint8_t kMenuIconNone = 2;
struct DesktopMenuIcon {
  uint8_t tag = kMenuIconNone;
  base::SharedStr source;
  bool tint = false;
  std::optional<base::AnyRc> cached;

  static DesktopMenuIcon from_source(base::SharedStr source, bool tint = false) {
    return DesktopMenuIcon{kMenuIconSource, std::move(source), tint, std::nullopt};
  }
  bool present() const noexcept { return tag != kMenuIconNone; }
  friend bool operator==(const DesktopMenuIcon& a, const DesktopMenuIcon& b) noexcept {
    if (a.present() != b.present()) return false;
    return !a.present() || (a.source == b.source && a.tint == b.tint);
  }
};

enum class MenuRole : uint8_t {
  About, Hide, HideOthers, ShowAll, Quit, Undo, Redo, Cut, Copy, Paste, SelectAll, Minimize, Zoom,
  ToggleFullScreen, Close,
};

// ShortcutKey: the key of a shortcut: a character (letters kept lower
// case), a named key, or a function key F1 and up.
namespace shortcut_key {
struct Char {
  char32_t code = 0;
  friend bool operator==(Char, Char) = default;
};
#define KIZ_SHORTCUT_KEY(Name) \
  struct Name {                \
    friend bool operator==(Name, Name) = default; \
  };
KIZ_SHORTCUT_KEY(Enter)
KIZ_SHORTCUT_KEY(Escape)
KIZ_SHORTCUT_KEY(Tab)
KIZ_SHORTCUT_KEY(Backspace)
KIZ_SHORTCUT_KEY(Delete)
KIZ_SHORTCUT_KEY(Insert)
KIZ_SHORTCUT_KEY(Space)
KIZ_SHORTCUT_KEY(Up)
KIZ_SHORTCUT_KEY(Down)
KIZ_SHORTCUT_KEY(Left)
KIZ_SHORTCUT_KEY(Right)
KIZ_SHORTCUT_KEY(Home)
KIZ_SHORTCUT_KEY(End)
KIZ_SHORTCUT_KEY(PageUp)
KIZ_SHORTCUT_KEY(PageDown)
#undef KIZ_SHORTCUT_KEY
struct F {
  uint8_t number = 1;
  friend bool operator==(F, F) = default;
};
}  // namespace shortcut_key
using ShortcutKey =
    std::variant<shortcut_key::Char, shortcut_key::Enter, shortcut_key::Escape, shortcut_key::Tab,
                 shortcut_key::Backspace, shortcut_key::Delete, shortcut_key::Insert,
                 shortcut_key::Space, shortcut_key::Up, shortcut_key::Down, shortcut_key::Left,
                 shortcut_key::Right, shortcut_key::Home, shortcut_key::End, shortcut_key::PageUp,
                 shortcut_key::PageDown, shortcut_key::F>;

// char_key: the key of character `code`; an ASCII capital is kept as its
// lower-case letter.
inline ShortcutKey char_key(char32_t code) {
  if (code >= U'A' && code <= U'Z') code += U'a' - U'A';
  return shortcut_key::Char{code};
}

struct Shortcut {
  ShortcutKey key;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool meta = false;
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

struct MenuAction {
  uint32_t id = 0;
  std::optional<base::SharedStr> label;
  std::optional<Shortcut> shortcut;
  bool enabled = true;
  std::optional<bool> checked;
  std::optional<MenuRole> role;
  // When the entry applies (the platform menus of some systems read it;
  // Windows does not).
  std::optional<base::SharedStr> when;
  DesktopMenuIcon icon;
  friend bool operator==(const MenuAction&, const MenuAction&) = default;
};

struct DesktopMenuItem;
namespace menu_item {
struct Separator {
  friend bool operator==(Separator, Separator) = default;
};
struct Action {
  MenuAction action;
  friend bool operator==(const Action&, const Action&) = default;
};
struct Submenu {
  base::SharedStr label;
  bool enabled = true;
  std::vector<DesktopMenuItem> items;
  DesktopMenuIcon icon;
  friend bool operator==(const Submenu&, const Submenu&);
};
// Out of line: the entries are of a type that is complete only below.
bool operator==(const Submenu& a, const Submenu& b);
}  // namespace menu_item

struct DesktopMenuItem {
  std::variant<menu_item::Separator, menu_item::Action, menu_item::Submenu> value;
  friend bool operator==(const DesktopMenuItem&, const DesktopMenuItem&) = default;
};

// SharedMenu: a menu as a request carries it: shared and immutable.
using SharedMenu = std::shared_ptr<const std::vector<DesktopMenuItem>>;

// same_menu: two shared menus hold equal entries (or are both absent).
bool same_menu(const SharedMenu& a, const SharedMenu& b) noexcept;

enum class TrayTitlePlacement : uint8_t { Right, Left };

struct TrayTitleRun {
  base::SharedStr text;
  // RGBA8; none takes the system's text colour.
  std::optional<uint32_t> color;
  friend bool operator==(const TrayTitleRun&, const TrayTitleRun&) = default;
};

// Tray: the tray icon's description; `click` is the app's click id, 0 when
// the app has no click handler (a left click then shows the menu).
struct Tray {
  DesktopMenuIcon icon;
  base::SharedStr tooltip;
  std::vector<TrayTitleRun> title;
  TrayTitlePlacement title_placement = TrayTitlePlacement::Right;
  SharedMenu menu;
  uint32_t click = 0;
  friend bool operator==(const Tray& a, const Tray& b) noexcept {
    return a.icon == b.icon && a.tooltip == b.tooltip && a.title == b.title &&
           a.title_placement == b.title_placement && same_menu(a.menu, b.menu) &&
           a.click == b.click;
  }
};

// walk_menu: `visit` on every icon of `items`, depth first: an action's
// icon, a submenu's own icon and then its entries'; separators have none.
void walk_menu(std::vector<DesktopMenuItem>& items,
               const std::function<void(DesktopMenuIcon&)>& visit);

// resolve_menu_icon: passes an icon's source through the app's grants: a
// rewritten source replaces it; a refused one removes the icon (the entry
// stays) and warns once with "the menu icon {source} is not granted: …".
// Without grants every source stays as it is.
void resolve_menu_icon(ComponentTree& tree, DesktopMenuIcon& icon);

// share_menu: `items` with every icon resolved, as one shared list.
SharedMenu share_menu(ComponentTree& tree, std::vector<DesktopMenuItem> items);

// share_tray: a tray description whose own icon is resolved, with `menu`
// shared as its menu.
Tray share_tray(ComponentTree& tree, Tray tray, std::vector<DesktopMenuItem> menu);

}  // namespace kiz_core::core
