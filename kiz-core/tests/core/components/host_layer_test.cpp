// The host layer: instances that stand in the node tree take the children
// inserted under them into their outlet, their slots or their render
// targets, and give them up again on removal.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/host_layer.hpp>
#include <kiz_testing/log_capture.hpp>

#include "core/components/stub_component.hpp"
#include "core/components/host_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

using components::ComponentInstance;
using components::Placement;
namespace mode = components::outlet_mode;
namespace kind = components::instance_kind;
using ViewList = std::vector<uint32_t>;

constexpr uint32_t kHost = 10;
constexpr uint32_t kOutlet = 20;

class HostLayerTest : public HostTreeTest {
 protected:
  TreeResult route(TreeOp op) { return tree.apply_from_engine(std::move(op)); }
  TreeResult insert(uint32_t parent, uint32_t child, std::optional<uint32_t> anchor = {}) {
    return route(op::Insert{anchor.has_value(), anchor.value_or(0), parent, child});
  }

  // shown_render_target: instance kHost's target "overlay" with the
  // registered candidates 50 and 51, whose view 60 it shows under 51.
  components::RenderKey shown_render_target() {
    instance(kHost);
    create(50);
    create(51);
    create(60, 51);
    const components::RenderKey key{kHost, "overlay"};
    components::RenderTarget& target = hosts().render_targets[key];
    target.candidates = {50, 51};
    target.occupied = true;
    target.occupant = 60;
    for (const uint32_t candidate : {50u, 51u}) {
      hosts().render_candidates[candidate] = std::make_shared<components::RenderKey>(key);
    }
    return key;
  }
};

TEST_F(HostLayerTest, without_instances_operations_go_straight_to_the_applier) {
  create(kOutlet);
  create(30);
  ASSERT_TRUE(insert(kOutlet, 30).has_value());
  EXPECT_EQ(children(kOutlet), ViewList{30});
  EXPECT_FALSE(tree.has_host_instances());
}

TEST_F(HostLayerTest, passed_children_go_under_the_direct_outlet_in_operation_order) {
  create(kOutlet);
  ComponentInstance& host = instance(kHost, {mode::kDirect, kOutlet, {}});
  auto seen = element::reactive::Signal<ViewList>::new_({});
  host.children_signal = seen.handle;
  for (const uint32_t id : {30u, 31u, 32u}) create(id);

  ASSERT_TRUE(insert(kHost, 30).has_value());
  EXPECT_EQ(take_dirty(), ViewList{kHost});  // the first child
  ASSERT_TRUE(insert(kHost, 31).has_value());
  EXPECT_TRUE(take_dirty().empty());
  // An anchor among the passed children places the view before it there.
  ASSERT_TRUE(insert(kHost, 32, 30).has_value());
  EXPECT_EQ(record(kHost).children_views, (ViewList{32, 30, 31}));
  EXPECT_EQ(children(kOutlet), (ViewList{32, 30, 31}));
  EXPECT_TRUE(children(kHost).empty());
  // A second insert of a listed view is a move; the signal holds the list.
  ASSERT_TRUE(insert(kHost, 31, 32).has_value());
  EXPECT_EQ(record(kHost).children_views, (ViewList{31, 32, 30}));
  EXPECT_EQ(children(kOutlet), (ViewList{31, 32, 30}));
  EXPECT_EQ(seen.get_untracked(), (ViewList{31, 32, 30}));
  // An anchor that is no passed child appends.
  create(33);
  ASSERT_TRUE(insert(kHost, 33, 99).has_value());
  EXPECT_EQ(record(kHost).children_views, (ViewList{31, 32, 30, 33}));
  EXPECT_EQ(children(kOutlet).back(), 33u);
}

TEST_F(HostLayerTest, the_outlet_mode_decides_where_a_passed_child_goes) {
  const struct {
    uint32_t mode;
    bool listed_before;
    uint32_t parent_after;  // 0: detached
    bool dirty;
  } cases[] = {
      {mode::kNotPlaced, false, 0, true},
      {mode::kClaimed, false, 0, true},
      {mode::kClaimed, true, 40, true},  // a claimed view stays where the render put it
      {99, false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " listed " << c.listed_before);
    ComponentInstance& host = instance(kHost, {c.mode, kOutlet, {}});
    if (!exists(40)) create(40);
    if (!exists(30)) create(30);
    ASSERT_TRUE(tree.apply(op::Insert{false, 0, 40, 30}).has_value());
    if (c.listed_before) host.children_views = {30};
    ASSERT_TRUE(insert(kHost, 30).has_value());
    EXPECT_EQ(record(kHost).children_views, ViewList{30});
    EXPECT_EQ(parent_of(30), c.parent_after);
    EXPECT_EQ(!take_dirty().empty(), c.dirty);
  }
}

