#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <kiz_core/element/json_host.hpp>
#include <kiz_testing/log_capture.hpp>

#include <kiz_base/lib/prop_decoders.hpp>

namespace kiz_base::lib {
namespace {

using kiz_core::base::SharedStr;
using kiz_core::element::JsonHost;
using kiz_testing::LogCapture;
using nlohmann::json;

class PropDecoders : public ::testing::Test {
 protected:
  HostValue v(const json& value) { return host_.push_copy(value); }
  HostValue undefined() { return HostValue(host_, host_.make_undefined()); }
  HostValue function() {
    auto id = host_.make_function([](kiz_core::element::ScriptHost& h) {
      return kiz_core::element::HostResult<kiz_core::element::HostValueId>(h.make_undefined());
    });
    return HostValue(host_, *id);
  }
  JsonHost host_;
};

// Each failing decoder gives its base decoder's text, with no prop prefix.
TEST_F(PropDecoders, ErrorsAreTheBaseDecodersTexts) {
  struct Case {
    const char* what;
    PropDecoder decode;
    json value;
    std::string error;
  };
  const Case cases[] = {
      {"disabled null", decode_bool, nullptr, "expected a boolean, got null"},
      {"offset string", decode_f32, "4", R"(expected a number, got "4")"},
      {"firstDayOfWeek 1.5", decode_u32, 1.5, "expected an integer that fits u32, got 1.5"},
      {"level -1", decode_u32, -1, "expected an integer that fits u32, got -1"},
      {"hitSlop null", decode_insets, nullptr,
       "expected a number or `{ top?, right?, bottom?, left? }`, got null"},
      {"placement word", decode_side, "Bottom",
       R"(expected one of "top" | "bottom" | "left" | "right", got "Bottom")"},
      {"align null", decode_alignment, nullptr,
       R"(expected one of "start" | "center" | "end", got null)"},
      {"hourCycle", decode_hour_cycle, "h24", R"(expected one of "h23" | "h12", got "h24")"},
      {"id boolean", decode_optional_number_or_text, true,
       "expected a number or a string, got true"},
      {"value list element", decode_text_list, json::array({"a", 2}),
       "[1]: expected a string, got 2"},
      {"value list", decode_text_list, "a", R"(expected an array, got "a")"},
      {"defaultValue", decode_default_date_value, "2026-13-01",
       "expected an ISO date (`2026-10-28`) or null, got \"2026-13-01\""},
      {"presets", decode_date_presets, json::array({json::object({{"value", "2026-01-01"}})}),
       "[0]: `label` is missing"},
      {"yearRange", decode_optional_year_range, json::array({2030, 2020}),
       "expected `[start, end]`, two years, the end after the start, got [2030,2020]"},
      {"defaultTime", decode_optional_time_of_day, "9h",
       "expected a time of day (`09:30`, `09:30:15`), got \"9h\""},
      {"timePrecision", decode_optional_time_precision, 1,
       R"(expected one of "minute" | "second", got 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = c.decode(v(c.value));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.error);
  }
}

TEST_F(PropDecoders, NullishFollowsEachRowsRule) {
  auto open = decode_optional_bool(v(nullptr));
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->get<std::optional<bool>>(), std::nullopt);
  EXPECT_EQ(decode_optional_bool(v(true))->get<std::optional<bool>>(), std::optional<bool>(true));
  EXPECT_EQ(decode_optional_text(undefined())->get<std::optional<SharedStr>>(), std::nullopt);
  EXPECT_EQ(decode_target(v(nullptr))->get<scrollbar::ScrollTarget>(), scrollbar::ScrollTarget());
  EXPECT_EQ(decode_optional_u32(v(3))->get<std::optional<uint32_t>>(), std::optional<uint32_t>(3));

  // The `value` of a date widget: undefined is absent, null a single value
  // with no date; its `defaultValue` gives the single value for both.
  const DateValue absent = date_value::Absent{};
  const DateValue no_date = std::optional<CalendarDate>();
  EXPECT_EQ(decode_date_value(undefined())->get<DateValue>(), absent);
  EXPECT_EQ(decode_date_value(v(nullptr))->get<DateValue>(), no_date);
  EXPECT_EQ(decode_default_date_value(undefined())->get<DateValue>(), no_date);
  EXPECT_EQ(decode_date_value(v("2026-10-28"))->get<DateValue>(),
            DateValue(std::optional<CalendarDate>(CalendarDate{2026, 10, 28})));
  EXPECT_EQ(decode_date_selection(undefined())->get<DateTimeValue>(), DateTimeValue());
  EXPECT_EQ(decode_date_selection(v(nullptr))->get<DateTimeValue>(),
            DateTimeValue(std::optional<DateTime>()));

  // The avatar's `src`: the empty string is no image, null is absent.
  auto empty = decode_image_source(v(""));
  ASSERT_TRUE(empty.has_value());
  const auto& image = empty->get<std::optional<ImageSourceValue>>();
  ASSERT_TRUE(image.has_value());
  EXPECT_TRUE(std::holds_alternative<NoImage>(*image));
  EXPECT_FALSE(decode_image_source(v(nullptr))->get<std::optional<ImageSourceValue>>());
}

TEST_F(PropDecoders, NumberOrTextTakesBothKinds) {
  EXPECT_EQ(decode_optional_number_or_text(v(3))->get<std::optional<NumberOrText>>(),
            std::optional<NumberOrText>(3.0));
  EXPECT_EQ(decode_optional_number_or_text(v("3"))->get<std::optional<NumberOrText>>(),
            std::optional<NumberOrText>(SharedStr("3")));
  EXPECT_FALSE(decode_optional_number_or_text(v(nullptr))->get<std::optional<NumberOrText>>());
}

TEST_F(PropDecoders, RenderPropsRecordAReferenceNotTheFunction) {
  const PropDecoder render_item = &decode_render<"renderItem">;
  auto none = render_item(v(nullptr));
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->get<RenderFn>(), RenderFn(render_fn::None{}));
  EXPECT_EQ(render_item(undefined())->get<RenderFn>(), RenderFn(render_fn::None{}));

