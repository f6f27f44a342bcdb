// Window option values and their single-value decoders.
#include <limits>

#include <gtest/gtest.h>

#include <kiz_core/element/json_host.hpp>
#include <kiz_core/element/window_json.hpp>

#include "host/recording_host.hpp"

namespace kiz_core::element {
namespace {

using nlohmann::json;
namespace wj = window_json;

// Runs `decode` on the JSON text in a fresh host.
template <class Decode>
auto decode_text(Decode decode, const char* text) {
  JsonHost host;
  HostValue value = host.push_copy(json::parse(text));
  return decode(value);
}

template <class E>
struct EnumCase {
  const char* text;
  std::optional<E> value;  // none: fails with the family's expectation
};

template <class E>
void check_enum(Decoded<E> (*decode)(const HostValue&), std::string_view expectation,
                std::initializer_list<EnumCase<E>> cases) {
  for (const EnumCase<E>& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded<E> decoded = decode_text(decode, c.text);
    if (c.value) {
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_EQ(*decoded, *c.value);
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), fmt::format("expected {}, got {}", expectation, c.text));
    }
  }
}

TEST(WindowEnumDecoders, exact_texts_and_the_expectation_of_each_member) {
  check_enum<WindowMode>(wj::read_mode, R"(one of "normal" | "maximized" | "fullScreen")",
                         {{R"("normal")", WindowMode::Normal},
                          {R"("maximized")", WindowMode::Maximized},
                          {R"("fullScreen")", WindowMode::FullScreen},
                          {R"("fullscreen")", std::nullopt},
                          {R"("FullScreen")", std::nullopt},
                          {"2", std::nullopt},
                          {"null", std::nullopt}});
  check_enum<WindowLevel>(wj::read_level, R"(one of "normal" | "floating" | "aboveDock" | "desktopIcon")",
                          {{R"("normal")", WindowLevel::Normal},
                           {R"("floating")", WindowLevel::Floating},
                           {R"("aboveDock")", WindowLevel::AboveDock},
                           {R"("desktopIcon")", WindowLevel::DesktopIcon},
                           {R"("top")", std::nullopt}});
  check_enum<FrameStyle>(wj::read_frame, R"(one of "default" | "none")",
                         {{R"("default")", FrameStyle::Default},
                          {R"("none")", FrameStyle::None},
                          {"false", std::nullopt}});
  check_enum<TitleBarStyle>(wj::read_title_bar_style, R"(one of "default" | "hidden")",
                            {{R"("default")", TitleBarStyle::Default},
                             {R"("hidden")", TitleBarStyle::Hidden},
                             {R"("")", std::nullopt}});
  check_enum<WindowWorkspaces>(wj::read_workspaces, R"(one of "current" | "all")",
                               {{R"("current")", WindowWorkspaces::Current},
                                {R"("all")", WindowWorkspaces::All},
                                {R"(["all"])", std::nullopt}});
  check_enum<WindowPointerEvents>(wj::read_pointer_events, R"(one of "auto" | "none")",
                                  {{R"("auto")", WindowPointerEvents::Auto},
                                   {R"("none")", WindowPointerEvents::None},
                                   {R"({"a":1})", std::nullopt}});
  check_enum<WindowBackdrop>(wj::read_backdrop,
                             R"(one of "none" | "window" | "sidebar" | "popover" | "hud")",
                             {{R"("none")", WindowBackdrop::None},
                              {R"("window")", WindowBackdrop::Window},
                              {R"("sidebar")", WindowBackdrop::Sidebar},
                              {R"("popover")", WindowBackdrop::Popover},
                              {R"("hud")", WindowBackdrop::Hud},
                              {R"("mica")", std::nullopt}});
  check_enum<ProgressState>(wj::read_progress_state,
                            R"(one of "normal" | "indeterminate" | "paused" | "error")",
                            {{R"("normal")", ProgressState::Normal},
                             {R"("indeterminate")", ProgressState::Indeterminate},
                             {R"("paused")", ProgressState::Paused},
                             {R"("error")", ProgressState::Error},
                             {"1.5", std::nullopt}});
}

