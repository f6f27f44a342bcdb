// Composite utilities: the parts of transforms, shadows and rings,
// gradients, filters, transitions, animations and text shadows that single
// rules contribute during one class style application, and the finishing
// step that builds the composite values from them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include <kiz_core/core/classes/model.hpp>
#include <kiz_core/style/computed.hpp>

namespace kiz_core::core::classes {

// Groups of the touched-groups word.
namespace group {
inline constexpr uint16_t kViewport = 0x1;
inline constexpr uint16_t kTransform = 0x2;
inline constexpr uint16_t kShadow = 0x4;
inline constexpr uint16_t kGradient = 0x8;
inline constexpr uint16_t kFilter = 0x10;
inline constexpr uint16_t kBackdrop = 0x20;
inline constexpr uint16_t kFontVariant = 0x40;
inline constexpr uint16_t kTransition = 0x80;
inline constexpr uint16_t kAnimation = 0x100;
inline constexpr uint16_t kTextShadow = 0x200;
inline constexpr uint16_t kAll = 0xFFFF;
}  // namespace group

// scale_alpha: the colour with its alpha byte scaled by the opacity clamped
// to [0, 1] (NaN 0), rounded half away from zero.
uint32_t scale_alpha(uint32_t color, float opacity) noexcept;

struct CompositeState {
  // Outside the groups.
  uint32_t current_color = kOpaqueBlack;
  float zero_width = 8.0f;
  uint16_t touched = 0;
  uint8_t transform_parts = 0;

  // 0x1
  std::vector<std::tuple<float, uint8_t, float>> viewport_lengths;
  // 0x2
  uint8_t transform_touched = 0;
  std::optional<std::pair<uint8_t, float>> translate_x;  // (0 length, 1 percentage; value)
  std::optional<std::pair<uint8_t, float>> translate_y;
  std::optional<float> rotate;
  std::optional<float> scale_x;
  std::optional<float> scale_y;
  std::array<std::optional<float>, 5> functions{};  // item kinds 6, 7, 5, 8, 9
  // 0x4
  uint8_t shadow_touched = 0;
  ShadowLayers inset_shadows;
  std::optional<uint32_t> inset_shadow_color;
  std::optional<float> inset_shadow_opacity;
  std::optional<float> inset_ring_width;
  std::optional<uint32_t> inset_ring_color;
  std::optional<float> ring_width;
  std::optional<uint32_t> ring_color;
  std::optional<float> ring_offset_width;
  std::optional<uint32_t> ring_offset_color;
  uint8_t ring_inset = 0;
  ShadowLayers shadows;
  std::optional<uint32_t> shadow_color;
  std::optional<float> shadow_opacity;
  // 0x8
  uint8_t gradient_kind = 255;
  std::optional<css::Gradient> gradient_direction;
  std::optional<uint32_t> gradient_start;
  std::optional<uint32_t> gradient_middle;
  std::optional<uint32_t> gradient_end;
  std::array<uint8_t, 3> gradient_explicit{};
  std::optional<float> gradient_start_position;
  std::optional<float> gradient_middle_position;
  std::optional<float> gradient_end_position;
  // 0x10
  uint8_t filter_touched = 0;
  std::array<std::optional<style::FilterLayer>, 9> filter_slots{};
  FilterLayers further_filters;
  std::optional<uint32_t> drop_shadow_color;
  std::optional<float> drop_shadow_opacity;
  // 0x20
  uint8_t backdrop_touched = 0;
  std::array<std::optional<style::FilterLayer>, 9> backdrop_slots{};
  // 0x40
  std::optional<uint8_t> font_variant;
  // 0x80
  uint8_t transition_none = 0;
  uint8_t transition_kind = 0;
  uint8_t transition_properties = 0;
  std::optional<float> transition_duration;
  std::optional<float> transition_delay;
  std::optional<std::array<float, 4>> transition_timing;
  // 0x100
  int32_t animation = -1;
  // 0x200
  TextShadowLayers text_shadows;
  std::optional<uint32_t> text_shadow_color;
  std::optional<float> text_shadow_opacity;

  // add: one contribution; a colour record without a colour takes
  // `current_color`.
  void add(const CompositeRecord& record);

  // finish: rebuilds every group named in `groups` whose parts were touched
  // and writes it into `style` and `container`.
  void finish(style::ComputedStyle& style, ContainerStyle& container,
              const UtilityClassContext& utility, float viewport_width, float viewport_height,
              uint16_t groups) const;
};

}  // namespace kiz_core::core::classes
