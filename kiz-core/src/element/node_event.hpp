// The payload of a node event as the element layer's handlers read it, and
// the event kind numbers that handler entries carry.
//
// FIXME: the payload is the platform's node event payload; only the forms
// that the handler decoders read have their content here (the variant's
// index is the payload kind), the others are empty stand-ins until the
// payload of the host channel joins.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/window_options.hpp>

namespace kiz_core::element {

// Event kind numbers (the component tree's `EventKind`) used here.
namespace event_kind {
inline constexpr uint8_t kPress = 0;
inline constexpr uint8_t kChangeText = 9;
inline constexpr uint8_t kDismiss = 21;
inline constexpr uint8_t kInsets = 24;
inline constexpr uint8_t kScroll = 33;
inline constexpr uint8_t kTouch = 39;
inline constexpr uint8_t kNativeEvent = 47;
inline constexpr uint8_t kMouseEnter = 51;
inline constexpr uint8_t kMouseLeave = 52;
inline constexpr uint8_t kWindow = 76;
inline constexpr uint8_t kCount = 81;
}  // namespace event_kind

struct PointF {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const PointF&, const PointF&) = default;
};
struct SizeF {
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const SizeF&, const SizeF&) = default;
};

namespace payload {

// A value of a named field (payload kind 2), by its tag.
namespace field {
struct Number {
  double value;
};
struct Text {
  std::string value;
};
struct Bool {
  bool value;
};
struct Rect {
  float x, y, width, height;
};
struct Point {
  PointF value;
};
struct Size {
  SizeF value;
};
}  // namespace field
using FieldValue =
    std::variant<field::Number, field::Text, field::Bool, field::Rect, field::Point, field::Size>;

struct Field {
  std::string name;
  FieldValue value;
};

// TouchPoint / TouchRecord: the contacts of a touch event. `view_node` is
// the node of the view the contact pressed; `pointer_kind` tells the mouse
// from touch and pen.
struct TouchPoint {
  static constexpr uint8_t kMouse = 0;
  static constexpr uint8_t kTouchOrPen = 2;

  std::vector<uint32_t> hits;
  PointF position;
  PointF second;
  uint32_t touch_id = 0;
  uint32_t view_node = 0;
  uint8_t active = 0;
  uint8_t pointer_kind = 0;
};
struct TouchRecord {
  std::vector<TouchPoint> points;
  uint8_t gesture_flag = 0;
  uint32_t gesture_node = 0;
  double time = 0.0;
  uint8_t phase = 0;
};

// PointerEvent: a pointer record; without a pointer payload a handler gets
// the all-zero record whose buttons are 0xFFFF (none). `button` is the
// lowest held button, `changed_button` the one that went down or up (0 left,
// 1 right, 2 middle, 3 and 4 the extra buttons).
struct PointerEvent {
  PointF position;  // in the listener's coordinates
  uint16_t button = 0xFFFF;
  uint32_t modifiers = 0;  // one byte each, 0 or 1: ctrl, alt, shift, meta
  PointF page_position;    // in the window
  uint16_t changed_button = 0xFFFF;
};

// PressEvent: a press record; all zero without a press payload.
struct PressEvent {
  PointF position;
  PointF page_position;
  uint32_t modifiers = 0;    // one byte each, 0 or 1: ctrl, alt, shift, meta
  uint32_t click_count = 0;  // 2 for a double click, 3 for a triple click
};

template <int Kind>
struct Other {};

struct Fields {
  std::vector<Field> fields;
};
// Pan: a pan's animated offsets (when the node has them), its translation
// since the press and its velocity in pixels per second.
struct Pan {
  std::optional<float> offset_x;
  std::optional<float> offset_y;
  PointF translation;
  PointF velocity;
};
struct Point {
  PointF value;
};
struct Text {
  std::string text;
  uint32_t selection = 0;  // the selection value that comes with edited text
};
struct Touches {
  std::unique_ptr<TouchRecord> record;
};
struct Pointer {
  PointerEvent event;
};
struct Press {
  PressEvent event;
};
// Wheel: a wheel step; delta mode 0 in pixels, 1 in lines.
struct Wheel {
  uint32_t delta_mode = 0;
  PointF delta;
  uint32_t modifiers = 0;  // one byte each, 0 or 1: ctrl, alt, shift, meta
  PointF position;         // in the listener's coordinates
  PointF page_position;    // in the window
};
// PointerPress: a press position on the page; `exclude` keeps the event out
// of press-outside processing. A context menu carries it with its source in
// `exclude` (`kFromPointer` or `kFromKeyboard`: a menu opened from the
// keyboard is no press outside anything), the modifiers and the point in
// the listener's coordinates.
struct PointerPress {
  static constexpr uint8_t kFromPointer = 0;
  static constexpr uint8_t kFromKeyboard = 255;

