// The window procedure's arithmetic: close reasons, the system-command gate,
// size limits, click counting, wheel deltas, typed text and input records.
#include <kiz_platform_windows/window.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

namespace window = kiz_platform_windows::window;
using window::CloseReason;
using window::WindowChrome;

TEST(Window, CloseReasonFollowsWhatCameBefore) {
  struct Case {
    bool caption;
    bool alt_f4;
    uint8_t source;
    CloseReason reason;
  };
  const std::vector<Case> cases = {
      {true, true, 2, CloseReason::CloseButton},  // the custom caption's button wins
      {false, true, 1, CloseReason::AltF4},
      {false, false, 0, CloseReason::CloseButton},
      {false, false, 1, CloseReason::SystemMenu},
      {false, false, 2, CloseReason::Taskbar},
      {false, false, window::kNoCloseSource, CloseReason::External},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.caption << c.alt_f4 << int(c.source));
    EXPECT_EQ(window::close_reason(c.caption, c.alt_f4, c.source), c.reason);
  }
}

TEST(Window, SystemCommandGateFollowsTheChrome) {
  WindowChrome chrome;
  for (uint32_t command : {window::kScSize, window::kScMove, window::kScMinimize,
                           window::kScMaximize, window::kScClose, 0xF120u /* SC_RESTORE */}) {
    EXPECT_TRUE(window::system_command_allowed(command, chrome)) << command;
  }
  chrome.resizable = false;
  EXPECT_FALSE(window::system_command_allowed(window::kScSize, chrome));
  EXPECT_FALSE(window::system_command_allowed(window::kScMaximize, chrome));  // maximizable alone
  chrome = WindowChrome{};
  chrome.movable = chrome.minimizable = chrome.closable = false;
  EXPECT_FALSE(window::system_command_allowed(window::kScMove, chrome));
  EXPECT_FALSE(window::system_command_allowed(window::kScMinimize, chrome));
  EXPECT_FALSE(window::system_command_allowed(window::kScClose, chrome));
  EXPECT_TRUE(window::system_command_allowed(window::kScMaximize, chrome));
  EXPECT_TRUE(window::system_command_allowed(0xF100u /* SC_KEYMENU */, chrome));
}

TEST(Window, ChromeMergeTakesGivenAttributesOnly) {
  WindowChrome chrome;
  kiz_core::element::WindowAttributes attributes;
  attributes.min_size = kiz_core::element::Size{720, 480};
  attributes.resizable = false;
  attributes.close_on_press = false;
  chrome.merge(attributes);
  EXPECT_EQ(chrome.min_size, (kiz_core::element::Size{720, 480}));
  EXPECT_FALSE(chrome.resizable);
  EXPECT_FALSE(chrome.close_on_press);
  EXPECT_TRUE(chrome.maximizable);

  kiz_core::element::WindowAttributes clear;
  clear.min_size = kiz_core::element::Nullable<kiz_core::element::Size>::null();
  chrome.merge(clear);
  EXPECT_FALSE(chrome.min_size.has_value());
  EXPECT_FALSE(chrome.resizable);  // not given: kept
}

TEST(Window, SizeLimitsScaleTheChromeAndAddTheFrame) {
  WindowChrome chrome;
  // No min size: a main window keeps 200 x 150 logical pixels without the
  // frame, an opened window the system's limit.
  auto limits = window::track_limits(chrome, true, 1.5f, 16, 39);
  ASSERT_TRUE(limits.min.has_value());
  EXPECT_EQ(*limits.min, (window::TrackPoint{300, 225}));
  EXPECT_FALSE(limits.max.has_value());
  EXPECT_FALSE(window::track_limits(chrome, false, 1.5f, 16, 39).min.has_value());

  chrome.min_size = kiz_core::element::Size{720, 480};
  chrome.max_size = kiz_core::element::Size{1000.5f, 800.25f};
  limits = window::track_limits(chrome, true, 1.25f, 16, 39);
  EXPECT_EQ(*limits.min, (window::TrackPoint{900 + 16, 600 + 39}));
  EXPECT_EQ(*limits.max, (window::TrackPoint{1251 + 16, 1000 + 39}));  // 1250.625, 1000.3125

  chrome.min_size = kiz_core::element::Size{std::numeric_limits<float>::quiet_NaN(), 3e9f};
  limits = window::track_limits(chrome, true, 1.0f, 10, 10);
  EXPECT_EQ(*limits.min, (window::TrackPoint{10, std::numeric_limits<int32_t>::max()}));
}