TEST(WindowEnumDecoders, size_to_content_takes_booleans_and_two_words) {
  check_enum<SizeToContent>(wj::read_size_to_content, R"(a boolean, "width" or "height")",
                            {{"true", SizeToContent::Both},
                             {"false", SizeToContent::Off},
                             {R"("width")", SizeToContent::Width},
                             {R"("height")", SizeToContent::Height},
                             {R"("both")", std::nullopt},
                             {"0", std::nullopt}});
}

TEST(WindowPositionDecoder, points_and_the_two_words) {
  struct Case {
    const char* text;
    std::optional<WindowPosition> position;
    const char* error;
  };
  const Case cases[] = {
      {R"({"x": 10, "y": -2.5})", WindowPosition(window_position::At{{10, -2.5f}}), nullptr},
      {R"("center")", WindowPosition(window_position::Center{}), nullptr},
      {R"("parentCenter")", WindowPosition(window_position::ParentCenter{}), nullptr},
      {R"("middle")", std::nullopt, R"(expected a point, "center" or "parentCenter", got "middle")"},
      // Not a string: straight to the point decoder and its expectation.
      {"5", std::nullopt, "expected an object with x and y, got 5"},
      {R"({"x": 1})", std::nullopt, "`y`: expected a number, got undefined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded<WindowPosition> decoded = decode_text(wj::read_position, c.text);
    if (c.position) {
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_EQ(*decoded, *c.position);
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), c.error);
    }
  }
}

TEST(DisplayIdDecoder, hexadecimal_digits_that_fit_in_64_bits) {
  struct Case {
    const char* text;
    std::optional<DisplayId> id;
  };
  const Case cases[] = {
      {R"("1f")", 0x1f},
      {R"("+ff")", 255},
      {R"("FFFFFFFFFFFFFFFF")", UINT64_MAX},
      {R"("0000000000000000000000ab")", 0xab},  // leading zeros are allowed
      {R"("0x1f")", std::nullopt},
      {R"("-1")", std::nullopt},
      {R"("")", std::nullopt},
      {R"("+")", std::nullopt},
      {R"("1 ")", std::nullopt},
      {R"("10000000000000000")", std::nullopt},  // 17 digits, above 64 bits
      {R"("g")", std::nullopt},
      {"31", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded<DisplayId> decoded = decode_text(wj::read_display_id, c.text);
    if (c.id) {
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_EQ(*decoded, *c.id);
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), fmt::format("expected a display id, got {}", c.text));
    }
  }
}

TEST(PointAndSizeDecoders, objects_with_two_numbers) {
  auto to_size = [](const HostValue& v) { return v.to_size(); };
  auto to_point = [](const HostValue& v) { return v.to_point(); };
  EXPECT_EQ(*decode_text(to_size, R"({"width": 1180, "height": 760.5})"), (Size{1180, 760.5f}));
  EXPECT_EQ(*decode_text(to_size, R"({"width": -1, "height": 0})"), (Size{-1, 0}));  // no range check
  EXPECT_EQ(decode_text(to_size, R"({"width": 1})").error(), "`height`: expected a number, got undefined");
  EXPECT_EQ(decode_text(to_size, R"({"width": "1", "height": "x"})").error(),
            R"(`width`: expected a number, got "1")");  // the first bad field ends the read
  EXPECT_EQ(decode_text(to_size, "[1, 2]").error(), "expected an object with width and height, got [1,2]");
  EXPECT_EQ(*decode_text(to_point, R"({"x": 0.5, "y": 2})"), (Point{0.5f, 2}));
  EXPECT_EQ(decode_text(to_point, "null").error(), "expected an object with x and y, got null");
}

TEST(PointAndSizeDecoders, every_fetched_property_is_released) {
  kiz_testing::RecordingHost host;
  HostValue good = host.push_copy(json{{"width", 1}, {"height", 2}});
  HostValue bad = host.push_copy(json{{"width", "1"}});
  EXPECT_TRUE(good.to_size());
  EXPECT_FALSE(bad.to_size());
  EXPECT_EQ(host.released.size(), host.made());
}

