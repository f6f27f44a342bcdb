#include <gtest/gtest.h>

#include <kiz_core/element/json_host.hpp>

#include <kiz_base/lib/dates.hpp>
#include <kiz_base/lib/geometry.hpp>
#include <kiz_base/lib/records.hpp>

namespace kiz_base::lib {
namespace {

using kiz_core::element::JsonHost;
using nlohmann::json;

// A JSON host that holds one imported image, under "blob:abc".
class ImportingHost : public JsonHost {
 public:
  std::optional<kiz_core::base::SharedStr> as_imported_asset(
      const kiz_core::element::HostValueId& v) override {
    if (as_string(v) == std::optional<std::string>("blob:abc")) {
      return kiz_core::base::SharedStr("asset:/imported/abc.png");
    }
    return std::nullopt;
  }
};

class ValuesTest : public ::testing::Test {
 protected:
  HostValue v(const json& value) { return host_.push_copy(value); }
  ImportingHost host_;
};

TEST_F(ValuesTest, Insets) {
  struct Case {
    json value;
    std::optional<Insets> expected;
  };
  const Case cases[] = {
      {4, Insets{4, 4, 4, 4}},
      {json::object(), Insets{}},
      {json{{"top", 2}, {"left", nullptr}, {"other", "x"}}, Insets{2, 0, 0, 0}},
      {json{{"top", 1}, {"right", 2}, {"bottom", 3}, {"left", 4}}, Insets{1, 2, 3, 4}},
      {json{{"top", "2"}}, std::nullopt},
      {"4", std::nullopt},
      {json::array({1, 2}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    HostValue value = v(c.value);
    Decoded<Insets> insets = to_insets(value);
    if (c.expected) {
      ASSERT_TRUE(insets.has_value()) << insets.error();
      EXPECT_EQ(*insets, *c.expected);
    } else {
      ASSERT_FALSE(insets.has_value());
      // The description names the whole value, not a side.
      EXPECT_EQ(insets.error(), value.type_error(kExpectInsets));
    }
  }
}

TEST_F(ValuesTest, RectToHostValue) {
  auto made = rect_to_host_value(RectF{1.5f, 2.0f, 30.0f, 40.0f}, host_);
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(made->to_json(),
            (json{{"origin", {{"x", 1.5}, {"y", 2.0}}}, {"size", {{"width", 30.0}, {"height", 40.0}}}}));
}

TEST_F(ValuesTest, ImageSources) {
  namespace variant = kiz_core::image::image_variant;
  // The empty string is no image; other shapes that are not sources fail.
  auto none = to_image_source(v(""));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(std::holds_alternative<NoImage>(*none));
  for (const json& bad : {json(7), json::object(), json{{"url", 3}}, json::array()}) {
    SCOPED_TRACE(bad.dump());
    auto result = to_image_source(v(bad));
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find(kExpectImageSource), std::string::npos);
  }

  struct Case {
    json value;
    std::string_view uri;
    std::optional<std::pair<float, float>> size;
    uint8_t scales;
  };
  const Case cases[] = {
      {"https://a/b.png", "https://a/b.png", std::nullopt, 0},
      {json{{"url", ""}}, "", std::nullopt, 0},
      {json{{"url", "u"}, {"size", {{"width", 10}}}}, "u", std::nullopt, 0},
      {json{{"url", "u"}, {"size", {{"width", 10}, {"height", 2.5}}}}, "u", std::pair(10.0f, 2.5f), 0},
      {json{{"url", "u"}, {"scales", {1, 2, 2, 5}}}, "u", std::nullopt, variant::k1x | variant::k2x},
      // Scales compare after narrowing to a float.
      {json{{"url", "u"}, {"scales", {3.001}}}, "u", std::nullopt, 0},
      {json{{"url", "u"}, {"scales", {3.0000001}}}, "u", std::nullopt, variant::k3x},
      {json{{"url", "u"}, {"scales", {0, 0, 0, 0, 0, 0, 0, 0, 4}}}, "u", std::nullopt, 0},
      {json{{"url", "u"}, {"scales", {1.5, "2"}}}, "u", std::nullopt, variant::k1_5x},
      // An imported image is looked up by its address; an unknown one and a
      // capitalised prefix keep theirs.
      {"blob:abc", "asset:/imported/abc.png", std::nullopt, 0},
      {json{{"url", "blob:abc"}}, "asset:/imported/abc.png", std::nullopt, 0},
      {"blob:zzz", "blob:zzz", std::nullopt, 0},
      {"Blob:abc", "Blob:abc", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto result = to_image_source(v(c.value));
    ASSERT_TRUE(result.has_value()) << result.error();
    const auto* source = std::get_if<ImageSource>(&*result);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->uri.view(), c.uri);
    EXPECT_EQ(source->options, c.size);
    EXPECT_EQ(source->variants, c.scales);
  }
}

TEST_F(ValuesTest, DockTargets) {
  auto plain = to_dock_target(v(json{{"group", 3}}));
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(*plain, DockTarget{.group = 3});
  auto full = to_dock_target(
      v(json{{"group", 3}, {"side", "left"}, {"index", 2}, {"activate", true}, {"size", 0.5}}));
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(*full, (DockTarget{2, 0.5f, 3, true, DockSide::Left}));
  auto null_side = to_dock_target(v(json{{"group", 3}, {"side", nullptr}}));
  ASSERT_TRUE(null_side.has_value());
  EXPECT_EQ(null_side->side, std::nullopt);

  struct Case {
    json value;
    std::string error;
  };
  const Case errors[] = {
      {json{{"side", "left"}}, "`group` is missing"},
      {json{{"group", -1}}, "`group`: expected an integer that fits u64, got -1"},
      {json{{"group", 2.5}}, "`group`: expected an integer that fits u64, got 2.5"},
      {json{{"group", 1}, {"side", "middle"}},
       "`side`: expected one of \"top\" | \"bottom\" | \"left\" | \"right\", got \"middle\""},
      {json::array({1}), "expected an object, got " + JsonHost().push_copy(json::array({1})).describe()},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.value.dump());
    auto result = to_dock_target(v(c.value));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST_F(ValuesTest, EditorRanges) {
  auto range = to_editor_range(
      v(json{{"start", {{"line", 2}, {"column", 0}}}, {"end", {{"line", 3}, {"column", 7}}}}));
  ASSERT_TRUE(range.has_value()) << range.error();
  EXPECT_EQ(*range, (EditorRange{{2, 0}, {3, 7}}));

  struct Case {
    json value;
    std::string error;
  };
  const json pos = {{"line", 1}, {"column", 1}};
  const Case errors[] = {
      {json{{"start", pos}}, "`end` is missing"},
      {json{{"start", pos}, {"end", nullptr}}, "`end` is missing"},
      {json{{"end", pos}}, "`start` is missing"},
      {json{{"start", {{"column", 1}}}, {"end", pos}}, "`start`: `line` is missing"},
      {json{{"start", pos}, {"end", {{"line", 1}}}}, "`end`: `column` is missing"},
      {json{{"start", pos}, {"end", {{"line", -1}, {"column", 0}}}},
       "`end`: `line`: expected an integer that fits u32, got -1"},
      {json{{"start", "a"}, {"end", pos}}, "`start`: expected an object, got \"a\""},
      {json("0:1"), "expected an object, got \"0:1\""},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.value.dump());
    auto result = to_editor_range(v(c.value));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST_F(ValuesTest, ScrollbarMotion) {
  auto defaults = to_scrollbar_motion(v(json::object()));
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(*defaults, kiz_core::element::ScrollbarMotion{});
  auto exit = to_scrollbar_motion(v(json{{"exit", 150}, {"idle", nullptr}}));
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->idle, 2000.0);
  EXPECT_EQ(exit->exit, 150.0);
  auto bad = to_scrollbar_motion(v(json{{"entrance", "slide"}}));
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with("`entrance`: expected one of \"fade\" | \"slideAndFade\""))
      << bad.error();
  EXPECT_FALSE(to_scrollbar_motion(v(json::array())).has_value());
}

TEST_F(ValuesTest, DateTexts) {
  struct Case {
    std::string_view text;
    std::optional<CalendarDate> date;  // to_optional_date
    std::optional<DateTime> date_time;  // to_optional_date_time
  };
  const CalendarDate d{2026, 10, 28};
  const Case cases[] = {
      {" 2026-10-28 ", d, DateTime{d, {}}},
      {"\u00A02026-10-28\u3000", d, DateTime{d, {}}},
      {"2026-10-28x", std::nullopt, std::nullopt},
      {"2026/10/28", std::nullopt, std::nullopt},
      {"2026-02-29", std::nullopt, std::nullopt},
      {"2024-02-29", CalendarDate{2024, 2, 29}, DateTime{{2024, 2, 29}, {}}},
      {"2026-10-28T09:30", std::nullopt, DateTime{d, {9 * 3600 + 30 * 60, 0}}},
      {"2026-10-28 09:30", std::nullopt, DateTime{d, {9 * 3600 + 30 * 60, 0}}},
      {"2026-10-28T09:30:15", std::nullopt, DateTime{d, {9 * 3600 + 30 * 60 + 15, 0}}},
      {"2026-10-28t09:30", std::nullopt, std::nullopt},
      {"2026-10-28T9", std::nullopt, std::nullopt},
      {"2026-10-28T24:00", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto date = to_optional_date(v(std::string(c.text)));
    if (c.date) {
      ASSERT_TRUE(date.has_value()) << date.error();
      EXPECT_EQ(*date, c.date);
    } else {
      ASSERT_FALSE(date.has_value());
      EXPECT_EQ(date.error(), "expected " + std::string(kExpectDate) + ", got \"" + std::string(c.text) + "\"");
    }
    auto date_time = to_optional_date_time(v(std::string(c.text)));
    if (c.date_time) {
      ASSERT_TRUE(date_time.has_value()) << date_time.error();
      EXPECT_EQ(*date_time, c.date_time);
    } else {
      ASSERT_FALSE(date_time.has_value());
      EXPECT_NE(date_time.error().find(kExpectDateTime), std::string::npos);
    }
  }
  EXPECT_EQ(*to_optional_date(v(nullptr)), std::nullopt);
  EXPECT_FALSE(to_optional_date(v(20261028)).has_value());

  EXPECT_EQ(to_time_of_day(v("09:30"))->seconds, 9u * 3600 + 30 * 60);
  EXPECT_EQ(to_time_of_day(v(" 09:30:15 "))->seconds, 9u * 3600 + 30 * 60 + 15);
  EXPECT_EQ(to_time_of_day(v(nullptr)).error(), "expected " + std::string(kExpectTimeOfDay) + ", got null");
}

TEST_F(ValuesTest, DateValuesAndYearRanges) {
  const CalendarDate d{2026, 10, 28};
  EXPECT_EQ(*to_date_value(v(nullptr)), DateValue(std::optional<CalendarDate>()));
  EXPECT_EQ(*to_date_value(v("2026-10-28")), DateValue(std::optional(d)));
  EXPECT_EQ(*to_date_value(v(json::array({nullptr, "2026-10-28"}))),
            DateValue(DateRange<CalendarDate>{std::nullopt, d}));
  for (const json& bad : {json::array({"2026-10-28"}), json::array({1, 2, 3})}) {
    EXPECT_EQ(to_date_value(v(bad)).error(), "expected `[start, end]`, got " + v(bad).describe());
  }
  // An element's own error passes unchanged.
  EXPECT_EQ(to_date_value(v(json::array({123, nullptr}))).error(),
            "expected " + std::string(kExpectDate) + ", got 123");
  auto selection = to_date_selection(v(json::array({"2026-10-28T09:30", nullptr})));
  ASSERT_TRUE(selection.has_value());
  const auto& range = std::get<DateRange<DateTime>>(*selection);
  EXPECT_EQ(range.start->time.seconds, 9u * 3600 + 30 * 60);

  EXPECT_EQ(*to_year_range(v(json::array({1990, 2030}))), (YearRange{1990, 2030}));
  for (const json& bad : {json::array({2030, 1990}), json::array({2000, 2000}),
                          json::array({1990.5, 2000}), json::array({-1000000, 0}),
                          json::array({1990}), json(1990)}) {
    SCOPED_TRACE(bad.dump());
    auto result = to_year_range(v(bad));
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find(kExpectYearRange), std::string::npos);
  }
}

TEST_F(ValuesTest, DateMatchers) {
  auto days = to_date_matcher(v(json::array({0, 6, 6})));
  ASSERT_TRUE(days.has_value());
  EXPECT_EQ(std::get<date_matcher::DaysOfWeek>(*days).days, (std::vector<int32_t>{0, 6, 6}));
  EXPECT_TRUE(std::get<date_matcher::DaysOfWeek>(*to_date_matcher(v(json::array()))).days.empty());
  for (const json& bad : {json::array({7}), json::array({-1}), json::array({1.5})}) {
    EXPECT_EQ(to_date_matcher(v(bad)).error(),
              "expected " + std::string(kExpectDaysOfWeek) + ", got " + v(bad).describe());
  }
  auto empty = to_date_matcher(v(json::object()));
  ASSERT_TRUE(empty.has_value());
  const auto& before_after = std::get<date_matcher::BeforeAfter>(*empty);
  EXPECT_FALSE(before_after.before || before_after.after);
  auto only_to = to_date_matcher(v(json{{"to", "2026-10-28"}}));
  ASSERT_TRUE(only_to.has_value());
  EXPECT_EQ(std::get<date_matcher::FromTo>(*only_to).from, std::nullopt);
  EXPECT_EQ(std::get<date_matcher::FromTo>(*only_to).to, (CalendarDate{2026, 10, 28}));
  auto before = to_date_matcher(v(json{{"before", "2026-01-02"}}));
  EXPECT_EQ(std::get<date_matcher::BeforeAfter>(*before).before, (CalendarDate{2026, 1, 2}));
  EXPECT_EQ(to_date_matcher(v("2026-10-28")).error(),
            "expected " + std::string(kExpectDateMatcher) + ", got \"2026-10-28\"");
}

TEST_F(ValuesTest, DatePresets) {
  auto preset = to_date_preset(v(json{{"label", "Today"}, {"value", "2026-10-28"}}));
  ASSERT_TRUE(preset.has_value()) << preset.error();
  EXPECT_EQ(preset->label.view(), "Today");
  EXPECT_EQ(to_date_preset(v(json::object())).error(), "`label` is missing");
  EXPECT_EQ(to_date_preset(v(json{{"label", nullptr}})).error(), "`label` is missing");
  EXPECT_EQ(to_date_preset(v(json{{"label", "x"}})).error(), "`value` is missing");
  EXPECT_EQ(to_date_preset(v(json{{"label", 3}, {"value", "2026-10-28"}})).error(),
            "`label`: expected a string, got 3");
  EXPECT_EQ(to_date_preset(v(json{{"label", "x"}, {"value", "soon"}})).error(),
            "`value`: expected " + std::string(kExpectDateTime) + ", got \"soon\"");
  EXPECT_EQ(to_date_preset(v(json::array())).error(), "expected an object, got " + v(json::array()).describe());
}

}  // namespace
}  // namespace kiz_base::lib
