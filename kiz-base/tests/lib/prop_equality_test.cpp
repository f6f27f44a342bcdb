#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include <kiz_core/element/json_host.hpp>
#include <kiz_core/reactive.hpp>

#include <kiz_base/date_picker/date_picker.hpp>
#include <kiz_base/lib/prop_decoders.hpp>

namespace kiz_base::lib {
namespace {

using kiz_core::base::AnyRc;
using kiz_core::element::prop::prop_value;
using kiz_core::element::prop::PropSlot;
using kiz_core::reactive::ReactiveRuntime;
using nlohmann::json;

class PropEquality : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = ReactiveRuntime::swap_current(&rt_); }
  void TearDown() override { ReactiveRuntime::set_current(previous_); }

  // runs_of: how often an effect reading `slot` has run, after `write`.
  template <class T, class W>
  int runs_after(const PropSlot<T>& slot, W&& write) {
    auto runs = std::make_shared<int>(0);
    const auto prop = slot.prop();
    rt_.create_computation(kiz_core::reactive::NodeKind::Effect,
                           kiz_core::reactive::make_compute(
                               [prop, runs](const std::optional<AnyRc>&) {
                                 (void)prop.get();
                                 ++*runs;
                                 return std::optional<AnyRc>();
                               }));
    write();
    return *runs - 1;  // less the first run
  }

  ReactiveRuntime rt_;
  ReactiveRuntime* previous_ = nullptr;
  kiz_core::element::JsonHost host_;
};

TEST_F(PropEquality, AnEqualWriteNotifiesNobody) {
  date_picker::DatePickerProps p = date_picker::DatePickerProps::new_();
  EXPECT_EQ(runs_after(p.disabled, [&] { EXPECT_FALSE(p.disabled.assign(prop_value(false))); }), 0);
  EXPECT_EQ(runs_after(p.disabled, [&] { EXPECT_TRUE(p.disabled.assign(prop_value(true))); }), 1);
  // Absent is its own value of an optional boolean.
  EXPECT_EQ(runs_after(p.open, [&] { p.open.assign(prop_value(std::optional<bool>(false))); }), 1);
  // Equal date values, decoded twice, are equal.
  auto first = decode_date_selection(host_.push_copy("2026-10-28T09:30"));
  auto second = decode_date_selection(host_.push_copy("2026-10-28T09:30"));
  ASSERT_TRUE(p.value.assign(prop_value(first->get<DateTimeValue>())));
  EXPECT_EQ(runs_after(p.value, [&] { p.value.assign(prop_value(second->get<DateTimeValue>())); }),
            0);
  // Equal matchers by content; a host function only by identity.
  auto days = decode_optional_date_matcher(host_.push_copy(json::array({0, 6})));
  ASSERT_TRUE(p.disabled_matcher.assign(prop_value(days->get<std::optional<DateMatcher>>())));
  auto again = decode_optional_date_matcher(host_.push_copy(json::array({0, 6})));
  EXPECT_FALSE(p.disabled_matcher.assign(prop_value(again->get<std::optional<DateMatcher>>())));
  auto other_order = decode_optional_date_matcher(host_.push_copy(json::array({6, 0})));
  EXPECT_TRUE(p.disabled_matcher.assign(prop_value(other_order->get<std::optional<DateMatcher>>())));
}

TEST_F(PropEquality, NaNIsNeverEqualToItself) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  PropSlot<double> delay = PropSlot<double>::with_default(nan);
  EXPECT_EQ(runs_after(delay, [&] { EXPECT_TRUE(delay.assign(prop_value(nan))); }), 1);
  PropSlot<float> offset = PropSlot<float>::with_default(0.0f);
  EXPECT_EQ(runs_after(offset, [&] { EXPECT_FALSE(offset.assign(prop_value(-0.0f))); }), 0);
}

TEST_F(PropEquality, StylesCompareByTheirRules) {
  auto decoded = to_element_style(host_.push_copy(json::parse(R"({"opacity": 0.5})")));
  ASSERT_TRUE(decoded.has_value());
  PropSlot<ElementStyle> style = PropSlot<ElementStyle>::with_default(*decoded);
  // The same shared rule list: no notification.
  EXPECT_EQ(runs_after(style, [&] { EXPECT_FALSE(style.assign(prop_value(*decoded))); }), 0);
  // The empty style differs from a style with a rule, and equals itself.
  EXPECT_TRUE(style.assign(prop_value(ElementStyle())));
  EXPECT_FALSE(style.assign(prop_value(ElementStyle())));
  // A style object without declarations has a rule list, which no style
  // (null) has not: absent equals only absent.
  auto empty_object = to_element_style(host_.push_copy(json::object()));
  ASSERT_TRUE(empty_object.has_value());
  ASSERT_NE(empty_object->rules, nullptr);
  EXPECT_EQ(runs_after(style, [&] { EXPECT_TRUE(style.assign(prop_value(*empty_object))); }), 1);
  auto another_empty = to_element_style(host_.push_copy(json::array()));
  EXPECT_FALSE(style.assign(prop_value(*another_empty))) << "two empty lists are equal";
  EXPECT_TRUE(style.assign(prop_value(*to_element_style(host_.push_copy(nullptr)))));
  // The second style type compares the same way.
  auto a = to_element_style_2(host_.push_copy(nullptr));
  auto b = to_element_style_2(host_.push_copy(nullptr));
  EXPECT_EQ(*a, *b);
}

TEST_F(PropEquality, RenderFunctionsAndSlotNames) {
  const RenderFn item = render_fn::HostRef{0, "renderItem"};
  EXPECT_EQ(item, RenderFn(render_fn::HostRef{0, "renderItem"}));
  EXPECT_NE(item, RenderFn(render_fn::HostRef{0, "renderSegment"}));
  EXPECT_NE(item, RenderFn(render_fn::None{}));
  auto native = std::make_shared<const std::function<kiz_core::element::Element(const AnyRc&)>>(
      [](const AnyRc&) { return kiz_core::element::Element(); });
  auto copy = std::make_shared<const std::function<kiz_core::element::Element(const AnyRc&)>>(
      *native);
  EXPECT_EQ(RenderFn(render_fn::Native{native}), RenderFn(render_fn::Native{native}));
  EXPECT_NE(RenderFn(render_fn::Native{native}), RenderFn(render_fn::Native{copy}));

  PropSlot<SlotName> slot = PropSlot<SlotName>::with_default(std::nullopt);
  EXPECT_TRUE(slot.assign(prop_value(SlotName(SharedStr("trigger")))));
  EXPECT_FALSE(slot.assign(prop_value(SlotName(SharedStr::copy("trigger")))));
  EXPECT_TRUE(slot.assign(prop_value(SlotName(SharedStr("trigge")))));
  EXPECT_TRUE(slot.assign(prop_value(SlotName())));
}

}  // namespace
}  // namespace kiz_base::lib
