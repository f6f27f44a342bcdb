#include <kiz_base/calendar/calendar.hpp>

#include <kiz_base/lib/prop_decoders.hpp>

namespace kiz_base::calendar {

namespace {

using namespace kiz_base::lib;
using P = CalendarProps;

constexpr PropField<P> kTable[] = {
    value_field<&P::value>("value", decode_date_value),
    value_field<&P::default_value, &defaults::single_no_date<CalendarDate>>(
        "defaultValue", decode_default_date_value),
    value_field<&P::range>("range", decode_bool),
    value_field<&P::number_of_months, &defaults::one>("numberOfMonths", decode_u32),
    value_field<&P::first_day_of_week>("firstDayOfWeek", decode_u32),
    value_field<&P::disabled_matcher>("disabledMatcher", decode_optional_date_matcher),
    value_field<&P::year_range>("yearRange", decode_optional_year_range),
    value_field<&P::previous_accessibility_label>("previousAccessibilityLabel",
                                                  decode_optional_text),
    value_field<&P::next_accessibility_label>("nextAccessibilityLabel", decode_optional_text),
    value_field<&P::header_class>("headerClass", decode_optional_text),
    value_field<&P::header_style>("headerStyle", decode_style),
    value_field<&P::body_class>("bodyClass", decode_optional_text),
    value_field<&P::body_style>("bodyStyle", decode_style),
    value_field<&P::month_class>("monthClass", decode_optional_text),
    value_field<&P::month_style>("monthStyle", decode_style),
    value_field<&P::row_class>("rowClass", decode_optional_text),
    value_field<&P::row_style>("rowStyle", decode_style),
    value_field<&P::item_class>("itemClass", decode_optional_text),
    value_field<&P::item_style>("itemStyle", decode_style_2),
    render_field<&P::render_item, "renderItem">(),
};
static_assert(std::size(kTable) == 20);

}  // namespace

std::span<const PropField<CalendarProps>> CalendarProps::table() { return kTable; }

CalendarProps CalendarProps::new_() { return make_props<P>(kTable); }

std::expected<bool, std::string> CalendarProps::set_prop(std::string_view name,
                                                         std::optional<AnyRc> value) {
  return set_by_name<P>(kTable, *this, name, std::move(value));
}

std::vector<PropSpec> Calendar::prop_names(TypeCollector&) { return schema_of<P>(kTable); }

std::vector<EventSpec> Calendar::event_names(TypeCollector&) {
  std::vector<EventSpec> out;
  out.reserve(1);
  out.push_back(payload_event("change"));
  return out;
}

std::expected<void, std::string> Calendar::set_prop(Props& props, std::string_view name,
                                                    std::optional<AnyRc> value) {
  std::expected<bool, std::string> changed = props.set_prop(name, std::move(value));
  if (!changed) return std::unexpected(std::move(changed.error()));
  return {};
}

void Calendar::take_props(Props& props, const Props& other) { take_all<P>(kTable, props, other); }

kiz_core::element::Element Calendar::view(const Props&, uint32_t) {
  // FIXME: the calendar's drawing joins with the calendar widget.
  return unbuilt_view(kTypePath);
}

std::unique_ptr<HostedComponent> Calendar::new_hosted() {
  return HostedInstance<Calendar>::new_hosted();
}

}  // namespace kiz_base::calendar
