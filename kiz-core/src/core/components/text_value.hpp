// The remembered text value of an element's attributes: the shared text of
// the attribute value of kind 106. An entry of that kind may hold no text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/core/tree_op.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/style/decl.hpp>

namespace kiz_core::core::components {

inline constexpr uint8_t kTextValueKind = 106;

// text_value: the text of the first kind-106 value that holds one, shared.
std::optional<base::SharedStr> text_value(const element::ElementAttrs& attrs);

// with_text_value: `attrs` without any kind-106 value (the others keep their
// order) and, when `value` is given, with one kind-106 value holding it at
// the end.
element::ElementAttrs with_text_value(element::ElementAttrs attrs,
                                      std::optional<base::SharedStr> value);

// set_style_op: the SetStyle operation that gives `node` the declarations of
// `first`, then `middle`, then `last`, in that order, each also applied to
// the operation's computed style (a later one wins). Absent lists count as
// empty.
op::SetStyle set_style_op(uint32_t node, const std::vector<style::StyleDecl>* first,
                          std::span<const style::StyleDecl> middle,
                          const std::vector<style::StyleDecl>* last);

}  // namespace kiz_core::core::components
