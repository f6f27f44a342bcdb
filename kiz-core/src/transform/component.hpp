// Transform components: a transform is kept as a list of elementary steps,
// each one kind and one number. A node holds at most 16 of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kiz_core::transform {

// TransformKind: the elementary transforms. Angles are degrees.
enum class TransformKind : std::uint8_t {
  TranslateX = 0,         // px
  TranslateY = 1,         // px
  Scale = 2,              // factor on both axes
  ScaleX = 3,
  ScaleY = 4,
  Rotate = 5,             // about z
  RotateX = 6,
  RotateY = 7,
  SkewX = 8,
  SkewY = 9,
  Perspective = 10,       // distance, px
  TranslateXPercent = 11, // fraction of the view's width
  TranslateYPercent = 12, // fraction of the view's height
};

// identity_value: the value at which a component of `kind` does nothing.
constexpr float identity_value(TransformKind kind) noexcept {
  switch (kind) {
    case TransformKind::Scale:
    case TransformKind::ScaleX:
    case TransformKind::ScaleY:
      return 1.0f;
    default:
      return 0.0f;
  }
}

// TransformComponent: one step, its value and kind.
struct TransformComponent {
  float value = 0.0f;
  TransformKind kind = TransformKind::TranslateX;

  friend constexpr bool operator==(const TransformComponent&, const TransformComponent&) = default;
};

// TransformEntry: an entry of a `TransformList` style value: a component and
// the id of the reactive binding that drives its value, when it has one.
struct TransformEntry {
  TransformComponent component;
  std::optional<std::uint32_t> binding;

  friend constexpr bool operator==(const TransformEntry&, const TransformEntry&) = default;
};

// The most components one node holds.
inline constexpr std::size_t kMaxComponents = 16;

}  // namespace kiz_core::transform