TEST_F(HostLayerTest, a_hosted_outlet_hands_the_child_to_the_instance_at_its_node) {
  create(kOutlet);
  instance(kHost, {mode::kHosted, 11, {}});
  instance(11, {mode::kDirect, kOutlet, {}});
  create(30);
  ASSERT_TRUE(insert(kHost, 30).has_value());
  EXPECT_EQ(record(kHost).children_views, ViewList{30});
  EXPECT_EQ(record(11).children_views, ViewList{30});
  EXPECT_EQ(children(kOutlet), ViewList{30});
  EXPECT_EQ(take_dirty(), (ViewList{kHost, 11}));
}

TEST_F(HostLayerTest, an_unknown_child_is_no_such_node_and_the_list_stays) {
  instance(kHost, {mode::kDirect, kOutlet, {}});
  const TreeResult result = insert(kHost, 77);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().debug(), "UnknownNode(77)");
  EXPECT_TRUE(record(kHost).children_views.empty());
}

TEST_F(HostLayerTest, inserted_views_mark_the_instances_at_or_below_them_to_wait_for_attach) {
  create(kOutlet);
  instance(kHost, {mode::kDirect, kOutlet, {}});
  create(30);
  create(31, 30);
  instance(32);
  ASSERT_TRUE(tree.apply(op::Insert{false, 0, 31, 32}).has_value());
  instance(33);
  ASSERT_TRUE(tree.apply(op::Insert{false, 0, 32, 33}).has_value());
  ASSERT_TRUE(insert(kHost, 30).has_value());
  EXPECT_TRUE(record(32).wait_for_attach);
  EXPECT_FALSE(record(33).wait_for_attach);  // the walk stops at the first instance
  EXPECT_FALSE(record(kHost).wait_for_attach);
}

TEST_F(HostLayerTest, a_slot_request_puts_the_view_into_a_declared_slot_only) {
  ComponentInstance& host = instance(kHost, {mode::kDirect, kOutlet, {}});
  auto spec = std::make_shared<components::ComponentSpec>();
  spec->slots = {"header"};
  host.spec = spec;
  create(kOutlet);
  create(40, kOutlet);
  create(41, kOutlet);
  hosts().hosted_view_requests[40] = "header";
  hosts().hosted_view_requests[41] = "footer";

  ASSERT_TRUE(insert(kHost, 40).has_value());
  ASSERT_TRUE(insert(kHost, 40).has_value());  // listed once
  EXPECT_EQ(record(kHost).hosted_views.size(), 1u);
  EXPECT_EQ(record(kHost).hosted_views[0].first.view(), "header");
  EXPECT_EQ(hosts().view_hosts.at(40), kHost);
  EXPECT_EQ(take_dirty(), ViewList{kHost});
  EXPECT_TRUE(record(kHost).children_views.empty());

  kiz_testing::LogCapture capture;
  ASSERT_TRUE(insert(kHost, 41).has_value());  // no error: consumed
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, base::Level::Warn);
  EXPECT_EQ(records[0].target, "kiz_core::core::components");
  EXPECT_EQ(records[0].message, "the component has no slot `footer`");
  EXPECT_EQ(parent_of(41), 0u);
  EXPECT_FALSE(hosts().view_hosts.contains(41));

  // Removing the slotted view takes it out of its host.
  ASSERT_TRUE(route(op::RemoveChild{kHost, 40}).has_value());
  EXPECT_TRUE(record(kHost).hosted_views.empty());
  EXPECT_FALSE(hosts().view_hosts.contains(40));
  EXPECT_EQ(take_dirty(), ViewList{kHost});
  EXPECT_EQ(parent_of(40), 0u);
  EXPECT_TRUE(exists(40));
}

