#include <kiz_base/lib/decode.hpp>

#include <fmt/format.h>

#include <kiz_core/css/color.hpp>

namespace kiz_base::lib {

namespace {

constexpr std::string_view kOrientation[] = {"vertical", "horizontal"};
constexpr std::string_view kAlignment[] = {"start", "center", "end"};
constexpr std::string_view kDockSide[] = {"top", "bottom", "left", "right"};
constexpr std::string_view kToastPlacement[] = {"topLeft",      "topCenter",   "topRight",
                                                "bottomLeft",   "bottomCenter", "bottomRight",
                                                "leftCenter",   "rightCenter"};
constexpr std::string_view kTimePrecision[] = {"minute", "second"};
constexpr std::string_view kHourCycle[] = {"h23", "h12"};
constexpr std::string_view kEntranceKind[] = {"fade", "slideAndFade"};
constexpr std::string_view kAccessibilityRole[] = {
    "none",        "button",       "link",        "search",      "image",
    "imagebutton", "keyboardkey",  "text",        "adjustable",  "header",
    "summary",     "alert",        "checkbox",    "combobox",    "menu",
    "menubar",     "menuitem",     "progressbar", "radio",       "radiogroup",
    "scrollbar",   "spinbutton",   "switch",      "tab",         "tablist",
    "timer",       "toolbar",      "list",        "grid",        "table",
    "row",         "cell",         "columnheader", "rowgroup",   "listbox",
    "option",      "group",        "region",      "navigation",  "tree",
    "treeitem",    "menuitemcheckbox", "menuitemradio", "dialog", "alertdialog"};
constexpr std::string_view kColorSpace[] = {"rgb", "hsl", "hsb", "oklch"};
constexpr std::string_view kColorFormat[] = {"hex", "rgb", "hsl", "hsb", "oklch"};
constexpr std::string_view kColorChannel[] = {"red",        "green",      "blue",
                                              "hue",        "saturation", "lightness",
                                              "brightness", "chroma",     "alpha"};

constexpr std::string_view kActionRole[] = {"default", "cancel", "destructive"};
constexpr std::string_view kDialogPresentation[] = {"alert", "actionSheet"};
constexpr std::string_view kDiffSide[] = {"old", "new"};
constexpr std::string_view kSortDirection[] = {"ascending", "descending"};
constexpr std::string_view kTextAlign[] = {"left", "center", "right"};
constexpr std::string_view kGutterPlacement[] = {"lines", "before"};
constexpr std::string_view kRulerLane[] = {"left", "center", "right", "full"};
constexpr std::string_view kSeverity[] = {"error", "warning", "info", "hint"};
constexpr std::string_view kDiagnosticTag[] = {"unnecessary", "deprecated"};
constexpr std::string_view kHighlightToken[] = {"comment", "keyword", "string", "number",
                                                "title",   "attr",    "built",  "deletion"};
constexpr std::string_view kEmojiGroup[] = {"recent",       "smileysEmotion", "peopleBody",
                                            "animalsNature", "foodDrink",      "travelPlaces",
                                            "activities",   "objects",        "symbols",
                                            "flags"};
constexpr std::string_view kCompletionKind[] = {
    "text",     "method",   "function",  "constructor", "field",      "variable",     "class",
    "interface", "module",  "property",  "unit",        "value",      "enum",         "keyword",
    "snippet",  "color",    "file",      "reference",   "folder",     "enumMember",   "constant",
    "struct",   "event",    "operator",  "typeParameter"};

// one_of: "one of "a" | "b" | ...", built once per list.
std::string one_of(std::span<const std::string_view> words) {
  std::string out = "one of ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += " | ";
    out += '"';
    out += words[i];
    out += '"';
  }
  return out;
}

const std::string kOrientationText = one_of(kOrientation);
const std::string kAlignmentText = one_of(kAlignment);
const std::string kDockSideText = one_of(kDockSide);
const std::string kToastPlacementText = one_of(kToastPlacement);
const std::string kTimePrecisionText = one_of(kTimePrecision);
const std::string kHourCycleText = one_of(kHourCycle);
const std::string kEntranceKindText = one_of(kEntranceKind);
const std::string kAccessibilityRoleText = one_of(kAccessibilityRole);
const std::string kColorSpaceText = one_of(kColorSpace);
const std::string kColorFormatText = one_of(kColorFormat);
const std::string kColorChannelText = one_of(kColorChannel);
const std::string kActionRoleText = one_of(kActionRole);
const std::string kDialogPresentationText = one_of(kDialogPresentation);
const std::string kDiffSideText = one_of(kDiffSide);
const std::string kSortDirectionText = one_of(kSortDirection);
const std::string kTextAlignText = one_of(kTextAlign);
const std::string kGutterPlacementText = one_of(kGutterPlacement);
const std::string kRulerLaneText = one_of(kRulerLane);
const std::string kSeverityText = one_of(kSeverity);
const std::string kDiagnosticTagText = one_of(kDiagnosticTag);
const std::string kHighlightTokenText = one_of(kHighlightToken);
const std::string kEmojiGroupText = one_of(kEmojiGroup);
const std::string kCompletionKindText = one_of(kCompletionKind);

template <class E>
Decoded<E> decode_as(const HostValue& value, const WordList& list) {
  Decoded<uint8_t> code = decode_word(value, list);
  if (!code) return std::unexpected(std::move(code.error()));
  return static_cast<E>(*code);
}

}  // namespace

