// Geometry of the layout engine: sizes, points, edge rectangles and the
// helpers that let one code path serve both axes.
//
// The unit is the float pixel; an undefined length is an empty
// `std::optional<float>`, never NaN. Rectangles of edges are ordered left,
// right, top, bottom, as the style records are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace kiz_layout {

// AbsoluteAxis: a physical axis. Code that works along "the main axis" or
// "the cross axis" takes one of these instead of naming width or height.
enum class AbsoluteAxis : std::uint8_t { Horizontal = 0, Vertical = 1 };

constexpr AbsoluteAxis other_axis(AbsoluteAxis axis) noexcept {
  return axis == AbsoluteAxis::Horizontal ? AbsoluteAxis::Vertical : AbsoluteAxis::Horizontal;
}

// Size: a width and a height.
template <class T>
struct Size {
  T width{};
  T height{};

  constexpr T get(AbsoluteAxis axis) const { return axis == AbsoluteAxis::Horizontal ? width : height; }
  constexpr T& get(AbsoluteAxis axis) { return axis == AbsoluteAxis::Horizontal ? width : height; }
  constexpr void set(AbsoluteAxis axis, T value) { get(axis) = value; }

  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// Point: a position, x to the right and y down.
template <class T>
struct Point {
  T x{};
  T y{};

  constexpr T get(AbsoluteAxis axis) const { return axis == AbsoluteAxis::Horizontal ? x : y; }
  constexpr T& get(AbsoluteAxis axis) { return axis == AbsoluteAxis::Horizontal ? x : y; }

  friend constexpr bool operator==(const Point&, const Point&) = default;
};

// Rect: four edge values, in the order left, right, top, bottom.
template <class T>
struct Rect {
  T left{};
  T right{};
  T top{};
  T bottom{};

  // start: the left or top edge of `axis`; end: the right or bottom edge.
  constexpr T start(AbsoluteAxis axis) const { return axis == AbsoluteAxis::Horizontal ? left : top; }
  constexpr T end(AbsoluteAxis axis) const { return axis == AbsoluteAxis::Horizontal ? right : bottom; }
  constexpr T& start(AbsoluteAxis axis) { return axis == AbsoluteAxis::Horizontal ? left : top; }
  constexpr T& end(AbsoluteAxis axis) { return axis == AbsoluteAxis::Horizontal ? right : bottom; }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// Line: a start and an end value of one axis (grid lines, margin ends).
template <class T>
struct Line {
  T start{};
  T end{};

  friend constexpr bool operator==(const Line&, const Line&) = default;
};

// sum: the two edges of `axis` added (horizontal: left + right).
constexpr float sum(const Rect<float>& rect, AbsoluteAxis axis) noexcept {
  return rect.start(axis) + rect.end(axis);
}

constexpr Size<float> sums(const Rect<float>& rect) noexcept {
  return {rect.left + rect.right, rect.top + rect.bottom};
}

constexpr Rect<float> operator+(const Rect<float>& a, const Rect<float>& b) noexcept {
  return {a.left + b.left, a.right + b.right, a.top + b.top, a.bottom + b.bottom};
}

constexpr Size<float> operator+(const Size<float>& a, const Size<float>& b) noexcept {
  return {a.width + b.width, a.height + b.height};
}

constexpr Size<float> operator-(const Size<float>& a, const Size<float>& b) noexcept {
  return {a.width - b.width, a.height - b.height};
}

using OptionalFloat = std::optional<float>;
using OptionalSize = Size<OptionalFloat>;

// Arithmetic on optional floats: an undefined operand leaves the other one,
// or the result undefined where no value can stand for it.
constexpr OptionalFloat maybe_min(OptionalFloat a, OptionalFloat b) noexcept {
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}
constexpr OptionalFloat maybe_max(OptionalFloat a, OptionalFloat b) noexcept {
  if (a && b) return std::max(*a, *b);
  return a ? a : b;
}
constexpr float min_or_self(float value, OptionalFloat limit) noexcept {
  return limit ? std::min(value, *limit) : value;
}
constexpr float max_or_self(float value, OptionalFloat limit) noexcept {
  return limit ? std::max(value, *limit) : value;
}
// clamp_by: `value` clamped by an optional minimum and maximum; the minimum
// wins when they cross, as CSS min/max sizes do.
constexpr float clamp_by(float value, OptionalFloat min, OptionalFloat max) noexcept {
  return max_or_self(min_or_self(value, max), min);
}
constexpr OptionalFloat clamp_by(OptionalFloat value, OptionalFloat min, OptionalFloat max) noexcept {
  if (!value) return value;
  return clamp_by(*value, min, max);
}
constexpr OptionalFloat maybe_sub(OptionalFloat a, float b) noexcept {
  if (a) return *a - b;
  return a;
}
constexpr OptionalFloat maybe_add(OptionalFloat a, float b) noexcept {
  if (a) return *a + b;
  return a;
}

// or_size: each axis of `a` where defined, else that axis of `b`.
constexpr OptionalSize or_size(const OptionalSize& a, const OptionalSize& b) noexcept {
  return {a.width ? a.width : b.width, a.height ? a.height : b.height};
}

}  // namespace kiz_layout
