// The update pass over the host layer's instances: dirty instances render by
// kind and their element becomes their node's content; components wait for
// their node's attachment when their owner is gone; ref calls wait for the
// component's scope.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/host_layer.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_testing/log_capture.hpp>

#include "core/components/stub_component.hpp"
#include "core/components/view_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

using components::ComponentInstance;
using components::PendingRefCall;
using reactive::NodeHandle;
using reactive::Owner;
namespace kind = components::instance_kind;
using ViewList = std::vector<uint32_t>;

constexpr uint32_t kRoot = ComponentTree::kRootId;
constexpr uint32_t kHost = 10;
constexpr uint32_t kList = 30;

// RenderedComponent: a component that records what the pass tells it and
// renders what the test gives it.
class RenderedComponent : public StubComponent {
 public:
  std::function<element::Element()> render = [] { return text("shown"); };
  int views = 0;
  std::vector<std::pair<std::string, bool>> slots;
  std::optional<bool> children;
  std::optional<Owner> adopted;
  std::optional<Owner> scope;
  Owner parent = Owner::none();
  std::optional<base::AnyRc> registered;

  void slot_changed(std::string_view name, bool present) override { slots.emplace_back(name, present); }
  void children_changed(bool present) override { children = present; }
  element::Element view() override {
    ++views;
    return render();
  }
  std::optional<Owner> view_scope() const override { return scope; }
  Owner child_owner() const override { return scope.value_or(parent); }
  void adopt_owner(Owner owner) override { adopted = owner; }
  bool with_instance(std::move_only_function<void(const base::AnyRc&)> action) override {
    if (!registered) return false;
    action(*registered);
    return true;
  }
};

class HostPassTest : public ViewTreeTest {
 protected:
  void SetUp() override {
    ViewTreeTest::SetUp();
    create(kRoot);
  }

  ComponentTree::HostState& hosts() { return tree.host_state(); }

  // instance: an instance of `kind_` at node `id` (made under `parent`
  // when it does not exist yet), marked dirty.
  ComponentInstance& instance(uint32_t id, uint8_t kind_, uint32_t parent = kRoot) {
    if (!exists(id)) create(id, parent);
    auto record = std::make_unique<ComponentInstance>();
    record->kind = kind_;
    ComponentInstance& out = *record;
    hosts().instances.insert_or_assign(id, std::move(record));
    tree.mark_instance_dirty(id);
    return out;
  }

  // component: a component object instance at `id`.
  std::shared_ptr<RenderedComponent> component(uint32_t id, uint32_t parent = kRoot) {
    auto object = std::make_shared<RenderedComponent>();
    instance(id, kind::kObject, parent).object = object;
    return object;
  }

  ComponentInstance& record(uint32_t id) {
    ComponentInstance* found = hosts().find(id);
    EXPECT_NE(found, nullptr) << "instance " << id;
    return *found;
  }

  Owner scope() { return Owner::from_index(runtime.create_scope()); }

  // dead_scope: a scope that was disposed.
  Owner dead_scope() {
    const Owner made = scope();
    NodeHandle::dispose(made.node);
    return made;
  }

  // list: a virtual list node with `count` items whose rows show "row N"
  // and record the two positions they were given.
  components::ClosureContainer& list(uint32_t count) {
    if (!exists(kList)) create(kList, kRoot);
    components::ClosureContainer& container = hosts().closure_containers[kList];
    container.value = count;
    container.closure = element::make_shared_fn<element::Element(components::RowSignals)>(
        [this](components::RowSignals signals) {
          const uint64_t first = signals.first.get_untracked();
          built.emplace_back(first, signals.second.get_untracked());
          return text("row " + std::to_string(first));
        });
    return container;
  }

  // answers: the ref call answers posted to reply nodes: the failure text,
  // or the word a method answered, as text.
  std::vector<std::pair<uint32_t, std::string>> answers() {
    std::vector<std::pair<uint32_t, std::string>> out;
    const components::ViewState* state = tree.find_view_state();
    if (state == nullptr) return out;
    for (const auto& [node, value] : state->parked_messages) {
      const auto& answer = value.get<components::RefAnswer>();
      out.emplace_back(node, answer ? std::to_string(answer->get<uint64_t>()) : answer.error());
    }
    return out;
  }

  std::vector<std::pair<uint64_t, uint64_t>> built;
};

