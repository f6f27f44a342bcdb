// What one declaration of a matching rule does to the computed style, the
// container record and the composite state.
#pragma once

#include <cstdint>

#include <kiz_core/core/classes/composite.hpp>
#include <kiz_core/core/classes/model.hpp>
#include <kiz_core/style/computed.hpp>

namespace kiz_core::core::classes {

// apply_declaration: `dark` is the context's dark byte, `layer` the
// applying rule's layer (the pass byte of separator halves). Early kinds
// (68, 75) do nothing here.
void apply_declaration(const StyleDecl& declaration, uint8_t dark, uint8_t layer,
                       style::ComputedStyle& style, ContainerStyle& container,
                       CompositeState& composite);

// composite_color_kind: the composite record kind of a colour target of a
// kind-77 declaration (targets 7 and above are gradient stops).
uint8_t composite_color_kind(uint8_t target) noexcept;

}  // namespace kiz_core::core::classes
