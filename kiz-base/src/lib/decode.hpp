// Decoders of host values that the widget library adds to those of the
// element layer (element/host_value): node references, styles, optional
// boolean properties, the makers, and the enumerated words of the widgets.
//
// Every decoder takes the value by reference, never releases it, and fails
// with "expected {}, got {}" (`HostValue::type_error`).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <kiz_core/color/model.hpp>
#include <kiz_core/element/host_value.hpp>

namespace kiz_base::lib {

using kiz_core::element::Decoded;
using kiz_core::element::HostValue;
using kiz_core::element::ScriptHost;

// --- Scalars ---

// to_node: the node id a node reference stands for ("a node").
Decoded<uint32_t> to_node(const HostValue& value);

// BoolProperty: the tri-state of `bool_property`.
enum class BoolProperty : uint8_t { False = 0, True = 1, Null = 2, Absent = 255 };
// bool_property: property `name` as an optional boolean; null is Null only
// when `nullable`, else Absent. Errors are prefixed with the name.
Decoded<BoolProperty> bool_property(const HostValue& object, std::string_view name,
                                    bool nullable);

// Makers.
HostValue from_bool(ScriptHost& host, bool value);
HostValue from_f32(ScriptHost& host, float value);

// --- Enumerated words ---

// WordList: the accepted words of one decoder, code 0 first, and its
// expected-description ("one of "a" | "b"").
struct WordList {
  std::span<const std::string_view> words;
  std::string_view expected;
};

// decode_word: the position of the value's text among the words (exact,
// case-sensitive), or the type error with the list's description.
Decoded<uint8_t> decode_word(const HostValue& value, const WordList& list);

enum class Orientation : uint8_t { Vertical = 0, Horizontal = 1 };
enum class Alignment : uint8_t { Start = 0, Center = 1, End = 2 };
enum class DockSide : uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };
enum class ToastPlacement : uint8_t {
  TopLeft = 0,
  TopCenter = 1,
  TopRight = 2,
  BottomLeft = 3,
  BottomCenter = 4,
  BottomRight = 5,
  LeftCenter = 6,
  RightCenter = 7,
};
enum class TimePrecision : uint8_t { Minute = 0, Second = 1 };
enum class HourCycle : uint8_t { H23 = 0, H12 = 1 };
enum class EntranceKind : uint8_t { Fade = 0, SlideAndFade = 1 };
// AccessibilityRole: the 45 roles, numbered in list order.
enum class AccessibilityRole : uint8_t {};

extern const WordList kOrientationWords;
extern const WordList kAlignmentWords;
extern const WordList kDockSideWords;
extern const WordList kToastPlacementWords;
extern const WordList kTimePrecisionWords;
extern const WordList kHourCycleWords;
extern const WordList kEntranceKindWords;
extern const WordList kAccessibilityRoleWords;
extern const WordList kColorSpaceWords;
extern const WordList kColorFormatWords;
extern const WordList kColorChannelWords;

Decoded<Orientation> to_orientation(const HostValue& value);
Decoded<Alignment> to_alignment(const HostValue& value);
Decoded<DockSide> to_dock_side(const HostValue& value);
Decoded<ToastPlacement> to_toast_placement(const HostValue& value);
Decoded<TimePrecision> to_time_precision(const HostValue& value);
Decoded<HourCycle> to_hour_cycle(const HostValue& value);
Decoded<EntranceKind> to_entrance_kind(const HostValue& value);
Decoded<AccessibilityRole> to_accessibility_role(const HostValue& value);
Decoded<kiz_core::color::ColorSpace> to_color_space(const HostValue& value);
Decoded<kiz_core::color::ColorFormat> to_color_format(const HostValue& value);
Decoded<kiz_core::color::ColorChannel> to_color_channel(const HostValue& value);

// dock_side_text: "top", "bottom", "left", "right".
std::string_view dock_side_text(DockSide side);

}  // namespace kiz_base::lib
