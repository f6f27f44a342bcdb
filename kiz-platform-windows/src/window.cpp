#include <kiz_platform_windows/window.hpp>
#include <kiz_core/base/utf8.hpp>

#include <cmath>
#include <cstdlib>

#include <kiz_core/base/numeric.hpp>

namespace kiz_platform_windows::window {
namespace {

using kiz_core::base::append_utf8;

bool is_high_surrogate(char16_t unit) { return (unit & 0xFC00) == 0xD800; }
bool is_low_surrogate(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }

TrackPoint scaled(const kiz_core::element::Size& size, float scale, int32_t horizontal,
                  int32_t vertical) {
  return TrackPoint{kiz_core::base::saturating_cast<int32_t>(
                        int64_t{round_to_i32(size.width * scale)} + horizontal),
                    kiz_core::base::saturating_cast<int32_t>(
                        int64_t{round_to_i32(size.height * scale)} + vertical)};
}

}  // namespace

CloseReason close_reason(bool caption_close_pressed, bool alt_f4_seen,
                         uint8_t close_source) noexcept {
  if (caption_close_pressed) return CloseReason::CloseButton;
  if (alt_f4_seen) return CloseReason::AltF4;
  switch (close_source) {
    case 0: return CloseReason::CloseButton;
    case 1: return CloseReason::SystemMenu;
    case 2: return CloseReason::Taskbar;
    default: return CloseReason::External;
  }
}

void WindowChrome::merge(const kiz_core::element::WindowAttributes& attributes) {
  if (attributes.min_size.is_null()) min_size.reset();
  if (attributes.min_size.has_value()) min_size = *attributes.min_size;
  if (attributes.max_size.is_null()) max_size.reset();
  if (attributes.max_size.has_value()) max_size = *attributes.max_size;
  const auto take = [](bool& field, const std::optional<bool>& given) {
    if (given) field = *given;
  };
  take(resizable, attributes.resizable);
  take(movable, attributes.movable);
  take(minimizable, attributes.minimizable);
  take(maximizable, attributes.maximizable);
  take(closable, attributes.closable);
  take(focusable, attributes.focusable);
  take(activate, attributes.activate);
  take(close_on_press, attributes.close_on_press);
  take(close_on_escape, attributes.close_on_escape);
  take(close_on_blur, attributes.close_on_blur);
  take(taskbar, attributes.taskbar);
  take(transparent, attributes.transparent);
}

bool system_command_allowed(uint32_t command, const WindowChrome& chrome) noexcept {
  switch (command) {
    case kScSize: return chrome.resizable;
    case kScMove: return chrome.movable;
    case kScMinimize: return chrome.minimizable;
    case kScMaximize: return chrome.maximizable && chrome.resizable;
    case kScClose: return chrome.closable;
    default: return true;
  }
}

int32_t round_to_i32(float value) noexcept {
  return kiz_core::base::saturating_cast<int32_t>(std::round(value));
}

TrackLimits track_limits(const WindowChrome& chrome, bool main_window, float scale,
                         int32_t horizontal, int32_t vertical) noexcept {
  TrackLimits limits;
  if (chrome.min_size) {
    limits.min = scaled(*chrome.min_size, scale, horizontal, vertical);
  } else if (main_window) {
    limits.min = TrackPoint{kiz_core::base::saturating_cast<int32_t>(200.0f * scale),
                            kiz_core::base::saturating_cast<int32_t>(150.0f * scale)};
  }
  if (chrome.max_size) limits.max = scaled(*chrome.max_size, scale, horizontal, vertical);
  return limits;
}

uint32_t ClickTracker::press(int32_t x, int32_t y, uint32_t time, uint32_t double_click_time,
                             int32_t cx, int32_t cy) noexcept {
  const bool near = std::llabs(int64_t{x} - last_x) <= cx / 2 &&
                    std::llabs(int64_t{y} - last_y) <= cy / 2;
  const bool quick = time - last_time <= double_click_time;  // unsigned, wraps with the clock
  count = near && quick ? count + 1 : 1;
  last_x = x;
  last_y = y;
  last_time = time;
  return count;
}

float wheel_lines(std::optional<uint32_t> queried) noexcept {
  if (!queried) return 3.0f;
  if (*queried == 0) return 1.0f;
  if (*queried == 0xFFFFFFFFu) return 20.0f;
  return static_cast<float>(*queried > 20 ? 20 : *queried);
}

WheelDelta wheel_delta(int16_t raw, float lines, bool horizontal) noexcept {
  const float delta = static_cast<float>(raw) / 120.0f * lines * 16.0f;
  WheelDelta out;
  if (horizontal) {
    out.dx = delta;
  } else {
    out.dy = -delta;
  }
  out.precise = raw % 120 != 0;
  return out;
}

std::optional<std::string> char_text(char16_t& pending_high, char16_t unit) {
  if (is_high_surrogate(unit)) {
    pending_high = unit;
    return std::nullopt;
  }
  std::string text;
  if (is_low_surrogate(unit)) {
    if (pending_high != 0) {
      const char32_t cp = 0x10000 + ((char32_t{pending_high} - 0xD800) << 10) +
                          (char32_t{unit} - 0xDC00);
      pending_high = 0;
      append_utf8(text, cp);
    } else {
      append_utf8(text, 0xFFFD);
    }
    return text;
  }
  append_utf8(text, unit);
  return text;
}

}  // namespace kiz_platform_windows::window
