// The update pass over the host layer's instances: dirty instances render by
// kind and their element becomes their node's content; components wait for
// their node's attachment when their owner is gone; ref calls wait for the
// component's scope.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/components/host_layer.hpp>
#include <kiz_core/core/components/classes.hpp>
#include <kiz_core/core/components/text_value.hpp>
#include <kiz_core/core/components/view.hpp>
#include <kiz_core/style/property.hpp>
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

  // hosted: a component at `id` whose node is a hosted element with
  // `attrs`, its attributes marked changed.
  std::shared_ptr<RenderedComponent> hosted(uint32_t id, element::ElementAttrs attrs, uint32_t parent = kRoot) {
    const std::shared_ptr<RenderedComponent> object = component(id, parent);
    ComponentInstance& made = record(id);
    made.node_record = std::make_unique<components::HostedNodeRecord>();
    made.node_record->attrs = std::move(attrs);
    made.attrs_dirty = true;
    return object;
  }

  // refresh: the instance's attributes are marked changed and the pass runs.
  void refresh(uint32_t id) {
    record(id).attrs_dirty = true;
    tree.mark_instance_dirty(id);
    tree.update_components();
  }

  const TreeNode& node_of(uint32_t id) { return tree.node(*tree.lookup(id)); }

  std::array<float, 4> padding_of(uint32_t id) {
    const TreeNode& n = node_of(id);
    return n.extra_insets ? n.extra_insets->padding : std::array<float, 4>{};
  }
  std::array<float, 4> margin_of(uint32_t id) {
    const TreeNode& n = node_of(id);
    return n.extra_insets ? n.extra_insets->margin : std::array<float, 4>{};
  }
  std::string text_value_of(uint32_t id) {
    const TreeNode& n = node_of(id);
    const element::StyleValue* value = n.view_props ? n.view_props->value(106) : nullptr;
    if (value == nullptr) return "<none>";
    const auto* shown = std::get_if<element::style_value::Text>(&value->payload);
    return shown != nullptr ? std::string(shown->text.view()) : "<empty>";
  }
  std::vector<float> opacities_of(uint32_t id) {
    std::vector<float> out;
    for (const style::StyleDecl& declaration : node_of(id).declarations) {
      const auto* set = std::get_if<style::decl::Value>(&declaration);
      if (set != nullptr && set->property == style::StyleProperty::Opacity) {
        out.push_back(std::get<style::value::Number>(set->value).value);
      }
    }
    return out;
  }
  void set_prop(uint32_t id, element::StyleValue value) {
    ASSERT_TRUE(tree.apply(op::SetProp{std::move(value), id}).has_value());
  }

  std::vector<std::pair<uint64_t, uint64_t>> built;
};

// opacity_rules: a style record whose one rule sets the opacity.
components::StyleRecord opacity_rules(float value) {
  element::ElementStyle style;
  style.push_rule(element::decl::Set{style::StyleProperty::Opacity, style::StyleValue(style::value::Number{value})});
  return components::style_rules_for(style);
}

element::StyleValue four(uint8_t kind, float value) {
  return element::StyleValue{kind, element::style_value::Numbers{{value, value, value, value}}};
}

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

