// Type identities for values held without their static type.
//
// A `TypeId` is the address of a per-type tag object. The program is one
// statically linked image, so each type has exactly one tag and the address
// is stable for the whole run. `type_id<T>()` ignores const, volatile and
// references: `type_id<const Foo&>() == type_id<Foo>()`.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string_view>
#include <type_traits>

namespace kiz_core::base {

namespace detail {

struct TypeTag {
  std::string_view name;
};

// The type's name as the compiler spells it, for messages only.
template <class T>
constexpr std::string_view type_name() noexcept {
  std::string_view text = __PRETTY_FUNCTION__;
  const std::string_view open = "T = ";
  const std::size_t start = text.find(open);
  if (start == std::string_view::npos) return text;
  text.remove_prefix(start + open.size());
  const std::size_t end = text.find_first_of(";]");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

template <class T>
inline constexpr TypeTag type_tag{type_name<T>()};

}  // namespace detail

// TypeId: the identity of one type; comparable, ordered (by address, so the
// order is stable only within one run) and hashable.
class TypeId {
 public:
  // name: the compiler's spelling of the type, for messages.
  constexpr std::string_view name() const noexcept { return tag_->name; }

  friend constexpr bool operator==(TypeId a, TypeId b) noexcept { return a.tag_ == b.tag_; }
  friend std::strong_ordering operator<=>(TypeId a, TypeId b) noexcept {
    return std::compare_three_way{}(a.tag_, b.tag_);
  }

  std::size_t hash() const noexcept { return std::hash<const void*>{}(tag_); }

 private:
  template <class T>
  friend constexpr TypeId type_id() noexcept;

  explicit constexpr TypeId(const detail::TypeTag* tag) noexcept : tag_(tag) {}

  const detail::TypeTag* tag_;
};

template <class T>
constexpr TypeId type_id() noexcept {
  return TypeId(&detail::type_tag<std::remove_cvref_t<T>>);
}

}  // namespace kiz_core::base

template <>
struct std::hash<kiz_core::base::TypeId> {
  std::size_t operator()(kiz_core::base::TypeId id) const noexcept { return id.hash(); }
};
