#include <kiz_core/element/once.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/element/json_host.hpp>
#include <kiz_testing/log_capture.hpp>

#include "reactive/reactive_fixture.hpp"

namespace kiz_core::element {
namespace {

using kiz_core::reactive::kNoneIndex;
using kiz_core::reactive::ReactiveRuntime;
using kiz_core::reactive::testing::panic_message;
using kiz_core::reactive::testing::RuntimeTest;
using prop::PropSlot;

// What the test component's view records.
struct ViewLog {
  int builds = 0;
  int label_runs = 0;
  std::vector<std::string> labels;
  bool fail = false;
  uint32_t node_id = 0;
};
ViewLog* g_log = nullptr;

// A menu item: a label, a checked flag, its "indicator" slot and children.
struct MenuItem {
  struct Props {
    PropSlot<std::optional<SharedStr>> label;
    PropSlot<bool> checked;
    PropSlot<std::optional<std::string_view>> indicator;
    PropSlot<bool> children;

    static Props defaults() {
      return Props{PropSlot<std::optional<SharedStr>>::with_default(std::nullopt),
                   PropSlot<bool>::with_default(false),
                   PropSlot<std::optional<std::string_view>>::with_default(std::nullopt),
                   PropSlot<bool>::with_default(false)};
    }
  };

  static constexpr std::string_view kTypeName = "kiz_base::menu::MenuItem";
  static constexpr NamedSlot<Props> kSlots[] = {{"indicator", &Props::indicator}};
  static constexpr auto kChildren = &Props::children;

  static void apply_props(Props& stored, Props given) {
    stored.label.take_from(given.label);
    stored.checked.take_from(given.checked);
    stored.indicator.take_from(given.indicator);
    stored.children.take_from(given.children);
  }
  static HostResult<bool> bind_prop_by_name(Props& props, std::string_view name,
                                            std::optional<HostValue> value) {
    if (name == "checked") {
      return prop::from_host(props.checked, name, std::move(value), [] { return false; },
                             [](const HostValue& v) { return v.to_bool(); });
    }
    if (name == "label") {
      return prop::from_host(props.label, name, std::move(value), [] { return std::optional<SharedStr>(); },
                             [](const HostValue& v) -> Decoded<std::optional<SharedStr>> {
                               Decoded<SharedStr> text = v.to_shared_str();
                               if (!text) return std::unexpected(text.error());
                               return std::optional<SharedStr>(*text);
                             });
    }
    return unknown_prop(name);
  }
  static void make_props(Props& props) {
    props.label = PropSlot<std::optional<SharedStr>>::from_input(props.label);
    props.checked = PropSlot<bool>::from_input(props.checked);
    props.indicator = PropSlot<std::optional<std::string_view>>::from_input(props.indicator);
    props.children = PropSlot<bool>::from_input(props.children);
  }
  static Element build_view(const Props& props, uint32_t node_id) {
    ViewLog& log = *g_log;
    ++log.builds;
    log.node_id = node_id;
    const prop::Prop<std::optional<SharedStr>> label = props.label.prop();
    ReactiveRuntime::current().create_computation(
        kiz_core::reactive::NodeKind::Effect,
        kiz_core::reactive::make_compute([label, &log](const std::optional<base::AnyRc>&) {
          ++log.label_runs;
          const std::optional<SharedStr> text = label.get();
          log.labels.push_back(text ? text->to_string() : "-");
          return std::optional<base::AnyRc>();
        }));
    if (log.fail) base::panic("the view failed");
    return Element::text_node("item");
  }
};

// A component without host props and with an empty props record.
struct Separator {
  struct Props {};
  static constexpr std::string_view kTypeName = "kiz_base::toolbar::ToolbarSeparator";
  static void apply_props(Props&, Props) {}
  static HostResult<bool> bind_prop_by_name(Props&, std::string_view name, std::optional<HostValue>) {
    return unknown_prop(name);
  }
  static void make_props(Props&) {}
  static Element build_view(const Props&, uint32_t) { return Element(); }
};

static_assert(ComponentHooks<MenuItem>);
static_assert(ComponentHooks<Separator>);

class OnceTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_log = &log;
  }
  void TearDown() override {
    g_log = nullptr;
    RuntimeTest::TearDown();
  }

  // scope: a live scope under no owner.
  Owner scope() { return Owner::of(handle(rt.create_scope())); }
  Owner scope_under(Owner parent) {
    rt.owner = parent.node->index;
    const Owner made = Owner::of(handle(rt.create_scope()));
    rt.owner = kNoneIndex;
    return made;
  }
  OnceComponent<MenuItem> menu_item() { return OnceComponent<MenuItem>(MenuItem::Props::defaults()); }

  ViewLog log;
};

