// The window attributes decoder.
#include <gtest/gtest.h>

#include <kiz_core/element/json_host.hpp>
#include <kiz_core/element/window_json.hpp>

#include "host/recording_host.hpp"

namespace kiz_core::element {
namespace {

using nlohmann::json;

Decoded<WindowAttributes> read(const char* text) {
  JsonHost host;
  HostValue value = host.push_copy(json::parse(text));
  return window_json::read_attributes(value);
}

TEST(WindowAttributesDecoder, an_empty_object_gives_nothing) {
  Decoded<WindowAttributes> attributes = read("{}");
  ASSERT_TRUE(attributes) << attributes.error();
  EXPECT_EQ(*attributes, WindowAttributes{});
}

TEST(WindowAttributesDecoder, every_key_reaches_its_field) {
  Decoded<WindowAttributes> attributes = read(R"({
    "title": "", "titleBar": {"style": "hidden"}, "frame": "none",
    "minSize": {"width": -1, "height": 0}, "maxSize": {"width": 800, "height": 600},
    "sizeToContent": "height", "resizable": false, "movable": true, "minimizable": false,
    "maximizable": true, "closable": false, "focusable": true, "activate": false,
    "closeOnPress": true, "closeOnEscape": false, "closeOnBlur": true, "level": "floating",
    "taskbar": false, "workspaces": "all", "pointerEvents": "none", "transparent": true,
    "backdrop": "hud", "shadow": false, "progress": {"value": 2, "state": "error"},
    "defaultSize": "not an attribute"
  })");
  ASSERT_TRUE(attributes) << attributes.error();
  WindowAttributes expected;
  expected.title = "";  // an empty title is a title
  expected.title_bar = TitleBarOptions{TitleBarStyle::Hidden};
  expected.frame = FrameStyle::None;
  expected.min_size = Size{-1, 0};  // not range-checked here
  expected.max_size = Size{800, 600};
  expected.size_to_content = SizeToContent::Height;
  expected.resizable = false;
  expected.movable = true;
  expected.minimizable = false;
  expected.maximizable = true;
  expected.closable = false;
  expected.focusable = true;
  expected.activate = false;
  expected.close_on_press = true;
  expected.close_on_escape = false;
  expected.close_on_blur = true;
  expected.level = WindowLevel::Floating;
  expected.taskbar = false;
  expected.workspaces = WindowWorkspaces::All;
  expected.pointer_events = WindowPointerEvents::None;
  expected.transparent = true;
  expected.backdrop = WindowBackdrop::Hud;
  expected.shadow = false;
  expected.progress = WindowProgress{2.0f, ProgressState::Error};  // not clamped here
  EXPECT_EQ(*attributes, expected);
}

TEST(WindowAttributesDecoder, null_clears_sizes_and_progress_and_is_an_error_elsewhere) {
  Decoded<WindowAttributes> cleared = read(R"({"minSize": null, "maxSize": null, "progress": null})");
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_TRUE(cleared->min_size.is_null());
  EXPECT_TRUE(cleared->max_size.is_null());
  EXPECT_TRUE(cleared->progress.is_null());
  Decoded<WindowAttributes> absent = read("{}");
  EXPECT_TRUE(absent->min_size.is_absent());
  EXPECT_NE(*cleared, *absent);

  Decoded<WindowAttributes> empty_progress = read(R"({"progress": {}})");
  ASSERT_TRUE(empty_progress);
  EXPECT_EQ(empty_progress->progress, Nullable<WindowProgress>(WindowProgress{}));

  struct Case {
    const char* key;
    const char* expectation;
  };
  const Case cases[] = {
      {"title", "a string"},
      {"titleBar", "an object"},
      {"frame", R"(one of "default" | "none")"},
      {"sizeToContent", R"(a boolean, "width" or "height")"},
      {"resizable", "a boolean"},
      {"closeOnEscape", "a boolean"},
      {"level", R"(one of "normal" | "floating" | "aboveDock" | "desktopIcon")"},
      {"workspaces", R"(one of "current" | "all")"},
      {"pointerEvents", R"(one of "auto" | "none")"},
      {"backdrop", R"(one of "none" | "window" | "sidebar" | "popover" | "hud")"},
      {"shadow", "a boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string text = fmt::format(R"({{"{}": null}})", c.key);
    Decoded<WindowAttributes> attributes = read(text.c_str());
    ASSERT_FALSE(attributes);
    EXPECT_EQ(attributes.error(), fmt::format("`{}`: expected {}, got null", c.key, c.expectation));
  }
}

TEST(WindowAttributesDecoder, errors_name_the_key_and_nest) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[]", "expected an object of window attributes, got []"},
      {R"({"title": 5})", "`title`: expected a string, got 5"},
      {R"({"titleBar": {"height": "tall"}})", R"(`titleBar`: `height`: expected a number, got "tall")"},
      {R"({"minSize": {"width": 1}})", "`minSize`: `height`: expected a number, got undefined"},
      {R"({"maxSize": 3})", "`maxSize`: expected an object with width and height, got 3"},
      {R"({"progress": {"state": 1}})",
       R"(`progress`: `state`: expected one of "normal" | "indeterminate" | "paused" | "error", got 1)"},
      {R"({"closeOnEscape": "yes"})", R"(`closeOnEscape`: expected a boolean, got "yes")"},
      // The table's order decides, not the object's: `title` comes before `shadow`.
      {R"({"shadow": 1, "title": 2})", "`title`: expected a string, got 2"},
      {R"({"taskbar": 1, "level": 2})", R"(`level`: expected one of "normal" | "floating" | "aboveDock" | "desktopIcon", got 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded<WindowAttributes> attributes = read(c.text);
    ASSERT_FALSE(attributes);
    EXPECT_EQ(attributes.error(), c.message);
  }
}

TEST(WindowAttributesDecoder, every_fetched_property_is_released_on_both_paths) {
  for (const char* text : {R"({"title": "a", "minSize": {"width": 1, "height": 2}})",
                           R"({"title": "a", "progress": {"value": "x"}})"}) {
    SCOPED_TRACE(text);
    kiz_testing::RecordingHost host;
    {
      HostValue value = host.push_copy(json::parse(text));
      (void)window_json::read_attributes(value);
    }
    EXPECT_EQ(host.released.size(), host.made() + 1);  // the properties, then the object
  }
}

}  // namespace
}  // namespace kiz_core::element
