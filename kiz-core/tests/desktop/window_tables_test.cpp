// The tree's desktop window tables: window nodes opening, changing and
// closing their windows, the grants they pass, and the attribute patches
// between the tree and the platform.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/core/desktop_windows.hpp>
#include <kiz_core/core/tree.hpp>

namespace kiz_core::core {
namespace {

using element::ElementAttrs;
using element::Nullable;
using element::Size;
using element::WindowOptions;

constexpr uint8_t kDesktopWindowCode = 9;

// described: attributes whose window description is `options`.
ElementAttrs described(WindowOptions options) {
  ElementAttrs attrs;
  attrs.window.options = std::make_shared<const WindowOptions>(std::move(options));
  return attrs;
}

WindowOptions window(std::string id, std::optional<std::string> parent = std::nullopt) {
  WindowOptions options;
  options.id = std::move(id);
  options.parent = std::move(parent);
  return options;
}

class WindowTablesTest : public ::testing::Test {
 protected:
  void make(uint32_t id) { ASSERT_TRUE(tree.apply(op::Create{id, kDesktopWindowCode}).has_value()); }

  // open: a window node `id` applied with `options` for the first time.
  void open(uint32_t id, WindowOptions options) {
    make(id);
    tree.apply_attributes(id, described(std::move(options)), ElementAttrs{});
  }

  // taken: the queued `Desktop` requests, with their nodes; the queue is
  // emptied.
  std::vector<std::pair<uint32_t, DesktopRequest>> taken() {
    std::vector<std::pair<uint32_t, DesktopRequest>> out;
    for (auto& [node, request] : std::exchange(tree.platform_requests, {})) {
      if (auto* desktop = std::get_if<request::Desktop>(&request)) out.emplace_back(node, *desktop->request);
    }
    return out;
  }

  ComponentTree tree;
};

TEST_F(WindowTablesTest, an_equal_description_sends_nothing_and_a_lost_one_sends_nothing_either) {
  open(3, window("a"));
  ASSERT_EQ(taken().size(), 1u);
  const ElementAttrs first = described(window("a"));
  tree.apply_attributes(3, described(window("a")), first);
  tree.apply_attributes(3, ElementAttrs{}, first);
  queue_window_changes(tree);
  EXPECT_TRUE(taken().empty());
}

TEST_F(WindowTablesTest, a_removed_window_node_closes_its_window_and_is_forgotten) {
  open(3, window("a"));
  open(5, window("b"));
  (void)taken();
  ASSERT_TRUE(tree.apply(op::Remove{3}).has_value());
  queue_window_changes(tree);
  const auto requests = taken();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].first, 3u);
  const auto* command = std::get_if<desktop::Request>(&requests[0].second);
  ASSERT_NE(command, nullptr);
  EXPECT_TRUE(std::holds_alternative<window_command::Close>(command->command));
  EXPECT_FALSE(tree.window_labels.contains(3));
  EXPECT_TRUE(tree.window_labels.contains(5));
  EXPECT_FALSE(desktop_windows(tree).labels.contains("a"));
  EXPECT_FALSE(desktop_windows(tree).windows.contains(3));
  // Closed once.
  queue_window_changes(tree);
  EXPECT_TRUE(taken().empty());
}

TEST_F(WindowTablesTest, the_parent_label_names_the_main_window_or_another_open_window) {
  open(3, window("tools"));
  struct Case {
    const char* parent;
    std::optional<uint32_t> expected;
  };
  const Case cases[] = {{"main", 1}, {"tools", 3}, {"elsewhere", std::nullopt}, {nullptr, std::nullopt}};
  uint32_t id = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parent == nullptr ? "no parent" : c.parent);
    (void)taken();
    open(id, window("child" + std::to_string(id),
                    c.parent ? std::optional<std::string>(c.parent) : std::nullopt));
    const auto requests = taken();
    ASSERT_EQ(requests.size(), 1u);
    const auto* opened = std::get_if<desktop::OpenWindow>(&requests[0].second);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->window->parent, c.expected);
    id += 2;
  }
}