TEST_F(HostPassTest, a_declared_slot_is_filled_when_its_slot_fill_places_views) {
  constexpr uint32_t kOwner = 20;
  using components::NamedContent;
  using components::NamedContentItem;
  const std::shared_ptr<RenderedComponent> object = component(kHost);
  auto spec = std::make_shared<components::ComponentSpec>();
  spec->slots = {"header", "footer", "aside", "nested"};
  record(kHost).spec = spec;
  // The view whose template filled the slots: its own "title" list shows
  // node 44, its "empty" list nothing.
  create(kOwner, kRoot);
  mount_plain_view(kOwner);
  tree.find_view(kOwner)->named_contents = {NamedContent{{NamedContentItem{0, 44, {}}}, {}, "title", std::nullopt, kOwner},
                                            NamedContent{{}, {}, "empty", std::nullopt, kOwner}};
  const auto shows = [](std::string_view name, std::string_view shown) {
    return NamedContent{{NamedContentItem{2, 0, shown}}, {}, name, std::nullopt, kOwner};
  };
  ComponentInstance& host = record(kHost);
  host.slots = {NamedContent{{NamedContentItem{0, 45, {}}}, {}, "header", std::nullopt, kOwner},
                NamedContent{{}, {}, "footer", std::nullopt, kOwner}, shows("aside", "empty"),
                shows("nested", "title")};
  EXPECT_EQ(components::slot_views(tree, host.slots[3]), ViewList{44});
  tree.update_components();

  const std::vector<std::pair<std::string, bool>> expected{
      {"header", true}, {"footer", false}, {"aside", false}, {"nested", true}};
  EXPECT_EQ(object->slots, expected);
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

TEST_F(HostPassTest, a_hosted_element_sends_its_style_and_props_with_the_instances_overrides) {
  element::ElementAttrs attrs;
  attrs.extra_padding = std::array<float, 4>{1, 2, 3, 4};
  attrs.extra_margin = std::array<float, 4>{9, 9, 9, 9};
  attrs = components::with_text_value(std::move(attrs), base::SharedStr::copy("element"));
  auto shared = std::make_shared<std::vector<element::StyleDecl>>();
  shared->push_back(element::decl::Set{style::StyleProperty::Opacity, style::StyleValue(style::value::Number{0.2f})});
  attrs.style_rules = shared;
  const std::shared_ptr<RenderedComponent> object = hosted(kHost, attrs);
  ComponentInstance& host = record(kHost);
  host.node_record->classes.first = opacity_rules(0.1f);
  host.class_record = opacity_rules(0.4f);
  // The instance node's own attributes override the margin and the text.
  element::ElementAttrs own;
  own.extra_margin = std::array<float, 4>{5, 6, 7, 8};
  host.attrs = std::make_unique<element::ElementAttrs>(
      components::with_text_value(std::move(own), base::SharedStr::copy("instance")));
  tree.update_components();

  EXPECT_EQ(object->views, 0) << "a hosted element is refreshed, not rendered";
  EXPECT_TRUE(children(kHost).empty());
  EXPECT_FALSE(record(kHost).attrs_dirty);
  // Its own style, its shared declarations, then the instance's classes.
  EXPECT_EQ(opacities_of(kHost), (std::vector<float>{0.1f, 0.2f, 0.4f}));
  EXPECT_EQ(padding_of(kHost), (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(margin_of(kHost), (std::array<float, 4>{5, 6, 7, 8}));
  EXPECT_EQ(text_value_of(kHost), "instance");

  // Unchanged values are not sent again: the node keeps what was set
  // behind the instance's back. The same text in another string is the same.
  set_prop(kHost, four(93, 0));
  set_prop(kHost, four(94, 0));
  set_prop(kHost, element::StyleValue{106, element::style_value::Text{"other"}});
  record(kHost).attrs = std::make_unique<element::ElementAttrs>(*record(kHost).attrs);
  refresh(kHost);
  EXPECT_EQ(padding_of(kHost), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(margin_of(kHost), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(text_value_of(kHost), "other");

  // A changed value is sent; an override that goes gives the element's own.
  record(kHost).node_record->attrs.extra_padding = std::array<float, 4>{2, 2, 2, 2};
  record(kHost).attrs.reset();
  refresh(kHost);
  EXPECT_EQ(padding_of(kHost), (std::array<float, 4>{2, 2, 2, 2}));
  EXPECT_EQ(margin_of(kHost), (std::array<float, 4>{9, 9, 9, 9}));
  EXPECT_EQ(text_value_of(kHost), "element");
  EXPECT_EQ(opacities_of(kHost), (std::vector<float>{0.1f, 0.2f, 0.4f}));
}

TEST_F(HostPassTest, a_hosted_element_without_changed_attributes_sends_nothing_and_never_parks) {
  create(50);  // not under the root
  element::ElementAttrs attrs;
  attrs.extra_padding = std::array<float, 4>{1, 1, 1, 1};
  const std::shared_ptr<RenderedComponent> object = hosted(kHost, attrs, 50);
  object->parent = dead_scope();
  record(kHost).attrs_dirty = false;
  tree.update_components();
  EXPECT_TRUE(hosts().parked_instances.empty());
  EXPECT_EQ(padding_of(kHost), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(node_of(kHost).declarations.empty());

  // Removed props are sent as none: zeros and an empty text value.
  refresh(kHost);
  EXPECT_EQ(padding_of(kHost), (std::array<float, 4>{1, 1, 1, 1}));
  record(kHost).node_record->attrs = components::with_text_value({}, base::SharedStr::copy("t"));
  refresh(kHost);
  EXPECT_EQ(padding_of(kHost), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(text_value_of(kHost), "t");
  record(kHost).node_record->attrs = {};
  refresh(kHost);
  EXPECT_EQ(text_value_of(kHost), "<empty>");
}

TEST_F(HostPassTest, a_forwarding_hosted_instance_hands_its_change_to_its_target) {
  constexpr uint32_t kTarget = 20;
  element::ElementAttrs attrs;
  attrs.extra_padding = std::array<float, 4>{3, 3, 3, 3};
  hosted(kTarget, attrs);
  record(kTarget).attrs_dirty = false;
  hosted(kHost, attrs);
  record(kHost).forward_target = kTarget;
  tree.update_components();

  EXPECT_FALSE(record(kHost).attrs_dirty);
  EXPECT_EQ(padding_of(kHost), (std::array<float, 4>{0, 0, 0, 0})) << "the forwarding node is left alone";
  EXPECT_EQ(padding_of(kTarget), (std::array<float, 4>{3, 3, 3, 3})) << "the target refreshed in the same pass";
  EXPECT_FALSE(record(kTarget).attrs_dirty);
  EXPECT_FALSE(record(kTarget).dirty);
}

TEST_F(HostPassTest, hosted_instances_that_forward_to_each_other_end_the_pass) {
  constexpr uint32_t kOther = 20;
  element::ElementAttrs attrs;
  attrs.extra_padding = std::array<float, 4>{3, 3, 3, 3};
  hosted(kOther, attrs);
  hosted(kHost, attrs);
  record(kHost).forward_target = kOther;
  record(kOther).forward_target = kHost;
  constexpr uint32_t kSelf = 21;
  hosted(kSelf, attrs);
  record(kSelf).forward_target = kSelf;
  tree.update_components();

  for (const uint32_t id : {kHost, kOther, kSelf}) {
    EXPECT_FALSE(record(id).attrs_dirty) << id;
    EXPECT_FALSE(record(id).dirty) << id;
    EXPECT_EQ(padding_of(id), (std::array<float, 4>{0, 0, 0, 0})) << id;
  }
  EXPECT_TRUE(hosts().dirty_instances.empty());
}

TEST_F(HostPassTest, a_hosted_elements_classes_resolve_under_the_hosted_element_above) {
  constexpr uint32_t kChild = 20;
  hosted(kHost, {});
  // The element above keeps its rules: it is not refreshed here.
  hosts().dirty_instances.clear();
  record(kHost).dirty = false;
  const components::StyleRecord above = opacity_rules(0.5f);
  record(kHost).node_record->classes.second = above;
  element::ElementAttrs attrs;
  attrs.class_text = base::SharedStr::copy("card");
  attrs.classes = {"wide"};
  hosted(kChild, attrs, kHost);
  record(kChild).node_record->classes.second = opacity_rules(0.9f);
  tree.update_components();

  ComponentInstance& child = record(kChild);
  // No utility class resolves here: the rules above are the child's.
  EXPECT_EQ(child.node_record->classes.second, above);
  EXPECT_EQ(opacities_of(kChild), std::vector<float>{0.5f});
  const auto cached = tree.class_cache.find(kChild);
  ASSERT_NE(cached, tree.class_cache.end());
  EXPECT_EQ(cached->second.class_string.view(), "card wide");
  EXPECT_EQ(cached->second.context, above);

  // Without class names the registration goes.
  child.node_record->attrs = {};
  refresh(kChild);
  EXPECT_FALSE(tree.class_cache.contains(kChild));
  EXPECT_EQ(record(kChild).node_record->classes.second, above);
}

}  // namespace
}  // namespace kiz_core::core::testing
