// Node values for the tree core; see node_values.hpp.
#include <kiz_core/core/components/node_values.hpp>

namespace kiz_core::core::components {

uint16_t node_state_bits(const std::array<uint8_t, 8>& record) noexcept {
  uint32_t bits = uint32_t{record[1]} << 5;
  if (record[6] == 1) {
    bits |= 1u << 6;
  } else if (record[6] == 2) {
    bits |= 1u << 7;
  }
  // An unset expanded option (255) has its lowest bit set: it is no state.
  if (record[5] != kStateOptionUnset) bits |= (uint32_t{record[5]} & 1u) << 8;
  if (record[7] == 1) bits |= 1u << 9;
  bits |= uint32_t{record[2]} << 10;
  bits |= uint32_t{record[4]} << 12;
  return static_cast<uint16_t>(bits);
}

style::LayoutStyle root_layout_style(float width, float height) {
  style::LayoutStyle out;
  out.size.width = style::Dimension::length(width);
  out.size.height = style::Dimension::length(height);
  return out;
}

}  // namespace kiz_core::core::components
