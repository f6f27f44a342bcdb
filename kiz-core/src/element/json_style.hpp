// The interface between the JSON host's inline-style walk and the decoder of
// style properties given as JSON.
//
// The walk (element/json_host) hands each member of a JSON style object to
// the decoder as a key and a `JsonStyleInput`; the decoder records style
// declarations and answers with one byte that tells the walk what to log.
//
// The decoder keeps the list behaving like a style sheet whatever the key
// order: a longhand beats its shorthand, a null never undoes a shorthand,
// and `display: flex` brings the flex direction "row" with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <kiz_core/style/computed.hpp>
#include <kiz_core/style/decls.hpp>

namespace kiz_core::element::json_style {

// JsonStyleInput: one member value of a JSON style object.
namespace style_input {
struct Number {
  float value;
  friend bool operator==(const Number&, const Number&) = default;
};
struct Str {
  std::string text;
  friend bool operator==(const Str&, const Str&) = default;
};
struct Null {
  friend bool operator==(const Null&, const Null&) = default;
};
}  // namespace style_input

using JsonStyleInput = std::variant<style_input::Number, style_input::Str, style_input::Null>;

// The decoder's answers. Codes other than these three are rejections of the
// value parser and are logged like kInvalidValue.
inline constexpr uint8_t kUnsupportedProperty = 0;  // the key names no style property
inline constexpr uint8_t kInvalidValue = 1;         // the property refused the value
inline constexpr uint8_t kDone = 2;                 // recorded, or ignored by rule

// debug_form: "Number(10.0)", "Str(\"10px\")" or "Null", as warnings show an
// input.
std::string debug_form(const JsonStyleInput& input);

// apply_json_style_property: decodes one member (`key`, `input`) of a JSON
// style object into `decls`, applying what it records to `style`, the
// computed style that the walk builds alongside. Answers kUnsupportedProperty
// for a key that names no style property (names are case-sensitive),
// kDone when the member was recorded or ignored by rule, and otherwise the
// code of the rejection; a rejected member leaves `decls` and `style` as
// they were.
[[nodiscard]] uint8_t apply_json_style_property(style::StyleDecls& decls, style::ComputedStyle& style,
                                                std::string_view key, const JsonStyleInput& input);

}  // namespace kiz_core::element::json_style
