// The remembered text value of an element's attributes: the shared text of
// the attribute value of kind 106. An entry of that kind may hold no text.
#pragma once

#include <cstdint>
#include <optional>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/element/element.hpp>

namespace kiz_core::core::components {

inline constexpr uint8_t kTextValueKind = 106;

// text_value: the text of the first kind-106 value that holds one, shared.
std::optional<base::SharedStr> text_value(const element::ElementAttrs& attrs);

// with_text_value: `attrs` without any kind-106 value (the others keep their
// order) and, when `value` is given, with one kind-106 value holding it at
// the end.
element::ElementAttrs with_text_value(element::ElementAttrs attrs,
                                      std::optional<base::SharedStr> value);

}  // namespace kiz_core::core::components