TEST_F(OnceTest, TheViewIsBuiltOnceInAScopeOfItsOwn) {
  const Owner parent = scope();
  OnceComponent<MenuItem> item = menu_item();
  item.attach(42, parent);
  EXPECT_FALSE(item.view_scope().has_value());
  const Element first = item.view();
  EXPECT_EQ(first.text, std::optional<SharedStr>(SharedStr("item")));
  EXPECT_EQ(log.builds, 1);
  EXPECT_EQ(log.node_id, 42u);
  const std::optional<Owner> made = item.view_scope();
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(made->is_live());
  EXPECT_EQ(made->parent(), std::optional<Owner>(parent));
  EXPECT_EQ(item.child_owner(), *made);
  EXPECT_EQ(log.label_runs, 1) << "the view's effect ran when the batch closed";

  kiz_testing::LogCapture capture;
  const Element second = item.view();
  EXPECT_TRUE(second.is_plain());
  EXPECT_EQ(log.builds, 1);
  EXPECT_EQ(item.view_scope(), made);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "js");
  EXPECT_EQ(records[0].module_path, "kiz_core::element::once");
  EXPECT_EQ(records[0].message, kViewAskedAgain);

  // The first view's reactive parts keep working; a prop set by name after
  // the view is made reaches the made slot.
  JsonHost host;
  EXPECT_EQ(item.bind_prop("label", host.push_copy("Open")), true);
  EXPECT_EQ(log.labels, (std::vector<std::string>{"-", "Open"}));
  EXPECT_EQ(item.bind_prop("label", host.push_copy("Open")), false);
}

TEST_F(OnceTest, DisposingTheCleanupOwnerEndsTheView) {
  const Owner parent = scope();
  OnceComponent<MenuItem> item = menu_item();
  item.attach(1, parent);
  item.view();
  const Owner made = *item.view_scope();
  rt.dispose_node(parent.node->index);
  EXPECT_FALSE(made.is_live());
}

TEST_F(OnceTest, WithoutACleanupOwnerOnlyDisposeEndsTheView) {
  OnceComponent<MenuItem> item = menu_item();
  item.view();
  const Owner made = *item.view_scope();
  EXPECT_TRUE(made.is_live());
  item.dispose();
  EXPECT_FALSE(made.is_live());
  EXPECT_FALSE(item.view_scope().has_value());
  item.dispose();  // nothing left to dispose
}

TEST_F(OnceTest, DisposeEndsTheViewScopeFirstThenThePropsOwner) {
  std::vector<std::string> order;
  const Owner props_owner = scope();
  rt.owner = props_owner.node->index;
  rt.on_cleanup([&] { order.push_back("props"); });
  MenuItem::Props props = MenuItem::Props::defaults();
  rt.owner = kNoneIndex;
  OnceComponent<MenuItem> item(std::move(props), props_owner);
  item.view();
  rt.owner = item.view_scope()->node->index;
  rt.on_cleanup([&] { order.push_back("view"); });
  rt.owner = kNoneIndex;
  item.dispose();
  EXPECT_EQ(order, (std::vector<std::string>{"view", "props"}));
}

TEST_F(OnceTest, AFailingViewLeavesNoScopeAndRestoresTheRuntime) {
  log.fail = true;
  const Owner parent = scope();
  OnceComponent<MenuItem> item = menu_item();
  item.attach(1, parent);
  const uint32_t scopes_before = static_cast<uint32_t>(rt.nodes.size());
  rt.owner = parent.node->index;
  rt.observer = kNoneIndex;
  EXPECT_EQ(panic_message([&] { item.view(); }), "the view failed");
  EXPECT_FALSE(item.view_scope().has_value());
  EXPECT_EQ(rt.owner, parent.node->index);
  EXPECT_EQ(rt.observer, kNoneIndex);
  for (uint32_t i = scopes_before; i < rt.nodes.size(); ++i) {
    EXPECT_EQ(rt.nodes[i].kind, kiz_core::reactive::NodeKind::Free) << "node " << i << " was left behind";
  }
  rt.owner = kNoneIndex;
  log.fail = false;
  item.view();
  EXPECT_TRUE(item.view_scope().has_value()) << "the view can still be made";
}

TEST_F(OnceTest, SetPropsMergesUntilTheViewIsMade) {
  OnceComponent<MenuItem> item = menu_item();
  {
    kiz_testing::LogCapture capture;
    item.set_props(base::AnyBox(Separator::Props{}));
    EXPECT_TRUE(capture.records().empty()) << "another component's props are ignored silently";
  }
  MenuItem::Props given = MenuItem::Props::defaults();
  given.checked.assign(prop::prop_value(true));
  const PropSlot<bool> given_checked = given.checked;
  item.set_props(base::AnyBox(std::move(given)));
  EXPECT_TRUE(item.props().checked.prop().get_untracked());
  EXPECT_NE(item.props().checked.node, given_checked.node) << "a SignalBacked slot gives its value";

  MenuItem::Props bound = MenuItem::Props::defaults();
  bound.label.assign(prop::prop_binding(prop::make_binding<std::optional<SharedStr>>(
      [] { return std::optional<SharedStr>(SharedStr("bound")); })));
  const PropSlot<std::optional<SharedStr>> bound_label = bound.label;
  item.set_props(base::AnyBox(bound));
  EXPECT_EQ(item.props().label, bound_label) << "a Bound slot is taken over";
  EXPECT_FALSE(item.props().checked.prop().get_untracked()) << "the record's own default came too";

  item.view();
  kiz_testing::LogCapture capture;
  MenuItem::Props late = MenuItem::Props::defaults();
  late.checked.assign(prop::prop_value(true));
  item.set_props(base::AnyBox(std::move(late)));
  EXPECT_FALSE(item.props().checked.prop().get_untracked()) << "props after the view are dropped";
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "kiz_base::menu::MenuItem: props given after its view was made");
  EXPECT_EQ(records[0].target, "js");
}

