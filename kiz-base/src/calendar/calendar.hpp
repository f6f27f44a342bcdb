// The hosted `Calendar`: its props record, its props and events schemas and
// its factory. The calendar's drawing is not part of this build.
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

namespace kiz_base::calendar {

// CalendarProps: the dates (without a time part) and whether a range is
// picked, then the month grid's props.
struct CalendarProps : CalendarGridProps {
  PropSlot<lib::DateValue> value;
  PropSlot<lib::DateValue> default_value;
  PropSlot<bool> range;

  static std::span<const lib::PropField<CalendarProps>> table();
  static CalendarProps new_();
  std::expected<bool, std::string> set_prop(std::string_view name,
                                            std::optional<kiz_core::base::AnyRc> value);
};

struct Calendar {
  using Props = CalendarProps;
  static constexpr std::string_view kTypePath = lib::kCalendarPath;

  static std::vector<lib::PropSpec> prop_names(lib::TypeCollector& types);
  // event_names: change; also the events schema of `TimeField`.
  static std::vector<lib::EventSpec> event_names(lib::TypeCollector& types);

  static Props new_props() { return CalendarProps::new_(); }
  static std::expected<void, std::string> set_prop(Props& props, std::string_view name,
                                                   std::optional<kiz_core::base::AnyRc> value);
  static void take_props(Props& props, const Props& other);
  static kiz_core::element::Element view(const Props& props, uint32_t component_id);
  static std::unique_ptr<lib::HostedComponent> new_hosted();
};

}  // namespace kiz_base::calendar
