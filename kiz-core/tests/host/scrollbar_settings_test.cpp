// Scroll bar settings from host values and JSON, and the `scrollbar` prop.
#include <gtest/gtest.h>

#include <kiz_core/element/json_host.hpp>
#include <kiz_core/element/scrollbar_settings.hpp>
#include <kiz_testing/log_capture.hpp>

namespace kiz_core::element {
namespace {

using nlohmann::json;

TEST(ScrollbarSettings, an_empty_object_gives_the_defaults) {
  Decoded<ScrollbarSettings> settings = scrollbar_settings_from_json(json::object());
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->mode, ScrollbarMode::Scrolling);
  EXPECT_EQ(settings->motion.idle, 2000.0);
  EXPECT_EQ(settings->motion.enter, 0.0);
  EXPECT_EQ(settings->motion.exit, 0.0);
  EXPECT_EQ(settings->motion.entrance, ScrollbarEntrance::Fade);
  EXPECT_EQ(settings->motion.thumb_hover_entrance, ScrollbarEntrance::Fade);
  EXPECT_EQ(settings->min_thumb_length, 48.0f);
  EXPECT_FALSE(settings->vertical);
  EXPECT_FALSE(settings->horizontal);
  EXPECT_EQ(*settings, ScrollbarSettings{});
}

TEST(ScrollbarSettings, every_member_is_read) {
  Decoded<ScrollbarSettings> settings = scrollbar_settings_from_json(json::parse(R"({
    "mode": "always",
    "motion": {"idle": 500, "enter": 120.5, "exit": 80, "entrance": "slideAndFade",
               "thumbHoverEntrance": "fade"},
    "minThumbLength": 24,
    "vertical": {"class": "v", "thumbClass": "vt", "accessibilityLabel": "Scroll"},
    "horizontal": {}
  })"));
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->mode, ScrollbarMode::Always);
  EXPECT_EQ(settings->motion, (ScrollbarMotion{500, 120.5, 80, ScrollbarEntrance::SlideAndFade,
                                               ScrollbarEntrance::Fade}));
  EXPECT_EQ(settings->min_thumb_length, 24.0f);
  ASSERT_TRUE(settings->vertical);
  EXPECT_EQ(settings->vertical->class_, "v");
  EXPECT_EQ(settings->vertical->thumb_class, "vt");
  EXPECT_EQ(settings->vertical->accessibility_label, "Scroll");
  ASSERT_TRUE(settings->horizontal);  // {} gives a side with every field absent
  EXPECT_EQ(*settings->horizontal, ScrollbarPart{});
}

TEST(ScrollbarSettings, null_members_count_as_absent) {
  Decoded<ScrollbarSettings> settings = scrollbar_settings_from_json(json::parse(
      R"({"mode": null, "motion": {"idle": null}, "minThumbLength": null, "vertical": null,
          "horizontal": {"class": null}})"));
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->mode, ScrollbarMode::Scrolling);
  EXPECT_EQ(settings->motion.idle, 2000.0);
  EXPECT_EQ(settings->min_thumb_length, 48.0f);
  EXPECT_FALSE(settings->vertical);
  ASSERT_TRUE(settings->horizontal);
  EXPECT_FALSE(settings->horizontal->class_);
}

TEST(ScrollbarSettings, bad_members_give_fixed_messages) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[]", "expected an object, got []"},
      {"null", "expected an object, got null"},
      {R"({"mode": "auto"})", R"(`mode`: expected one of "scrolling" | "hover" | "always", got "auto")"},
      {R"({"mode": "Always"})", R"(`mode`: expected one of "scrolling" | "hover" | "always", got "Always")"},
      {R"({"vertical": true})", "`vertical`: expected an object, got true"},
      {R"({"horizontal": [1]})", "`horizontal`: expected an object, got [1]"},
      {R"({"motion": {"entrance": "slide"}})",
       R"(`motion`: `entrance`: expected one of "fade" | "slideAndFade", got "slide")"},
      {R"({"motion": 5})", "`motion`: expected an object, got 5"},
      {R"({"motion": {"idle": "2s"}})", R"(`motion`: `idle`: expected a number, got "2s")"},
      {R"({"minThumbLength": "48"})", R"(`minThumbLength`: expected a number, got "48")"},
      {R"({"vertical": {"class": 3}})", "`vertical`: `class`: expected a string, got 3"},
      {R"({"vertical": {"accessibilityLabel": false}})",
       "`vertical`: `accessibilityLabel`: expected a string, got false"},
      // Members are read in a fixed order: `mode` is reported before `vertical`.
      {R"({"vertical": 1, "mode": 2})", R"(`mode`: expected one of "scrolling" | "hover" | "always", got 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded<ScrollbarSettings> settings = scrollbar_settings_from_json(json::parse(c.text));
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error(), c.message);
  }
}

TEST(ScrollbarProp, json_is_decoded_and_native_settings_are_taken_as_they_are) {
  auto from_json = resolve_scrollbar_prop(json{{"mode", "hover"}});
  ASSERT_NE(from_json, nullptr);
  EXPECT_EQ(from_json->mode, ScrollbarMode::Hover);

  auto native = std::make_shared<const ScrollbarSettings>(ScrollbarSettings{ScrollbarMode::Always});
  EXPECT_EQ(resolve_scrollbar_prop(native), native);
}

TEST(ScrollbarProp, a_decode_error_is_logged_under_js_and_applies_nothing) {
  kiz_testing::LogCapture capture;
  EXPECT_EQ(resolve_scrollbar_prop(json{{"mode", "auto"}}), nullptr);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, base::Level::Warn);
  EXPECT_EQ(records[0].target, "js");
  EXPECT_EQ(records[0].module_path, "kiz_base::scrollbar");
  EXPECT_EQ(records[0].message,
            R"(`scrollbar`: `mode`: expected one of "scrolling" | "hover" | "always", got "auto")");
}

}  // namespace
}  // namespace kiz_core::element
