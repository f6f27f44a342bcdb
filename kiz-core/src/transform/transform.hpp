// Transforms from text to pixels: the readers of the `transform` and `scale`
// texts, the four transform sections of a computed style (fed by
// `translate`, `rotate`, `scale` and `transform`) plus the components that
// utilities append one at a time, and the 4x4 matrix a view is drawn with.
//
// A node holds at most 16 components. The matrix is composed on the platform
// side at draw time, so a view's per-component overrides and its keyframe
// presentation take part without a new style.
//
// Matrices are row-major and apply to row vectors (p' = p * M), translation
// in the fourth row: the layout of Direct2D's 4x4 matrix.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <kiz_core/style/computed.hpp>
#include <kiz_core/transform/component.hpp>

namespace kiz_core::transform {

using style::ApplyResult;

// Matrix4: m[row][column], row vectors.
struct Matrix4 {
  std::array<std::array<float, 4>, 4> m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

  static Matrix4 identity() noexcept { return {}; }
  static Matrix4 translation(float x, float y, float z) noexcept;

  // a * b, the ordinary row-by-column product.
  friend Matrix4 operator*(const Matrix4& a, const Matrix4& b) noexcept;
  friend bool operator==(const Matrix4&, const Matrix4&) = default;
};

// The sections of a computed style's component list, in list order.
enum class Section : std::uint8_t { Translate = 0, Rotate = 1, Scale = 2, Transform = 3 };

// parse_transform: a `transform` text, "none" or a sequence of functions
// (translate, translateX/Y, scale, scaleX/Y, rotate, rotateZ, rotateX/Y,
// skew, skewX/Y, perspective). No length limit here.
std::optional<std::vector<TransformComponent>> parse_transform(std::string_view text);

// parse_scale: a `scale` text: "none", one factor or two.
std::optional<std::vector<TransformComponent>> parse_scale(std::string_view text);

// function_kind: the kind a single-kind function name gives ("rotateZ" is
// Rotate); absent for "translate", "scale", "skew" and unknown names.
std::optional<TransformKind> function_kind(std::string_view name) noexcept;

// split_arguments: the argument text cut at every comma, pieces trimmed,
// empty pieces kept.
std::vector<std::string_view> split_arguments(std::string_view text);

// apply_section: replaces section `section` (0 to 3) of the style's
// components with `entries`, moving the later components and their bindings.
// Refused when the list would pass 16 components.
ApplyResult apply_section(style::ComputedStyle& style, std::uint8_t section,
                          std::span<const TransformEntry> entries);

// append_component: appends one component (a utility's), with its binding.
ApplyResult append_component(style::ComputedStyle& style, TransformComponent component,
                             std::optional<std::uint32_t> binding);

// is_identity: every value equals its kind's identity value (NaN never does).
bool is_identity(std::span<const TransformComponent> components) noexcept;

// has_percent: some component is a percentage translation, so the transform
// depends on the node's size.
bool has_percent(std::span<const TransformComponent> components) noexcept;

// The binding-list entry of a bound transform component.
constexpr std::uint64_t transform_binding_entry(std::uint8_t index, std::uint32_t id) noexcept {
  return (std::uint64_t{id} << 32) | (std::uint64_t{index} << 8) | 4;
}

}  // namespace kiz_core::transform