TEST_F(HostLayerTest, a_render_request_takes_the_target_from_its_previous_occupant) {
  instance(kHost);
  create(50);
  create(51);
  create(60);
  create(61);
  hosts().render_targets[{kHost, "overlay"}].candidates = {50, 51};
  hosts().render_requests[60] = {"overlay", 0};
  hosts().render_requests[61] = {"overlay", 0};

  ASSERT_TRUE(insert(kHost, 60).has_value());
  EXPECT_EQ(hosts().render_requests.at(60).instance, kHost);
  EXPECT_EQ(children(51), ViewList{60});  // the last candidate
  ASSERT_TRUE(insert(kHost, 61).has_value());
  EXPECT_EQ(children(51), ViewList{61});
  EXPECT_EQ(parent_of(60), 0u);
  const components::RenderTarget& target = hosts().render_targets.at({kHost, "overlay"});
  EXPECT_TRUE(target.occupied);
  EXPECT_EQ(target.occupant, 61u);
  EXPECT_TRUE(record(kHost).children_views.empty());

  // A view without a target to go to is detached.
  create(62);
  ASSERT_TRUE(tree.apply(op::Insert{false, 0, 50, 62}).has_value());
  hosts().render_requests[62] = {"elsewhere", 0};
  ASSERT_TRUE(insert(kHost, 62).has_value());
  EXPECT_EQ(parent_of(62), 0u);

  // RemoveChild releases the target and detaches the view; the occupant id stays.
  ASSERT_TRUE(route(op::RemoveChild{kHost, 61}).has_value());
  EXPECT_FALSE(hosts().render_targets.at({kHost, "overlay"}).occupied);
  EXPECT_EQ(hosts().render_targets.at({kHost, "overlay"}).occupant, 61u);
  EXPECT_EQ(parent_of(61), 0u);
}

TEST_F(HostLayerTest, a_withdrawn_candidate_detaches_the_occupant_it_showed) {
  const components::RenderKey key = shown_render_target();

  tree.withdraw_render_candidate(50);  // not the pick: nothing detached
  EXPECT_EQ(parent_of(60), 51u);
  tree.withdraw_render_candidate(51);
  EXPECT_EQ(parent_of(60), 0u);
  EXPECT_TRUE(hosts().render_targets.at(key).candidates.empty());
  EXPECT_EQ(hosts().pending_render_placements.size(), 2u);
  EXPECT_TRUE(hosts().render_candidates.empty());
  tree.withdraw_render_candidate(51);  // no registration: nothing more
  EXPECT_EQ(hosts().pending_render_placements.size(), 2u);
}

TEST_F(HostLayerTest, removing_a_passed_child_detaches_it_even_when_it_was_not_listed) {
  create(kOutlet);
  instance(kHost, {mode::kDirect, kOutlet, {}});
  create(30);
  create(31);
  ASSERT_TRUE(insert(kHost, 30).has_value());
  ASSERT_TRUE(insert(kHost, 31).has_value());
  take_dirty();
  ASSERT_TRUE(route(op::RemoveChild{kHost, 30}).has_value());
  EXPECT_EQ(record(kHost).children_views, ViewList{31});
  EXPECT_TRUE(take_dirty().empty());
  EXPECT_EQ(parent_of(30), 0u);
  ASSERT_TRUE(route(op::RemoveChild{kHost, 31}).has_value());
  EXPECT_EQ(take_dirty(), ViewList{kHost});  // now empty
  // Not a passed child: the list stays, the view is still detached.
  create(32, kOutlet);
  ASSERT_TRUE(route(op::RemoveChild{kHost, 32}).has_value());
  EXPECT_TRUE(record(kHost).children_views.empty());
  EXPECT_EQ(parent_of(32), 0u);
}

TEST_F(HostLayerTest, removing_an_instance_detaches_its_views_except_those_kept) {
  create(kOutlet);
  ComponentInstance& host = instance(kHost, {mode::kDirect, kOutlet, {}});
  auto spec = std::make_shared<components::ComponentSpec>();
  spec->slots = {"header"};
  host.spec = spec;
  for (const uint32_t id : {30u, 31u}) {
    create(id);
    ASSERT_TRUE(insert(kHost, id).has_value());
  }
  create(40, kOutlet);
  hosts().hosted_view_requests[40] = "header";
  ASSERT_TRUE(insert(kHost, 40).has_value());
  ASSERT_TRUE(tree.apply(op::Insert{false, 0, kOutlet, 40}).has_value());  // shown by the component

  const uint32_t keep[] = {31, 40};
  tree.remove_instance(kHost, keep);
  EXPECT_FALSE(tree.has_host_instances());
  EXPECT_EQ(parent_of(30), 0u);
  EXPECT_EQ(children(kOutlet), (ViewList{31, 40}));
  EXPECT_FALSE(hosts().view_hosts.contains(40));  // forgotten though kept
  tree.remove_instance(kHost, {});  // gone already: nothing happens
  EXPECT_EQ(children(kOutlet), (ViewList{31, 40}));
}

