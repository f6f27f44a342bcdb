// Menus and tray records: the walk over a menu's icons, and sharing a menu
// with its icons passed through the app's grants.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <kiz_core/core/desktop_menu.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {
namespace {

using base::SharedStr;

DesktopMenuItem action(uint32_t id, std::string icon = {}) {
  MenuAction a;
  a.id = id;
  a.label = SharedStr::copy("item " + std::to_string(id));
  if (!icon.empty()) a.icon = DesktopMenuIcon::from_source(SharedStr::copy(icon));
  return {menu_item::Action{a}};
}

DesktopMenuItem submenu(std::string icon, std::vector<DesktopMenuItem> items) {
  menu_item::Submenu s;
  s.label = SharedStr::copy("more");
  s.items = std::move(items);
  if (!icon.empty()) s.icon = DesktopMenuIcon::from_source(SharedStr::copy(icon));
  return {std::move(s)};
}

const MenuAction& action_at(const std::vector<DesktopMenuItem>& items, std::size_t i) {
  return std::get<menu_item::Action>(items.at(i).value).action;
}
const menu_item::Submenu& submenu_at(const std::vector<DesktopMenuItem>& items, std::size_t i) {
  return std::get<menu_item::Submenu>(items.at(i).value);
}

// A tree whose grants allow network pictures from good.example only.
struct MenuTree : ::testing::Test {
  ComponentTree tree;
  void SetUp() override {
    access::Capabilities caps;
    caps.network_hosts = {"good.example"};
    tree.grants = std::make_shared<const access::AccessGrants>(access::AccessGrants{caps, std::nullopt});
  }
};

TEST(DesktopMenu, the_walk_visits_every_icon_depth_first) {
  std::vector<DesktopMenuItem> items{
      action(1, "a"), {menu_item::Separator{}},
      submenu("b", {action(2, "c"), submenu("d", {action(3, "e")})}), action(4, "f")};
  std::string seen;
  walk_menu(items, [&](DesktopMenuIcon& icon) { seen += std::string(icon.source.view()); });
  EXPECT_EQ(seen, "abcdef");
}

TEST_F(MenuTree, a_menu_of_one_separator_is_shared_unchanged) {
  const std::vector<DesktopMenuItem> items{{menu_item::Separator{}}};
  const SharedMenu shared = share_menu(tree, items);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(*shared, items);
  EXPECT_EQ(tree.warned_count(), 0u);
}

TEST_F(MenuTree, icons_are_resolved_and_a_refused_one_goes_with_its_item_kept) {
  const SharedMenu shared = share_menu(
      tree, {action(1, "https://GOOD.example/a.png"),
             submenu("https://good.example/b.png",
                     {action(2, "https://bad.example/c.png"), action(3, "https://good.example/d.png")})});
  EXPECT_EQ(action_at(*shared, 0).icon.source.view(), "https://good.example/a.png")
      << "an allowed source takes its resolved form";
  const menu_item::Submenu& more = submenu_at(*shared, 1);
  EXPECT_EQ(more.icon.source.view(), "https://good.example/b.png");
  ASSERT_EQ(more.items.size(), 2u) << "the item of a refused icon stays";
  EXPECT_FALSE(action_at(more.items, 0).icon.present());
  EXPECT_EQ(action_at(more.items, 0).label->view(), "item 2");
  EXPECT_EQ(action_at(more.items, 1).icon.source.view(), "https://good.example/d.png");
  EXPECT_EQ(tree.warned_count(), 1u);
}

TEST_F(MenuTree, the_same_refused_icon_in_two_menus_warns_once) {
  (void)share_menu(tree, {action(1, "https://bad.example/x.png")});
  (void)share_menu(tree, {submenu("", {action(2, "https://bad.example/x.png")})});
  EXPECT_EQ(tree.warned_count(), 1u);
}

TEST_F(MenuTree, the_trays_own_icon_is_resolved_with_its_menu) {
  Tray tray;
  tray.icon = DesktopMenuIcon::from_source(SharedStr::copy("https://bad.example/tray.png"));
  tray.click = 4;
  const Tray shared = share_tray(tree, tray, {action(1, "https://good.example/a.png")});
  EXPECT_FALSE(shared.icon.present());
  ASSERT_NE(shared.menu, nullptr);
  EXPECT_EQ(action_at(*shared.menu, 0).icon.source.view(), "https://good.example/a.png");
  EXPECT_EQ(shared.click, 4u);
}

TEST(DesktopMenu, without_grants_every_source_stays) {
  ComponentTree tree;
  const SharedMenu shared = share_menu(tree, {action(1, "https://bad.example/x.png")});
  EXPECT_EQ(action_at(*shared, 0).icon.source.view(), "https://bad.example/x.png");
}

TEST(DesktopMenu, equality_reads_entries_and_icons_but_not_the_platforms_cache) {
  std::vector<DesktopMenuItem> a{action(1, "i.png"), submenu("", {action(2)})};
  std::vector<DesktopMenuItem> b = a;
  std::get<menu_item::Action>(b[0].value).action.icon.cached = base::AnyRc(3);
  EXPECT_EQ(a, b);
  std::get<menu_item::Action>(std::get<menu_item::Submenu>(b[1].value).items[0].value).action.enabled =
      false;
  EXPECT_NE(a, b) << "a nested entry differs";
  EXPECT_TRUE(same_menu(nullptr, nullptr));
  EXPECT_FALSE(same_menu(std::make_shared<const std::vector<DesktopMenuItem>>(a), nullptr));
  EXPECT_EQ(char_key(U'K'), ShortcutKey(shortcut_key::Char{U'k'})) << "letters are kept lower case";
}

}  // namespace
}  // namespace kiz_core::core
