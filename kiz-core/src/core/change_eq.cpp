// Same-form tests and reset values of style values; see change_eq.hpp.
#include <kiz_core/core/change_eq.hpp>

namespace kiz_core::core::change_eq {

namespace sv = element::style_value;

bool same_variant(const StyleValue& a, const StyleValue& b) noexcept {
  return a.kind == b.kind && a.payload.index() == b.payload.index();
}

std::optional<StyleValue> reset_value(const StyleValue& value) {
  if (const auto* named = std::get_if<sv::Named>(&value.payload)) {
    return StyleValue{value.kind, sv::Named{named->name, std::nullopt}};
  }
  if (const auto* animation = std::get_if<sv::NamedAnimation>(&value.payload)) {
    return StyleValue{value.kind, sv::NamedAnimation{animation->name, std::nullopt}};
  }
  if (value.kind == element::style_value_kind::kStaticName) return value;
  return StyleValue::initial(value);
}

}  // namespace kiz_core::core::change_eq