  auto bad = render_item(v(1));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "expected a function, got 1");

  auto ref = render_item(function());
  ASSERT_TRUE(ref.has_value());
  const auto* host_ref = std::get_if<render_fn::HostRef>(&ref->get<RenderFn>());
  ASSERT_NE(host_ref, nullptr);
  EXPECT_EQ(host_ref->host, 0u);
  EXPECT_EQ(host_ref->prop, "renderItem");
  EXPECT_EQ(render_host_cell(), 0u);
  // Another prop's reference is another value.
  auto segment = decode_render<"renderSegment">(function());
  EXPECT_NE(segment->get<RenderFn>(), ref->get<RenderFn>());
}

TEST_F(PropDecoders, StylesReadTheirDeclarations) {
  auto rules_of = [&](const HostValue& value) -> std::optional<std::size_t> {
    Decoded<ElementStyle> style = to_element_style(value);
    EXPECT_TRUE(style.has_value());
    if (!style->rules) return std::nullopt;
    return style->rules->size();
  };
  EXPECT_EQ(rules_of(undefined()), std::nullopt);
  EXPECT_EQ(rules_of(v(nullptr)), std::nullopt);
  EXPECT_EQ(rules_of(v(3)), std::optional<std::size_t>(0));
  EXPECT_EQ(rules_of(v("opacity")), std::optional<std::size_t>(0));
  EXPECT_EQ(rules_of(v(json::parse(R"([[{"opacity": 0.5}]])"))), std::optional<std::size_t>(1));
  EXPECT_EQ(rules_of(v(json::parse(R"({"opacity": 0.5, "width": 10})"))),
            std::optional<std::size_t>(2));
  {
    LogCapture logs;
    EXPECT_EQ(rules_of(v(json::parse(R"({"opacity": true})"))), std::optional<std::size_t>(0));
    EXPECT_TRUE(logs.records().empty());
  }
  LogCapture logs;
  EXPECT_EQ(rules_of(v(json::parse(R"({"Width": 10, "width": 10})"))),
            std::optional<std::size_t>(1));
  ASSERT_EQ(logs.records().size(), 1u);
  EXPECT_EQ(logs.records()[0].message, "unsupported style property `Width`");

  // The second style type holds the same contents under its own identity.
  auto second = decode_style_2(v(json::parse(R"({"opacity": 0.5})")));
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->is<ElementStyle>());
  EXPECT_EQ(second->get<SecondaryStyle>().style.rules->size(), 1u);
  EXPECT_TRUE(decode_style(v(nullptr))->is<ElementStyle>());
}

TEST_F(PropDecoders, ColoursBecomeHsla) {
  struct Case {
    const char* text;
    float h, s, l, a;
  };
  const Case cases[] = {
      {"#ff0000", 0.0f, 1.0f, 0.5f, 1.0f},      {"#00ff00", 1.0f / 3.0f, 1.0f, 0.5f, 1.0f},
      {"#0000ff", 2.0f / 3.0f, 1.0f, 0.5f, 1.0f}, {"#808080", 0.0f, 0.0f, 128.0f / 255.0f, 1.0f},
      {"white", 0.0f, 0.0f, 1.0f, 1.0f},        {"#ff00ff", 5.0f / 6.0f, 1.0f, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto hsla = decode_color(v(c.text));
    ASSERT_TRUE(hsla.has_value());
    const auto& got = hsla->get<kiz_core::color::Hsla>();
    EXPECT_NEAR(got.h, c.h, 1e-6);
    EXPECT_NEAR(got.s, c.s, 1e-6);
    EXPECT_NEAR(got.l, c.l, 1e-6);
    EXPECT_NEAR(got.a, c.a, 1e-6);
  }
  EXPECT_EQ(decode_color(v(nullptr)).error(), "expected a color, got null");
  EXPECT_EQ(decode_color(v("nope")).error(), R"(expected a color, got "nope")");
  EXPECT_FALSE(decode_optional_color(undefined())->get<std::optional<kiz_core::color::Hsla>>());
}

}  // namespace
}  // namespace kiz_base::lib