const WordList kOrientationWords{kOrientation, kOrientationText};
const WordList kAlignmentWords{kAlignment, kAlignmentText};
const WordList kDockSideWords{kDockSide, kDockSideText};
const WordList kToastPlacementWords{kToastPlacement, kToastPlacementText};
const WordList kTimePrecisionWords{kTimePrecision, kTimePrecisionText};
const WordList kHourCycleWords{kHourCycle, kHourCycleText};
const WordList kEntranceKindWords{kEntranceKind, kEntranceKindText};
const WordList kAccessibilityRoleWords{kAccessibilityRole, kAccessibilityRoleText};
const WordList kColorSpaceWords{kColorSpace, kColorSpaceText};
const WordList kColorFormatWords{kColorFormat, kColorFormatText};
const WordList kColorChannelWords{kColorChannel, kColorChannelText};
const WordList kActionRoleWords{kActionRole, kActionRoleText};
const WordList kDialogPresentationWords{kDialogPresentation, kDialogPresentationText};
const WordList kDiffSideWords{kDiffSide, kDiffSideText};
const WordList kSortDirectionWords{kSortDirection, kSortDirectionText};
const WordList kTextAlignWords{kTextAlign, kTextAlignText};
const WordList kGutterPlacementWords{kGutterPlacement, kGutterPlacementText};
const WordList kRulerLaneWords{kRulerLane, kRulerLaneText};
const WordList kSeverityWords{kSeverity, kSeverityText};
const WordList kDiagnosticTagWords{kDiagnosticTag, kDiagnosticTagText};
const WordList kHighlightTokenWords{kHighlightToken, kHighlightTokenText};
const WordList kEmojiGroupWords{kEmojiGroup, kEmojiGroupText};
const WordList kCompletionKindWords{kCompletionKind, kCompletionKindText};

std::string missing_property(std::string_view name) { return fmt::format("`{}` is missing", name); }

std::optional<std::string> object_error(const HostValue& value) {
  if (value.kind() == kiz_core::element::HostValueKind::Object) return std::nullopt;
  return value.type_error(kExpectObject);
}

Decoded<uint32_t> to_node(const HostValue& value) {
  if (std::optional<uint32_t> node = value.host().as_node(value.id())) return *node;
  return std::unexpected(value.type_error("a node"));
}

Decoded<BoolProperty> bool_property(const HostValue& object, std::string_view name,
                                    bool nullable) {
  kiz_core::element::HostResult<HostValue> property = object.get_property(name);
  if (!property) return std::unexpected(std::move(property.error()));
  switch (property->kind()) {
    case kiz_core::element::HostValueKind::Undefined:
      return BoolProperty::Absent;
    case kiz_core::element::HostValueKind::Null:
      return nullable ? BoolProperty::Null : BoolProperty::Absent;
    default:
      break;
  }
  Decoded<bool> b = property->to_bool();
  if (!b) return std::unexpected(kiz_core::element::prefix_property(name, b.error()));
  return *b ? BoolProperty::True : BoolProperty::False;
}

HostValue from_bool(ScriptHost& host, bool value) { return HostValue(host, host.make_bool(value)); }

HostValue from_f32(ScriptHost& host, float value) {
  return HostValue(host, host.make_number(static_cast<double>(value)));
}

Decoded<uint8_t> decode_word(const HostValue& value, const WordList& list) {
  if (std::optional<std::string> text = value.as_string()) {
    for (std::size_t i = 0; i < list.words.size(); ++i) {
      if (list.words[i].size() == text->size() && list.words[i] == *text) {
        return static_cast<uint8_t>(i);
      }
    }
  }
  return std::unexpected(value.type_error(list.expected));
}