TEST(TitleBarDecoder, style_height_and_controls_offset) {
  struct Case {
    const char* text;
    std::optional<TitleBarOptions> options;
    const char* error;
  };
  const Case cases[] = {
      {"{}", TitleBarOptions{}, nullptr},
      {R"({"style": null, "height": null, "controlsOffset": null})", TitleBarOptions{}, nullptr},
      {R"({"style": "hidden", "height": 40, "controlsOffset": {"x": 8, "y": 4}})",
       TitleBarOptions{TitleBarStyle::Hidden, 40.0f, Point{8, 4}}, nullptr},
      {R"({"height": "40"})", std::nullopt, R"(`height`: expected a number, got "40")"},
      {R"({"style": "tall"})", std::nullopt, R"(`style`: expected one of "default" | "hidden", got "tall")"},
      {R"({"controlsOffset": {"x": 1}})", std::nullopt,
       "`controlsOffset`: `y`: expected a number, got undefined"},
      {"true", std::nullopt, "expected an object, got true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Decoded<TitleBarOptions> decoded = decode_text(wj::read_title_bar, c.text);
    if (c.options) {
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_EQ(*decoded, *c.options);
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), c.error);
    }
  }
}

TEST(ProgressDecoder, value_and_state) {
  EXPECT_EQ(*decode_text(wj::read_progress, "{}"), WindowProgress{});
  EXPECT_EQ(*decode_text(wj::read_progress, R"({"value": null, "state": null})"), WindowProgress{});
  EXPECT_EQ(*decode_text(wj::read_progress, R"({"value": 0.25, "state": "paused"})"),
            (WindowProgress{0.25f, ProgressState::Paused}));
  EXPECT_EQ(decode_text(wj::read_progress, R"({"value": "1"})").error(),
            R"(`value`: expected a number, got "1")");
  EXPECT_EQ(decode_text(wj::read_progress, R"({"state": "done"})").error(),
            R"(`state`: expected one of "normal" | "indeterminate" | "paused" | "error", got "done")");
  EXPECT_EQ(decode_text(wj::read_progress, "0.5").error(), "expected an object, got 0.5");
}

TEST(WindowProgressEquality, absent_present_none_and_nan) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::optional<WindowProgress> absent;
  const std::optional<WindowProgress> none = WindowProgress{};
  const std::optional<WindowProgress> half = WindowProgress{0.5f};
  const std::optional<WindowProgress> half_paused = WindowProgress{0.5f, ProgressState::Paused};
  const std::optional<WindowProgress> not_a_number = WindowProgress{nan};
  EXPECT_TRUE(WindowProgress::eq(absent, absent));
  EXPECT_FALSE(WindowProgress::eq(absent, none));
  EXPECT_TRUE(WindowProgress::eq(none, none));
  EXPECT_FALSE(WindowProgress::eq(none, half));
  EXPECT_TRUE(WindowProgress::eq(half, half));
  EXPECT_FALSE(WindowProgress::eq(half, half_paused));
  EXPECT_FALSE(WindowProgress::eq(not_a_number, not_a_number));
}

TEST(WindowAttributesEquality, field_by_field_with_numeric_floats) {
  WindowAttributes a;
  WindowAttributes b;
  EXPECT_EQ(a, b);
  a.title = "x";
  EXPECT_NE(a, b);
  b.title = "x";
  EXPECT_EQ(a, b);
  a.min_size = Nullable<Size>::null();
  EXPECT_NE(a, b);  // cleared differs from not given
  b.min_size = Nullable<Size>::null();
  EXPECT_EQ(a, b);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  a.max_size = Size{nan, 1};
  b.max_size = Size{nan, 1};
  EXPECT_NE(a, b);  // a NaN never compares equal
}

}  // namespace
}  // namespace kiz_core::element