TEST(Window, RoundingIsHalfAwayFromZeroAndSaturates) {
  EXPECT_EQ(window::round_to_i32(2.5f), 3);
  EXPECT_EQ(window::round_to_i32(-2.5f), -3);
  EXPECT_EQ(window::round_to_i32(2.49f), 2);
  EXPECT_EQ(window::round_to_i32(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(window::round_to_i32(2147483520.0f), 2147483520);
  EXPECT_EQ(window::round_to_i32(2147483648.0f), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(window::round_to_i32(-1e20f), std::numeric_limits<int32_t>::min());
}

TEST(Window, ClickCountGrowsWithinTheDoubleClickRectAndTime) {
  struct Press {
    int32_t x, y;
    uint32_t time;
    uint32_t count;
  };
  // Double-click time 500 ms, rectangle 4 x 4 pixels (half: 2).
  const std::vector<Press> presses = {
      {10, 10, 1000, 1}, {12, 8, 1200, 2}, {11, 9, 1400, 3},   // not capped
      {14, 9, 1500, 1},                                         // 3 pixels away
      {14, 9, 2001, 1},                                         // 501 ms later
      {14, 9, 2400, 2}, {14, 9, 0xFFFFFFF0u, 1},                // long after
      {14, 9, 0x10u, 2},                                        // across the clock's wrap
  };
  window::ClickTracker tracker;
  for (const Press& press : presses) {
    SCOPED_TRACE(press.time);
    EXPECT_EQ(tracker.press(press.x, press.y, press.time, 500, 4, 4), press.count);
  }
}

TEST(Window, WheelLinesFollowTheSystemSetting) {
  EXPECT_EQ(window::wheel_lines(std::nullopt), 3.0f);
  EXPECT_EQ(window::wheel_lines(0u), 1.0f);
  EXPECT_EQ(window::wheel_lines(7u), 7.0f);
  EXPECT_EQ(window::wheel_lines(21u), 20.0f);
  EXPECT_EQ(window::wheel_lines(0xFFFFFFFFu), 20.0f);
}

TEST(Window, WheelNotchScrollsThreeLinesOfSixteenPixels) {
  window::WheelDelta delta = window::wheel_delta(120, 3.0f, false);
  EXPECT_EQ(delta.dx, 0.0f);
  EXPECT_EQ(delta.dy, -48.0f);
  EXPECT_FALSE(delta.precise);
  delta = window::wheel_delta(120, 3.0f, true);
  EXPECT_EQ(delta.dx, 48.0f);
  EXPECT_EQ(delta.dy, 0.0f);
  delta = window::wheel_delta(-30, 3.0f, false);
  EXPECT_EQ(delta.dy, 12.0f);
  EXPECT_TRUE(delta.precise);
  EXPECT_EQ(window::wheel_delta(-240, 20.0f, false).dy, 640.0f);
}

TEST(Window, TypedUnitsJoinSurrogatePairs) {
  char16_t pending = 0;
  EXPECT_EQ(window::char_text(pending, u'a'), "a");
  EXPECT_EQ(window::char_text(pending, 0xD83D), std::nullopt);  // high half: kept
  EXPECT_EQ(pending, 0xD83D);
  EXPECT_EQ(window::char_text(pending, 0xDE00), "\xF0\x9F\x98\x80");  // U+1F600 in one string
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(window::char_text(pending, 0xDE00), "\xEF\xBF\xBD");  // low half alone
  EXPECT_EQ(window::char_text(pending, 0x65E5), "\xE6\x97\xA5");
}

TEST(Window, InputRecordsPackTheirBits) {
  const window::Modifiers modifiers = window::Modifiers::of(true, false, true, true);
  EXPECT_EQ(modifiers.bits, 0x01010001u);
  const window::KeyInput press = window::KeyInput::of(modifiers, 0x7A /* VK_F11 */, true, true);
  EXPECT_EQ(press.bits, 0x01010001ull | 0x7Aull << 32 | 1ull << 48 | 1ull << 56);
  EXPECT_EQ(press.virtual_key(), 0x7A);
  EXPECT_TRUE(press.down() && press.repeat());
  EXPECT_EQ(press.modifiers(), modifiers);
  // A release never carries the repeat bit.
  EXPECT_EQ(window::KeyInput::of({}, 0x41, false, true).bits, 0x41ull << 32);

  // MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_MBUTTON | MK_XBUTTON2
  EXPECT_EQ(window::buttons_from_key_state(0x01 | 0x02 | 0x04 | 0x10 | 0x40), 0b10111);
  EXPECT_EQ(window::buttons_from_key_state(0x20), 0b01000);
}

}  // namespace
