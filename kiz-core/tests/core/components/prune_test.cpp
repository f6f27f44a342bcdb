// Pruning of node-keyed records: which nodes still belong to a view, the
// passes that trim a view's records, and what a released node leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <kiz_core/core/components/dispatch.hpp>
#include <kiz_core/core/components/prune.hpp>
#include <kiz_core/core/components/slot_targets.hpp>
#include <kiz_core/core/components/slots.hpp>

#include "core/components/event_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

using components::NodeScope;
using components::ViewRecord;
namespace er = element::reactive;

constexpr uint32_t kView = 10;
constexpr uint32_t kOtherView = 20;
constexpr uint8_t kPress = 0;

element::ElementHandler press_handler(std::shared_ptr<std::vector<std::string>> log, std::string tag) {
  return element::ElementHandler{
      kPress,
      element::make_shared_fn<void(const element::NodeEventPayload&)>(
          [log, tag](const element::NodeEventPayload&) { log->push_back(tag); }),
      reactive::Owner::none()};
}

// record_with: a view record with one handler, native entry, extras record
// and saved base per node, in the given order.
ViewRecord record_with(const std::vector<uint32_t>& nodes) {
  ViewRecord view = ViewRecord::make(components::ViewSource::none(), nullptr, {}, std::nullopt);
  auto log = std::make_shared<std::vector<std::string>>();
  for (const uint32_t node : nodes) {
    view.handlers.push_back({node, press_handler(log, std::to_string(node))});
    view.native_entries.push_back({node, {}});
    view.extras.push_back({node, nullptr});
    view.saved_bases[node] = components::SavedNodeBase{};
  }
  return view;
}

template <class Records>
std::vector<uint32_t> nodes_of(const Records& records) {
  std::vector<uint32_t> out;
  for (const auto& record : records) out.push_back(record.node);
  return out;
}

std::vector<uint32_t> saved_nodes(const ViewRecord& view) {
  std::vector<uint32_t> out;
  for (const auto& [node, base] : view.saved_bases) out.push_back(node);
  std::sort(out.begin(), out.end());
  return out;
}

class PruneTest : public EventTreeTest {
 protected:
  // below: the ids of the nodes under `id`, depth first.
  void below(uint32_t id, std::vector<uint32_t>& out) const {
    for (const uint32_t child : children(id)) {
      out.push_back(child);
      below(child, out);
    }
  }

  // hosted_view: a view on `node` that view `host` hosts.
  void hosted_view(uint32_t node, uint32_t host) {
    ViewRecord view = ViewRecord::make(components::ViewSource::none(), nullptr, {}, std::nullopt);
    view.hosted = 1;
    view.host = host;
    tree.put_view(node, std::move(view));
  }

  // slot_of: slot node `slot`, declared by `owner_view`, shows on `target`.
  void slot_of(uint32_t slot, uint32_t owner_view, uint32_t target) {
    ComponentTree::SlotState& state = tree.slot_state();
    components::SlotRecord record;
    record.owner_view = owner_view;
    record.target = target;
    state.slots[slot] = std::move(record);
    state.targets[target] = slot;
  }
};

TEST_F(PruneTest, a_node_belongs_to_a_view_by_the_first_rule_that_holds) {
  tree.owner_map[3] = kView;
  tree.owner_map[5] = kOtherView;
  // Hosted by the view, though another view built it.
  tree.owner_map[7] = kOtherView;
  hosted_view(7, kView);
  // Hosted by another view: the owner map decides.
  tree.owner_map[9] = kView;
  hosted_view(9, kOtherView);
  hosted_view(11, kOtherView);
  // Foreign slot targets: of a slot the view declares, and of another's.
  tree.owner_map[13] = kOtherView;
  slot_of(41, kView, 13);
  slot_of(43, kOtherView, 15);

  struct Case {
    uint32_t node;
    bool holds;
    const char* why;
  };
  const Case cases[] = {
      {kView, true, "the target itself, which no owner knows"},
      {3, true, "built by the target"},
      {5, false, "built by another view"},
      {7, true, "hosted by the target"},
      {9, true, "hosted elsewhere, built by the target"},
      {11, false, "hosted elsewhere, no owner"},
      {13, true, "shows a slot of the target"},
      {15, false, "shows another view's slot"},
      {17, false, "unknown"},
  };
  const NodeScope scope{kView, tree};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(scope.holds(c.node), c.holds) << "node " << c.node;
  }
}

