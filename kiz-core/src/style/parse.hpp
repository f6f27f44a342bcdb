// Parsing one raw value of one style property into its `StyleValue`.
//
// Every source of style goes through `parse_property_value`: values given by
// app code through the host, the CSS value path, utility classes and the
// element builder. It depends only on the property number and the raw value,
// keeps no state (the `fontFamily` row adds to the string interner), logs
// nothing and never panics. Every property accepts `Null`, which gives its
// default.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <variant>

#include <kiz_core/style/value.hpp>

namespace kiz_core::style {

namespace input {
struct Number {
  float value;
};
struct Text {
  std::string_view text;  // read for the call, not kept
};
struct Null {};
}  // namespace input

// StyleInput: the raw value of a property before parsing.
class StyleInput : public std::variant<input::Number, input::Text, input::Null> {
 public:
  using variant::variant;

  static StyleInput number(float value) noexcept { return input::Number{value}; }
  static StyleInput text(std::string_view text) noexcept { return input::Text{text}; }
  static StyleInput null() noexcept { return input::Null{}; }
};

// StyleParseError: why a raw value was refused. The parsers give only
// NotAValue: the text or number is not a value of the property.
enum class StyleParseError : std::uint8_t { NotAValue = 1 };

using StyleParseResult = std::expected<StyleValue, StyleParseError>;

// parse_property_value: `property` is a property number (< 153).
[[nodiscard]] StyleParseResult parse_property_value(std::uint8_t property, const StyleInput& input);

// parse_number_property: `parse_property_value` of a `Number`.
[[nodiscard]] StyleParseResult parse_number_property(std::uint8_t property, float number);

// EnvTerm: one env() term of a margin or padding: tags 0 to 4 name an
// `EnvInset`, 255 is a plain length of `value` px, 254 an invalid term.
struct EnvTerm {
  std::uint8_t tag = 254;
  float value = 0.0f;
};
// env_length: 'env(NAME)', 'env(NAME, FALLBACK)' or a CSS length.
[[nodiscard]] EnvTerm env_length(std::string_view term);

// length_value: the value of `property` for an already measured length.
[[nodiscard]] StyleParseResult length_value(std::uint8_t property, StyleLength length);

}  // namespace kiz_core::style
