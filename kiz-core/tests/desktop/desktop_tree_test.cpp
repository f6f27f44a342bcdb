// Desktop window elements in a component tree driven as the engine drives
// it: the node they make, its description following the window's signals,
// its events, and the windows host that the root mounting adds.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/core/components/instance.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/core/tree_engine.hpp>
#include <kiz_core/element/desktop/desktop_window.hpp>
#include <kiz_core/element/desktop/opened_windows.hpp>
#include <kiz_core/element/environment.hpp>

namespace kiz_core::element::desktop {
namespace {

using core::ComponentTree;
using core::TreeEngine;
using core::TreeNodeKind;

// find_kind: the id of the first node of `kind` under `slab`, depth first.
std::optional<uint32_t> find_kind(const ComponentTree& tree, uint32_t slab, TreeNodeKind kind) {
  const core::TreeNode& node = tree.node(slab);
  if (node.kind == kind) return node.id;
  for (const uint32_t child : node.children) {
    if (std::optional<uint32_t> found = find_kind(tree, child, kind)) return found;
  }
  return std::nullopt;
}

// saved_attrs: the attributes the tree keeps for a bound node.
const ElementAttrs* saved_attrs(ComponentTree& tree, uint32_t node) {
  for (auto& [id, view] : tree.view_state().views) {
    if (auto found = view.saved_bases.find(node); found != view.saved_bases.end()) {
      return &found->second.attrs;
    }
  }
  return nullptr;
}

// host_instances: how many instances of the windows host the tree holds.
int host_instances(ComponentTree& tree) {
  int count = 0;
  for (const auto& [id, instance] : tree.view_state().instances) {
    if (instance.object && instance.object->type_name() == OpenedWindowsHost::kTypeName) ++count;
  }
  return count;
}

// root_with_window: a root component showing a box that holds a window
// titled by a source, the title a run-time patch may replace.
core::RootBuilder root_with_window() {
  return [] {
    return Element::from_closures(make_shared_fn<uint8_t()>([] { return uint8_t{1}; }),
                                  make_shared_fn<Element()>([] {
                                    DesktopWindowDescription description;
                                    WindowOptions base;
                                    base.id = "reader";
                                    description.base = std::make_shared<const WindowOptions>(base);
                                    description.closed = Signal<bool>::new_(false);
                                    WindowAttributes titled;
                                    titled.title = "From a source";
                                    description.sources = std::make_shared<const std::vector<AttributeSource>>(
                                        std::vector<AttributeSource>{titled});
                                    Element box;
                                    box.children = desktop_window::build(std::move(description));
                                    return box;
                                  }));
  };
}

std::optional<std::string> title_of(const ElementAttrs* attrs) {
  if (attrs == nullptr || attrs->window.options == nullptr) return std::nullopt;
  return attrs->window.options->attributes.title;
}

TEST(DesktopWindowTree, the_window_node_follows_its_runtime_patch_without_being_built_again) {
  TreeEngine engine;
  engine.mount_root(root_with_window());
  TreeEngine::RuntimeScope scope(engine);
  ComponentTree& tree = engine.tree();
  tree.update_components();

  const std::optional<uint32_t> window =
      find_kind(tree, *tree.lookup(ComponentTree::kRootId), TreeNodeKind::DesktopWindow);
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(title_of(saved_attrs(tree, *window)), "From a source");
  const uint64_t nodes = tree.node_count();

  const OpenedWindowEntry entry = OpenedWindows::signal().get_untracked()->back();
  EXPECT_EQ(entry.label, "reader");
  WindowAttributes patch;
  patch.title = "Set at run time";
  entry.signals.attributes.set(patch);
  tree.update_components();

  EXPECT_EQ(find_kind(tree, *tree.lookup(ComponentTree::kRootId), TreeNodeKind::DesktopWindow), window);
  EXPECT_EQ(tree.node_count(), nodes);
  EXPECT_EQ(title_of(saved_attrs(tree, *window)), "Set at run time");
}

TEST(DesktopWindowTree, window_events_dispatched_to_the_node_reach_the_window) {
  TreeEngine engine;
  engine.mount_root(root_with_window());
  std::optional<uint32_t> window;
  {
    TreeEngine::RuntimeScope scope(engine);
    engine.tree().update_components();
    window = find_kind(engine.tree(), *engine.tree().lookup(ComponentTree::kRootId),
                       TreeNodeKind::DesktopWindow);
  }
  ASSERT_TRUE(window.has_value());
  payload::Window request;
  request.code = 2;
  request.reason = 1;
  NodeEventPayload payload(std::in_place_type<payload::Window>, std::move(request));
  // The engine enters the tree's runtime around each dispatch.
  TreeEngine::RuntimeScope scope(engine);
  engine.dispatch_node_event(*window, event_kind::kWindow, payload);
  const OpenedWindowEntry entry = OpenedWindows::signal().get_untracked()->back();
  EXPECT_EQ(entry.signals.close_request.get_untracked(), (CloseRequest{1, 1}));
}

TEST(DesktopWindowTree, the_windows_host_is_mounted_beside_the_root_on_desktop_platforms_only) {
  using ambient::PlatformKind;
  struct Case {
    PlatformKind platform;
    int hosts;
  };
  const Case cases[] = {
      {PlatformKind::Ios, 0},     {PlatformKind::Android, 0}, {PlatformKind::MacOs, 1},
      {PlatformKind::Windows, 1}, {PlatformKind::Linux, 1},   {PlatformKind::Web, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.platform));
    TreeEngine engine;
    ambient::Environment environment = engine.environment();
    environment.platform = c.platform;
    ambient::set_environment(engine.runtime(), environment);
    engine.mount_root(root_with_window());
    TreeEngine::RuntimeScope scope(engine);
    engine.tree().update_components();
    EXPECT_EQ(host_instances(engine.tree()), c.hosts);
    // The app's root comes first and keeps its window; the host places no node.
    const core::components::ViewRecord* root = engine.tree().find_view(ComponentTree::kRootId);
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->own_entry.has_value());
    EXPECT_EQ(root->own_entry->children.size(), 1u + static_cast<std::size_t>(c.hosts));
    EXPECT_TRUE(find_kind(engine.tree(), *engine.tree().lookup(ComponentTree::kRootId),
                          TreeNodeKind::DesktopWindow)
                    .has_value());
  }
}

TEST(DesktopWindowTree, a_root_that_is_not_a_component_gets_no_host_either) {
  TreeEngine engine;
  engine.mount_root([] { return Element::text_node("plain"); });
  TreeEngine::RuntimeScope scope(engine);
  EXPECT_EQ(host_instances(engine.tree()), 0);
  EXPECT_FALSE(engine.tree().has_view(ComponentTree::kRootId));
}

}  // namespace
}  // namespace kiz_core::element::desktop
