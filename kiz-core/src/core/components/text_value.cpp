// Text values; see text_value.hpp.
#include <kiz_core/core/components/text_value.hpp>

#include <utility>
#include <variant>
#include <vector>

namespace kiz_core::core::components {

using element::StyleValue;

std::optional<base::SharedStr> text_value(const element::ElementAttrs& attrs) {
  for (const StyleValue& value : attrs.style_values) {
    if (value.kind != kTextValueKind) continue;
    if (const auto* text = std::get_if<element::style_value::Text>(&value.payload)) {
      return text->text;
    }
  }
  return std::nullopt;
}

element::ElementAttrs with_text_value(element::ElementAttrs attrs,
                                      std::optional<base::SharedStr> value) {
  std::erase_if(attrs.style_values,
                [](const StyleValue& entry) { return entry.kind == kTextValueKind; });
  if (value) {
    attrs.style_values.push_back(
        StyleValue{kTextValueKind, element::style_value::Text{std::move(*value)}});
  }
  return attrs;
}

}  // namespace kiz_core::core::components