TEST_F(HostPassTest, a_component_renders_its_view_as_its_nodes_content_and_keeps_it_on_a_second_render) {
  const std::shared_ptr<RenderedComponent> object = component(kHost);
  object->scope = scope();
  tree.update_components();

  EXPECT_EQ(object->views, 1);
  EXPECT_EQ(texts_below(kHost), std::vector<std::string>{"shown"});
  EXPECT_EQ(object->children, false);
  EXPECT_TRUE(hosts().dirty_instances.empty());
  EXPECT_FALSE(record(kHost).dirty);
  const ViewList first = children(kHost);
  ASSERT_EQ(first.size(), 1u);

  // The content is updated in place: same node, new text.
  object->render = [] { return text("again"); };
  tree.mark_instance_dirty(kHost);
  tree.update_components();
  EXPECT_EQ(object->views, 2);
  EXPECT_EQ(children(kHost), first);
  EXPECT_EQ(texts_below(kHost), std::vector<std::string>{"again"});
}

TEST_F(HostPassTest, a_component_whose_owner_is_gone_waits_until_its_node_is_attached) {
  create(50);  // not under the root
  const std::shared_ptr<RenderedComponent> object = component(kHost, 50);
  object->parent = dead_scope();
  ASSERT_FALSE(tree.attached_under_root(kHost));

  tree.update_components();
  EXPECT_EQ(object->views, 0);
  EXPECT_EQ(hosts().parked_instances, ViewList{kHost});
  EXPECT_FALSE(record(kHost).dirty);
  // Marked again while parked: parked once.
  tree.mark_instance_dirty(kHost);
  tree.update_components();
  EXPECT_EQ(hosts().parked_instances, ViewList{kHost});
  EXPECT_EQ(object->views, 0);

  // Attached: the same pass marks it dirty and renders it.
  ASSERT_TRUE(tree.apply_from_engine(op::Insert{false, 0, kRoot, 50}).has_value());
  tree.update_components();
  EXPECT_EQ(object->views, 1);
  EXPECT_TRUE(hosts().parked_instances.empty());
  EXPECT_EQ(texts_below(kHost), std::vector<std::string>{"shown"});
}

TEST_F(HostPassTest, a_component_inserted_somewhere_new_renders_at_once_when_attached) {
  const std::shared_ptr<RenderedComponent> object = component(kHost);
  record(kHost).wait_for_attach = true;
  tree.update_components();
  EXPECT_EQ(object->views, 1);
  EXPECT_TRUE(hosts().parked_instances.empty());
}

TEST_F(HostPassTest, parked_instances_that_went_away_are_dropped) {
  create(50);
  component(kHost, 50)->parent = dead_scope();
  tree.update_components();
  ASSERT_EQ(hosts().parked_instances, ViewList{kHost});
  tree.remove_instance(kHost, {});
  EXPECT_FALSE(tree.retry_parked_instances());
  EXPECT_TRUE(hosts().parked_instances.empty());
}

TEST_F(HostPassTest, a_failed_render_mounts_the_empty_element_and_reports_the_failure) {
  const std::shared_ptr<RenderedComponent> object = component(kHost);
  object->render = []() -> element::Element { base::panic("boom"); };
  kiz_testing::LogCapture capture;
  tree.update_components();

  // The instance is back, its node shows one empty element.
  EXPECT_NE(hosts().find(kHost), nullptr);
  ASSERT_EQ(children(kHost).size(), 1u);
  EXPECT_TRUE(texts_below(kHost).empty());
  bool reported = false;
  for (const auto& entry : capture.records()) {
    if (entry.level == base::Level::Error && entry.message == "Stub failed: boom") reported = true;
  }
  EXPECT_TRUE(reported);
}

TEST_F(HostPassTest, a_declared_slot_is_filled_when_any_hosted_view_of_its_name_shows_content) {
  const std::shared_ptr<RenderedComponent> object = component(kHost);
  auto spec = std::make_shared<components::ComponentSpec>();
  spec->slots = {"header", "footer", "aside"};
  ComponentInstance& host = record(kHost);
  host.spec = spec;
  create(40);
  create(41);
  create(42, 41);
  create(43);
  // An empty header view first, then one with content; the aside is empty.
  const base::SharedStr header = "header";
  const base::SharedStr aside = "aside";
  host.hosted_views = {{header, 40u}, {header, 41u}, {aside, 43u}};
  host.children_views = {60};
  tree.update_components();

  const std::vector<std::pair<std::string, bool>> expected{
      {"header", true}, {"footer", false}, {"aside", false}};
  EXPECT_EQ(object->slots, expected);
  EXPECT_EQ(object->children, true);
}

