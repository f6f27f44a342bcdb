#include <kiz_core/style/decls.hpp>

#include <algorithm>

namespace kiz_core::style {

namespace {

const decl::ResetMarker* as_reset(const StyleDecl& d) noexcept {
  return std::get_if<decl::ResetMarker>(&d);
}

}  // namespace

void insert_reset(StyleDecls& list, std::uint8_t property) {
  const bool present = std::ranges::any_of(list, [&](const StyleDecl& d) {
    const decl::ResetMarker* reset = as_reset(d);
    return reset != nullptr && reset->property == property;
  });
  if (present) return;
  std::size_t at = 0;
  while (at < list.size()) {
    const decl::ResetMarker* reset = as_reset(list[at]);
    if (reset == nullptr || reset->property >= property) break;
    ++at;
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), decl::ResetMarker{property});
}

void remove_resets(StyleDecls& list, std::uint8_t property) {
  std::erase_if(list, [&](const StyleDecl& d) {
    const decl::ResetMarker* reset = as_reset(d);
    return reset != nullptr && reset->property == property;
  });
}

void remove_reset_values(StyleDecls& list, std::span<const std::uint8_t> properties) {
  std::erase_if(list, [&](const StyleDecl& d) {
    const auto* v = std::get_if<decl::Value>(&d);
    return v != nullptr && v->value.is<value::Unset>() &&
           std::ranges::find(properties, v->property) != properties.end();
  });
}

}  // namespace kiz_core::style
