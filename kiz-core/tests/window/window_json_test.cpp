// The manifest's `window` object and the built-in window options.
#include <string>

#include <gtest/gtest.h>

#include <kiz_core/element/window_json.hpp>
#include <kiz_testing/log_capture.hpp>

namespace kiz_core::element {
namespace {

namespace wj = window_json;
using wj::ManifestWindow;

// An application record as the launcher builds it.
struct AppRecord {
  std::string id = "com.pemsal.nostrel";
  std::optional<ManifestWindow> manifest_window;
};

TEST(BuiltinWindowOptions, give_the_title_and_the_two_sizes_only) {
  EXPECT_EQ(wj::kEmbeddedWindow.size(), 103u);
  Decoded<ManifestWindow> window = wj::read_window_text(wj::kEmbeddedWindow);
  ASSERT_TRUE(window) << window.error();
  ManifestWindow expected;
  expected.default_size = Size{1180, 760};
  expected.attributes.title = "Dovra Reader";
  expected.attributes.min_size = Size{720, 480};
  EXPECT_EQ(*window, expected);
  EXPECT_FALSE(window->restore_bounds);  // the saved placement is not used
  EXPECT_FALSE(window->default_visible);
}

TEST(BuiltinWindowOptions, are_applied_to_the_application_record) {
  kiz_testing::LogCapture capture;
  AppRecord record = wj::apply_embedded(AppRecord{}, wj::kEmbeddedWindow);
  EXPECT_EQ(record.id, "com.pemsal.nostrel");
  ASSERT_TRUE(record.manifest_window);
  EXPECT_EQ(record.manifest_window->attributes.title, "Dovra Reader");
  EXPECT_EQ(record.manifest_window->default_size, (Size{1180, 760}));
  EXPECT_EQ(record.manifest_window->attributes.min_size, Nullable<Size>(Size{720, 480}));
  EXPECT_TRUE(capture.records().empty());
}

TEST(ApplyEmbedded, a_bad_text_logs_and_leaves_the_record_as_it_was) {
  AppRecord before;
  before.manifest_window = ManifestWindow{};
  before.manifest_window->attributes.title = "old";
  for (const char* text : {"{", R"({"title": 1})", "[]", ""}) {
    SCOPED_TRACE(text);
    kiz_testing::LogCapture capture;
    AppRecord after = wj::apply_embedded(before, text);
    EXPECT_EQ(after.manifest_window, before.manifest_window);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, base::Level::Warn);
    EXPECT_EQ(records[0].target, "kiz_core::element::component");
    EXPECT_EQ(records[0].message.rfind("kiz.json: window: ", 0), 0u) << records[0].message;
  }
  kiz_testing::LogCapture capture;
  AppRecord none = wj::apply_embedded(AppRecord{}, "not json");
  EXPECT_FALSE(none.manifest_window);
  EXPECT_EQ(capture.records().size(), 1u);
}

TEST(ApplyEmbedded, a_good_text_replaces_the_previous_window) {
  AppRecord record;
  record.manifest_window = ManifestWindow{};
  record.manifest_window->restore_bounds = true;
  record = wj::apply_embedded(std::move(record), R"({"defaultVisible": false})");
  ASSERT_TRUE(record.manifest_window);
  EXPECT_FALSE(record.manifest_window->restore_bounds);
  EXPECT_EQ(record.manifest_window->default_visible, false);
}

TEST(WindowObject, the_parser_message_for_text_that_is_not_json) {
  for (const char* text : {"", "{", R"({"title": "a",})", "{'title': 1}", R"({"a": 1e400})"}) {
    SCOPED_TRACE(text);
    Decoded<ManifestWindow> window = wj::read_window_text(text);
    ASSERT_FALSE(window);
    EXPECT_NE(window.error().find("[json.exception."), std::string::npos) << window.error();
  }
}

TEST(WindowObject, nesting_beyond_the_limit_is_refused_before_parsing) {
  std::string deep = R"({"title": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  Decoded<ManifestWindow> window = wj::read_window_text(deep);
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error(), "JSON nested deeper than 128 levels");
  // Brackets inside strings do not count.
  std::string quoted = R"({"title": ")" + std::string(1000, '[') + R"("})";
  Decoded<ManifestWindow> title = wj::read_window_text(quoted);
  ASSERT_TRUE(title) << title.error();
  EXPECT_EQ(title->attributes.title->size(), 1000u);
}

