// The hosted `DatePicker`: its props record, its props and events schemas
// and its factory. The picker's drawing is not part of this build.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <kiz_base/calendar/calendar_grid.hpp>
#include <kiz_base/lib/decode.hpp>
#include <kiz_base/lib/prop_table.hpp>
#include <kiz_base/lib/widget_paths.hpp>

namespace kiz_base::date_picker {

using kiz_core::base::SharedStr;
using kiz_core::element::ElementStyle;
using kiz_core::element::prop::PropSlot;
using lib::SlotName;

using Text = std::optional<SharedStr>;

// DatePickerProps: the picker's own props and those of its month grid.
struct DatePickerProps : calendar::CalendarGridProps {
  PropSlot<lib::DateTimeValue> value;
  PropSlot<lib::DateTimeValue> default_value;
  PropSlot<bool> range;
  PropSlot<std::optional<bool>> open;
  PropSlot<bool> default_open;
  PropSlot<bool> disabled;
  PropSlot<Text> accessibility_label;
  PropSlot<Text> date_format;
  PropSlot<std::optional<lib::TimePrecision>> time_precision;
  PropSlot<lib::HourCycle> hour_cycle;
  PropSlot<std::optional<lib::TimeOfDay>> default_time;
  PropSlot<bool> cleanable;
  PropSlot<std::vector<lib::DatePreset>> presets;
  PropSlot<lib::DockSide> placement;
  PropSlot<lib::Alignment> align;
  PropSlot<float> offset;
  PropSlot<float> margin;
  PropSlot<Text> popup_class;
  PropSlot<ElementStyle> popup_style;
  PropSlot<Text> backdrop_class;
  PropSlot<ElementStyle> backdrop_style;
  PropSlot<Text> content_class;
  PropSlot<ElementStyle> content_style;
  PropSlot<Text> presets_class;
  PropSlot<ElementStyle> presets_style;
  PropSlot<Text> preset_class;
  PropSlot<lib::SecondaryStyle> preset_style;
  PropSlot<Text> calendar_class;
  PropSlot<ElementStyle> calendar_style;
  PropSlot<Text> time_class;
  PropSlot<ElementStyle> time_style;
  PropSlot<SlotName> time_label;
  PropSlot<Text> time_field_class;
  PropSlot<ElementStyle> time_field_style;
  PropSlot<Text> time_accessibility_label;
  PropSlot<Text> segment_class;
  PropSlot<lib::SecondaryStyle> segment_style;
  PropSlot<Text> separator_class;
  PropSlot<lib::SecondaryStyle> separator_style;
  PropSlot<lib::RenderFn> render_segment;
  PropSlot<Text> clear_button_class;
  PropSlot<ElementStyle> clear_button_style;
  PropSlot<SlotName> clear_button;
  PropSlot<Text> clear_button_accessibility_label;
  PropSlot<SlotName> trigger;

  // table: the record's props table (62 entries).
  static std::span<const lib::PropField<DatePickerProps>> table();
  // new_: every prop at its default, made under the current owner.
  static DatePickerProps new_();
  // set_prop: prop `name` from a decoded value, or its default for none.
  std::expected<bool, std::string> set_prop(std::string_view name,
                                            std::optional<kiz_core::base::AnyRc> value);
  // assign_element: gives "trigger", "clearButton" or "timeLabel" a value
  // or binding; false (nothing written) for any other name.
  bool assign_element(std::string_view name, lib::PropInput<SlotName> input);
};

struct DatePicker {
  using Props = DatePickerProps;
  static constexpr std::string_view kTypePath = lib::kDatePickerPath;

  static std::vector<lib::PropSpec> prop_names(lib::TypeCollector& types);
  // event_names: change, openChange, open, close, cancel.
  static std::vector<lib::EventSpec> event_names(lib::TypeCollector& types);

  static Props new_props() { return DatePickerProps::new_(); }
  static std::expected<void, std::string> set_prop(Props& props, std::string_view name,
                                                   std::optional<kiz_core::base::AnyRc> value);
  static void take_props(Props& props, const Props& other);
  static void set_slot(Props& props, std::string_view name, bool present);
  static kiz_core::element::Element view(const Props& props, uint32_t component_id);
  static std::unique_ptr<lib::HostedComponent> new_hosted();
};

}  // namespace kiz_base::date_picker
