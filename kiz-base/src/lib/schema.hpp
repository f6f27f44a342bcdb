// Helpers of the widgets' schema functions: prop and event records and the
// two patterns of prop decoders (plain and optional).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kiz_core/base/any.hpp>
#include <kiz_core/element/host_value.hpp>
#include <kiz_core/element/script/component.hpp>

namespace kiz_base::lib {

using kiz_core::base::AnyRc;
using kiz_core::element::Decoded;
using kiz_core::element::HostValue;
using kiz_core::element::script::EventSpec;
using kiz_core::element::script::PropDecoder;
using kiz_core::element::script::PropKind;
using kiz_core::element::script::PropSpec;
using kiz_core::element::script::TypeCollector;

inline constexpr std::string_view kElementTypeText = "JSX.Element";
inline constexpr std::string_view kRenderTemplate = "(value: {}) => JSX.Element";

// A Value prop: empty type text, a decoder.
inline PropSpec value_prop(std::string_view name, PropDecoder decode, uint8_t optional = 1) {
  return PropSpec{std::string(), name, {}, decode, optional, PropKind::Value};
}
// A Render prop: the render template with an empty value type text.
PropSpec render_prop(std::string_view name, PropDecoder decode, uint8_t optional = 1);
// A named element slot.
inline PropSpec element_prop(std::string_view name) {
  return PropSpec{std::string(kElementTypeText), name, {}, nullptr, 1, PropKind::Element};
}
// The `children` prop.
inline PropSpec children_prop() {
  return PropSpec{std::string(kElementTypeText), "children", {}, nullptr, 1, PropKind::Children};
}
// An event with a payload, and one without ("void").
inline EventSpec payload_event(std::string_view name) {
  return EventSpec{std::string(), name, "event", {}};
}
inline EventSpec void_event(std::string_view name) {
  return EventSpec{std::string("void"), name, "value", {}};
}

// boxed: a decoded value moved into a new shared box.
template <class T>
std::expected<AnyRc, std::string> boxed(Decoded<T> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  return AnyRc(std::in_place_type<T>, std::move(*value));
}

// decode_plain<F>: the plain pattern over the host decoder F.
template <auto F>
std::expected<AnyRc, std::string> decode_plain(const HostValue& value) {
  return boxed(std::invoke(F, value));
}

// decode_optional<F>: null and undefined give an empty optional, anything
// else the decoded value as present.
template <auto F>
std::expected<AnyRc, std::string> decode_optional(const HostValue& value) {
  using T = typename std::remove_cvref_t<std::invoke_result_t<decltype(F), const HostValue&>>::value_type;
  if (value.is_nullish()) return AnyRc(std::in_place_type<std::optional<T>>, std::nullopt);
  Decoded<T> decoded = std::invoke(F, value);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  return AnyRc(std::in_place_type<std::optional<T>>, std::move(*decoded));
}

}  // namespace kiz_base::lib
