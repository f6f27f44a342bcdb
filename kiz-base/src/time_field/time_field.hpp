// The hosted `TimeField`: its props record, its props schema (its events
// schema is the calendar's) and its factory. The field's drawing is not
// part of this build.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <kiz_base/lib/decode.hpp>
#include <kiz_base/lib/prop_table.hpp>
#include <kiz_base/lib/widget_paths.hpp>

namespace kiz_base::time_field {

using kiz_core::base::SharedStr;
using kiz_core::element::prop::PropSlot;

using Text = std::optional<SharedStr>;

// TimeFieldProps: one signal-backed slot per schema entry, in schema order.
struct TimeFieldProps {
  PropSlot<std::optional<lib::TimeOfDay>> value;
  PropSlot<lib::TimeOfDay> default_value;
  PropSlot<lib::TimePrecision> precision;
  PropSlot<lib::HourCycle> hour_cycle;
  PropSlot<bool> disabled;
  PropSlot<Text> accessibility_label;
  PropSlot<Text> segment_class;
  PropSlot<lib::SecondaryStyle> segment_style;
  PropSlot<Text> separator_class;
  PropSlot<lib::SecondaryStyle> separator_style;
  PropSlot<lib::RenderFn> render_segment;

  static std::span<const lib::PropField<TimeFieldProps>> table();
  static TimeFieldProps new_();
  std::expected<bool, std::string> set_prop(std::string_view name,
                                            std::optional<kiz_core::base::AnyRc> value);
};

struct TimeField {
  using Props = TimeFieldProps;
  static constexpr std::string_view kTypePath = lib::kTimeFieldPath;

  static std::vector<lib::PropSpec> prop_names(lib::TypeCollector& types);

  static Props new_props() { return TimeFieldProps::new_(); }
  static std::expected<void, std::string> set_prop(Props& props, std::string_view name,
                                                   std::optional<kiz_core::base::AnyRc> value);
  static void take_props(Props& props, const Props& other);
  static kiz_core::element::Element view(const Props& props, uint32_t component_id);
  static std::unique_ptr<lib::HostedComponent> new_hosted();
};

}  // namespace kiz_base::time_field