TEST_F(HostPassTest, a_component_is_given_the_owner_of_the_nearest_instance_above_it) {
  struct Case {
    const char* name;
    bool stored_live;
    bool stored_present;
    bool scope_live;
    bool expect_stored;
    bool expect_scope;
  };
  const Case cases[] = {
      {"a live stored owner", true, true, true, true, false},
      {"a gone stored owner, a live scope", false, true, true, false, true},
      {"no stored owner, a live scope", false, false, true, false, true},
      {"nothing live", false, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hosts().instances.clear();
    const Owner stored = c.stored_live ? scope() : dead_scope();
    const Owner own = c.scope_live ? scope() : dead_scope();
    const std::shared_ptr<RenderedComponent> outer = component(kHost);
    outer->scope = own;
    if (c.stored_present) record(kHost).stored_owner = stored;
    // The inner component sits under a plain node below the outer one.
    if (!exists(11)) create(11, kHost);
    const std::shared_ptr<RenderedComponent> inner = component(12, 11);
    inner->scope = scope();
    tree.update_components();

    ASSERT_TRUE(inner->adopted.has_value());
    const Owner expected = c.expect_stored ? stored : c.expect_scope ? own : Owner::none();
    EXPECT_EQ(*inner->adopted, expected);
  }
}

TEST_F(HostPassTest, a_forwarding_instance_above_gives_the_owner_of_its_target) {
  const Owner target_scope = scope();
  const std::shared_ptr<RenderedComponent> target = component(20);
  target->scope = target_scope;
  instance(kHost, kind::kObject).forward_target = 20;
  create(11, kHost);
  const std::shared_ptr<RenderedComponent> inner = component(12, 11);
  tree.update_components();
  ASSERT_TRUE(inner->adopted.has_value());
  EXPECT_EQ(*inner->adopted, target_scope);
}

TEST_F(HostPassTest, a_closure_instance_builds_its_row_in_a_new_scope_and_registers_it) {
  components::ClosureContainer& container = list(3);
  const std::shared_ptr<components::RowIndexTable> rows = container.rows;
  ComponentInstance& row = instance(31, kind::kClosure, kList);
  row.value = 1;
  row.closure = container.closure;
  tree.update_components();

  EXPECT_EQ(built, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 3}}));
  EXPECT_EQ(texts_below(31), std::vector<std::string>{"row 1"});
  ComponentInstance& made = record(31);
  ASSERT_TRUE(made.scope_owner.has_value());
  ASSERT_TRUE(made.value_signal.has_value());
  const Owner first_scope = *made.scope_owner;
  EXPECT_TRUE(first_scope.is_live());
  const std::optional<components::RowSlot> slot = rows->find(31);
  ASSERT_TRUE(slot.has_value());
  EXPECT_EQ(slot->index, *made.value_signal);
  EXPECT_EQ(slot->owner, first_scope.node);

  // A second render ends what the first made before it builds again.
  tree.mark_instance_dirty(31);
  tree.update_components();
  EXPECT_FALSE(first_scope.is_live());
  EXPECT_TRUE(record(31).scope_owner->is_live());
  EXPECT_EQ(texts_below(31), std::vector<std::string>{"row 1"});
}

TEST_F(HostPassTest, a_list_row_past_the_end_renders_nothing_and_lets_go_of_its_scope) {
  list(2);
  ComponentInstance& row = instance(31, kind::kListRow, kList);
  row.list_node = kList;
  row.row_index = 1;
  tree.update_components();
  EXPECT_EQ(built, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 2}}));
  EXPECT_EQ(texts_below(31), std::vector<std::string>{"row 1"});
  const Owner shown = *record(31).scope_owner;

  // The list shrinks to one item: the row at 1 is gone, without an error.
  hosts().closure_containers[kList].value = 1;
  tree.mark_instance_dirty(31);
  kiz_testing::LogCapture capture;
  tree.update_components();
  EXPECT_FALSE(shown.is_live());
  EXPECT_FALSE(record(31).scope_owner.has_value());
  EXPECT_FALSE(record(31).value_signal.has_value());
  EXPECT_TRUE(texts_below(31).empty());
  EXPECT_TRUE(capture.records().empty());
  EXPECT_EQ(built.size(), 1u);
}