Decoded<Orientation> to_orientation(const HostValue& v) {
  return decode_as<Orientation>(v, kOrientationWords);
}
Decoded<Alignment> to_alignment(const HostValue& v) {
  return decode_as<Alignment>(v, kAlignmentWords);
}
Decoded<DockSide> to_dock_side(const HostValue& v) {
  return decode_as<DockSide>(v, kDockSideWords);
}
Decoded<ToastPlacement> to_toast_placement(const HostValue& v) {
  return decode_as<ToastPlacement>(v, kToastPlacementWords);
}
Decoded<TimePrecision> to_time_precision(const HostValue& v) {
  return decode_as<TimePrecision>(v, kTimePrecisionWords);
}
Decoded<HourCycle> to_hour_cycle(const HostValue& v) {
  return decode_as<HourCycle>(v, kHourCycleWords);
}
Decoded<EntranceKind> to_entrance_kind(const HostValue& v) {
  return decode_as<EntranceKind>(v, kEntranceKindWords);
}
Decoded<AccessibilityRole> to_accessibility_role(const HostValue& v) {
  return decode_as<AccessibilityRole>(v, kAccessibilityRoleWords);
}
Decoded<kiz_core::color::ColorSpace> to_color_space(const HostValue& v) {
  return decode_as<kiz_core::color::ColorSpace>(v, kColorSpaceWords);
}
Decoded<kiz_core::color::ColorFormat> to_color_format(const HostValue& v) {
  return decode_as<kiz_core::color::ColorFormat>(v, kColorFormatWords);
}
Decoded<kiz_core::color::ColorChannel> to_color_channel(const HostValue& v) {
  return decode_as<kiz_core::color::ColorChannel>(v, kColorChannelWords);
}

Decoded<ActionRole> to_action_role(const HostValue& v) {
  return decode_as<ActionRole>(v, kActionRoleWords);
}
Decoded<DialogPresentation> to_dialog_presentation(const HostValue& v) {
  return decode_as<DialogPresentation>(v, kDialogPresentationWords);
}
Decoded<DiffSide> to_diff_side(const HostValue& v) {
  return decode_as<DiffSide>(v, kDiffSideWords);
}
Decoded<SortDirection> to_sort_direction(const HostValue& v) {
  return decode_as<SortDirection>(v, kSortDirectionWords);
}
Decoded<TextAlign> to_text_align(const HostValue& v) {
  return decode_as<TextAlign>(v, kTextAlignWords);
}
Decoded<GutterPlacement> to_decoration_placement(const HostValue& v) {
  return decode_as<GutterPlacement>(v, kGutterPlacementWords);
}
Decoded<RulerLane> to_ruler_lane(const HostValue& v) {
  return decode_as<RulerLane>(v, kRulerLaneWords);
}
Decoded<DiagnosticSeverity> to_severity(const HostValue& v) {
  return decode_as<DiagnosticSeverity>(v, kSeverityWords);
}
Decoded<DiagnosticTag> to_diagnostic_tag(const HostValue& v) {
  return decode_as<DiagnosticTag>(v, kDiagnosticTagWords);
}
Decoded<HighlightToken> to_highlight_token(const HostValue& v) {
  return decode_as<HighlightToken>(v, kHighlightTokenWords);
}
Decoded<EmojiGroup> to_emoji_group(const HostValue& v) {
  return decode_as<EmojiGroup>(v, kEmojiGroupWords);
}
Decoded<CompletionKind> to_completion_kind(const HostValue& v) {
  return decode_as<CompletionKind>(v, kCompletionKindWords);
}

Decoded<ColumnPin> to_column_pin(const HostValue& value) {
  if (std::optional<bool> b = value.as_bool()) return *b ? ColumnPin::Left : ColumnPin::None;
  if (std::optional<std::string> text = value.as_string()) {
    if (*text == "left") return ColumnPin::Left;
    if (*text == "right") return ColumnPin::Right;
  }
  return std::unexpected(value.type_error(kExpectColumnPin));
}

Decoded<uint32_t> to_color(const HostValue& value) {
  if (std::optional<std::string> text = value.as_string()) {
    if (std::optional<kiz_core::css::Rgba8> color = kiz_core::css::parse_color(*text)) return *color;
  }
  return std::unexpected(value.type_error(kExpectColor));
}

Decoded<kiz_core::color::Hsla> to_hsla(const HostValue& value) {
  Decoded<uint32_t> color = to_color(value);
  if (!color) return std::unexpected(std::move(color.error()));
  return kiz_core::color::rgba8_to_hsla(*color);
}

std::string_view dock_side_text(DockSide side) {
  return kDockSide[static_cast<uint8_t>(side)];
}

}  // namespace kiz_base::lib
