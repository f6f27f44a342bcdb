// Text values; see text_value.hpp.
#include <kiz_core/core/components/text_value.hpp>

#include <memory>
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

op::SetStyle set_style_op(uint32_t node, const std::vector<style::StyleDecl>* first,
                          std::span<const style::StyleDecl> middle,
                          const std::vector<style::StyleDecl>* last) {
  op::SetStyle out;
  out.node = node;
  out.style = std::make_unique<style::ComputedStyle>();
  const std::size_t size = (first ? first->size() : 0) + middle.size() + (last ? last->size() : 0);
  out.declarations.reserve(size);
  // The node keeps the whole list: a node styled by its states or classes
  // is restyled from it later.
  const auto add = [&out](std::span<const style::StyleDecl> declarations) {
    for (const style::StyleDecl& declaration : declarations) {
      (void)declaration.apply(*out.style);
      out.declarations.push_back(declaration);
    }
  };
  if (first) add(*first);
  add(middle);
  if (last) add(*last);
  return out;
}

}  // namespace kiz_core::core::components