TEST_F(HostPassTest, a_list_whose_owner_is_gone_counts_no_items) {
  list(4).owner = dead_scope();
  ComponentInstance& row = instance(31, kind::kListRow, kList);
  row.list_node = kList;
  row.row_index = 0;
  tree.update_components();
  EXPECT_TRUE(built.empty());
  EXPECT_TRUE(texts_below(31).empty());
}

TEST_F(HostPassTest, ref_calls_wait_in_order_for_the_components_scope) {
  const std::shared_ptr<RenderedComponent> object = component(kHost);
  object->registered = base::AnyRc(std::string("instance"));
  object->render = [] { return element::Element(); };
  std::vector<uint64_t> made;
  const components::RefMethod method = element::make_shared_fn<base::AnyBox(const base::AnyRc&, uint64_t)>(
      [&made](const base::AnyRc& value, uint64_t word) {
        EXPECT_EQ(value.get<std::string>(), "instance");
        made.push_back(word);
        return base::AnyBox(word);
      });
  tree.run_ref_call(PendingRefCall{kHost, 0, method, 1});
  tree.run_ref_call(PendingRefCall{kHost, 0, method, 2});
  // No scope: the pass ends with both still queued, in order.
  tree.update_components();
  ASSERT_EQ(hosts().pending_ref_calls.size(), 2u);
  EXPECT_EQ(hosts().pending_ref_calls[0].word, 1u);
  EXPECT_EQ(hosts().pending_ref_calls[1].word, 2u);
  EXPECT_TRUE(made.empty());
  EXPECT_FALSE(tree.deliver_ref_calls());

  object->scope = scope();
  tree.update_components();
  EXPECT_EQ(made, (std::vector<uint64_t>{1, 2}));
  EXPECT_TRUE(hosts().pending_ref_calls.empty());
  // With the scope present a call is made at once, and its answer goes to
  // the reply node.
  tree.run_ref_call(PendingRefCall{kHost, 95, method, 3});
  EXPECT_EQ(made, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(answers(), (std::vector<std::pair<uint32_t, std::string>>{{95, "3"}}));
}

TEST_F(HostPassTest, a_ref_call_for_no_component_tells_its_caller_why) {
  tree.run_ref_call(PendingRefCall{77, 90, nullptr, 0});
  EXPECT_TRUE(hosts().pending_ref_calls.empty());
  const auto answers = this->answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].first, 90u);
  EXPECT_EQ(answers[0].second, "node 77 hosts no native component");

  // Without a reply node the failure is logged.
  kiz_testing::LogCapture capture;
  tree.run_ref_call(PendingRefCall{77, 0, nullptr, 0});
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].level, base::Level::Warn);
  EXPECT_EQ(capture.records()[0].message, "a ref call failed: node 77 hosts no native component");
}

TEST_F(HostPassTest, removing_a_component_fails_its_queued_ref_calls_and_keeps_the_others_in_order) {
  component(kHost);
  component(20);
  component(21);
  const components::RefMethod method = element::make_shared_fn<base::AnyBox(const base::AnyRc&, uint64_t)>(
      [](const base::AnyRc&, uint64_t word) { return base::AnyBox(word); });
  tree.run_ref_call(PendingRefCall{20, 80, method, 1});
  tree.run_ref_call(PendingRefCall{kHost, 90, method, 2});
  tree.run_ref_call(PendingRefCall{21, 81, method, 3});
  tree.run_ref_call(PendingRefCall{kHost, 91, method, 4});
  ASSERT_EQ(hosts().pending_ref_calls.size(), 4u);

  tree.remove_instance(kHost, {});
  ASSERT_EQ(hosts().pending_ref_calls.size(), 2u);
  EXPECT_EQ(hosts().pending_ref_calls[0].word, 1u);
  EXPECT_EQ(hosts().pending_ref_calls[1].word, 3u);
  const std::vector<std::pair<uint32_t, std::string>> expected{
      {90, "node 10 hosts no native component"}, {91, "node 10 hosts no native component"}};
  EXPECT_EQ(answers(), expected);
}

TEST_F(HostPassTest, an_empty_instance_renders_the_empty_element) {
  instance(kHost, kind::kEmpty);
  tree.update_components();
  EXPECT_EQ(children(kHost).size(), 1u);
  EXPECT_TRUE(hosts().dirty_instances.empty());
}

}  // namespace
}  // namespace kiz_core::core::testing
