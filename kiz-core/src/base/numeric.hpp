// saturating_cast: numeric conversion that clamps to the target's range.
//
// Float to integer truncates toward zero, gives 0 for NaN and the target's
// minimum or maximum beyond its range (infinities included). Integer to
// integer clamps. Float to float keeps NaN and infinities and clamps finite
// values beyond the target's range to its largest finite value. Integer to
// float is the plain conversion (always in range).
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <type_traits>
#include <utility>

namespace kiz_core::base {

template <class T>
concept Arithmetic = std::is_arithmetic_v<T> && !std::is_same_v<std::remove_cv_t<T>, bool>;

template <Arithmetic To, Arithmetic From>
constexpr To saturating_cast(From value) noexcept {
  if constexpr (std::is_floating_point_v<From> && std::is_integral_v<To>) {
    if (std::isnan(value)) return 0;
    // 2^digits is exact in every floating type and one above the maximum.
    constexpr From upper = From(std::numeric_limits<To>::max() / 2 + 1) * From(2);
    if (value >= upper) return std::numeric_limits<To>::max();
    if constexpr (std::is_signed_v<To>) {
      constexpr From lower = From(std::numeric_limits<To>::min());
      if (value <= lower) return std::numeric_limits<To>::min();
    } else {
      if (value <= From(0)) return 0;
    }
    return static_cast<To>(value);
  } else if constexpr (std::is_integral_v<From> && std::is_integral_v<To>) {
    if (std::cmp_less(value, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    if (std::cmp_greater(value, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return static_cast<To>(value);
  } else if constexpr (std::is_floating_point_v<From> && std::is_floating_point_v<To>) {
    if constexpr (std::numeric_limits<From>::max() > std::numeric_limits<To>::max()) {
      if (std::isfinite(value)) {
        if (value > From(std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
        if (value < From(std::numeric_limits<To>::lowest())) return std::numeric_limits<To>::lowest();
      }
    }
    return static_cast<To>(value);
  } else {
    return static_cast<To>(value);
  }
}

}  // namespace kiz_core::base
