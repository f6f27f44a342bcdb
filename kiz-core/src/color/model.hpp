// The colour model that themes, text views, plot marks and the colour picker
// share: the small colour values `Hsla`, `Rgba` and `Rgba8`, the rich
// `ColorValue` a colour picker and its children edit together, the
// enumerations `ColorSpace`, `ColorChannel` and `ColorFormat` with their
// script texts, conversions between sRGB, HSL, HSB and OKLCH (OKLCH gamut
// mapped into sRGB), the colour texts written for scripts, and the parser of
// colour texts a user types.
//
// Everything here is a pure function of its arguments. The small values work
// in f32 and allocate nothing (they run on paint paths); `ColorValue` works
// in f64; only the text functions build text.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/core.h>

#include <kiz_core/css/color.hpp>

namespace kiz_core::color {

// Rgba8: a colour packed as 0xRRGGBBAA (red in the top byte, alpha in the low one).
using Rgba8 = css::Rgba8;

struct Rgba;

// Hsla: hue in turns (1.0 is 360 degrees, wrapped when converted),
// saturation, lightness and alpha in 0..1.
struct Hsla {
  float h = 0.0f;
  float s = 0.0f;
  float l = 0.0f;
  float a = 1.0f;

  // to_rgba8: the CSS Color 4 HSL formula in f32; every channel clamped to
  // 0..1, x 255, rounded half away from zero.
  Rgba8 to_rgba8() const noexcept;
  // to_rgba: colour channels clamped to 0..1, alpha copied.
  Rgba to_rgba() const noexcept;
  // with_alpha: a copy with alpha clamped to 0..1.
  Hsla with_alpha(float alpha) const noexcept;
  // to_hex_text: "#" and the eight lower-case hex digits of `to_rgba8`.
  std::string to_hex_text() const;
  // to_host_text: the hex text as a text value of a script host (its
  // make-string operation); a failure of the host is passed back unchanged.
  template <class Host>
  auto to_host_text(Host& host) const {
    return host.make_string(std::string_view(to_hex_text()));
  }

  friend bool operator==(const Hsla&, const Hsla&) = default;
};

// Rgba: gamma-encoded sRGB channels and alpha, in 0..1.
struct Rgba {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  // to_hsla: alpha copied unchanged.
  Hsla to_hsla() const noexcept;
  Rgba8 to_rgba8() const noexcept;

