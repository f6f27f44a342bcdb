// Date and time values that the calendar, the date picker and the time field
// take from scripts: ISO dates, times of day, ranges as two-element arrays,
// year ranges, date matchers and presets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/host_value.hpp>

namespace kiz_base::lib {

using kiz_core::element::Decoded;
using kiz_core::element::HostValue;

// CalendarDate: a proleptic Gregorian date.
struct CalendarDate {
  int32_t year = 1970;
  uint8_t month = 1;  // 1 to 12
  uint8_t day = 1;    // 1 to the month's length
  friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

// TimeOfDay: seconds since midnight and nanoseconds.
struct TimeOfDay {
  uint32_t seconds = 0;
  uint32_t nanoseconds = 0;
  friend auto operator<=>(const TimeOfDay&, const TimeOfDay&) = default;
};

struct DateTime {
  CalendarDate date;
  TimeOfDay time;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// DateValue: absent, one optional date, or a range of two optional dates.
template <class D>
struct DateRange {
  std::optional<D> start;
  std::optional<D> end;
  friend bool operator==(const DateRange&, const DateRange&) = default;
};
namespace date_value {
struct Absent {
  friend bool operator==(const Absent&, const Absent&) = default;
};
}  // namespace date_value
template <class D>
using DateValueOf = std::variant<date_value::Absent, std::optional<D>, DateRange<D>>;
using DateValue = DateValueOf<CalendarDate>;
using DateTimeValue = DateValueOf<DateTime>;

// YearRange: start below end.
struct YearRange {
  int32_t start = 0;
  int32_t end = 0;
  friend bool operator==(const YearRange&, const YearRange&) = default;
};

// DateMatcher: a rule that marks days.
namespace date_matcher {
// Rules compare by content; functions by identity.
struct DaysOfWeek {
  std::vector<int32_t> days;  // 0 (Sunday) to 6, in the order given
  friend bool operator==(const DaysOfWeek&, const DaysOfWeek&) = default;
};
struct BeforeAfter {
  std::optional<CalendarDate> before;
  std::optional<CalendarDate> after;
  friend bool operator==(const BeforeAfter&, const BeforeAfter&) = default;
};
struct FromTo {
  std::optional<CalendarDate> from;
  std::optional<CalendarDate> to;
  friend bool operator==(const FromTo&, const FromTo&) = default;
};
struct HostFunction {
  std::shared_ptr<kiz_core::element::HostFunction> function;
  friend bool operator==(const HostFunction& a, const HostFunction& b) noexcept {
    return a.function == b.function;
  }
};
struct NativeFunction {
  std::shared_ptr<const std::function<bool(const CalendarDate&)>> predicate;
  friend bool operator==(const NativeFunction& a, const NativeFunction& b) noexcept {
    return a.predicate == b.predicate;
  }
};
}  // namespace date_matcher
using DateMatcher = std::variant<date_matcher::DaysOfWeek, date_matcher::BeforeAfter,
                                 date_matcher::FromTo, date_matcher::HostFunction,
                                 date_matcher::NativeFunction>;

struct DatePreset {
  kiz_core::base::SharedStr label;
  DateTimeValue value;
  friend bool operator==(const DatePreset&, const DatePreset&) = default;
};

inline constexpr std::string_view kExpectDate = "an ISO date (`2026-10-28`) or null";
inline constexpr std::string_view kExpectDateTime =
    "an ISO date (`2026-10-28`), a date and time (`2026-10-28T09:30`) or null";
inline constexpr std::string_view kExpectTimeOfDay = "a time of day (`09:30`, `09:30:15`)";
inline constexpr std::string_view kExpectRange = "`[start, end]`";
inline constexpr std::string_view kExpectYearRange =
    "`[start, end]`, two years, the end after the start";
inline constexpr std::string_view kExpectDateMatcher = "a `DateMatcher`";
inline constexpr std::string_view kExpectDaysOfWeek = "days of the week, 0 (Sunday) to 6";

// The text parsers behind the decoders: "%Y-%m-%d", "%H:%M:%S" and "%H:%M",
// parsed whole.
std::optional<CalendarDate> parse_iso_date(std::string_view text);
std::optional<TimeOfDay> parse_time_of_day(std::string_view text);  // with or without seconds

Decoded<std::optional<CalendarDate>> to_optional_date(const HostValue& value);
Decoded<std::optional<DateTime>> to_optional_date_time(const HostValue& value);
Decoded<TimeOfDay> to_time_of_day(const HostValue& value);
Decoded<DateValue> to_date_value(const HostValue& value);
Decoded<DateTimeValue> to_date_selection(const HostValue& value);
Decoded<YearRange> to_year_range(const HostValue& value);
Decoded<DateMatcher> to_date_matcher(const HostValue& value);
// optional_date_property: property `name` as an optional date (nullish and
// missing give none); a decode error is returned as the date decoder gives it.
Decoded<std::optional<CalendarDate>> optional_date_property(const HostValue& object,
                                                            std::string_view name);
Decoded<DatePreset> to_date_preset(const HostValue& value);

}  // namespace kiz_base::lib