TEST_F(HostLayerTest, remove_node_of_an_instance_removes_it_and_what_it_placed_goes_free) {
  create(kOutlet);
  instance(kHost, {mode::kDirect, kOutlet, {}});
  create(30);
  ASSERT_TRUE(insert(kHost, 30).has_value());
  ASSERT_TRUE(route(op::Remove{kHost}).has_value());
  EXPECT_FALSE(exists(kHost));
  EXPECT_FALSE(tree.has_host_instances());
  EXPECT_EQ(parent_of(30), 0u);
  EXPECT_TRUE(exists(30));
}

TEST_F(HostLayerTest, a_removed_subtree_leaves_no_instance_or_slot_host_behind) {
  instance(kHost);
  auto spec = std::make_shared<components::ComponentSpec>();
  spec->slots = {"header"};
  record(kHost).spec = spec;
  create(70);
  instance(71);
  ASSERT_TRUE(tree.apply(op::Insert{false, 0, 70, 71}).has_value());
  create(72, 70);
  hosts().hosted_view_requests[72] = "header";
  ASSERT_TRUE(insert(kHost, 72).has_value());
  // The inner instance shows a passed child in an outlet inside the subtree.
  create(73, 70);
  record(71).children_placement = {mode::kDirect, 73, {}};
  create(74);
  ASSERT_TRUE(insert(71, 74).has_value());
  ASSERT_EQ(parent_of(74), 73u);
  take_dirty();
  ASSERT_TRUE(route(op::Remove{70}).has_value());
  EXPECT_TRUE(exists(74));  // its owner removes it
  EXPECT_EQ(parent_of(74), 0u);
  EXPECT_EQ(hosts().find(71), nullptr);
  EXPECT_FALSE(hosts().view_hosts.contains(72));
  EXPECT_FALSE(hosts().hosted_view_requests.contains(72));
  EXPECT_TRUE(record(kHost).hosted_views.empty());
  EXPECT_EQ(take_dirty(), ViewList{kHost});
}

TEST_F(HostLayerTest, closure_instances_are_made_renewed_or_only_marked) {
  auto builder = [](int tag) {
    return element::make_shared_fn<element::Element(components::RowSignals)>(
        [tag](components::RowSignals) { return element::Element::text_node(std::to_string(tag)); });
  };
  create(80);
  create(81, 80);
  create(82, 80);
  const element::ListRowBuilder first = builder(1);
  tree.make_closure_instance(80, first);
  ASSERT_NE(hosts().find(80), nullptr);
  EXPECT_EQ(record(80).kind, kind::kClosure);
  EXPECT_EQ(record(80).children_views, (ViewList{81, 82}));
  EXPECT_EQ(record(80).closure, first);
  EXPECT_EQ(take_dirty(), ViewList{80});

  const element::ListRowBuilder second = builder(2);
  tree.make_closure_instance(80, second);
  EXPECT_EQ(record(80).closure, second);
  EXPECT_EQ(take_dirty(), ViewList{80});

  instance(83);  // another kind: only marked
  tree.make_closure_instance(83, second);
  EXPECT_EQ(record(83).kind, kind::kObject);
  EXPECT_EQ(record(83).closure, nullptr);
  EXPECT_EQ(take_dirty(), ViewList{83});

  tree.make_closure_instance(99, second);  // no such node
  create(84);
  mount_plain_view(84);  // a component of its own
  tree.make_closure_instance(84, second);
  EXPECT_EQ(hosts().find(84), nullptr);
  EXPECT_TRUE(take_dirty().empty());
}

