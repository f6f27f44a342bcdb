// The hosted `Calendar`: its props record, its props and events schemas and
// its factory. The calendar's drawing is not part of this build.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <kiz_base/lib/decode.hpp>
#include <kiz_base/lib/prop_table.hpp>
#include <kiz_base/lib/widget_paths.hpp>

namespace kiz_base::calendar {

using kiz_core::base::SharedStr;
using kiz_core::element::ElementStyle;
using kiz_core::element::prop::PropSlot;

using Text = std::optional<SharedStr>;

// CalendarProps: one signal-backed slot per schema entry, in schema order.
// Its dates have no time part.
struct CalendarProps {
  PropSlot<lib::DateValue> value;
  PropSlot<lib::DateValue> default_value;
  PropSlot<bool> range;
  PropSlot<uint32_t> number_of_months;
  PropSlot<uint32_t> first_day_of_week;
  PropSlot<std::optional<lib::DateMatcher>> disabled_matcher;
  PropSlot<std::optional<lib::YearRange>> year_range;
  PropSlot<Text> previous_accessibility_label;
  PropSlot<Text> next_accessibility_label;
  PropSlot<Text> header_class;
  PropSlot<ElementStyle> header_style;
  PropSlot<Text> body_class;
  PropSlot<ElementStyle> body_style;
  PropSlot<Text> month_class;
  PropSlot<ElementStyle> month_style;
  PropSlot<Text> row_class;
  PropSlot<ElementStyle> row_style;
  PropSlot<Text> item_class;
  PropSlot<lib::SecondaryStyle> item_style;
  PropSlot<lib::RenderFn> render_item;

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