TEST_F(OnceTest, AnEmptyPropsRecordIsAppliedWithoutEffect) {
  OnceComponent<Separator> separator{Separator::Props{}, scope()};
  separator.set_props(base::AnyBox(Separator::Props{}));
  EXPECT_EQ(separator.type_name(), "kiz_base::toolbar::ToolbarSeparator");
}

TEST_F(OnceTest, BindPropAnswersUnknownNamesAndTypeErrors) {
  JsonHost host;
  OnceComponent<Separator> without_owner{Separator::Props{}};
  OnceComponent<Separator> with_owner{Separator::Props{}, scope()};
  EXPECT_EQ(without_owner.bind_prop("label", host.push_copy(1)).error(), "unknown prop `label`");
  EXPECT_EQ(with_owner.bind_prop("onPress", std::nullopt).error(), "unknown prop `onPress`");

  const Owner props_owner = scope();
  OnceComponent<MenuItem> item(MenuItem::Props::defaults(), props_owner);
  EXPECT_EQ(item.bind_prop("checked", host.push_copy("yes")).error(), "`checked`: expected a boolean, got \"yes\"");
  EXPECT_EQ(item.bind_prop("checked", host.push_copy(true)), true);
  EXPECT_EQ(item.bind_prop("checked", std::nullopt), true) << "no value resets the default";
  EXPECT_FALSE(item.props().checked.prop().get_untracked());
}

TEST_F(OnceTest, SlotAndChildrenNotificationsSetTheirProps) {
  OnceComponent<MenuItem> item = menu_item();
  item.slot_changed("indicator", true);
  EXPECT_EQ(item.props().indicator.prop().get_untracked(), std::optional<std::string_view>("indicator"));
  item.slot_changed("trigger", true);
  item.slot_changed("indicator", false);
  EXPECT_EQ(item.props().indicator.prop().get_untracked(), std::nullopt);
  item.children_changed(true);
  EXPECT_TRUE(item.props().children.prop().get_untracked());

  OnceComponent<Separator> separator{Separator::Props{}};
  separator.slot_changed("indicator", true);
  separator.children_changed(true);
}

TEST_F(OnceTest, AdoptOwnerMovesTheCreationOwnerOnlyBeforeTheView) {
  const Owner root = scope();
  const Owner parent = scope_under(root);
  const Owner unrelated = scope();
  OnceComponent<MenuItem> item = menu_item();
  item.adopt_owner(parent);
  EXPECT_EQ(item.creation_owner(), parent) << "a none creation owner takes the given one";
  item.adopt_owner(root);
  EXPECT_EQ(item.creation_owner(), parent) << "an ancestor changes nothing";
  item.adopt_owner(unrelated);
  EXPECT_EQ(item.creation_owner(), unrelated);
  const Owner gone = scope();
  rt.dispose_node(gone.node->index);
  item.adopt_owner(gone);
  EXPECT_EQ(item.creation_owner(), unrelated);
  item.view();
  item.adopt_owner(parent);
  EXPECT_EQ(item.creation_owner(), unrelated);
}

TEST_F(OnceTest, WithInstanceRunsWithTheValueRegisteredUnderTheNodeId) {
  OnceComponent<MenuItem> item = menu_item();
  item.attach(9, Owner::none());
  int seen = 0;
  EXPECT_FALSE(item.with_instance([&](const base::AnyRc& value) { seen = value.get<int>(); }));
  rt.registry.insert_or_assign(9u, base::AnyRc(5));
  EXPECT_TRUE(item.with_instance([&](const base::AnyRc& value) { seen = value.get<int>(); }));
  EXPECT_EQ(seen, 5);
}

TEST_F(OnceTest, TheBoxedWrapperIsAComponentElement) {
  Element element = Element::new_(make_once_component<MenuItem>(MenuItem::Props::defaults()));
  auto& content = std::get<kind::Component>(element.kind).content;
  ComponentObject& object = *std::get<BoxedComponent>(content);
  EXPECT_EQ(object.type_name(), "kiz_base::menu::MenuItem");
}

}  // namespace
}  // namespace kiz_core::element