TEST_F(HostLayerTest, a_child_of_a_hosted_virtual_list_becomes_one_of_its_rows) {
  instance(kHost);
  create(90);
  tree.node(tree.lookup(90).value()).list = std::make_unique<ListState>();
  tree.node(tree.lookup(90).value()).list->parent_viewport = true;
  hosts().view_hosts[90] = kHost;
  hosts().closure_containers[90].closure =
      element::make_shared_fn<element::Element(components::RowSignals)>(
          [](components::RowSignals) { return element::Element::text_node("row"); });
  create(91);
  ASSERT_TRUE(insert(90, 91).has_value());
  EXPECT_EQ(children(90), ViewList{91});
  ASSERT_NE(hosts().find(91), nullptr);
  EXPECT_EQ(record(91).kind, kind::kClosure);
}

TEST_F(HostLayerTest, instance_inputs_mark_it_dirty_only_when_they_change) {
  instance(kHost);
  tree.set_instance_attrs(kHost, element::ElementAttrs{});  // plain: none, as before
  EXPECT_TRUE(take_dirty().empty());
  element::ElementAttrs attrs;
  attrs.extra_padding = std::array<float, 4>{1, 2, 3, 4};
  tree.set_instance_attrs(kHost, attrs);
  EXPECT_TRUE(record(kHost).attrs_dirty);
  EXPECT_EQ(take_dirty(), ViewList{kHost});
  tree.set_instance_attrs(kHost, attrs);
  EXPECT_TRUE(take_dirty().empty());

  const components::StyleRecord rules = std::make_shared<int>(1);
  tree.set_instance_class_record(kHost, rules);
  EXPECT_EQ(take_dirty(), ViewList{kHost});
  tree.set_instance_class_record(kHost, rules);
  EXPECT_TRUE(take_dirty().empty());
  EXPECT_EQ(base::catch_panic([&] { tree.set_instance_class_record(99, rules); }),
            std::string("host"));
}

TEST_F(HostLayerTest, the_instance_chain_ends_at_the_first_instance_that_forwards_nowhere) {
  EXPECT_EQ(tree.resolve_instance_chain(5), 5u);  // no instances at all
  instance(11).forward_target = 12;
  instance(12).forward_target = 13;
  instance(13);
  EXPECT_EQ(tree.resolve_instance_chain(11), 13u);
  EXPECT_EQ(tree.resolve_instance_chain(14), 14u);
  instance(15).forward_target = 16;  // forwards to no instance
  EXPECT_EQ(base::catch_panic([&] { (void)tree.resolve_instance_chain(15); }),
            std::string("no entry found for key"));
}

TEST_F(HostLayerTest, a_detached_view_takes_its_pending_scroll_with_it) {
  create(kOutlet);
  ASSERT_TRUE(tree.apply(op::Create{95, 3}).has_value());  // a scroll view
  ASSERT_TRUE(tree.apply(op::Insert{false, 0, kOutlet, 95}).has_value());
  ScrollState& scroll = *tree.node(tree.lookup(95).value()).scroll;
  scroll.pending_kind = 0;
  scroll.pending_target = 40.0f;
  tree.platform_messages.clear();
  tree.detach_view(95);
  EXPECT_EQ(parent_of(95), 0u);
  EXPECT_EQ(tree.node(tree.lookup(95).value()).scroll->pending_kind, 0xFF);
  bool scrolled = false;
  for (const auto& message : tree.platform_messages) {
    if (const auto* request = std::get_if<mount_op::NodeRequest>(&message)) {
      scrolled = scrolled || (request->node == 95 &&
                              std::holds_alternative<request::ScrollTo>(request->request));
    }
  }
  EXPECT_TRUE(scrolled);
}

TEST_F(HostLayerTest, the_views_of_entries_split_by_their_slot_requests_in_order) {
  namespace ck = components::child_kind;
  using components::ComponentChildEntry;
  const components::ViewRecord owner =
      components::ViewRecord::make(components::ViewSource::none(), nullptr, {21, 22}, std::nullopt);
  std::vector<ComponentChildEntry> entries;
  entries.push_back(ComponentChildEntry::new_(30, ck::Node{}));
  entries.push_back(ComponentChildEntry::new_(0, ck::ViewChildren{}));
  entries.push_back(ComponentChildEntry::new_(31, ck::Node{}));
  EXPECT_EQ(tree.split_hosted_views(entries, 40, owner).second, (ViewList{30, 21, 22, 31}));
  hosts().hosted_view_requests[22] = "header";
  hosts().hosted_view_requests[31] = "footer";
  const auto [requested, plain] = tree.split_hosted_views(entries, 40, owner);
  EXPECT_EQ(requested, (ViewList{22, 31}));
  EXPECT_EQ(plain, (ViewList{30, 21}));
}

