// Decoders of host values that the widget library adds to those of the
// element layer (element/host_value): node references, styles, optional
// boolean properties, the makers, and the enumerated words of the widgets.
//
// Every decoder takes the value by reference, never releases it, and fails
// with "expected {}, got {}" (`HostValue::type_error`).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <kiz_core/color/model.hpp>
#include <kiz_core/element/host_value.hpp>

namespace kiz_base::lib {

using kiz_core::element::Decoded;
using kiz_core::element::HostValue;
using kiz_core::element::ScriptHost;

// --- Records ---

inline constexpr std::string_view kExpectObject = "an object";
// missing_property: "`{name}` is missing", a record's required property
// that is not given.
std::string missing_property(std::string_view name);
// object_error: the type error with "an object" unless the value is an
// object.
std::optional<std::string> object_error(const HostValue& value);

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
// The words of the widgets' records (alert dialog, data table, diff view,
// code editor, emoji picker, plot labels).
enum class ActionRole : uint8_t { Default = 0, Cancel = 1, Destructive = 2 };
enum class DialogPresentation : uint8_t { Alert = 0, ActionSheet = 1 };
enum class DiffSide : uint8_t { Old = 0, New = 1 };
enum class SortDirection : uint8_t { Ascending = 0, Descending = 1 };
enum class TextAlign : uint8_t { Left = 0, Center = 1, Right = 2 };
enum class GutterPlacement : uint8_t { Lines = 0, Before = 1 };
enum class RulerLane : uint8_t { Left = 0, Center = 1, Right = 2, Full = 3 };
enum class DiagnosticSeverity : uint8_t { Error = 0, Warning = 1, Info = 2, Hint = 3 };
enum class DiagnosticTag : uint8_t { Unnecessary = 0, Deprecated = 1 };
enum class HighlightToken : uint8_t {
  Comment = 0,
  Keyword = 1,
  String = 2,
  Number = 3,
  Title = 4,
  Attr = 5,
  Built = 6,
  Deletion = 7,
};
enum class EmojiGroup : uint8_t {
  Recent = 0,
  SmileysEmotion = 1,
  PeopleBody = 2,
  AnimalsNature = 3,
  FoodDrink = 4,
  TravelPlaces = 5,
  Activities = 6,
  Objects = 7,
  Symbols = 8,
  Flags = 9,
};
// CompletionKind: the 25 completion kinds, numbered in list order.
enum class CompletionKind : uint8_t {};
// ColumnPin: where a data table column is fixed; `true` pins it to the left
// and `false` leaves it scrolling.
enum class ColumnPin : uint8_t { None = 0, Left = 1, Right = 2 };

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
extern const WordList kActionRoleWords;
extern const WordList kDialogPresentationWords;
extern const WordList kDiffSideWords;
extern const WordList kSortDirectionWords;
extern const WordList kTextAlignWords;
extern const WordList kGutterPlacementWords;
extern const WordList kRulerLaneWords;
extern const WordList kSeverityWords;
extern const WordList kDiagnosticTagWords;
extern const WordList kHighlightTokenWords;
extern const WordList kEmojiGroupWords;
extern const WordList kCompletionKindWords;

inline constexpr std::string_view kExpectColumnPin = R"(true, false, "left" or "right")";
inline constexpr std::string_view kExpectColor = "a color";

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
Decoded<ActionRole> to_action_role(const HostValue& value);
Decoded<DialogPresentation> to_dialog_presentation(const HostValue& value);
Decoded<DiffSide> to_diff_side(const HostValue& value);
Decoded<SortDirection> to_sort_direction(const HostValue& value);
Decoded<TextAlign> to_text_align(const HostValue& value);
Decoded<GutterPlacement> to_decoration_placement(const HostValue& value);
Decoded<RulerLane> to_ruler_lane(const HostValue& value);
Decoded<DiagnosticSeverity> to_severity(const HostValue& value);
Decoded<DiagnosticTag> to_diagnostic_tag(const HostValue& value);
Decoded<HighlightToken> to_highlight_token(const HostValue& value);
Decoded<EmojiGroup> to_emoji_group(const HostValue& value);
Decoded<CompletionKind> to_completion_kind(const HostValue& value);
// to_column_pin: true (left), false (none), "left" or "right".
Decoded<ColumnPin> to_column_pin(const HostValue& value);
// to_color: a CSS colour text, packed 0xRRGGBBAA ("a color").
Decoded<uint32_t> to_color(const HostValue& value);
// to_hsla: `to_color` converted to hue, saturation, lightness and alpha in
// 0..1; its error unchanged.
Decoded<kiz_core::color::Hsla> to_hsla(const HostValue& value);

// dock_side_text: "top", "bottom", "left", "right".
std::string_view dock_side_text(DockSide side);

}  // namespace kiz_base::lib
