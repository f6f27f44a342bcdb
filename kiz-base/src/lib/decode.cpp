#include <kiz_base/lib/decode.hpp>

#include <fmt/format.h>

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

std::string_view dock_side_text(DockSide side) {
  return kDockSide[static_cast<uint8_t>(side)];
}

}  // namespace kiz_base::lib
