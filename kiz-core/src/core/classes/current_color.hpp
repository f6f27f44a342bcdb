// The current colour of a computed style: the colours that follow it, the
// step that writes it into them once it is known, fixed colours that stop a
// colour from following it, and the inline style's early entries and
// colour.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <kiz_core/style/computed.hpp>
#include <kiz_core/style/decl.hpp>

namespace kiz_core::core::classes {

// resolve_current_color: writes `color` into the pending colour texts, the
// marked drop-shadow filters and box shadows, the text shadow and every
// follower colour.
void resolve_current_color(style::ComputedStyle& style, uint32_t color);

// set_color: gives one follower colour a fixed colour and stops it from
// following; codes that name no follower colour change nothing.
void set_color(style::ComputedStyle& style, uint8_t code, uint32_t color);

// apply_early_inline: applies the early entries (default values) of an
// inline style list.
void apply_early_inline(const std::vector<style::StyleDecl>& list, style::ComputedStyle& style);

// apply_late_inline: applies every other entry of the list, in order.
void apply_late_inline(const std::vector<style::StyleDecl>& list, style::ComputedStyle& style);

// inline_color: the list's last colour entry, when it holds an RGBA colour.
std::pair<bool, uint32_t> inline_color(const std::vector<style::StyleDecl>& list);

// clear_background_images: drops the background image layers (nothing when
// there are none).
void clear_background_images(style::ComputedStyle& style);

}  // namespace kiz_core::core::classes
