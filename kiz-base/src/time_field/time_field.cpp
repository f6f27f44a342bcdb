#include <kiz_base/time_field/time_field.hpp>

#include <kiz_base/lib/prop_decoders.hpp>

namespace kiz_base::time_field {

namespace {

using namespace kiz_base::lib;
using P = TimeFieldProps;

constexpr PropField<P> kTable[] = {
    value_field<&P::value>("value", decode_optional_time_of_day),
    value_field<&P::default_value>("defaultValue", decode_time_of_day),
    value_field<&P::precision>("precision", decode_time_precision),
    value_field<&P::hour_cycle>("hourCycle", decode_hour_cycle),
    value_field<&P::disabled>("disabled", decode_bool),
    value_field<&P::accessibility_label>("accessibilityLabel", decode_optional_text),
    value_field<&P::segment_class>("segmentClass", decode_optional_text),
    value_field<&P::segment_style>("segmentStyle", decode_style_2),
    value_field<&P::separator_class>("separatorClass", decode_optional_text),
    value_field<&P::separator_style>("separatorStyle", decode_style_2),
    render_field<&P::render_segment, "renderSegment">(),
};
static_assert(std::size(kTable) == 11);

}  // namespace

std::span<const PropField<TimeFieldProps>> TimeFieldProps::table() { return kTable; }

TimeFieldProps TimeFieldProps::new_() { return make_props<P>(kTable); }

std::expected<bool, std::string> TimeFieldProps::set_prop(std::string_view name,
                                                          std::optional<AnyRc> value) {
  return set_by_name<P>(kTable, *this, name, std::move(value));
}

std::vector<PropSpec> TimeField::prop_names(TypeCollector&) { return schema_of<P>(kTable); }

std::expected<void, std::string> TimeField::set_prop(Props& props, std::string_view name,
                                                     std::optional<AnyRc> value) {
  return set_record_prop(props, name, std::move(value));
}

void TimeField::take_props(Props& props, const Props& other) { take_all<P>(kTable, props, other); }

kiz_core::element::Element TimeField::view(const Props&, uint32_t) {
  // FIXME: the field's drawing joins with the time field widget.
  return unbuilt_view(kTypePath);
}

std::unique_ptr<HostedComponent> TimeField::new_hosted() {
  return HostedInstance<TimeField>::new_hosted();
}

}  // namespace kiz_base::time_field