TEST_F(HostLayerTest, a_forgotten_node_leaves_every_host_table_and_marks_its_host_once) {
  instance(kHost);
  create(40);
  const base::SharedStr header = "header", footer = "footer", extra = "extra";
  record(kHost).hosted_views = {{header, 40u}, {footer, 41u}, {extra, 40u}};
  hosts().view_hosts[40] = kHost;
  hosts().hosted_view_requests[40] = "header";
  hosts().element_records[40] = {};
  auto count = element::reactive::Signal<uint32_t>::new_(3);
  hosts().container_value_signals[40] = count.handle;
  hosts().closure_containers[40] = {};

  components::forget_host_tables(tree, 40);
  ASSERT_EQ(record(kHost).hosted_views.size(), 1u);
  EXPECT_EQ(record(kHost).hosted_views[0].second, 41u);
  EXPECT_EQ(take_dirty(), ViewList{kHost});
  EXPECT_FALSE(hosts().view_hosts.contains(40));
  EXPECT_FALSE(hosts().hosted_view_requests.contains(40));
  EXPECT_FALSE(hosts().element_records.contains(40));
  EXPECT_FALSE(hosts().container_value_signals.contains(40));
  EXPECT_FALSE(hosts().closure_containers.contains(40));
  EXPECT_FALSE(count.is_alive());

  components::forget_host_tables(tree, 40);  // in no table: nothing changes
  EXPECT_TRUE(take_dirty().empty());
  EXPECT_EQ(record(kHost).hosted_views.size(), 1u);
}

TEST_F(HostLayerTest, content_below_a_hosted_node_is_made_under_its_hosts_scope) {
  const reactive::Owner scope = reactive::Owner::of(tree.node_signal(500, 0));
  instance(kHost).object = std::make_shared<StubComponent>("Host", scope);
  instance(11).kind = kind::kClosure;
  hosts().view_hosts[40] = kHost;
  hosts().view_hosts[41] = 11;
  hosts().closure_containers[42].host = kHost;
  hosts().view_hosts[43] = 99;  // a host that is gone

  EXPECT_EQ(tree.child_owner(std::nullopt), reactive::Owner::none());
  EXPECT_EQ(tree.child_owner(40), scope);
  EXPECT_EQ(tree.child_owner(42), scope);
  EXPECT_EQ(tree.child_owner(41), reactive::Owner::none());  // not a component object
  EXPECT_EQ(tree.child_owner(43), reactive::Owner::none());
  EXPECT_EQ(tree.child_owner(44), reactive::Owner::none());
  record(kHost).object = std::make_shared<StubComponent>("Host");  // no scope yet
  EXPECT_EQ(tree.child_owner(40), reactive::Owner::none());
}

TEST_F(HostLayerTest, a_removed_component_object_is_told_to_dispose_once) {
  struct Counting : StubComponent {
    int* disposed;
    explicit Counting(int* count) : disposed(count) {}
    void dispose() override { ++*disposed; }
  };
  int disposed = 0;
  instance(kHost).object = std::make_shared<Counting>(&disposed);
  instance(11).kind = kind::kClosure;
  ASSERT_TRUE(route(op::Remove{kHost}).has_value());
  tree.remove_instance(11, {});
  EXPECT_EQ(disposed, 1);
}

TEST_F(HostLayerTest, the_update_pass_moves_an_occupant_to_the_candidate_picked_now) {
  const components::RenderKey key = shown_render_target();

  ASSERT_TRUE(route(op::Remove{51}).has_value());  // the candidate that showed it
  EXPECT_TRUE(exists(60));
  EXPECT_EQ(parent_of(60), 0u);
  tree.update_components();
  EXPECT_EQ(children(50), ViewList{60});
  EXPECT_TRUE(hosts().pending_render_placements.empty());

  tree.withdraw_render_candidate(50);  // the last candidate
  tree.update_components();
  EXPECT_FALSE(hosts().render_targets.contains(key));
  EXPECT_EQ(parent_of(60), 0u);
  EXPECT_TRUE(exists(60));
}

}  // namespace
}  // namespace kiz_core::core::testing
