#include <kiz_base/lib/dates.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace kiz_base::lib {

namespace {

using kiz_core::element::HostResult;
using kiz_core::element::HostValueKind;

// The UTF-8 length of a Unicode white-space character at the start of
// `text`, or 0.
std::size_t leading_space(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(0);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  if (text.size() >= 2 && b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
  if (text.size() >= 3) {
    const uint32_t c = (uint32_t{b0} << 16) | (uint32_t{byte(1)} << 8) | byte(2);
    if (c == 0xE19A80 || (c >= 0xE28080 && c <= 0xE2808A) || c == 0xE280A8 || c == 0xE280A9 ||
        c == 0xE280AF || c == 0xE2819F || c == 0xE38080) {
      return 3;
    }
  }
  return 0;
}

// The length of a Unicode white-space character that ends `text`, or 0.
std::size_t trailing_space(std::string_view text) {
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
    const std::string_view tail = text.substr(text.size() - n);
    if (leading_space(tail) == n) return n;
  }
  return 0;
}

std::string_view trim(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

// A run of 1 to `max_digits` digits at `pos`.
std::optional<int64_t> digits(std::string_view text, std::size_t& pos, std::size_t max_digits) {
  const std::size_t start = pos;
  int64_t value = 0;
  while (pos < text.size() && pos - start < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

bool is_leap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int64_t year, int month) {
  constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

std::optional<TimeOfDay> parse_time(std::string_view text, bool with_seconds) {
  std::size_t pos = 0;
  const auto hours = digits(text, pos, 2);
  if (!hours || !expect(text, pos, ':')) return std::nullopt;
  const auto minutes = digits(text, pos, 2);
  if (!minutes) return std::nullopt;
  int64_t seconds = 0;
  if (with_seconds) {
    if (!expect(text, pos, ':')) return std::nullopt;
    const auto s = digits(text, pos, 2);
    if (!s) return std::nullopt;
    seconds = *s;
  }
  if (pos != text.size() || *hours > 23 || *minutes > 59 || seconds > 59) return std::nullopt;
  return TimeOfDay{static_cast<uint32_t>(*hours * 3600 + *minutes * 60 + seconds), 0};
}

// A value's text, trimmed, when the host gives it as a string.
std::optional<std::string> text_of(const HostValue& value) { return value.as_string(); }

template <class D>
using ElementDecoder = Decoded<std::optional<D>> (*)(const HostValue&);

template <class D>
Decoded<DateValueOf<D>> decode_date_value(const HostValue& value, ElementDecoder<D> decode) {
  using Out = Decoded<DateValueOf<D>>;
  HostResult<std::optional<uint64_t>> length = value.array_len();
  if (!length) return Out(std::unexpected(std::move(length.error())));
  if (!*length) {
    auto single = decode(value);
    if (!single) return Out(std::unexpected(std::move(single.error())));
    return Out(DateValueOf<D>(std::move(*single)));
  }
  if (**length != 2) return Out(std::unexpected(value.type_error(kExpectRange)));
  DateRange<D> range;
  for (uint64_t i = 0; i < 2; ++i) {
    HostResult<HostValue> element = value.get_index(i);
    if (!element) return Out(std::unexpected(std::move(element.error())));
    auto date = decode(*element);
    if (!date) return Out(std::unexpected(std::move(date.error())));
    (i == 0 ? range.start : range.end) = std::move(*date);
  }
  return Out(DateValueOf<D>(std::move(range)));
}

// A whole number of magnitude below 1000000, clamped to i32.
std::optional<int32_t> year_of(const HostValue& element) {
  const std::optional<double> n = element.as_number();
  if (!n || !(std::fabs(*n) < 1000000.0) || std::trunc(*n) != *n) return std::nullopt;
  return static_cast<int32_t>(*n);
}

}  // namespace

std::optional<CalendarDate> parse_iso_date(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  const auto year = digits(text, pos, 6);
  if (!year || !expect(text, pos, '-')) return std::nullopt;
  const auto month = digits(text, pos, 2);
  if (!month || !expect(text, pos, '-')) return std::nullopt;
  const auto day = digits(text, pos, 2);
  if (!day || pos != text.size()) return std::nullopt;
  const int64_t y = negative ? -*year : *year;
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(y, static_cast<int>(*month))) {
    return std::nullopt;
  }
  return CalendarDate{static_cast<int32_t>(y), static_cast<uint8_t>(*month),
                      static_cast<uint8_t>(*day)};
}

std::optional<TimeOfDay> parse_time_of_day(std::string_view text) {
  if (auto with_seconds = parse_time(text, true)) return with_seconds;
  return parse_time(text, false);
}

Decoded<std::optional<CalendarDate>> to_optional_date(const HostValue& value) {
  if (value.is_nullish()) return std::optional<CalendarDate>();
  const std::optional<std::string> text = text_of(value);
  if (!text) return std::unexpected(value.type_error(kExpectDate));
  std::optional<CalendarDate> date = parse_iso_date(trim(*text));
  if (!date) return std::unexpected(value.type_error(kExpectDate));
  return date;
}

Decoded<std::optional<DateTime>> to_optional_date_time(const HostValue& value) {
  if (value.is_nullish()) return std::optional<DateTime>();
  const std::optional<std::string> text = text_of(value);
  if (!text) return std::unexpected(value.type_error(kExpectDateTime));
  const std::string_view trimmed = trim(*text);
  const std::size_t split = trimmed.find_first_of("T ");
  std::optional<CalendarDate> date;
  std::optional<TimeOfDay> time = TimeOfDay{};
  if (split == std::string_view::npos) {
    date = parse_iso_date(trimmed);
  } else {
    date = parse_iso_date(trim(trimmed.substr(0, split)));
    time = parse_time_of_day(trim(trimmed.substr(split + 1)));
  }
  if (!date || !time) return std::unexpected(value.type_error(kExpectDateTime));
  return std::optional<DateTime>(DateTime{*date, *time});
}

Decoded<TimeOfDay> to_time_of_day(const HostValue& value) {
  const std::optional<std::string> text = text_of(value);
  if (!text) return std::unexpected(value.type_error(kExpectTimeOfDay));
  std::optional<TimeOfDay> time = parse_time_of_day(trim(*text));
  if (!time) return std::unexpected(value.type_error(kExpectTimeOfDay));
  return *time;
}

Decoded<DateValue> to_date_value(const HostValue& value) {
  return decode_date_value<CalendarDate>(value, &to_optional_date);
}

Decoded<DateTimeValue> to_date_selection(const HostValue& value) {
  return decode_date_value<DateTime>(value, &to_optional_date_time);
}

Decoded<YearRange> to_year_range(const HostValue& value) {
  HostResult<std::optional<uint64_t>> length = value.array_len();
  if (!length) return std::unexpected(std::move(length.error()));
  std::array<std::optional<int32_t>, 2> years;
  for (uint64_t i = 0; i < 2; ++i) {
    HostResult<HostValue> element = value.get_index(i);
    if (!element) return std::unexpected(std::move(element.error()));
    years[i] = year_of(*element);
  }
  if (*length != std::optional<uint64_t>(2) || !years[0] || !years[1] || *years[0] >= *years[1]) {
    return std::unexpected(value.type_error(kExpectYearRange));
  }
  return YearRange{*years[0], *years[1]};
}

Decoded<std::optional<CalendarDate>> optional_date_property(const HostValue& object,
                                                            std::string_view name) {
  HostResult<HostValue> property = object.get_property(name);
  if (!property) return std::unexpected(std::move(property.error()));
  return to_optional_date(*property);
}

Decoded<DateMatcher> to_date_matcher(const HostValue& value) {
  switch (value.kind()) {
    case HostValueKind::Array:
    case HostValueKind::Object: {
      HostResult<std::optional<uint64_t>> length = value.array_len();
      if (!length) return std::unexpected(std::move(length.error()));
      if (*length) {
        date_matcher::DaysOfWeek matcher;
        matcher.days.reserve(**length);
        for (uint64_t i = 0; i < **length; ++i) {
          HostResult<HostValue> element = value.get_index(i);
          if (!element) return std::unexpected(std::move(element.error()));
          const std::optional<double> n = element->as_number();
          if (!n || !(*n >= 0.0 && *n < 7.0) || std::trunc(*n) != *n) {
            return std::unexpected(value.type_error(kExpectDaysOfWeek));
          }
          matcher.days.push_back(static_cast<int32_t>(*n));
        }
        return DateMatcher(std::move(matcher));
      }
      date_matcher::FromTo from_to;
      for (auto [name, slot] : {std::pair("from", &from_to.from), std::pair("to", &from_to.to)}) {
        auto date = optional_date_property(value, name);
        if (!date) return std::unexpected(std::move(date.error()));
        *slot = *date;
      }
      if (from_to.from || from_to.to) return DateMatcher(from_to);
      date_matcher::BeforeAfter before_after;
      for (auto [name, slot] :
           {std::pair("before", &before_after.before), std::pair("after", &before_after.after)}) {
        auto date = optional_date_property(value, name);
        if (!date) return std::unexpected(std::move(date.error()));
        *slot = *date;
      }
      return DateMatcher(before_after);
    }
    case HostValueKind::Function: {
      auto function = value.to_function();
      if (!function) return std::unexpected(std::move(function.error()));
      return DateMatcher(date_matcher::HostFunction{std::move(*function)});
    }
    default:
      return std::unexpected(value.type_error(kExpectDateMatcher));
  }
}

Decoded<DatePreset> to_date_preset(const HostValue& value) {
  if (value.kind() != HostValueKind::Object) return std::unexpected(value.type_error("an object"));
  auto label = value.optional_property("label", [](const HostValue& v) { return v.to_shared_str(); });
  if (!label) return std::unexpected(std::move(label.error()));
  if (!*label) return std::unexpected(std::string("`label` is missing"));
  auto selection = value.optional_property("value", &to_date_selection);
  if (!selection) return std::unexpected(std::move(selection.error()));
  if (!*selection) return std::unexpected(std::string("`value` is missing"));
  return DatePreset{std::move(**label), std::move(**selection)};
}

}  // namespace kiz_base::lib
