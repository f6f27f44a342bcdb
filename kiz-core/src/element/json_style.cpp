#include <kiz_core/element/json_style.hpp>

#include <cmath>

#include <fmt/format.h>

#include <kiz_core/element/debug_text.hpp>

namespace kiz_core::element::json_style {

namespace {

// A float as a debug form shows it: always with a fraction or an exponent.
std::string float_debug(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string debug_form(const JsonStyleInput& input) {
  struct Visitor {
    std::string operator()(const style_input::Number& n) const {
      return "Number(" + float_debug(n.value) + ")";
    }
    std::string operator()(const style_input::Str& s) const {
      return "Str(" + debug_quoted(s.text) + ")";
    }
    std::string operator()(const style_input::Null&) const { return "Null"; }
  };
  return std::visit(Visitor{}, input);
}

}  // namespace kiz_core::element::json_style
