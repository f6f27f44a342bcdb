// Desktop window elements in a component tree driven as the engine drives
// it: the node they make, its description following the window's signals,
// its events, and the windows host that the root mounting adds.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/core/components/instance.hpp>
#include <kiz_core/core/desktop_windows.hpp>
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

// desktop_requests: the `Desktop` requests of a batch, with their nodes.
std::vector<std::pair<uint32_t, core::DesktopRequest>> desktop_requests(const core::MountBatch& batch) {
  std::vector<std::pair<uint32_t, core::DesktopRequest>> out;
  for (const core::PlatformMessage& message : batch) {
    const auto* queued = std::get_if<core::mount_op::NodeRequest>(&message);
    if (queued == nullptr) continue;
    if (const auto* desktop = std::get_if<core::request::Desktop>(&queued->request)) {
      out.emplace_back(queued->node, *desktop->request);
    }
  }
  return out;
}

// window_node: the id of the tree's one desktop window node.
uint32_t window_node(TreeEngine& engine) {
  TreeEngine::RuntimeScope scope(engine);
  const std::optional<uint32_t> window = find_kind(
      engine.tree(), *engine.tree().lookup(ComponentTree::kRootId), TreeNodeKind::DesktopWindow);
  EXPECT_TRUE(window.has_value());
  return window.value_or(0);
}

TEST(DesktopWindowTree, the_window_node_opens_its_window_with_the_effective_options) {
  TreeEngine engine;
  engine.mount_root(root_with_window());
  const auto requests = desktop_requests(engine.take_mount_items());
  const uint32_t window = window_node(engine);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].first, window);
  const auto* open = std::get_if<core::desktop::OpenWindow>(&requests[0].second);
  ASSERT_NE(open, nullptr);
  const WindowOptions& options = open->window->options;
  EXPECT_EQ(options.id, "reader");
  // The source's title over the defaults of a normal window.
  EXPECT_EQ(options.attributes.title, "From a source");
  EXPECT_EQ(options.attributes.resizable, true);
  EXPECT_EQ(options.attributes.taskbar, true);
  EXPECT_EQ(options.attributes.close_on_escape, false);
  EXPECT_FALSE(open->window->parent.has_value());
  // The tree knows the window by its label from now on.
  EXPECT_EQ(engine.tree().window_labels.at(window), "reader");

  // Nothing changed, nothing is sent again.
  EXPECT_TRUE(desktop_requests(engine.take_mount_items()).empty());
}

TEST(DesktopWindowTree, a_changed_title_sends_only_the_title) {
  TreeEngine engine;
  engine.mount_root(root_with_window());
  (void)engine.take_mount_items();
  const uint32_t window = window_node(engine);
  {
    TreeEngine::RuntimeScope scope(engine);
    WindowAttributes patch;
    patch.title = "Set at run time";
    OpenedWindows::signal().get_untracked()->back().signals.attributes.set(patch);
  }
  const auto requests = desktop_requests(engine.take_mount_items());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].first, window);
  const auto* set = std::get_if<core::desktop::SetAttributes>(&requests[0].second);
  ASSERT_NE(set, nullptr);
  WindowAttributes expected;
  expected.title = "Set at run time";
  EXPECT_EQ(*set->attributes, expected);

  // The same title again changes nothing on the platform.
  {
    TreeEngine::RuntimeScope scope(engine);
    WindowAttributes again;
    again.title = "Set at run time";
    again.resizable = true;  // what the window has already
    OpenedWindows::signal().get_untracked()->back().signals.attributes.set(again);
  }
  EXPECT_TRUE(desktop_requests(engine.take_mount_items()).empty());
}

TEST(DesktopWindowTree, the_platforms_report_writes_the_window_id_and_closing_clears_it) {
  TreeEngine engine;
  engine.mount_root(root_with_window());
  (void)engine.take_mount_items();
  const uint32_t window = window_node(engine);
  TreeEngine::RuntimeScope scope(engine);
  const Signal<WindowId> id = OpenedWindows::signal().get_untracked()->back().signals.id;
  EXPECT_EQ(id.get_untracked().id, 0u);
  // The id keeps its executor link.
  EXPECT_EQ(id.get_untracked().executor.lock(), engine.executor());

  const auto report = [&](uint8_t code) {
    payload::Window event;
    event.code = code;
    if (code == 0) event.state = std::make_unique<WindowStateRecord>();
    NodeEventPayload payload(std::in_place_type<payload::Window>, std::move(event));
    engine.dispatch_node_event(window, event_kind::kWindow, payload);
  };
  // A close request says nothing about whether the window is there.
  report(2);
  EXPECT_EQ(id.get_untracked().id, 0u);
  report(0);
  EXPECT_EQ(id.get_untracked().id, window);
  EXPECT_EQ(id.get_untracked().executor.lock(), engine.executor());
  // The first report after the close request also reached the window.
  const OpenedWindowEntry entry = OpenedWindows::signal().get_untracked()->back();
  EXPECT_TRUE(entry.signals.state.get_untracked().has_value());
  report(3);
  EXPECT_EQ(id.get_untracked().id, 0u);
  report(1);
  EXPECT_EQ(id.get_untracked().id, window);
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
