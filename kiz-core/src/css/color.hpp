// CSS colour text to one packed colour, and the colour-space arithmetic that
// color-mix() and gradient interpolation need (sRGB, linear sRGB, OKLab,
// OKLCH, HSL).
//
// Every place of the framework that reads a colour from text goes through
// `parse_color`. Failures are silent: an absent result.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kiz_core::css {

// Rgba8: a colour packed as 0xRRGGBBAA (red in bits 24-31, alpha in 0-7).
using Rgba8 = std::uint32_t;

constexpr std::uint8_t red_of(Rgba8 c) noexcept { return static_cast<std::uint8_t>(c >> 24); }
constexpr std::uint8_t green_of(Rgba8 c) noexcept { return static_cast<std::uint8_t>(c >> 16); }
constexpr std::uint8_t blue_of(Rgba8 c) noexcept { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t alpha_of(Rgba8 c) noexcept { return static_cast<std::uint8_t>(c); }
constexpr Rgba8 rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) noexcept {
  return (Rgba8{r} << 24) | (Rgba8{g} << 16) | (Rgba8{b} << 8) | Rgba8{a};
}

// pack_unit: channels in 0..1 (clamped; NaN gives 0) to bytes, x 255 rounded
// half away from zero.
Rgba8 pack_unit(float red, float green, float blue, float alpha) noexcept;

// ColorSpace: an interpolation space. Oklch and Hsl are polar (they have a hue).
enum class ColorSpace : std::uint8_t { Srgb = 0, LinearSrgb = 1, Oklab = 2, Oklch = 3, Hsl = 4 };

constexpr bool is_polar(ColorSpace space) noexcept {
  return space == ColorSpace::Oklch || space == ColorSpace::Hsl;
}

// HueInterpolation: how a polar space mixes hues. A missing method (absent
// optional) acts as Shorter.
enum class HueInterpolation : std::uint8_t { Shorter = 0, Longer = 1, Increasing = 2, Decreasing = 3 };

// Interpolation: the result of `parse_interpolation`.
struct Interpolation {
  ColorSpace space = ColorSpace::Srgb;
  std::optional<HueInterpolation> hue;

  friend constexpr bool operator==(const Interpolation&, const Interpolation&) = default;
};

// SpaceColor: a colour inside a space. Component order: Srgb and LinearSrgb
// red, green, blue (0..1); Oklab L, a, b; Oklch L, C, H (degrees, 0 <= H <
// 360); Hsl H (degrees), S, L (0..1).
struct SpaceColor {
  std::array<float, 3> components{};
  float alpha = 1.0f;
  bool hue_missing = false;
};

// MixedColor: the result of `mix_colors`, in the space's component order.
struct MixedColor {
  std::array<float, 3> components{};
  float alpha = 1.0f;
};

// parse_color: a CSS colour text ("#rgb", "#rgba", "#rrggbb", "#rrggbbaa",
// rgb()/rgba(), hsl()/hsla(), oklab(), oklch(), color-mix(), "transparent"
// and the 148 named colours) to an Rgba8, or absent.
std::optional<Rgba8> parse_color(std::string_view text);

// parse_interpolation: "in <space> [<method> hue]".
std::optional<Interpolation> parse_interpolation(std::string_view text);

SpaceColor color_to_space(Rgba8 color, ColorSpace space) noexcept;

// mix_colors: `weight` is the share of `first` (0..1).
MixedColor mix_colors(Rgba8 first, Rgba8 second, float weight, ColorSpace space,
                      std::optional<HueInterpolation> hue) noexcept;

Rgba8 color_from_space(const std::array<float, 3>& components, float alpha,
                       ColorSpace space) noexcept;

// OKLab conversions on gamma-encoded sRGB components in 0..1.
std::array<float, 3> oklab_to_srgb(float l, float a, float b) noexcept;
std::array<float, 3> srgb_to_oklab(float r, float g, float b) noexcept;

// The sRGB transfer functions (IEC 61966-2-1); `srgb_encode` clamps to 0..1 first.
float srgb_decode(float c) noexcept;
float srgb_encode(float c) noexcept;

// hsl_to_srgb: the HSL-to-RGB formula of CSS Color 4, H in degrees, S and L
// in 0..1.
std::array<float, 3> hsl_to_srgb(float hue_degrees, float saturation, float lightness) noexcept;

// The named-colour table: 148 rows sorted by name in byte order.
struct NamedColor {
  std::string_view name;
  Rgba8 color;
};
extern const std::array<NamedColor, 148> kNamedColors;

}  // namespace kiz_core::css
