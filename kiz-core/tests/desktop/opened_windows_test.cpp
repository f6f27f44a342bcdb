#include <kiz_core/element/desktop/opened_windows.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/element/ambient.hpp>
#include <kiz_core/reactive/runtime.hpp>

#include "desktop/desktop_fixture.hpp"

namespace kiz_core::element::desktop {
namespace {

using testing::DesktopTest;
using testing::panic_message;

using OpenedWindowsRegistry = DesktopTest;

TEST_F(OpenedWindowsRegistry, lists_windows_in_order_and_each_owner_takes_only_its_own) {
  EXPECT_TRUE(labels().empty());
  const Owner a = new_scope();
  const Owner b = new_scope();
  const Owner c = new_scope();
  under(a, [&] { (void)desktop_window::build(description("prefs")); });
  under(b, [&] { (void)desktop_window::build(description("prefs")); });  // the same id again
  under(c, [&] { (void)desktop_window::build(description("about")); });
  EXPECT_EQ(labels(), (std::vector<std::string>{"prefs", "prefs", "about"}));
  const base::SharedStr second = OpenedWindows::signal().get_untracked()->at(1).label;

  NodeHandle::dispose(a.node);
  EXPECT_EQ(labels(), (std::vector<std::string>{"prefs", "about"}));
  EXPECT_EQ(OpenedWindows::signal().get_untracked()->front().label.data(), second.data());
  NodeHandle::dispose(c.node);
  EXPECT_EQ(labels(), (std::vector<std::string>{"prefs"}));
  NodeHandle::dispose(b.node);
  EXPECT_TRUE(labels().empty());
}

TEST_F(OpenedWindowsRegistry, readers_rerun_on_each_change) {
  std::vector<std::size_t> sizes;
  effect([&] { sizes.push_back(OpenedWindows::signal().get()->size()); });
  const Owner window = new_scope();
  under(window, [&] { (void)desktop_window::build(description("one")); });
  NodeHandle::dispose(window.node);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 1, 0}));
}

TEST_F(OpenedWindowsRegistry, removal_matches_the_shared_text_not_equal_text) {
  (void)desktop_window::build(description("main-list"));
  const base::SharedStr registered = OpenedWindows::signal().get_untracked()->front().label;
  int writes = 0;
  effect([&] {
    (void)OpenedWindows::signal().get();
    ++writes;
  });
  OpenedWindows::remove(base::SharedStr::from_string("main-list"));
  EXPECT_EQ(labels(), std::vector<std::string>{"main-list"});
  EXPECT_EQ(writes, 1);  // nothing matched: nothing was written
  OpenedWindows::remove(registered);
  EXPECT_TRUE(labels().empty());
  EXPECT_EQ(writes, 2);
}

TEST_F(OpenedWindowsRegistry, the_registry_outlives_the_owner_that_made_it) {
  const Owner first = new_scope();
  const NodeHandle made = under(first, [&] { return OpenedWindows::signal().handle; });
  EXPECT_EQ(rt.owner, scope.node->index);
  NodeHandle::dispose(first.node);
  EXPECT_TRUE(signal_exists(made));
  EXPECT_EQ(OpenedWindows::signal().handle, made);
}

TEST_F(OpenedWindowsRegistry, registering_under_the_dead_owner_or_no_owner) {
  rt.owner = kiz_core::reactive::kDeadIndex;
  OpenedWindows::register_(nullptr, base::SharedStr::from_string("dead"), WindowSignals{});
  rt.owner = kiz_core::reactive::kNoneIndex;
  OpenedWindows::register_(nullptr, base::SharedStr::from_string("kept"), WindowSignals{});
  rt.owner = scope.node->index;
  // The dead owner runs the removal at once; without an owner nobody does.
  EXPECT_EQ(labels(), std::vector<std::string>{"kept"});
}

TEST_F(OpenedWindowsRegistry, the_second_list_is_empty_and_a_signal_of_another_type_stops) {
  EXPECT_TRUE(OpenedWindows::read_second().empty());
  // A registry slot that names a signal of another type.
  rt.root_signals.insert_or_assign(base::type_id<OpenedWindowList>(),
                                   Signal<int>::new_(1).handle);
  EXPECT_EQ(panic_message([] { OpenedWindows::remove(base::SharedStr::from_string("x")); }),
            std::string(ambient::kSignalType));
}

TEST_F(OpenedWindowsRegistry, the_host_element_is_a_component_of_the_hosts_type) {
  Element element = desktop_windows_host_element();
  auto* component = std::get_if<kind::Component>(&element.kind);
  ASSERT_NE(component, nullptr);
  auto* boxed = std::get_if<BoxedComponent>(&component->content);
  ASSERT_NE(boxed, nullptr);
  ASSERT_NE(*boxed, nullptr);
  EXPECT_EQ((*boxed)->type_name(), "kiz_core::element::desktop::OpenedWindowsHost");
  EXPECT_EQ((*boxed)->type_name().size(), 45u);
  EXPECT_TRUE(element.is_plain());
}

TEST_F(OpenedWindowsRegistry, without_a_runtime_the_registry_stops_the_program) {
  kiz_core::reactive::ReactiveRuntime* saved = kiz_core::reactive::ReactiveRuntime::swap_current(nullptr);
  const std::optional<std::string> message = panic_message([] { (void)OpenedWindows::signal(); });
  kiz_core::reactive::ReactiveRuntime::set_current(saved);
  EXPECT_EQ(message, std::string(kiz_core::reactive::kNoRuntime));
}

}  // namespace
}  // namespace kiz_core::element::desktop
