#include <kiz_base/date_picker/date_picker.hpp>

#include <kiz_base/lib/prop_decoders.hpp>

namespace kiz_base::date_picker {

namespace {

using namespace kiz_base::lib;
using P = DatePickerProps;

DockSide bottom() { return DockSide::Bottom; }

constexpr auto kTable = join_fields<P>(
    std::array<PropField<P>, 13>{
        value_field<&P::value>("value", decode_date_selection),
        value_field<&P::default_value, &defaults::single_no_date<DateTime>>(
            "defaultValue", decode_default_date_selection),
        value_field<&P::range>("range", decode_bool),
        value_field<&P::open>("open", decode_optional_bool),
        value_field<&P::default_open>("defaultOpen", decode_bool),
        value_field<&P::disabled>("disabled", decode_bool),
        value_field<&P::accessibility_label>("accessibilityLabel", decode_optional_text),
        value_field<&P::date_format>("dateFormat", decode_optional_text),
        value_field<&P::time_precision>("timePrecision", decode_optional_time_precision),
        value_field<&P::hour_cycle>("hourCycle", decode_hour_cycle),
        value_field<&P::default_time>("defaultTime", decode_optional_time_of_day),
        value_field<&P::cleanable>("cleanable", decode_bool),
        value_field<&P::presets>("presets", decode_date_presets),
    },
    calendar::grid_date_fields<P>(),
    std::array<PropField<P>, 16>{
        value_field<&P::placement, &bottom>("placement", decode_side),
        value_field<&P::align>("align", decode_alignment),
        value_field<&P::offset>("offset", decode_f32),
        value_field<&P::margin>("margin", decode_f32),
        value_field<&P::popup_class>("popupClass", decode_optional_text),
        value_field<&P::popup_style>("popupStyle", decode_style),
        value_field<&P::backdrop_class>("backdropClass", decode_optional_text),
        value_field<&P::backdrop_style>("backdropStyle", decode_style),
        value_field<&P::content_class>("contentClass", decode_optional_text),
        value_field<&P::content_style>("contentStyle", decode_style),
        value_field<&P::presets_class>("presetsClass", decode_optional_text),
        value_field<&P::presets_style>("presetsStyle", decode_style),
        value_field<&P::preset_class>("presetClass", decode_optional_text),
        value_field<&P::preset_style>("presetStyle", decode_style_2),
        value_field<&P::calendar_class>("calendarClass", decode_optional_text),
        value_field<&P::calendar_style>("calendarStyle", decode_style),
    },
    calendar::grid_part_fields<P>(),
    std::array<PropField<P>, 16>{
        value_field<&P::time_class>("timeClass", decode_optional_text),
        value_field<&P::time_style>("timeStyle", decode_style),
        element_field<&P::time_label>("timeLabel"),
        value_field<&P::time_field_class>("timeFieldClass", decode_optional_text),
        value_field<&P::time_field_style>("timeFieldStyle", decode_style),
        value_field<&P::time_accessibility_label>("timeAccessibilityLabel", decode_optional_text),
        value_field<&P::segment_class>("segmentClass", decode_optional_text),
        value_field<&P::segment_style>("segmentStyle", decode_style_2),
        value_field<&P::separator_class>("separatorClass", decode_optional_text),
        value_field<&P::separator_style>("separatorStyle", decode_style_2),
        render_field<&P::render_segment, "renderSegment">(),
        value_field<&P::clear_button_class>("clearButtonClass", decode_optional_text),
        value_field<&P::clear_button_style>("clearButtonStyle", decode_style),
        element_field<&P::clear_button>("clearButton"),
        value_field<&P::clear_button_accessibility_label>("clearButtonAccessibilityLabel",
                                                          decode_optional_text),
        element_field<&P::trigger>("trigger"),
    });
static_assert(kTable.size() == 62);

}  // namespace

std::span<const PropField<DatePickerProps>> DatePickerProps::table() { return kTable; }

DatePickerProps DatePickerProps::new_() { return make_props<P>(kTable); }

std::expected<bool, std::string> DatePickerProps::set_prop(std::string_view name,
                                                           std::optional<AnyRc> value) {
  return set_by_name<P>(kTable, *this, name, std::move(value));
}

bool DatePickerProps::assign_element(std::string_view name, PropInput<SlotName> input) {
  return assign_slot_by_name<P>(kTable, *this, name, std::move(input));
}

std::vector<PropSpec> DatePicker::prop_names(TypeCollector&) { return schema_of<P>(kTable); }

std::vector<EventSpec> DatePicker::event_names(TypeCollector&) {
  std::vector<EventSpec> out;
  out.reserve(5);
  out.push_back(payload_event("change"));
  out.push_back(payload_event("openChange"));
  out.push_back(void_event("open"));
  out.push_back(void_event("close"));
  out.push_back(void_event("cancel"));
  return out;
}

std::expected<void, std::string> DatePicker::set_prop(Props& props, std::string_view name,
                                                      std::optional<AnyRc> value) {
  return set_record_prop(props, name, std::move(value));
}

void DatePicker::take_props(Props& props, const Props& other) { take_all<P>(kTable, props, other); }

void DatePicker::set_slot(Props& props, std::string_view name, bool present) {
  set_slot_by_name<P>(kTable, props, name, present);
}

kiz_core::element::Element DatePicker::view(const Props&, uint32_t) {
  // FIXME: the picker's drawing joins with the date picker widget.
  return unbuilt_view(kTypePath);
}

std::unique_ptr<HostedComponent> DatePicker::new_hosted() {
  return HostedInstance<DatePicker>::new_hosted();
}

}  // namespace kiz_base::date_picker
