// The interface between the JSON host's inline-style walk and the decoder of
// style properties given as JSON.
//
// The walk (element/json_host) hands each member of a JSON style object to
// the decoder as a key and a `JsonStyleInput`; the decoder records style
// declarations and answers with one byte that tells the walk what to log.
// FIXME: the decoder itself, `apply_json_style_property(StyleDecls&,
// ComputedStyle&, key, input)`, joins this header with the style
// declaration list and computed style of the style module.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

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

}  // namespace kiz_core::element::json_style
