#include <gtest/gtest.h>

#include <kiz_core/element/json_host.hpp>
#include <kiz_core/reactive.hpp>
#include <kiz_testing/log_capture.hpp>

#include <kiz_base/carousel/carousel_parts.hpp>
#include <kiz_base/color_picker/color_eye_dropper.hpp>
#include <kiz_base/lib/base_module.hpp>
#include <kiz_base/lib/prop_decoders.hpp>
#include <kiz_base/menu/menu_separator.hpp>
#include <kiz_base/radio/radio.hpp>
#include <kiz_base/table/table.hpp>
#include <kiz_base/toolbar/toolbar_group.hpp>
#include <kiz_base/toolbar/toolbar_separator.hpp>

namespace kiz_base::lib {
namespace {

using kiz_core::base::AnyBox;
using kiz_core::base::AnyRc;
using kiz_core::element::script::Registry;
using kiz_core::reactive::kDeadIndex;
using kiz_core::reactive::NodeHandle;
using kiz_core::reactive::OwnerObserverGuard;
using kiz_core::reactive::ReactiveRuntime;
using kiz_testing::LogCapture;

class HostedWidgets : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = ReactiveRuntime::swap_current(&rt_); }
  void TearDown() override { ReactiveRuntime::set_current(previous_); }

  template <class W>
  static HostedInstance<W>& as(kiz_core::element::script::HostedComponent& c) {
    return static_cast<HostedInstance<W>&>(c);
  }

  ReactiveRuntime rt_;
  ReactiveRuntime* previous_ = nullptr;
  TypeCollector types_;
};