TEST_F(PruneTest, retaining_keeps_the_views_own_records_in_order_and_drops_the_others) {
  tree.owner_map[3] = kView;
  tree.owner_map[7] = kOtherView;  // moved to another view
  // 5 was released: no owner any more.
  ViewRecord view = record_with({3, 5, kView, 7, 3, 5});
  components::retain_view_records(view, NodeScope{kView, tree});
  const std::vector<uint32_t> kept = {3, kView, 3};
  EXPECT_EQ(nodes_of(view.handlers), kept);
  EXPECT_EQ(nodes_of(view.native_entries), kept);
  EXPECT_EQ(nodes_of(view.extras), kept);
  EXPECT_EQ(saved_nodes(view), (std::vector<uint32_t>{3, kView}));
}

TEST_F(PruneTest, retaining_a_view_that_keeps_everything_changes_nothing) {
  tree.owner_map[3] = kView;
  tree.owner_map[5] = kView;
  ViewRecord view = record_with({5, 3, 5});
  components::retain_view_records(view, NodeScope{kView, tree});
  EXPECT_EQ(nodes_of(view.handlers), (std::vector<uint32_t>{5, 3, 5}));
  EXPECT_EQ(saved_nodes(view), (std::vector<uint32_t>{3, 5}));
}

TEST_F(PruneTest, a_forgotten_node_leaves_every_per_node_table_and_others_stay) {
  tree.owner_map[9] = kView;
  tree.owner_map[11] = kView;
  tree.put_view(kView, record_with({9, 11, 9}));
  const reactive::NodeHandle signal = tree.node_signal(9, 4);
  const reactive::NodeHandle kept_signal = tree.node_signal(11, 4);
  for (const uint32_t node : {9u, 11u}) {
    tree.class_cache[node] = components::ClassCacheEntry{};
    tree.node_states[node] = 1;
    tree.native_props[node] = components::NativeProps{};
    tree.insets_subscriptions[node] = reactive::NodeHandle{};
    tree.event_state().insets[node] = {1, 2, 3, 4};
    tree.pending_list_updates.push_back({node, {{0, 1}}});
  }
  tree.pending_list_updates.push_back({9, {{2, 3}}});

  components::forget_node_tables(tree, 9);

  EXPECT_FALSE(tree.owner_map.contains(9));
  const ViewRecord& view = *tree.find_view(kView);
  EXPECT_EQ(nodes_of(view.handlers), std::vector<uint32_t>{11});
  EXPECT_EQ(nodes_of(view.native_entries), std::vector<uint32_t>{11});
  EXPECT_EQ(nodes_of(view.extras), std::vector<uint32_t>{11});
  EXPECT_EQ(saved_nodes(view), std::vector<uint32_t>{11});
  EXPECT_FALSE(tree.class_cache.contains(9));
  EXPECT_FALSE(tree.node_states.contains(9));
  EXPECT_FALSE(tree.native_props.contains(9));
  EXPECT_FALSE(tree.insets_subscriptions.contains(9));
  EXPECT_FALSE(tree.event_state().insets.contains(9));
  EXPECT_FALSE(tree.view_state().node_signals.contains(9));
  EXPECT_FALSE(signal.is_alive()) << "the node's signal has no owner to dispose it";
  ASSERT_EQ(tree.pending_list_updates.size(), 1u);
  EXPECT_EQ(tree.pending_list_updates[0].node, 11u);

  for (const uint32_t node : {11u}) {
    EXPECT_TRUE(tree.owner_map.contains(node));
    EXPECT_TRUE(tree.class_cache.contains(node));
    EXPECT_TRUE(tree.node_states.contains(node));
    EXPECT_TRUE(tree.native_props.contains(node));
    EXPECT_TRUE(tree.insets_subscriptions.contains(node));
    EXPECT_TRUE(tree.event_state().insets.contains(node));
  }
  EXPECT_TRUE(kept_signal.is_alive());

  // Again: nothing left to forget, nothing else changes.
  components::forget_node_tables(tree, 9);
  EXPECT_EQ(nodes_of(tree.find_view(kView)->handlers), std::vector<uint32_t>{11});
  EXPECT_EQ(tree.pending_list_updates.size(), 1u);
}

