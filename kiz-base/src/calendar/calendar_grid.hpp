// The props of the month grid, which `Calendar` and the calendar inside
// `DatePicker` both take: which months show and which days can be picked,
// and the classes, styles and labels of the grid's parts.
//
// A record that shows a month grid derives from `CalendarGridProps`; its
// props table takes the grid's entries as two groups, each at the place the
// record's schema gives it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <kiz_base/lib/prop_table.hpp>

namespace kiz_base::calendar {

using kiz_core::base::SharedStr;
using kiz_core::element::ElementStyle;
using kiz_core::element::prop::PropSlot;

struct CalendarGridProps {
  PropSlot<uint32_t> number_of_months;
  PropSlot<uint32_t> first_day_of_week;
  PropSlot<std::optional<lib::DateMatcher>> disabled_matcher;
  PropSlot<std::optional<lib::YearRange>> year_range;
  PropSlot<std::optional<SharedStr>> previous_accessibility_label;
  PropSlot<std::optional<SharedStr>> next_accessibility_label;
  PropSlot<std::optional<SharedStr>> header_class;
  PropSlot<ElementStyle> header_style;
  PropSlot<std::optional<SharedStr>> body_class;
  PropSlot<ElementStyle> body_style;
  PropSlot<std::optional<SharedStr>> month_class;
  PropSlot<ElementStyle> month_style;
  PropSlot<std::optional<SharedStr>> row_class;
  PropSlot<ElementStyle> row_style;
  PropSlot<std::optional<SharedStr>> item_class;
  PropSlot<lib::SecondaryStyle> item_style;
  PropSlot<lib::RenderFn> render_item;
};

// grid_date_fields<P>: numberOfMonths (1), firstDayOfWeek (0),
// disabledMatcher and yearRange (absent).
template <class P>
constexpr std::array<lib::PropField<P>, 4> grid_date_fields() {
  using G = CalendarGridProps;
  using namespace kiz_base::lib;
  return {
      value_field<P, &G::number_of_months, &defaults::one>("numberOfMonths", decode_u32),
      value_field<P, &G::first_day_of_week>("firstDayOfWeek", decode_u32),
      value_field<P, &G::disabled_matcher>("disabledMatcher", decode_optional_date_matcher),
      value_field<P, &G::year_range>("yearRange", decode_optional_year_range),
  };
}

// grid_part_fields<P>: the two arrow labels, the classes and styles of the
// header, body, month, row and item, and renderItem.
template <class P>
constexpr std::array<lib::PropField<P>, 13> grid_part_fields() {
  using G = CalendarGridProps;
  using namespace kiz_base::lib;
  return {
      value_field<P, &G::previous_accessibility_label>("previousAccessibilityLabel",
                                                       decode_optional_text),
      value_field<P, &G::next_accessibility_label>("nextAccessibilityLabel", decode_optional_text),
      value_field<P, &G::header_class>("headerClass", decode_optional_text),
      value_field<P, &G::header_style>("headerStyle", decode_style),
      value_field<P, &G::body_class>("bodyClass", decode_optional_text),
      value_field<P, &G::body_style>("bodyStyle", decode_style),
      value_field<P, &G::month_class>("monthClass", decode_optional_text),
      value_field<P, &G::month_style>("monthStyle", decode_style),
      value_field<P, &G::row_class>("rowClass", decode_optional_text),
      value_field<P, &G::row_style>("rowStyle", decode_style),
      value_field<P, &G::item_class>("itemClass", decode_optional_text),
      value_field<P, &G::item_style>("itemStyle", decode_style_2),
      render_field<P, &G::render_item, "renderItem">(),
  };
}

}  // namespace kiz_base::calendar