  PointF page_position;
  uint8_t exclude = 0;
  uint32_t modifiers = 0;  // one byte each, 0 or 1: ctrl, alt, shift, meta
  PointF position;
};
using ContextMenu = PointerPress;
// Clipboard: pasted clipboard content.
struct ClipboardItem {
  std::string kind;
  std::string name;
  std::string value;
};
struct Clipboard {
  std::string text;
  std::string html;
  std::vector<ClipboardItem> items;
  std::vector<std::string> formats;
};
struct NativeEvent {
  base::SharedStr name;
  nlohmann::json value;
};

// PickedItem: one picked image or file: its address, its name, its media
// type when known, its byte count and its pixel size when known.
struct PickedItem {
  std::string uri;
  std::string name;
  std::optional<std::string> mime;
  uint64_t size = 0;
  std::optional<uint32_t> width;
  std::optional<uint32_t> height;
  friend bool operator==(const PickedItem&, const PickedItem&) = default;
};
// Pick: the answer of the picker request `id`, in the order picked.
struct Pick {
  uint32_t id = 0;
  std::vector<PickedItem> items;
};
// FileAnswer: the answer of the file request `id`: the chosen paths and
// the failure text, if any.
struct FileAnswer {
  uint32_t id = 0;
  std::vector<std::string> files;
  std::optional<std::string> error;
};

// WindowBounds: a window rectangle in logical units; `origin` is its
// top-left corner.
struct WindowBounds {
  PointF origin;
  SizeF size;
  friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};

// WindowPlacementRecord: the rectangle a window returns to in the normal
// state (system frame included), and its mode.
struct WindowPlacementRecord {
  WindowMode mode = WindowMode::Normal;
  WindowBounds bounds;
  friend bool operator==(const WindowPlacementRecord&, const WindowPlacementRecord&) = default;
};

// WindowStateRecord: a window's frame and placement as the platform window
// reports them once moves and resizes settle. Floats compare as numbers.
struct WindowStateRecord {
  std::optional<uint64_t> screen;  // the screen that holds the window
  WindowBounds frame;              // the outer rectangle now
  WindowBounds content;            // the client area now
  WindowPlacementRecord placement;
  float scale = 1.0f;  // the window's DPI / 96
  bool minimized = false;
  bool visible = false;
  bool focused = false;
  WindowMode mode = WindowMode::Normal;
  friend bool operator==(const WindowStateRecord&, const WindowStateRecord&) = default;
};

// WindowMetrics: the three values and the word that a platform window
// reports when they change. Floats compare as numbers (NaN equals nothing).
struct WindowMetrics {
  std::array<float, 3> values{};
  uint32_t word = 0;
  friend bool operator==(const WindowMetrics&, const WindowMetrics&) = default;
};

// Window: a platform window's report (event kind `Window`). `code` is its
// sub-kind: 0 carries `state` (null when the platform took no snapshot), 1
// `metrics`, 2 (a close request) and 3 (closed) the `reason` byte.
struct Window {
  uint8_t code = 0;
  uint8_t reason = 0;
  WindowMetrics metrics;
  std::unique_ptr<WindowStateRecord> state;
};

}  // namespace payload

// NodeEventPayload: the variant's index is the payload kind (0 to 24).
using NodeEventPayload =
    std::variant<payload::Other<0>, payload::Other<1>, payload::Fields, payload::Other<3>,
                 payload::Pan, payload::Other<5>, payload::Point, payload::Other<7>,
                 payload::Other<8>, payload::Text, payload::Touches, payload::Pointer,
                 payload::PointerPress, payload::Wheel, payload::Press, payload::Other<15>,
                 payload::Other<16>, payload::Clipboard, payload::Other<18>, payload::Pick,
                 payload::Other<20>, payload::Other<21>, payload::Window, payload::FileAnswer,
                 payload::NativeEvent>;

static_assert(std::variant_size_v<NodeEventPayload> == 25);

}  // namespace kiz_core::element
