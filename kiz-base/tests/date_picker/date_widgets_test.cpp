#include <gtest/gtest.h>

#include <kiz_core/element/json_host.hpp>
#include <kiz_core/reactive.hpp>

#include <kiz_base/calendar/calendar.hpp>
#include <kiz_base/date_picker/date_picker.hpp>
#include <kiz_base/lib/base_module.hpp>
#include <kiz_base/time_field/time_field.hpp>

namespace kiz_base {
namespace {

using kiz_core::base::AnyRc;
using kiz_core::element::HostValue;
using kiz_core::base::SharedStr;
using kiz_core::element::JsonHost;
using kiz_core::element::script::Registry;
using kiz_core::element::script::TypeCollector;
using kiz_core::reactive::ReactiveRuntime;
using lib::PropKind;
using lib::PropSpec;
using nlohmann::json;

class DateWidgets : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = ReactiveRuntime::swap_current(&rt_); }
  void TearDown() override { ReactiveRuntime::set_current(previous_); }

  // decode: `prop`'s schema decoder over `value`.
  static std::expected<AnyRc, std::string> decode(const std::vector<PropSpec>& schema,
                                                  std::string_view prop, HostValue value) {
    for (const PropSpec& p : schema) {
      if (p.name == prop) return p.decode(value);
    }
    return std::unexpected(std::string("no such prop"));
  }

  ReactiveRuntime rt_;
  ReactiveRuntime* previous_ = nullptr;
  JsonHost host_;
  TypeCollector types_;
};