TEST(WindowObject, messages_of_bad_window_objects) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      // Not an object.
      {"[]", R"("window" is an object)"},
      {"null", R"("window" is an object)"},
      {R"("title")", R"("window" is an object)"},
      // Unknown keys: the first in byte order, before any value is looked at.
      {R"({"zeta": 1, "alpha": 2})", R"("window": unknown key "alpha")"},
      {R"({"title": 5, "zeta": 1})", R"("window": unknown key "zeta")"},
      {R"({"Title": "x"})", R"("window": unknown key "Title")"},
      {R"({"a\"b\\c\n": 1})", R"("window": unknown key "a\"b\\c\n")"},
      {R"({"\u0001": 1})", R"("window": unknown key "\u{1}")"},
      // Attribute errors.
      {R"({"title": 5})", R"("window": `title`: expected a string, got 5)"},
      {R"({"resizable": null})", R"("window": `resizable`: expected a boolean, got null)"},
      {R"({"titleBar": {"height": "x"}})", R"("window": `titleBar`: `height`: expected a number, got "x")"},
      {R"({"minSize": [720, 480]})",
       R"("window": `minSize`: expected an object with width and height, got [720,480])"},
      {R"({"progress": 0.5})", R"("window": `progress`: expected an object, got 0.5)"},
      // Top-level keys.
      {R"({"defaultSize": {"width": 0, "height": 10}})", R"("window.defaultSize": a positive width and height)"},
      {R"({"defaultSize": {"width": 10, "height": -1}})", R"("window.defaultSize": a positive width and height)"},
      {R"({"defaultSize": {"width": "10", "height": 10}})",
       R"("window.defaultSize": `width`: expected a number, got "10")"},
      {R"({"defaultSize": 1180})", R"("window.defaultSize": expected an object with width and height, got 1180)"},
      {R"({"defaultPosition": "left"})",
       R"("window.defaultPosition": expected a point, "center" or "parentCenter", got "left")"},
      {R"({"defaultPosition": 3})", R"("window.defaultPosition": expected an object with x and y, got 3)"},
      {R"({"display": 31})", R"("window.display": expected a display id, got 31)"},
      {R"({"display": "0x1f"})", R"("window.display": expected a display id, got "0x1f")"},
      {R"({"defaultMode": "minimized"})",
       R"("window.defaultMode": expected one of "normal" | "maximized" | "fullScreen", got "minimized")"},
      {R"({"defaultVisible": 0})", R"("window.defaultVisible": expected a boolean, got 0)"},
      {R"({"restoreBounds": "yes"})", R"("window.restoreBounds": expected a boolean, got "yes")"},
      // A bad `restoreBounds` is reported before a zero default size.
      {R"({"defaultSize": {"width": 0, "height": 0}, "restoreBounds": 1})",
       R"("window.restoreBounds": expected a boolean, got 1)"},
      // Attributes are read before the top-level keys.
      {R"({"defaultMode": 1, "frame": 2})", R"("window": `frame`: expected one of "default" | "none", got 2)"},
      // Huge values.
      {R"({"defaultSize": {"width": 1e39, "height": 760}})", R"("window.defaultSize": a positive width and height)"},
      {R"({"display": "123456789abcdef01"})", R"("window.display": expected a display id, got "123456789abcdef01")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded<ManifestWindow> window = wj::read_window_text(c.text);
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error(), c.message);
  }
}

