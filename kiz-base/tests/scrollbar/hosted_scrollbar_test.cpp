#include <gtest/gtest.h>

#include <kiz_core/element/json_host.hpp>
#include <kiz_core/reactive.hpp>
#include <kiz_testing/log_capture.hpp>

#include <kiz_base/lib/base_module.hpp>
#include <kiz_base/scrollbar/scrollbar.hpp>

namespace kiz_base::scrollbar {
namespace {

using kiz_core::base::AnyBox;
using kiz_core::base::AnyRc;
using kiz_core::element::JsonHost;
using kiz_core::element::script::Registry;
using kiz_core::reactive::Owner;
using kiz_core::reactive::ReactiveRuntime;
using kiz_testing::LogCapture;
using nlohmann::json;

class HostedScrollbar : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = ReactiveRuntime::swap_current(&rt_); }
  void TearDown() override { ReactiveRuntime::set_current(previous_); }

  static lib::HostedInstance<Scrollbar>& instance(lib::HostedComponent& c) {
    return static_cast<lib::HostedInstance<Scrollbar>&>(c);
  }
  // decode: the registered schema's decoder of `name` over `value`.
  std::expected<AnyRc, std::string> decode(std::string_view name, const json& value) {
    for (const auto& prop : type_->props) {
      if (prop.name == name) return prop.decode(host_.push_copy(value));
    }
    return std::unexpected(std::string("no such prop"));
  }

  ReactiveRuntime rt_;
  ReactiveRuntime* previous_ = nullptr;
  JsonHost host_;
  kiz_core::element::script::ScriptModule module_ = lib::base_module::build();
  std::shared_ptr<const kiz_core::element::script::ComponentType> type_ =
      module_.components->at(Scrollbar::kTypePath).type;
};

TEST_F(HostedScrollbar, FreshPropsHoldTheDefaults) {
  auto hit = Registry::lookup(module_.components.get(), Scrollbar::kTypePath);
  ASSERT_TRUE(hit && hit->instance);
  EXPECT_EQ(hit->instance->component_type_name(), "kiz_base::scrollbar::Scrollbar");
  const ScrollbarProps& props = instance(*hit->instance).props();
  EXPECT_EQ(props.scroll.prop().get_untracked(), ScrollTarget());
  EXPECT_EQ(props.axis.prop().get_untracked(), Orientation::Vertical);
  EXPECT_EQ(props.mode.prop().get_untracked(), ScrollbarMode::Scrolling);
  const ScrollbarMotion motion = props.motion.prop().get_untracked();
  EXPECT_EQ(motion.idle, 2000.0);
  EXPECT_EQ(motion.enter, 0.0);
  EXPECT_EQ(motion.exit, 0.0);
  EXPECT_EQ(motion.entrance, kiz_core::element::ScrollbarEntrance::Fade);
  EXPECT_EQ(motion.thumb_hover_entrance, kiz_core::element::ScrollbarEntrance::Fade);
  EXPECT_EQ(props.min_thumb_length.prop().get_untracked(), 48.0f);
}