TEST_F(WindowTablesTest, an_open_that_the_grants_refuse_queues_nothing_and_changes_no_table) {
  struct Case {
    const char* name;
    access::Capabilities grants;
    element::WindowKind kind;
  };
  access::Capabilities no_windows;
  no_windows.windows.reset();
  access::Capabilities one_window;
  one_window.windows->max = 1;
  const Case cases[] = {
      {"no window grant", no_windows, element::WindowKind::Normal},
      {"an overlay without the overlay grant", access::Capabilities{}, element::WindowKind::Overlay},
      {"more windows than the grant's max", one_window, element::WindowKind::Normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComponentTree fresh;
    fresh.grants = std::make_shared<const access::AccessGrants>(access::AccessGrants{c.grants, std::nullopt});
    if (c.grants.windows && c.grants.windows->max) {
      ASSERT_TRUE(fresh.apply(op::Create{3, kDesktopWindowCode}).has_value());
      fresh.apply_attributes(3, described(window("first")), ElementAttrs{});
      fresh.platform_requests.clear();
    }
    const std::size_t labels = desktop_windows(fresh).labels.size();
    WindowOptions options = window("refused");
    options.kind = c.kind;
    ASSERT_TRUE(fresh.apply(op::Create{5, kDesktopWindowCode}).has_value());
    fresh.apply_attributes(5, described(options), ElementAttrs{});
    EXPECT_TRUE(fresh.platform_requests.empty());
    EXPECT_EQ(desktop_windows(fresh).labels.size(), labels);
    EXPECT_FALSE(fresh.window_labels.contains(5));
    EXPECT_EQ(fresh.warned_count(), 1u);
  }
}

TEST_F(WindowTablesTest, attributes_the_grants_refuse_keep_their_values_and_the_rest_apply) {
  access::Capabilities grants;
  grants.windows->levels = {element::WindowLevel::Normal};
  tree.grants = std::make_shared<const access::AccessGrants>(access::AccessGrants{grants, std::nullopt});
  open(3, window("a"));
  (void)taken();
  WindowAttributes patch;
  patch.title = "Renamed";
  patch.level = element::WindowLevel::Floating;
  patch.pointer_events = element::WindowPointerEvents::None;
  desktop_window_update(tree, 3, desktop::SetAttributes{Box<WindowAttributes>(patch)});
  EXPECT_EQ(tree.warned_count(), 1u);
  queue_window_changes(tree);
  const auto requests = taken();
  ASSERT_EQ(requests.size(), 1u);
  const auto* set = std::get_if<desktop::SetAttributes>(&requests[0].second);
  ASSERT_NE(set, nullptr);
  WindowAttributes expected;
  expected.title = "Renamed";
  EXPECT_EQ(*set->attributes, expected);
}

TEST_F(WindowTablesTest, a_window_command_goes_out_as_it_is) {
  open(3, window("a"));
  (void)taken();
  ASSERT_TRUE(tree.apply(op::Request{request::Desktop{Box<DesktopRequest>(desktop::Request{
                                         window_command::RequestAttention{true}})},
                                     3})
                  .has_value());
  const auto requests = taken();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].second,
            DesktopRequest(desktop::Request{window_command::RequestAttention{true}}));
  // A node that does not exist gets nothing.
  EXPECT_FALSE(tree.apply(op::Request{request::Desktop{Box<DesktopRequest>(desktop::Request{
                                          window_command::RequestAttention{true}})},
                                      99})
                   .has_value());
  EXPECT_TRUE(taken().empty());
}

// --- Attribute patches ------------------------------------------------------------

