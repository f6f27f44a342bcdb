// Change detection: the tree compares a new value with the one it holds and
// does nothing when they are equal. Equality is the values' own `==`, which
// follows one set of rules everywhere: records field by field; floats
// numerically (a NaN never equals anything, so a value holding one always
// counts as changed; 0 equals -0); shared texts by pointer or bytes;
// optionals, lists and variants part by part; shared objects that stand for
// outside data (byte providers, follow targets) by identity; JSON by kind.
//
// This header adds what the attribute diff asks of style values besides
// equality: whether two values are of the same payload form, and the value
// that undoes one.
#pragma once

#include <optional>

#include <kiz_core/element/style_value.hpp>

namespace kiz_core::core::change_eq {

using element::StyleValue;

// same_variant: whether `a` and `b` have the same kind and the same payload
// form, whatever their payloads hold.
bool same_variant(const StyleValue& a, const StyleValue& b) noexcept;

// reset_value: what a value that an element no longer sets is sent as: a
// named custom property or named animation with its value cleared (the name
// is its slot), a static name unchanged, else the reset value of its kind
// (`StyleValue::initial`); none for kinds that have no reset.
std::optional<StyleValue> reset_value(const StyleValue& value);

}  // namespace kiz_core::core::change_eq
