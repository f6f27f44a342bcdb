// The style record cache; see style_cache.hpp.
#include <kiz_core/core/components/style_cache.hpp>

#include <bit>
#include <cmath>
#include <optional>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <kiz_core/core/components/classes.hpp>

namespace kiz_core::core::components {

namespace {

void mix(std::size_t& seed, std::size_t value) noexcept {
  seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

// number_hash: one hash for all NaNs and one for both zeros, so that
// numbers equal under any of the value comparisons hash alike.
std::size_t number_hash(float number) noexcept {
  if (std::isnan(number)) return 0x7FC00000u;
  if (number == 0.0f) return 0;
  return std::bit_cast<uint32_t>(number);
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// mix_field: the numbers, keywords and lengths of a value; other parts are
// left to the equality.
template <class F>
void mix_field(std::size_t& seed, const F& field) noexcept {
  if constexpr (std::is_same_v<F, float>) {
    mix(seed, number_hash(field));
  } else if constexpr (std::is_same_v<F, css::Dimension>) {
    mix(seed, static_cast<std::size_t>(field.tag));
    mix(seed, number_hash(field.value));
  } else if constexpr (is_optional<F>::value) {
    mix(seed, field.has_value() ? 1 : 2);
    if (field) mix_field(seed, *field);
  } else if constexpr (std::is_integral_v<F> || std::is_enum_v<F>) {
    mix(seed, static_cast<std::size_t>(field));
  }
}

// value_hash: what equal values share: the variant and, for the values of
// one field, that field. The normal line height carries no number.
std::size_t value_hash(const style::StyleValue& value) noexcept {
  std::size_t seed = value.index();
  std::visit(
      [&seed](const auto& v) noexcept {
        using V = std::remove_cvref_t<decltype(v)>;
        if constexpr (!std::is_same_v<V, style::value::LineHeight> && requires { v.value; }) {
          mix_field(seed, v.value);
        }
      },
      static_cast<const style::StyleValueVariant&>(value));
  return seed;
}

// declaration_hash: what equal declarations share: the kind, the property
// and the value (colour pairs by their colours).
std::size_t declaration_hash(const element::StyleDecl& declaration) noexcept {
  return std::visit(
      [&](const auto& d) -> std::size_t {
        std::size_t seed = (declaration.index() << 8) | d.property;
        using D = std::remove_cvref_t<decltype(d)>;
        if constexpr (std::is_same_v<D, element::decl::Colors>) {
          for (const element::Hsla& c : {d.colors.light, d.colors.dark}) {
            for (const float part : {c.h, c.s, c.l, c.a}) mix(seed, std::bit_cast<uint32_t>(part));
          }
        } else {
          mix(seed, value_hash(d.value));
        }
        return seed;
      },
      declaration);
}

}  // namespace

// Covers what equal styles share: the group names, the rule count, and each
// rule's conditions and declaration.
std::size_t StyleCache::KeyHash::operator()(const element::ElementStyle& style) const noexcept {
  std::size_t seed = 0;
  for (const std::string_view name : style.group_names) mix(seed, std::hash<std::string_view>()(name));
  if (style.rules == nullptr) {
    mix(seed, 0x51);
    return seed;
  }
  mix(seed, style.rules->size());
  for (const element::StyleRule& rule : *style.rules) {
    mix(seed, (std::size_t{rule.state} << 24) | (std::size_t{rule.group_state} << 8) | rule.group);
    mix(seed, rule.dark);
    mix(seed, declaration_hash(rule.declaration));
  }
  return seed;
}

StyleRecord StyleCache::rules_for(const element::ElementStyle& style) {
  if (!style.bindings.empty()) return style_rules_for(style);
  // Equal rule lists compare by identity before entry by entry.
  if (const auto hit = entries_.find(style); hit != entries_.end()) return hit->second;
  if (entries_.size() >= kStyleCacheLimit) entries_.clear();
  StyleRecord record = style_rules_for(style);
  ++resolved_;
  element::ElementStyle key;
  key.group_names = style.group_names;
  key.rules = style.rules;
  entries_.insert_or_assign(std::move(key), record);
  return record;
}

}  // namespace kiz_core::core::components