  friend bool operator==(const Rgba&, const Rgba&) = default;
};

Hsla rgba8_to_hsla(Rgba8 color) noexcept;

// ColorSpace: the spaces a picker edits in.
enum class ColorSpace : std::uint8_t { Rgb = 0, Hsl = 1, Hsb = 2, Oklch = 3 };

// ColorChannel: the editable channels; ranges are `ColorChannel::max`.
enum class ColorChannel : std::uint8_t {
  Red = 0,
  Green = 1,
  Blue = 2,
  Hue = 3,
  Saturation = 4,
  Lightness = 5,
  Brightness = 6,
  Chroma = 7,
  Alpha = 8,
};

// ColorFormat: the colour texts `ColorValue::to_text` writes.
enum class ColorFormat : std::uint8_t { Hex = 0, Rgb = 1, Hsl = 2, Hsb = 3, Oklch = 4 };

// Script texts of the enumerations, and the expectation texts of a decoder
// that refuses another text.
std::string_view color_space_text(ColorSpace space) noexcept;
std::optional<ColorSpace> color_space_from_text(std::string_view text) noexcept;
inline constexpr std::string_view kColorSpaceExpected = R"(one of "rgb" | "hsl" | "hsb" | "oklch")";

std::string_view color_channel_text(ColorChannel channel) noexcept;
std::optional<ColorChannel> color_channel_from_text(std::string_view text) noexcept;
inline constexpr std::string_view kColorChannelExpected =
    R"(one of "red" | "green" | "blue" | "hue" | "saturation" | "lightness" | "brightness" | "chroma" | "alpha")";

std::string_view color_format_text(ColorFormat format) noexcept;
std::optional<ColorFormat> color_format_from_text(std::string_view text) noexcept;
inline constexpr std::string_view kColorFormatExpected =
    R"(one of "hex" | "rgb" | "hsl" | "hsb" | "oklch")";

// normalize_channel: the channel itself when the space has it (or it is
// Alpha), else the space's first channel.
ColorChannel normalize_channel(ColorSpace space, ColorChannel channel) noexcept;

// channel_max: the top of a normalised channel's range (Alpha 100, Red,
// Green, Blue 255, Hue 360, Chroma 0.4, the others 100).
double channel_max(ColorSpace space, ColorChannel channel) noexcept;

// ParsedColor: the result of `parse_color_text`.
namespace parsed {
struct Color {
  Hsla color;
  friend bool operator==(const Color&, const Color&) = default;
};
struct Hsb {
  double hue;         // degrees
  double saturation;  // 0..100
  double brightness;  // 0..100
  double alpha;       // 0..1
  friend bool operator==(const Hsb&, const Hsb&) = default;
};
struct Invalid {
  friend bool operator==(const Invalid&, const Invalid&) = default;
};
}  // namespace parsed

using ParsedColor = std::variant<parsed::Color, parsed::Hsb, parsed::Invalid>;

// ColorValue: the colour a picker and its children share. Red, green, blue
// (0..1, gamma-encoded) and alpha are canonical; the three triples hold the
// colour in HSL, HSB and OKLCH. A triple set through its own space is kept
// as given, and a hue or saturation the colour leaves undefined (grey, black,
// white) keeps its previous value, so dragging through black loses nothing.
struct ColorValue {
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double alpha = 1.0;
  double hsl_hue = 0.0;         // degrees
  double hsl_saturation = 0.0;  // percent
  double hsl_lightness = 0.0;   // percent
  double hsb_hue = 0.0;
  double hsb_saturation = 0.0;
  double hsb_brightness = 0.0;
  double oklch_lightness = 0.0;  // percent
  double oklch_chroma = 0.0;     // raw OKLab chroma
  double oklch_hue = 0.0;        // degrees

  static ColorValue from_rgb(double red, double green, double blue, double alpha,
                             const ColorValue* previous) noexcept;
  // from_channels: the colour of three numbers in the space's units (Rgb
  // 0..255, Hsl and Hsb degrees and percent, Oklch percent, chroma,
  // degrees); alpha comes from `previous`.
  static ColorValue from_channels(const ColorValue& previous, ColorSpace space, double c0,
                                  double c1, double c2) noexcept;
  static ColorValue from_parsed(const ParsedColor& parsed, const ColorValue& previous) noexcept;

  // with_channel: one channel set to `v` (clamped to its range); the pair
  // must be one the space has, or Alpha (normalise first).
  ColorValue with_channel(ColorSpace space, ColorChannel channel, double v) const noexcept;
  // channel_value: the number sliders and fields show for a normalised channel.
  double channel_value(ColorSpace space, ColorChannel channel) const noexcept;
  // channel_track_color: the colour at fraction `t` of a channel's track.
  Hsla channel_track_color(ColorSpace space, ColorChannel channel, double t) const noexcept;
  // hue_color: the HSB hue at full saturation and brightness, opaque.
  Hsla hue_color() const noexcept;
  std::string to_text(ColorFormat format) const;

  friend bool operator==(const ColorValue&, const ColorValue&) = default;
};

// parse_color_text: a CSS colour text, bare hex digits (3, 4, 6 or 8) or an
// "hsb(h s b [/ a])" text; anything else is Invalid.
ParsedColor parse_color_text(std::string_view text);

// format_decimal: `x` rounded half away from zero to `decimals` places, with
// trailing zeros and a trailing point removed; "-0" is written "0".
std::string format_decimal(double x, unsigned decimals);

std::ostream& operator<<(std::ostream& out, const Hsla& c);

}  // namespace kiz_core::color

// The debug form: "Hsla { h: 0.5, s: 1, l: 0.5, a: 1 }".
template <>
struct fmt::formatter<kiz_core::color::Hsla> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  template <class FormatContext>
  auto format(const kiz_core::color::Hsla& c, FormatContext& ctx) const {
    return fmt::format_to(ctx.out(), "Hsla {{ h: {}, s: {}, l: {}, a: {} }}", c.h, c.s, c.l, c.a);
  }
};
