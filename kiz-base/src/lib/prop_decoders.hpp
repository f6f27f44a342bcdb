// The prop decoders of the props schemas: each is a fixed combination of a
// base decoder, a rule for undefined and null, and the boxing of the result
// into a shared value tagged with the value type's identity.
//
// A decoder takes the host value by reference and never releases it; its
// error is the base decoder's text, unchanged.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include <kiz_core/element/script/stubs.hpp>

#include <kiz_base/lib/dates.hpp>
#include <kiz_base/lib/decode.hpp>
#include <kiz_base/lib/dock_values.hpp>
#include <kiz_base/lib/geometry.hpp>
#include <kiz_base/lib/list.hpp>
#include <kiz_base/lib/prop_values.hpp>
#include <kiz_base/lib/schema.hpp>
#include <kiz_base/lib/widget_schemas.hpp>
#include <kiz_base/scrollbar/scroll_target.hpp>

namespace kiz_base::lib {

// decode_undefined_absent<F>: undefined gives the value type's absent form
// (its first variant); null and every other value go to F.
template <auto F>
std::expected<AnyRc, std::string> decode_undefined_absent(const HostValue& value) {
  using T = kiz_core::element::detail::decoded_value_t<decltype(F)>;
  if (value.kind() == kiz_core::element::HostValueKind::Undefined) {
    return AnyRc(std::in_place_type<T>, T{});
  }
  return boxed(std::invoke(F, value));
}

// NumberOrText: none, a number or a text.
using NumberOrText = std::variant<double, kiz_core::base::SharedStr>;
inline constexpr std::string_view kExpectNumberOrText = "a number or a string";
// to_number_or_text: a number or a string, by the value's kind.
Decoded<NumberOrText> to_number_or_text(const HostValue& value);

using kiz_core::element::script::FixedString;

// decode_render<Name>: the decoder of the render prop `Name`, boxing a
// `RenderFn`.
template <FixedString Name>
std::expected<AnyRc, std::string> decode_render(const HostValue& value) {
  return boxed(to_render_fn(value, Name.view()));
}

// --- Scalars ---
inline constexpr PropDecoder decode_bool = &decode_plain<&HostValue::to_bool>;
inline constexpr PropDecoder decode_optional_bool = &decode_optional<&HostValue::to_bool>;
inline constexpr PropDecoder decode_text = &decode_plain<&HostValue::to_shared_str>;
inline constexpr PropDecoder decode_optional_text = &decode_optional<&HostValue::to_shared_str>;
inline constexpr PropDecoder decode_text_list = &decode_plain<&to_shared_str_vec>;
inline constexpr PropDecoder decode_optional_text_list = &decode_optional<&to_shared_str_vec>;
inline constexpr PropDecoder decode_u32 = &decode_plain<&HostValue::to_u32>;
inline constexpr PropDecoder decode_optional_u32 = &decode_optional<&HostValue::to_u32>;
inline constexpr PropDecoder decode_f32 = &decode_plain<&HostValue::to_f32>;
inline constexpr PropDecoder decode_f64 = &decode_plain<&HostValue::to_f64>;
inline constexpr PropDecoder decode_optional_number_or_text =
    &decode_optional<&to_number_or_text>;
// decode_target: the scroll target (nullish: no target; a node: its id).
inline constexpr PropDecoder decode_target = &decode_plain<&scrollbar::to_scroll_target>;

// --- Styles ---
// decode_style: the element style (nullish: the empty style).
inline constexpr PropDecoder decode_style = &decode_plain<&to_element_style>;
// decode_style_2: the second style value type.
inline constexpr PropDecoder decode_style_2 = &decode_plain<&to_element_style_2>;
// decode_style_object: the value as JSON (nullish: null).
inline constexpr PropDecoder decode_style_object = &decode_plain<&to_style_object>;
// decode_optional_json: none for nullish, else the value as JSON.
Decoded<nlohmann::json> to_json_value(const HostValue& value);
inline constexpr PropDecoder decode_optional_json = &decode_optional<&to_json_value>;

// --- Words ---
inline constexpr PropDecoder decode_orientation = &decode_plain<&to_orientation>;
inline constexpr PropDecoder decode_side = &decode_plain<&to_dock_side>;
inline constexpr PropDecoder decode_alignment = &decode_plain<&to_alignment>;
inline constexpr PropDecoder decode_hour_cycle = &decode_plain<&to_hour_cycle>;
inline constexpr PropDecoder decode_time_precision = &decode_plain<&to_time_precision>;
inline constexpr PropDecoder decode_optional_time_precision =
    &decode_optional<&to_time_precision>;
inline constexpr PropDecoder decode_optional_role = &decode_optional<&to_accessibility_role>;
inline constexpr PropDecoder decode_color_space = &decode_plain<&to_color_space>;
inline constexpr PropDecoder decode_color_format = &decode_plain<&to_color_format>;
inline constexpr PropDecoder decode_color_channel = &decode_plain<&to_color_channel>;
inline constexpr PropDecoder decode_optional_color_channel = &decode_optional<&to_color_channel>;
// The colour props: a colour text as `Hsla`.
inline constexpr PropDecoder decode_color = &decode_plain<&to_hsla>;
inline constexpr PropDecoder decode_optional_color = &decode_optional<&to_hsla>;
inline constexpr PropDecoder decode_toast_placement = &decode_plain<&to_toast_placement>;
inline constexpr PropDecoder decode_scrollbar_mode = &decode_plain<&to_scrollbar_mode>;

// --- Geometry and images ---
inline constexpr PropDecoder decode_insets = &decode_plain<&to_insets>;
// decode_image_source: none for nullish; the empty string is no image.
inline constexpr PropDecoder decode_image_source = &decode_optional<&to_image_source>;

// --- Dates and times ---
inline constexpr PropDecoder decode_time_of_day = &decode_plain<&to_time_of_day>;
inline constexpr PropDecoder decode_optional_time_of_day = &decode_optional<&to_time_of_day>;
// The `value` props: undefined is absent, null a single value with no date.
inline constexpr PropDecoder decode_date_value = &decode_undefined_absent<&to_date_value>;
inline constexpr PropDecoder decode_date_selection = &decode_undefined_absent<&to_date_selection>;
// The `defaultValue` props: undefined and null give a single value with no date.
inline constexpr PropDecoder decode_default_date_value = &decode_plain<&to_date_value>;
inline constexpr PropDecoder decode_default_date_selection = &decode_plain<&to_date_selection>;
inline constexpr PropDecoder decode_optional_date_matcher = &decode_optional<&to_date_matcher>;
inline constexpr PropDecoder decode_optional_year_range = &decode_optional<&to_year_range>;
inline constexpr PropDecoder decode_date_presets = &decode_plain<&to_date_preset_vec>;

// --- Dock area ---
// decode_optional_dock_layout: none for nullish, else the layout.
inline constexpr PropDecoder decode_optional_dock_layout = &decode_optional<&to_dock_layout>;
inline constexpr PropDecoder decode_dock_panels = &decode_plain<&to_dock_panel_vec>;

}  // namespace kiz_base::lib