TEST_F(HostedWidgets, SharedRecordsShareTheirSchemas) {
  struct Case {
    std::string_view widget;
    std::vector<PropSpec> props;
    std::vector<std::string_view> names;
  };
  const Case cases[] = {
      {"RadioGroup", radio::RadioGroup::prop_names(types_), {"children"}},
      {"TableCell", table::TableCell::prop_names(types_), {"children"}},
      {"CarouselContent", carousel::CarouselContent::prop_names(types_), {"children"}},
      {"Table", table::Table::prop_names(types_), {"accessibilityLabel", "children"}},
      {"CarouselNext", carousel::CarouselNext::prop_names(types_), {"accessibilityLabel", "children"}},
      {"MenuSeparator", menu::MenuSeparator::prop_names(types_), {}},
      {"ColorEyeDropper", color_picker::ColorEyeDropper::prop_names(types_),
       {"disabled", "accessibilityLabel", "children"}},
      {"ToolbarGroup", toolbar::ToolbarGroup::prop_names(types_),
       {"disabled", "accessibilityLabel", "children"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget);
    std::vector<std::string_view> names;
    for (const PropSpec& p : c.props) names.push_back(p.name);
    EXPECT_EQ(names, c.names);
    if (!c.props.empty()) {
      EXPECT_EQ(c.props.back().kind, PropKind::Children);
      EXPECT_EQ(c.props.back().decode, nullptr);
    }
  }
  // The module registers them with these schemas and factories.
  const auto module = base_module::build();
  for (std::string_view path :
       {kTableHeadPath, kRadioGroupPath, kCarouselItemPath, kToolbarSeparatorPath,
        kMenuSeparatorPath, kToolbarGroupPath, kColorEyeDropperPath}) {
    SCOPED_TRACE(path);
    auto hit = Registry::lookup(module.components.get(), path);
    ASSERT_TRUE(hit && hit->instance);
    EXPECT_EQ(hit->instance->component_type_name(), path);
    EXPECT_EQ(hit->type->props.size(), path == kCarouselItemPath         ? 2u
                                       : path == kToolbarSeparatorPath ? 0u
                                       : path == kMenuSeparatorPath    ? 0u
                                       : path == kToolbarGroupPath     ? 3u
                                       : path == kColorEyeDropperPath  ? 3u
                                                                       : 1u);
    hit->instance->dispose();
  }
}

TEST_F(HostedWidgets, ChildrenAndPropsArriveThroughTheInstance) {
  auto cell = table::TableCell::new_hosted();
  auto& instance = as<table::TableCell>(*cell);
  EXPECT_FALSE(instance.props().children.prop().get_untracked());
  cell->set_has_children(true);
  EXPECT_TRUE(instance.props().children.prop().get_untracked());
  cell->set_has_children(false);
  EXPECT_FALSE(instance.props().children.prop().get_untracked());
  auto by_name = cell->set_prop("children", AnyRc(true));
  ASSERT_FALSE(by_name.has_value());
  EXPECT_EQ(by_name.error(), "unknown prop `children`");

  // A record of the shared type is taken; one of another type is ignored.
  radio::RadioGroupProps group = radio::RadioGroupProps::new_();
  group.set_has_children(true);
  cell->once_set_props(AnyBox(table::TableProps::new_()));
  EXPECT_FALSE(instance.props().children.prop().get_untracked());
  cell->once_set_props(AnyBox(group));
  EXPECT_TRUE(instance.props().children.prop().get_untracked());
  cell->dispose();

  auto item = carousel::CarouselItem::new_hosted();
  kiz_core::element::JsonHost host;
  auto label = decode_optional_text(host.push_copy("Slide 1"));
  ASSERT_TRUE(item->set_prop("accessibilityLabel", *label).has_value());
  EXPECT_EQ(as<carousel::CarouselItem>(*item).props().accessibility_label.prop().get_untracked(),
            std::optional<kiz_core::base::SharedStr>(kiz_core::base::SharedStr("Slide 1")));
  item->dispose();
}

TEST_F(HostedWidgets, ToolbarGroupAndEyeDropperShareOneRecord) {
  using color_picker::ColorEyeDropperProps;
  auto group = toolbar::ToolbarGroup::new_hosted();
  auto& instance = as<toolbar::ToolbarGroup>(*group);
  kiz_core::element::JsonHost host;
  ASSERT_TRUE(group->set_prop("disabled", *decode_bool(host.push_copy(true))).has_value());
  EXPECT_TRUE(instance.props().disabled.prop().get_untracked());
  // Removing `disabled` restores false.
  ASSERT_TRUE(group->set_prop("disabled", std::nullopt).has_value());
  EXPECT_FALSE(instance.props().disabled.prop().get_untracked());
  EXPECT_EQ(group->set_prop("children", AnyRc(true)).error(), "unknown prop `children`");
  group->set_has_children(true);
  EXPECT_TRUE(instance.props().children.prop().get_untracked());

  // An eye dropper's record is the group's own type.
  ColorEyeDropperProps given = ColorEyeDropperProps::new_();
  ASSERT_TRUE(given.set_prop("accessibilityLabel", AnyRc(std::optional<SharedStr>(SharedStr("Pick")))));
  group->once_set_props(AnyBox(given));
  EXPECT_EQ(instance.props().accessibility_label.prop().get_untracked(),
            std::optional<SharedStr>(SharedStr("Pick")));
  group->dispose();

  // Only the eye dropper reports picks.
  const auto module = base_module::build();
  std::vector<std::string> events;
  for (std::string_view path : {kColorEyeDropperPath, kToolbarGroupPath}) {
    for (const EventSpec& e : module.components->at(path).type->events) {
      events.push_back(fmt::format("{}: {}/{}/{}", path, e.name, e.param, e.type_text));
    }
  }
  EXPECT_EQ(events, (std::vector<std::string>{
                        "kiz_base::color_picker::ColorEyeDropper: pick/event/"}));
}

TEST_F(HostedWidgets, SeparatorsHoldNoProps) {
  auto separator = menu::MenuSeparator::new_hosted();
  auto& instance = as<menu::MenuSeparator>(*separator);
  ASSERT_TRUE(instance.props_scope().has_value());
  EXPECT_TRUE(instance.props_scope()->is_live());
  // Any name is unknown, and the value is released.
  auto result = separator->set_prop("orientation", AnyRc(std::string("x")));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "unknown prop `orientation`");
  // The toolbar's separator shares the record; the radio group's does not.
  LogCapture logs;
  separator->once_set_props(AnyBox(toolbar::SeparatorProps::new_()));
  separator->once_set_props(AnyBox(radio::RadioGroupProps::new_()));
  EXPECT_TRUE(logs.records().empty());
  separator->once_view();
  separator->once_set_props(AnyBox(toolbar::SeparatorProps::new_()));
  bool late = false;
  for (const auto& r : logs.records()) {
    late |= r.message == "kiz_base::menu::MenuSeparator: props given after its view was made";
  }
  EXPECT_TRUE(late);
  separator->dispose();
}

TEST_F(HostedWidgets, AFactoryUnderADeadOwnerDisposesItsPropsAtOnce) {
  std::unique_ptr<kiz_core::element::script::HostedComponent> group;
  {
    OwnerObserverGuard guard(rt_);
    rt_.owner = kDeadIndex;
    group = radio::RadioGroup::new_hosted();
  }
  auto& instance = as<radio::RadioGroup>(*group);
  ASSERT_TRUE(instance.props_scope().has_value());
  EXPECT_TRUE(instance.props_scope()->is_dead());
  EXPECT_FALSE(instance.props().children.node.is_alive());
  group->dispose();
}

}  // namespace
}  // namespace kiz_base::lib
