// EventKind: the closed list of node events. The value is what the
// user-interface thread sends with a node event, the tag of an element's
// handler entry and the bit number in a node's set of handled kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <fmt/core.h>

namespace kiz_core::core {

enum class EventKind : uint8_t {
  Press = 0,
  LongPress = 1,
  PanStart = 2,
  PanEnd = 3,
  Refresh = 4,
  LoadMore = 5,
  ScrollEnd = 6,
  Load = 7,
  Error = 8,
  ChangeText = 9,
  SubmitEditing = 10,
  Focus = 11,
  Blur = 12,
  PressDown = 13,
  PressUp = 14,
  Layout = 15,
  PinchStart = 16,
  PinchEnd = 17,
  RotationStart = 18,
  RotationEnd = 19,
  AccessibilityAction = 20,
  Dismiss = 21,
  RequestClose = 22,
  Show = 23,
  Insets = 24,
  LoadStart = 25,
  Message = 26,
  NavigationStateChange = 27,
  Progress = 28,
  End = 29,
  Buffer = 30,
  ViewableItemsChange = 31,
  BackPress = 32,
  Scroll = 33,
  ScrollDragStart = 34,
  ScrollDragEnd = 35,
  MomentumStart = 36,
  MomentumEnd = 37,
  Dialog = 38,
  Touch = 39,
  SelectionChange = 40,
  KeyPress = 41,
  LoadEnd = 42,
  ImageInfo = 43,
  TextLayout = 44,
  ContentSizeChange = 45,
  BackRequest = 46,
  NativeEvent = 47,
  Clipboard = 48,
  KeyCommand = 49,
  Menu = 50,
  MouseEnter = 51,
  MouseLeave = 52,
  FileDragEnter = 53,
  FileDragLeave = 54,
  FileDrop = 55,
  MouseMove = 56,
  ContextMenu = 57,
  CompositionChange = 58,
  PressOutside = 59,
  Cancel = 60,
  Position = 61,
  Host = 62,
  Pick = 63,
  LoadMoreAtStart = 64,
  OpenUrl = 65,
  CaretMove = 66,
  Paste = 67,
  ScreenColor = 68,
  FileRequest = 69,
  Speech = 70,
  Download = 71,
  Notification = 72,
  UrlScheme = 73,
  SecondInstance = 74,
  Audio = 75,
  Window = 76,
  EditAction = 77,
  Wheel = 78,
  WebEvaluation = 79,
  MouseUp = 80,
};

inline constexpr uint8_t kEventKindCount = 81;

// event_kind_from: the kind of `value`, or nothing for a value above 80.
constexpr std::optional<EventKind> event_kind_from(uint8_t value) noexcept {
  if (value >= kEventKindCount) return std::nullopt;
  return static_cast<EventKind>(value);
}

// event_kind_name: the kind's name ("Press", "MouseUp"), its debug form.
std::string_view event_kind_name(EventKind kind) noexcept;

// event_prop_name: the prop that takes the kind's handler: "on" and the
// name, except "onPressIn" and "onPressOut" for PressDown and PressUp.
std::string_view event_prop_name(EventKind kind) noexcept;

}  // namespace kiz_core::core

template <>
struct fmt::formatter<kiz_core::core::EventKind> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(kiz_core::core::EventKind kind, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(kiz_core::core::event_kind_name(kind), ctx);
  }
};