TEST_F(HostedScrollbar, PropsAreSetByNameFromDecodedValues) {
  auto bar = Scrollbar::new_hosted();
  const ScrollbarProps& props = instance(*bar).props();
  ASSERT_TRUE(bar->set_prop("axis", *decode("axis", "horizontal")).has_value());
  EXPECT_EQ(props.axis.prop().get_untracked(), Orientation::Horizontal);
  ASSERT_TRUE(bar->set_prop("motion", *decode("motion", json{{"exit", 5}})).has_value());
  const ScrollbarMotion motion = props.motion.prop().get_untracked();
  EXPECT_EQ(motion.exit, 5.0);
  EXPECT_EQ(motion.idle, 2000.0);
  ASSERT_TRUE(bar->set_prop("minThumbLength", *decode("minThumbLength", 20)).has_value());
  EXPECT_EQ(props.min_thumb_length.prop().get_untracked(), 20.0f);
  ASSERT_TRUE(bar->set_prop("accessibilityLabel", *decode("accessibilityLabel", "bar")));
  EXPECT_EQ(props.accessibility_label.prop().get_untracked()->view(), "bar");
  // No value restores the default.
  ASSERT_TRUE(bar->set_prop("axis", std::nullopt).has_value());
  EXPECT_EQ(props.axis.prop().get_untracked(), Orientation::Vertical);

  struct Case {
    std::string_view name;
    std::optional<AnyRc> value;
    std::string error;
  };
  const Case cases[] = {
      {"thumb", AnyRc(1.0f), "unknown prop `thumb`"},
      {"children", std::nullopt, "unknown prop `children`"},
      {"minThumbLength", AnyRc(std::string("x")), "`minThumbLength`: a value of another type"},
      {"axis", AnyRc(ScrollbarMode::Always), "`axis`: a value of another type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = bar->set_prop(c.name, c.value);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_EQ(props.min_thumb_length.prop().get_untracked(), 20.0f);
  EXPECT_EQ(decode("mode", "never").error(),
            R"(expected one of "scrolling" | "hover" | "always", got "never")");
}

TEST_F(HostedScrollbar, InstancesHaveTheirOwnScopes) {
  auto a = Scrollbar::new_hosted();
  auto b = Scrollbar::new_hosted();
  ASSERT_TRUE(instance(*a).props_scope() && instance(*b).props_scope());
  EXPECT_NE(instance(*a).props_scope(), instance(*b).props_scope());
  const kiz_core::reactive::NodeHandle axis_node = instance(*a).props().axis.node;
  a->dispose();
  a->dispose();  // nothing the second time
  EXPECT_FALSE(instance(*a).props_scope().has_value());
  EXPECT_FALSE(axis_node.is_alive());
  ASSERT_TRUE(b->set_prop("axis", *decode("axis", "horizontal")).has_value());
  EXPECT_EQ(instance(*b).props().axis.prop().get_untracked(), Orientation::Horizontal);
}

TEST_F(HostedScrollbar, ViewIsMadeOnceAndTiedToTheCleanupOwner) {
  const uint32_t owner_index = rt_.create_scope();
  const Owner owner = Owner::from_index(owner_index);
  auto bar = Scrollbar::new_hosted();
  bar->attach(7, owner);
  EXPECT_EQ(bar->content_owner(), owner);
  LogCapture logs;
  bar->once_view();
  ASSERT_TRUE(bar->view_owner().has_value());
  const Owner view = *bar->view_owner();
  EXPECT_EQ(bar->content_owner(), view);
  EXPECT_TRUE(bar->once_view().is_plain());
  EXPECT_EQ(bar->view_owner(), view);
  bool asked_again = false;
  for (const auto& r : logs.records()) asked_again |= r.message == "a component's view was asked for again";
  EXPECT_TRUE(asked_again);
  // Props given whole after the view exists only warn.
  const ScrollbarProps other = ScrollbarProps::new_();
  bar->once_set_props(AnyBox(other));
  bool late = false;
  for (const auto& r : logs.records()) {
    late |= r.message == "kiz_base::scrollbar::Scrollbar: props given after its view was made";
  }
  EXPECT_TRUE(late);
  // Disposing the owner given to attach disposes the view's Scope.
  kiz_core::reactive::NodeHandle::dispose(owner.node);
  EXPECT_FALSE(view.is_live());
  EXPECT_FALSE(bar->with_handle([](const AnyRc&) { return AnyBox(1); }).has_value());
  bar->dispose();
}

TEST_F(HostedScrollbar, OnceSetPropsTakesARecordOfItsOwnType) {
  auto bar = Scrollbar::new_hosted();
  ScrollbarProps given = ScrollbarProps::new_();
  given.set_prop("minThumbLength", AnyRc(12.0f));
  bar->once_set_props(AnyBox(std::string("another type")));
  EXPECT_EQ(instance(*bar).props().min_thumb_length.prop().get_untracked(), 48.0f);
  bar->once_set_props(AnyBox(given));
  EXPECT_EQ(instance(*bar).props().min_thumb_length.prop().get_untracked(), 12.0f);
}

TEST_F(HostedScrollbar, AdoptOwnerKeepsAncestorsAndTakesUnrelatedLiveOwners) {
  const Owner outer = Owner::from_index(rt_.create_scope());
  Owner inner;
  {
    kiz_core::reactive::OwnerObserverGuard guard(rt_);
    rt_.owner = outer.node->index;
    inner = Owner::from_index(rt_.create_scope());
  }
  auto bar = Scrollbar::new_hosted();
  bar->adopt_owner(inner);
  EXPECT_EQ(bar->content_owner(), inner);
  bar->adopt_owner(outer);  // an ancestor: kept
  EXPECT_EQ(bar->content_owner(), inner);
  const Owner unrelated = Owner::from_index(rt_.create_scope());
  bar->adopt_owner(unrelated);
  EXPECT_EQ(bar->content_owner(), unrelated);
  kiz_core::reactive::NodeHandle::dispose(inner.node);
  bar->adopt_owner(inner);  // gone: nothing changes
  EXPECT_EQ(bar->content_owner(), unrelated);
}

}  // namespace
}  // namespace kiz_base::scrollbar
