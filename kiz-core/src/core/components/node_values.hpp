// Small values that the component layer hands to the tree core for a node:
// the selector-state bits of an element's state record and the layout
// style of a view's root node.
#pragma once

#include <array>
#include <cstdint>

#include <kiz_core/style/computed.hpp>

namespace kiz_core::core::components {

// kStateWordKept: the bits of a node's selector-state word that the state
// record leaves alone (interaction, disabled, focus-within, focus-visible
// and the three top bits).
inline constexpr uint16_t kStateWordKept = 0xE81F;

// kStateOptionUnset: bytes 5 to 7 of a state record are options, unset at
// 255 (byte 4 is unset at 2, which lands on a kept bit).
inline constexpr uint8_t kStateOptionUnset = 255;

// node_state_bits: the selector-state bits of an eight-byte state record
// whose bytes read: 1 selected (bit 5), 2 busy (bit 10), 4 invalid (bit 12),
// 5 expanded in its lowest bit (bit 8) unless unset, 6 checked (1: bit 6)
// or mixed (2: bit 7), 7 pressed when 1 (bit 9); bytes 0 and 3 are not
// read. Flag bytes are shifted as they are, so they must be 0 or 1; bits
// outside ~kStateWordKept are the word's own and are dropped by the update.
uint16_t node_state_bits(const std::array<uint8_t, 8>& record) noexcept;

// root_layout_style: the default layout style with a fixed width and
// height, for the root node of a view of that usable size.
style::LayoutStyle root_layout_style(float width, float height);

}  // namespace kiz_core::core::components
