// NativeProps: the native property record of named and list nodes, and its
// difference into style values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <kiz_core/element/style_value.hpp>

namespace kiz_core::core::components {

using element::StyleValue;

// NativeProps: nine native properties; each optional field (tri-state byte:
// 2) is absent until a builder sets it. Fields keep their declared order.
struct NativeProps {
  std::optional<float> prop24;
  std::optional<uint32_t> prop26;
  std::optional<std::array<float, 6>> prop35;
  std::optional<float> prop29;
  uint8_t prop19 = 2;
  uint8_t prop28 = 2;
  uint8_t prop21 = 2;
  uint8_t prop30 = 2;
  uint8_t prop34 = 2;

  friend bool operator==(const NativeProps&, const NativeProps&) = default;

  // diff: appends to `out` one style value per field whose value in
  // `next` differs from `old`; a field that became absent is sent with its
  // reset value. A NaN never equals anything, so it is always sent.
  static void diff(const NativeProps& next, const NativeProps& old, std::vector<StyleValue>& out);
};

}  // namespace kiz_core::core::components
