#include <kiz_base/calendar/calendar.hpp>

#include <kiz_base/lib/prop_decoders.hpp>

namespace kiz_base::calendar {

namespace {

using namespace kiz_base::lib;
using P = CalendarProps;

constexpr auto kTable = join_fields<P>(
    std::array<PropField<P>, 3>{
        value_field<&P::value>("value", decode_date_value),
        value_field<&P::default_value, &defaults::single_no_date<CalendarDate>>(
            "defaultValue", decode_default_date_value),
        value_field<&P::range>("range", decode_bool),
    },
    grid_date_fields<P>(), grid_part_fields<P>());
static_assert(kTable.size() == 20);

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
  return set_record_prop(props, name, std::move(value));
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
