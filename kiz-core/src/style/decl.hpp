// StyleDecl: one style declaration as elements built in code carry them: a
// property value, a transform section, one appended transform component, a
// binding entry, a default value or a reset marker.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <kiz_core/style/computed.hpp>
#include <kiz_core/style/value.hpp>
#include <kiz_core/transform/component.hpp>

namespace kiz_core::style {

namespace decl {
// 0: one property with a value.
struct Value {
  std::uint8_t property;
  StyleValue value;
};
// 1: replaces one transform section (0 translate, 1 rotate, 2 scale, 3 transform).
struct TransformSection {
  std::uint8_t section;
  std::vector<transform::TransformEntry> entries;
};
// 2: appends one transform component.
struct AppendedComponent {
  transform::TransformKind kind;
  float value;
  std::optional<std::uint32_t> binding;
};
// 3: appended to the style's binding list as (id << 32) | descriptor.
struct BindingEntry {
  std::uint32_t id;
  std::uint32_t descriptor;
};
// 4: a value that applies only when no plain declaration of the property exists.
struct DefaultValue {
  std::uint8_t property;
  StyleValue value;
};
// 5: marks the property as reset.
struct ResetMarker {
  std::uint8_t property;
};
}  // namespace decl

class StyleDecl : public std::variant<decl::Value, decl::TransformSection, decl::AppendedComponent,
                                      decl::BindingEntry, decl::DefaultValue, decl::ResetMarker> {
 public:
  using variant::variant;

  // apply: applies the declaration to `style`. Defaults and reset markers do
  // nothing here and give Applied.
  ApplyResult apply(ComputedStyle& style) const;
};

}  // namespace kiz_core::style