TEST_F(DateWidgets, SchemasListTheirPropsInOrderWithTheirKinds) {
  struct Case {
    std::string_view widget;
    std::vector<PropSpec> props;
    std::size_t size;
    std::string_view last;
    std::vector<std::pair<std::size_t, PropKind>> special;  // every non-Value entry
  };
  const Case cases[] = {
      {"DatePicker", date_picker::DatePicker::prop_names(types_), 62, "trigger",
       {{45, PropKind::Render}, {48, PropKind::Element}, {56, PropKind::Render},
        {59, PropKind::Element}, {61, PropKind::Element}}},
      {"Calendar", calendar::Calendar::prop_names(types_), 20, "renderItem",
       {{19, PropKind::Render}}},
      {"TimeField", time_field::TimeField::prop_names(types_), 11, "renderSegment",
       {{10, PropKind::Render}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget);
    ASSERT_EQ(c.props.size(), c.size);
    EXPECT_EQ(c.props.back().name, c.last);
    for (std::size_t i = 0; i < c.props.size(); ++i) {
      const PropSpec& p = c.props[i];
      SCOPED_TRACE(p.name);
      PropKind kind = PropKind::Value;
      for (const auto& [at, k] : c.special) {
        if (at == i) kind = k;
      }
      EXPECT_EQ(p.kind, kind);
      EXPECT_EQ(p.optional, 1);
      EXPECT_TRUE(p.doc.empty());
      EXPECT_EQ(p.decode != nullptr, kind == PropKind::Value || kind == PropKind::Render);
      const std::string_view text = kind == PropKind::Render    ? "(value: ) => JSX.Element"
                                    : kind == PropKind::Element ? "JSX.Element"
                                                                : "";
      EXPECT_EQ(p.type_text, text);
      for (std::size_t j = 0; j < i; ++j) EXPECT_NE(c.props[j].name, p.name);
    }
  }
  EXPECT_EQ(date_picker::DatePicker::prop_names(types_)[48].name, "timeLabel");
  EXPECT_EQ(date_picker::DatePicker::prop_names(types_)[21].name, "popupClass");
  EXPECT_EQ(date_picker::DatePicker::prop_names(types_)[32].name, "calendarStyle");
  EXPECT_TRUE(types_.declarations.empty());
}

TEST_F(DateWidgets, MonthGridPropsStandAtTheirPlacesInBothSchemas) {
  const std::vector<std::string_view> dates = {"numberOfMonths", "firstDayOfWeek",
                                               "disabledMatcher", "yearRange"};
  const std::vector<std::string_view> parts = {
      "previousAccessibilityLabel", "nextAccessibilityLabel", "headerClass", "headerStyle",
      "bodyClass", "bodyStyle", "monthClass", "monthStyle", "rowClass", "rowStyle",
      "itemClass", "itemStyle", "renderItem"};
  struct Case {
    std::string_view widget;
    std::vector<PropSpec> props;
    std::size_t dates_at;
    std::size_t parts_at;
  };
  const Case cases[] = {
      {"Calendar", calendar::Calendar::prop_names(types_), 3, 7},
      {"DatePicker", date_picker::DatePicker::prop_names(types_), 13, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget);
    for (std::size_t i = 0; i < dates.size(); ++i) EXPECT_EQ(c.props[c.dates_at + i].name, dates[i]);
    for (std::size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(c.props[c.parts_at + i].name, parts[i]);
    EXPECT_EQ(c.props[2].name, "range");
  }
  // Both records set the grid's props by name and keep its defaults.
  calendar::CalendarProps cal = calendar::CalendarProps::new_();
  date_picker::DatePickerProps picker = date_picker::DatePickerProps::new_();
  for (calendar::CalendarGridProps* grid :
       {static_cast<calendar::CalendarGridProps*>(&cal), static_cast<calendar::CalendarGridProps*>(&picker)}) {
    EXPECT_EQ(grid->number_of_months.prop().get_untracked(), 1u);
    EXPECT_EQ(grid->render_item.prop().get_untracked(), lib::RenderFn());
  }
  const auto months = decode(calendar::Calendar::prop_names(types_), "numberOfMonths", host_.push_copy(2));
  ASSERT_TRUE(months.has_value());
  EXPECT_EQ(cal.set_prop("numberOfMonths", *months), true);
  EXPECT_EQ(picker.set_prop("numberOfMonths", *months), true);
  EXPECT_EQ(cal.number_of_months.prop().get_untracked(), 2u);
  EXPECT_EQ(picker.number_of_months.prop().get_untracked(), 2u);
  EXPECT_EQ(picker.set_prop("numberOfMonths", std::nullopt), true);
  EXPECT_EQ(picker.number_of_months.prop().get_untracked(), 1u);
  EXPECT_EQ(cal.number_of_months.prop().get_untracked(), 2u);
}

TEST_F(DateWidgets, EventsSchemas) {
  auto picker = date_picker::DatePicker::event_names(types_);
  std::vector<std::string> got;
  for (const auto& e : picker) got.push_back(fmt::format("{}/{}/{}", e.name, e.param, e.type_text));
  EXPECT_EQ(got, (std::vector<std::string>{"change/event/", "openChange/event/", "open/value/void",
                                           "close/value/void", "cancel/value/void"}));
  auto calendar = calendar::Calendar::event_names(types_);
  ASSERT_EQ(calendar.size(), 1u);
  EXPECT_EQ(calendar[0].name, "change");
  EXPECT_EQ(calendar[0].param, "event");
  // The module registers the three with these schemas; TimeField shares the
  // calendar's events.
  const auto module = lib::base_module::build();
  const auto& field = *module.components->at(lib::kTimeFieldPath).type;
  ASSERT_EQ(field.events.size(), 1u);
  EXPECT_EQ(field.events[0].name, "change");
  EXPECT_EQ(module.components->at(lib::kDatePickerPath).type->props.size(), 62u);
  EXPECT_EQ(module.components->at(lib::kCalendarPath).type->props.size(), 20u);
}

TEST_F(DateWidgets, FreshPickerPropsHoldTheDefaults) {
  const date_picker::DatePickerProps p = date_picker::DatePickerProps::new_();
  EXPECT_EQ(p.value.prop().get_untracked(), lib::DateTimeValue());
  EXPECT_EQ(p.default_value.prop().get_untracked(),
            lib::DateTimeValue(std::optional<lib::DateTime>()));
  EXPECT_EQ(p.number_of_months.prop().get_untracked(), 1u);
  EXPECT_EQ(p.first_day_of_week.prop().get_untracked(), 0u);
  EXPECT_EQ(p.placement.prop().get_untracked(), lib::DockSide::Bottom);
  EXPECT_EQ(p.align.prop().get_untracked(), lib::Alignment::Start);
  EXPECT_EQ(p.hour_cycle.prop().get_untracked(), lib::HourCycle::H23);
  EXPECT_EQ(p.time_precision.prop().get_untracked(), std::nullopt);
  EXPECT_EQ(p.offset.prop().get_untracked(), 0.0f);
  EXPECT_EQ(p.margin.prop().get_untracked(), 0.0f);
  EXPECT_EQ(p.open.prop().get_untracked(), std::nullopt);
  EXPECT_TRUE(p.presets.prop().get_untracked().empty());
  EXPECT_EQ(p.render_item.prop().get_untracked(), lib::RenderFn());
  EXPECT_EQ(p.trigger.prop().get_untracked(), std::nullopt);
  EXPECT_EQ(p.popup_class.prop().get_untracked(), std::nullopt);
  EXPECT_TRUE(p.popup_style.prop().get_untracked().is_empty());
  EXPECT_TRUE(p.item_style.prop().get_untracked().style.is_empty());
  // Every slot has its own signal.
  EXPECT_NE(p.value.node, p.default_value.node);
  EXPECT_NE(p.separator_style.node, p.trigger.node);

  const time_field::TimeFieldProps t = time_field::TimeFieldProps::new_();
  EXPECT_EQ(t.value.prop().get_untracked(), std::nullopt);
  EXPECT_EQ(t.default_value.prop().get_untracked(), (lib::TimeOfDay{0, 0}));
  EXPECT_EQ(t.precision.prop().get_untracked(), lib::TimePrecision::Minute);

  const calendar::CalendarProps c = calendar::CalendarProps::new_();
  EXPECT_EQ(c.value.prop().get_untracked(), lib::DateValue());
  EXPECT_EQ(c.number_of_months.prop().get_untracked(), 1u);
}

TEST_F(DateWidgets, AssignElementWritesOnlyTheThreeSlots) {
  date_picker::DatePickerProps p = date_picker::DatePickerProps::new_();
  using kiz_core::element::prop::prop_value;
  EXPECT_TRUE(p.assign_element("trigger", prop_value<lib::SlotName>(SharedStr("t"))));
  EXPECT_EQ(p.trigger.prop().get_untracked(), std::optional<SharedStr>(SharedStr("t")));
  EXPECT_TRUE(p.assign_element("timeLabel", prop_value<lib::SlotName>(SharedStr("l"))));
  EXPECT_EQ(p.time_label.prop().get_untracked(), std::optional<SharedStr>(SharedStr("l")));
  EXPECT_TRUE(p.assign_element("clearButton", prop_value<lib::SlotName>(SharedStr("c"))));
  EXPECT_EQ(p.clear_button.prop().get_untracked(), std::optional<SharedStr>(SharedStr("c")));
  for (std::string_view other : {"trigger ", "Trigger", "trigges", "popupStyle", "range", ""}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(p.assign_element(other, prop_value<lib::SlotName>(SharedStr("x"))));
  }
  EXPECT_EQ(p.trigger.prop().get_untracked(), std::optional<SharedStr>(SharedStr("t")));
  // Element slots and render props are not plain values to set by name.
  auto set = p.set_prop("trigger", AnyRc(lib::SlotName()));
  ASSERT_FALSE(set.has_value());
  EXPECT_EQ(set.error(), "unknown prop `trigger`");
}

TEST_F(DateWidgets, HostedPickerTakesDecodedPropsAndSlots) {
  const auto schema = date_picker::DatePicker::prop_names(types_);
  auto picker = date_picker::DatePicker::new_hosted();
  auto& instance = static_cast<lib::HostedInstance<date_picker::DatePicker>&>(*picker);
  EXPECT_EQ(picker->component_type_name(), "kiz_base::date_picker::DatePicker");

  // null makes the picker controlled with no date; undefined leaves it not.
  ASSERT_TRUE(picker->set_prop("value", *decode(schema, "value", host_.push_copy(nullptr))));
  EXPECT_EQ(instance.props().value.prop().get_untracked(),
            lib::DateTimeValue(std::optional<lib::DateTime>()));
  ASSERT_TRUE(picker->set_prop(
      "value", *decode(schema, "value", HostValue(host_, host_.make_undefined()))));
  EXPECT_EQ(instance.props().value.prop().get_untracked(), lib::DateTimeValue());
  ASSERT_TRUE(picker->set_prop("placement", *decode(schema, "placement", host_.push_copy("top"))));
  EXPECT_EQ(instance.props().placement.prop().get_untracked(), lib::DockSide::Top);
  ASSERT_TRUE(picker->set_prop("presets", *decode(schema, "presets", host_.push_copy(json::parse(
                                              R"([{"label": "Today", "value": "2026-10-28T09:30"}])")))));
  ASSERT_EQ(instance.props().presets.prop().get_untracked().size(), 1u);
  EXPECT_EQ(instance.props().presets.prop().get_untracked()[0].label, SharedStr("Today"));
  // No value restores the default.
  ASSERT_TRUE(picker->set_prop("placement", std::nullopt));
  EXPECT_EQ(instance.props().placement.prop().get_untracked(), lib::DockSide::Bottom);

  struct Case {
    std::string_view name;
    AnyRc value;
    std::string error;
  };
  const Case cases[] = {
      {"numberOfMonths", AnyRc(2.0), "`numberOfMonths`: a value of another type"},
      {"itemStyle", AnyRc(kiz_core::element::ElementStyle()), "`itemStyle`: a value of another type"},
      {"popupStyle", AnyRc(lib::SecondaryStyle()), "`popupStyle`: a value of another type"},
      {"children", AnyRc(true), "unknown prop `children`"},
      {"numberofmonths", AnyRc(2u), "unknown prop `numberofmonths`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = picker->set_prop(c.name, c.value);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_EQ(instance.props().number_of_months.prop().get_untracked(), 1u);

  picker->set_slot("trigger", true);
  EXPECT_EQ(instance.props().trigger.prop().get_untracked(),
            std::optional<SharedStr>(SharedStr("trigger")));
  picker->set_slot("clearButton", true);
  picker->set_slot("trigger", false);
  picker->set_slot("offset", true);  // not a slot: ignored
  EXPECT_EQ(instance.props().trigger.prop().get_untracked(), std::nullopt);
  EXPECT_EQ(instance.props().clear_button.prop().get_untracked(),
            std::optional<SharedStr>(SharedStr("clearButton")));
  EXPECT_EQ(instance.props().offset.prop().get_untracked(), 0.0f);
  picker->set_has_children(true);  // no children prop: nothing
  picker->dispose();
}

TEST_F(DateWidgets, OnceSetPropsMergesARecordOfItsOwnType) {
  auto field = time_field::TimeField::new_hosted();
  auto& instance = static_cast<lib::HostedInstance<time_field::TimeField>&>(*field);
  time_field::TimeFieldProps given = time_field::TimeFieldProps::new_();
  ASSERT_TRUE(given.set_prop("precision", AnyRc(lib::TimePrecision::Second)));
  field->once_set_props(kiz_core::base::AnyBox(calendar::CalendarProps::new_()));
  EXPECT_EQ(instance.props().precision.prop().get_untracked(), lib::TimePrecision::Minute);
  field->once_set_props(kiz_core::base::AnyBox(given));
  EXPECT_EQ(instance.props().precision.prop().get_untracked(), lib::TimePrecision::Second);
  // The instance keeps its own signals: the record's value was copied.
  EXPECT_NE(instance.props().precision.node, given.precision.node);
  field->dispose();
}

}  // namespace
}  // namespace kiz_base