TEST(WindowPatches, taking_the_pending_patch_sends_only_what_changes) {
  WindowState state;
  state.current = window_attributes::for_kind(element::WindowKind::Normal, {});
  EXPECT_FALSE(state.take_pending().has_value());  // an empty patch
  state.pending.title = "";                        // the title it has
  EXPECT_FALSE(state.take_pending().has_value());
  // Set and set back within one pass: nothing.
  state.pending.taskbar = false;
  state.pending.apply([] {
    WindowAttributes back;
    back.taskbar = true;
    return back;
  }());
  EXPECT_FALSE(state.take_pending().has_value());
  // A NaN size never equals itself.
  state.pending.min_size = Size{std::numeric_limits<float>::quiet_NaN(), 10.0f};
  ASSERT_TRUE(state.take_pending().has_value());
  state.pending.min_size = state.current.min_size;
  EXPECT_TRUE(state.take_pending().has_value());
  // Taken once.
  state.pending.title = "New";
  const std::optional<WindowAttributes> taken = state.take_pending();
  ASSERT_TRUE(taken.has_value());
  WindowAttributes expected;
  expected.title = "New";
  EXPECT_EQ(*taken, expected);
  EXPECT_EQ(state.current.title, "New");
  EXPECT_EQ(state.pending, WindowAttributes{});
}

TEST(WindowPatches, sanitize_drops_bad_sizes_and_progress_and_bounds_the_title_bar) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    WindowAttributes patch;
    bool clean;
    WindowAttributes expected;
  };
  const auto with = [](auto set) {
    WindowAttributes a;
    set(a);
    return a;
  };
  const Case cases[] = {
      {"zero width", with([](auto& a) { a.min_size = Size{0, 10}; }), false, {}},
      {"NaN height", with([&](auto& a) { a.max_size = Size{10, nan}; }), false, {}},
      {"a usable size", with([](auto& a) { a.min_size = Size{1, 2}; }), true,
       with([](auto& a) { a.min_size = Size{1, 2}; })},
      {"a cleared size", with([](auto& a) { a.min_size = Nullable<Size>::null(); }), true,
       with([](auto& a) { a.min_size = Nullable<Size>::null(); })},
      {"progress 1.5", with([](auto& a) { a.progress = element::WindowProgress{1.5f}; }), true,
       with([](auto& a) { a.progress = element::WindowProgress{1.0f}; })},
      {"progress -0.2", with([](auto& a) { a.progress = element::WindowProgress{-0.2f}; }), true,
       with([](auto& a) { a.progress = element::WindowProgress{0.0f}; })},
      {"progress NaN", with([&](auto& a) { a.progress = element::WindowProgress{nan}; }), false,
       with([](auto& a) { a.progress = element::WindowProgress{}; })},
      {"title bar 250", with([](auto& a) { a.title_bar = element::TitleBarOptions{{}, 250.0f, {}}; }),
       true, with([](auto& a) { a.title_bar = element::TitleBarOptions{{}, 200.0f, {}}; })},
      {"title bar -1", with([](auto& a) { a.title_bar = element::TitleBarOptions{{}, -1.0f, {}}; }),
       true, with([](auto& a) { a.title_bar = element::TitleBarOptions{}; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowAttributes patch = c.patch;
    EXPECT_EQ(window_attributes::sanitize(patch), c.clean);
    EXPECT_EQ(patch, c.expected);
  }
}

TEST(WindowPatches, a_kinds_defaults_take_the_patch_over_them) {
  WindowAttributes patch;
  patch.close_on_blur = false;
  const WindowAttributes popup = window_attributes::for_kind(element::WindowKind::Popup, patch);
  EXPECT_EQ(popup.close_on_blur, false);
  EXPECT_EQ(popup.close_on_escape, true);
  EXPECT_EQ(popup.frame, element::FrameStyle::None);
  EXPECT_EQ(popup.taskbar, false);
  EXPECT_EQ(popup.level, element::WindowLevel::Floating);
  const WindowAttributes overlay = window_attributes::for_kind(element::WindowKind::Overlay, {});
  EXPECT_EQ(overlay.pointer_events, element::WindowPointerEvents::None);
  EXPECT_EQ(overlay.shadow, false);
  EXPECT_EQ(overlay.focusable, false);
  EXPECT_EQ(window_storage_key("tools"), "kiz.window:tools");
}

}  // namespace
}  // namespace kiz_core::core
