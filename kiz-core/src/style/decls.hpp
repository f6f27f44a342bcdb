// StyleDecls: an ordered list of style declarations, in application order
// (a later declaration of a property overrides an earlier one), and the
// edits that keep its reset markers in shape.
//
// Reset markers (`decl::ResetMarker`) form a leading run of the list, sorted
// by property number, at most one per property; readers of the list use
// them to tell which properties take a value derived from another one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <kiz_core/style/decl.hpp>

namespace kiz_core::style {

using StyleDecls = std::vector<StyleDecl>;

// insert_reset: inserts the reset marker of `property` after the leading
// markers of smaller properties, unless the list already holds one.
void insert_reset(StyleDecls& list, std::uint8_t property);

// remove_resets: removes the reset markers of `property`; the rest keeps its
// order.
void remove_resets(StyleDecls& list, std::uint8_t property);

// remove_reset_values: removes the value declarations of `properties` whose
// value is the reset value (`value::Unset`); the rest keeps its order.
void remove_reset_values(StyleDecls& list, std::span<const std::uint8_t> properties);

}  // namespace kiz_core::style