TEST_F(PruneTest, a_forgotten_node_leaves_the_records_of_a_view_that_is_being_built) {
  tree.owner_map[9] = kView;
  ViewRecord view = record_with({9, kView});
  {
    const components::slots::BuildingView building(tree, kView, view);
    components::forget_node_tables(tree, 9);
  }
  EXPECT_EQ(nodes_of(view.handlers), std::vector<uint32_t>{kView});
  EXPECT_EQ(saved_nodes(view), std::vector<uint32_t>{kView});
}

// --- Through the removal path ------------------------------------------------

// pressable: a plain element with one Press handler.
element::Element pressable(element::Element element) {
  element.handlers.push_back(press_handler(std::make_shared<std::vector<std::string>>(), "p"));
  return element;
}

std::vector<uint32_t> handler_nodes_of(const ComponentTree& tree, uint32_t view) {
  const ViewRecord* record = tree.find_view(view);
  return record == nullptr ? std::vector<uint32_t>{} : nodes_of(record->handlers);
}

TEST_F(PruneTest, content_that_goes_leaves_no_records_in_its_view) {
  er::Signal<bool> shown;
  tree.mount_root_view([&shown] {
    shown = er::Signal<bool>::new_(true);
    const er::Signal<bool> s = shown;
    return box(region([s] { return s.get(); }, [] { return pressable(box(text("a"))); }));
  });
  flush();
  const uint32_t root_box = children(ComponentTree::kRootId).at(0);
  ASSERT_EQ(children(root_box).size(), 1u);
  const uint32_t pressed = children(root_box)[0];
  const uint32_t text_node = children(pressed).at(0);
  ASSERT_EQ(handler_nodes_of(tree, ComponentTree::kRootId), std::vector<uint32_t>{pressed});
  ASSERT_TRUE(tree.owner_map.contains(pressed));
  ASSERT_TRUE(tree.owner_map.contains(text_node));

  shown.set(false);
  flush();
  EXPECT_FALSE(exists(pressed));
  EXPECT_TRUE(handler_nodes_of(tree, ComponentTree::kRootId).empty());
  EXPECT_FALSE(tree.owner_map.contains(pressed));
  EXPECT_FALSE(tree.owner_map.contains(text_node));

  // Shown again: a new node with its own records, and only those.
  shown.set(true);
  flush();
  ASSERT_EQ(children(root_box).size(), 1u);
  const uint32_t again = children(root_box)[0];
  EXPECT_NE(again, pressed);
  EXPECT_EQ(handler_nodes_of(tree, ComponentTree::kRootId), std::vector<uint32_t>{again});
}

TEST_F(PruneTest, a_disposed_instance_leaves_no_trace_of_its_nodes) {
  tree.mount_root_view([] {
    return box(region([] { return true; }, [] {
      element::Element labelled = box();
      labelled.text = base::SharedStr::from_static("label");
      return pressable(box(text("t"), pressable(std::move(labelled))));
    }));
  });
  flush();
  const uint32_t root_box = children(ComponentTree::kRootId).at(0);
  std::vector<uint32_t> nodes;
  below(root_box, nodes);
  ASSERT_EQ(nodes.size(), 5u) << "the box, the text and its run, the labelled box and its label";
  ASSERT_EQ(handler_nodes_of(tree, ComponentTree::kRootId).size(), 2u);
  for (const uint32_t node : nodes) ASSERT_TRUE(tree.owner_map.contains(node)) << node;
  ASSERT_EQ(tree.view_state().instances.size(), 1u);

  tree.dispose_instance(tree.view_state().instances.begin()->first);
  EXPECT_TRUE(children(root_box).empty());
  EXPECT_TRUE(handler_nodes_of(tree, ComponentTree::kRootId).empty());
  for (const uint32_t node : nodes) {
    EXPECT_FALSE(exists(node)) << node;
    EXPECT_FALSE(tree.owner_map.contains(node)) << node;
  }
}

}  // namespace
}  // namespace kiz_core::core::testing