TEST(WindowObject, null_top_level_keys_are_not_given) {
  Decoded<ManifestWindow> window = wj::read_window_text(
      R"({"defaultSize": null, "defaultPosition": null, "display": null, "defaultMode": null,
          "defaultVisible": null, "restoreBounds": null})");
  ASSERT_TRUE(window) << window.error();
  EXPECT_EQ(*window, ManifestWindow{});
  Decoded<ManifestWindow> empty = wj::read_window_text("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, ManifestWindow{});
  EXPECT_FALSE(empty->restore_bounds);
}

TEST(WindowObject, top_level_keys_are_read) {
  Decoded<ManifestWindow> window = wj::read_window_text(
      R"({"defaultSize": {"width": 640.5, "height": 480}, "defaultPosition": "parentCenter",
          "display": "+1F", "defaultMode": "maximized", "defaultVisible": false,
          "restoreBounds": true})");
  ASSERT_TRUE(window) << window.error();
  EXPECT_EQ(window->default_size, (Size{640.5f, 480}));
  EXPECT_EQ(window->default_position, WindowPosition(window_position::ParentCenter{}));
  EXPECT_EQ(window->display, 0x1Fu);
  EXPECT_EQ(window->default_mode, WindowMode::Maximized);
  EXPECT_EQ(window->default_visible, false);
  EXPECT_TRUE(window->restore_bounds);
  Decoded<ManifestWindow> at = wj::read_window_text(R"({"defaultPosition": {"x": -10, "y": 20}})");
  ASSERT_TRUE(at);
  EXPECT_EQ(at->default_position, WindowPosition(window_position::At{{-10, 20}}));
}

TEST(WindowObject, attribute_values_are_corrected_not_refused) {
  struct Case {
    const char* text;
    WindowAttributes attributes;
  };
  auto with = [](auto set) {
    WindowAttributes a;
    set(a);
    return a;
  };
  const Case cases[] = {
      {R"({"minSize": {"width": 0, "height": 100}})", WindowAttributes{}},
      {R"({"minSize": {"width": 100, "height": -1}})", WindowAttributes{}},
      {R"({"maxSize": {"width": 1e39, "height": 100}})", WindowAttributes{}},
      {R"({"minSize": null})", with([](WindowAttributes& a) { a.min_size = Nullable<Size>::null(); })},
      {R"({"maxSize": {"width": 1.5, "height": 2}})", with([](WindowAttributes& a) { a.max_size = Size{1.5f, 2}; })},
      {R"({"progress": {"value": 1.5}})", with([](WindowAttributes& a) { a.progress = WindowProgress{1.0f}; })},
      {R"({"progress": {"value": -0.5}})", with([](WindowAttributes& a) { a.progress = WindowProgress{0.0f}; })},
      {R"({"progress": {"value": 0.25, "state": "paused"}})",
       with([](WindowAttributes& a) { a.progress = WindowProgress{0.25f, ProgressState::Paused}; })},
      {R"({"progress": {"value": 1e39}})", with([](WindowAttributes& a) { a.progress = WindowProgress{}; })},
      {R"({"progress": null})", with([](WindowAttributes& a) { a.progress = Nullable<WindowProgress>::null(); })},
      {R"({"titleBar": {"height": 250}})",
       with([](WindowAttributes& a) { a.title_bar = TitleBarOptions{TitleBarStyle::Default, 200.0f}; })},
      {R"({"titleBar": {"height": 0}})", with([](WindowAttributes& a) { a.title_bar = TitleBarOptions{}; })},
      {R"({"titleBar": {"height": 1e39}})", with([](WindowAttributes& a) { a.title_bar = TitleBarOptions{}; })},
      {R"({"titleBar": {"height": 32}})",
       with([](WindowAttributes& a) { a.title_bar = TitleBarOptions{TitleBarStyle::Default, 32.0f}; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded<ManifestWindow> window = wj::read_window_text(c.text);
    ASSERT_TRUE(window) << window.error();
    EXPECT_EQ(window->attributes, c.attributes);
  }
}

}  // namespace
}  // namespace kiz_core::element
