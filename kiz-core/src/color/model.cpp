#include <kiz_core/color/model.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>

#include <fmt/format.h>

#include <kiz_core/base/numeric.hpp>
#include <kiz_core/css/basics.hpp>

namespace kiz_core::color {

namespace {

constexpr double kPi = 3.14159265358979323846;

float clamp01f(float v) noexcept { return std::clamp(v, 0.0f, 1.0f); }
double clamp01(double v) noexcept { return std::clamp(v, 0.0, 1.0); }

std::uint8_t unit_byte(float v) noexcept {
  return base::saturating_cast<std::uint8_t>(std::round(clamp01f(v) * 255.0f));
}

// A remainder taken into 0..m (m added to a negative remainder).
template <class T>
T positive_mod(T x, T m) noexcept {
  T r = std::fmod(x, m);
  if (r < T(0)) r += m;
  return r;
}

// CSS Color 4 hslToRgb, H in degrees, S and L in 0..1, channels clamped.
template <class T>
std::array<T, 3> hsl_to_rgb(T hue, T s, T l) noexcept {
  const T a = s * std::min(l, T(1) - l);
  const auto f = [&](T n) {
    const T k = positive_mod(n + hue / T(30), T(12));
    const T v = l - a * std::max(T(-1), std::min({k - T(3), T(9) - k, T(1)}));
    return std::clamp(v, T(0), T(1));
  };
  return {f(T(0)), f(T(8)), f(T(4))};
}

// HSB (HSV) to RGB, H in degrees, S and V in 0..1.
std::array<double, 3> hsb_to_rgb(double hue, double s, double v) noexcept {
  const auto f = [&](double n) {
    const double k = positive_mod(n + hue / 60.0, 6.0);
    return clamp01(v - v * s * std::max(0.0, std::min({k, 4.0 - k, 1.0})));
  };
  return {f(5.0), f(3.0), f(1.0)};
}

// The hue of an RGB colour in sixths of a turn (0 when grey); ties go to
// red, then green.
template <class T>
T hue_sixths(T r, T g, T b, T max, T d) noexcept {
  if (d == T(0)) return T(0);
  if (max == r) {
    T x = (g - b) / d;
    if (x < T(0)) x += T(6);
    return x;
  }
  if (max == g) return (b - r) / d + T(2);
  return (r - g) / d + T(4);
}

double srgb_decode(double c) noexcept {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double srgb_encode(double c) noexcept {
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// OKLab (https://bottosson.github.io/posts/oklab/), ten-digit coefficients.
std::array<double, 3> linear_to_oklab(double r, double g, double b) noexcept {
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

std::array<double, 3> oklab_to_linear(double lightness, double a, double b) noexcept {
  const double l_ = lightness + 0.3963377774 * a + 0.2158037573 * b;
  const double m_ = lightness - 0.1055613458 * a - 0.0638541728 * b;
  const double s_ = lightness - 0.0894841775 * a - 1.2914855480 * b;
  const double l = l_ * l_ * l_;
  const double m = m_ * m_ * m_;
  const double s = s_ * s_ * s_;
  return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

bool in_gamut(const std::array<double, 3>& linear) noexcept {
  return std::all_of(linear.begin(), linear.end(),
                     [](double c) { return c >= -0.000001 && c <= 1.000001; });
}

std::array<double, 3> oklch_linear(double lightness, double chroma, double hue_rad) noexcept {
  return oklab_to_linear(lightness, chroma * std::cos(hue_rad), chroma * std::sin(hue_rad));
}

// The triple index of a channel in its space (Hsl: hue, saturation,
// lightness; Hsb: hue, saturation, brightness; Oklch: lightness, chroma, hue).
std::size_t triple_index(ColorSpace space, ColorChannel channel) noexcept {
  switch (channel) {
    case ColorChannel::Hue: return space == ColorSpace::Oklch ? 2 : 0;
    case ColorChannel::Saturation: return 1;
    case ColorChannel::Chroma: return 1;
    case ColorChannel::Lightness: return space == ColorSpace::Oklch ? 0 : 2;
    case ColorChannel::Brightness: return 2;
    case ColorChannel::Green: return 1;
    case ColorChannel::Blue: return 2;
    default: return 0;
  }
}

std::array<double, 3> stored_triple(const ColorValue& v, ColorSpace space) noexcept {
  switch (space) {
    case ColorSpace::Hsl: return {v.hsl_hue, v.hsl_saturation, v.hsl_lightness};
    case ColorSpace::Hsb: return {v.hsb_hue, v.hsb_saturation, v.hsb_brightness};
    case ColorSpace::Oklch: return {v.oklch_lightness, v.oklch_chroma, v.oklch_hue};
    case ColorSpace::Rgb: return {v.red * 255.0, v.green * 255.0, v.blue * 255.0};
  }
  return {};
}

struct Named {
  std::string_view text;
  std::uint8_t code;
};

template <std::size_t N>
std::optional<std::uint8_t> find_named(const Named (&table)[N], std::string_view text) noexcept {
  for (const Named& row : table) {
    if (row.text == text) return row.code;
  }
  return std::nullopt;
}

constexpr Named kSpaces[] = {{"rgb", 0}, {"hsl", 1}, {"hsb", 2}, {"oklch", 3}};
constexpr Named kChannels[] = {{"red", 0},        {"green", 1},     {"blue", 2},
                               {"hue", 3},        {"saturation", 4}, {"lightness", 5},
                               {"brightness", 6}, {"chroma", 7},    {"alpha", 8}};
constexpr Named kFormats[] = {{"hex", 0}, {"rgb", 1}, {"hsl", 2}, {"hsb", 3}, {"oklch", 4}};

}  // namespace

Rgba8 Hsla::to_rgba8() const noexcept {
  const Rgba rgba = to_rgba();
  return css::rgba8(unit_byte(rgba.r), unit_byte(rgba.g), unit_byte(rgba.b), unit_byte(a));
}

Rgba Hsla::to_rgba() const noexcept {
  const float turn = positive_mod(h, 1.0f);
  const auto rgb = hsl_to_rgb<float>(turn * 360.0f, s, l);
  return {rgb[0], rgb[1], rgb[2], a};
}

Hsla Hsla::with_alpha(float alpha) const noexcept { return {h, s, l, clamp01f(alpha)}; }

std::string Hsla::to_hex_text() const { return fmt::format("#{:08x}", to_rgba8()); }

Hsla Rgba::to_hsla() const noexcept {
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  const float l = (max + min) / 2.0f;
  const float d = max - min;
  float s = 0.0f;
  if (l != 0.0f && l != 1.0f) s = l < 0.5f ? d / (2.0f * l) : d / (2.0f - 2.0f * l);
  return {hue_sixths(r, g, b, max, d) / 6.0f, s, l, a};
}

Rgba8 Rgba::to_rgba8() const noexcept {
  return css::rgba8(unit_byte(r), unit_byte(g), unit_byte(b), unit_byte(a));
}

Hsla rgba8_to_hsla(Rgba8 c) noexcept {
  return Rgba{css::red_of(c) / 255.0f, css::green_of(c) / 255.0f, css::blue_of(c) / 255.0f,
              css::alpha_of(c) / 255.0f}
      .to_hsla();
}

std::string_view color_space_text(ColorSpace space) noexcept {
  return kSpaces[static_cast<std::size_t>(space)].text;
}
std::optional<ColorSpace> color_space_from_text(std::string_view text) noexcept {
  if (const auto code = find_named(kSpaces, text)) return static_cast<ColorSpace>(*code);
  return std::nullopt;
}
std::string_view color_channel_text(ColorChannel channel) noexcept {
  return kChannels[static_cast<std::size_t>(channel)].text;
}
std::optional<ColorChannel> color_channel_from_text(std::string_view text) noexcept {
  if (const auto code = find_named(kChannels, text)) return static_cast<ColorChannel>(*code);
  return std::nullopt;
}
std::string_view color_format_text(ColorFormat format) noexcept {
  return kFormats[static_cast<std::size_t>(format)].text;
}
std::optional<ColorFormat> color_format_from_text(std::string_view text) noexcept {
  if (const auto code = find_named(kFormats, text)) return static_cast<ColorFormat>(*code);
  return std::nullopt;
}

ColorChannel normalize_channel(ColorSpace space, ColorChannel ch) noexcept {
  using C = ColorChannel;
  if (ch == C::Alpha) return ch;
  switch (space) {
    case ColorSpace::Rgb:
      return (ch == C::Red || ch == C::Green || ch == C::Blue) ? ch : C::Red;
    case ColorSpace::Hsl:
      return (ch == C::Hue || ch == C::Saturation || ch == C::Lightness) ? ch : C::Hue;
    case ColorSpace::Hsb:
      return (ch == C::Hue || ch == C::Saturation || ch == C::Brightness) ? ch : C::Hue;
    case ColorSpace::Oklch:
      return (ch == C::Lightness || ch == C::Chroma || ch == C::Hue) ? ch : C::Lightness;
  }
  return ch;
}

double channel_max(ColorSpace, ColorChannel ch) noexcept {
  switch (ch) {
    case ColorChannel::Alpha: return 100.0;
    case ColorChannel::Red: case ColorChannel::Green: case ColorChannel::Blue: return 255.0;
    case ColorChannel::Hue: return 360.0;
    case ColorChannel::Chroma: return 0.4;
    default: return 100.0;
  }
}

ColorValue ColorValue::from_rgb(double red, double green, double blue, double alpha,
                                const ColorValue* previous) noexcept {
  ColorValue v;
  v.red = red;
  v.green = green;
  v.blue = blue;
  v.alpha = clamp01(alpha);

  const double max = std::max({red, green, blue});
  const double min = std::min({red, green, blue});
  const double d = max - min;
  const double hue = hue_sixths(red, green, blue, max, d) * 60.0;
  const double l = (max + min) / 2.0;
  v.hsl_hue = hue;
  v.hsl_saturation = (d > 0.0 ? d / (1.0 - std::fabs(2.0 * l - 1.0)) : 0.0) * 100.0;
  v.hsl_lightness = l * 100.0;
  v.hsb_hue = hue;
  v.hsb_saturation = max <= 0.0 ? 0.0 : d / max * 100.0;
  v.hsb_brightness = max * 100.0;

  const auto lab = linear_to_oklab(srgb_decode(red), srgb_decode(green), srgb_decode(blue));
  v.oklch_lightness = lab[0] * 100.0;
  v.oklch_chroma = std::hypot(lab[1], lab[2]);
  v.oklch_hue = v.oklch_chroma < 0.0002 ? 0.0 : positive_mod(std::atan2(lab[2], lab[1]) * 180.0 / kPi, 360.0);

  if (previous) {
    // Keep what the new colour leaves undefined (thresholds on percents).
    const ColorValue& p = *previous;
    const bool dark = v.hsb_brightness < 0.000001;
    if (dark || v.hsb_saturation < 0.000001) v.hsb_hue = p.hsb_hue;
    if (dark) v.hsb_saturation = p.hsb_saturation;
    const bool extreme = v.hsl_lightness < 0.000001 || v.hsl_lightness > 99.999999;
    if (extreme || v.hsl_saturation < 0.000001) v.hsl_hue = p.hsl_hue;
    if (extreme) v.hsl_saturation = p.hsl_saturation;
    if (v.oklch_chroma < 0.0002) v.oklch_hue = p.oklch_hue;
  }
  return v;
}

ColorValue ColorValue::from_channels(const ColorValue& previous, ColorSpace space, double c0,
                                     double c1, double c2) noexcept {
  switch (space) {
    case ColorSpace::Rgb:
      return from_rgb(clamp01(c0 / 255.0), clamp01(c1 / 255.0), clamp01(c2 / 255.0),
                      previous.alpha, &previous);
    case ColorSpace::Hsl: {
      const auto rgb = hsl_to_rgb<double>(c0, c1 / 100.0, c2 / 100.0);
      ColorValue v = from_rgb(rgb[0], rgb[1], rgb[2], previous.alpha, &previous);
      v.hsl_hue = c0, v.hsl_saturation = c1, v.hsl_lightness = c2;
      return v;
    }
    case ColorSpace::Hsb: {
      const auto rgb = hsb_to_rgb(c0, c1 / 100.0, c2 / 100.0);
      ColorValue v = from_rgb(rgb[0], rgb[1], rgb[2], previous.alpha, &previous);
      v.hsb_hue = c0, v.hsb_saturation = c1, v.hsb_brightness = c2;
      return v;
    }
    case ColorSpace::Oklch: {
      const double lightness = c0 / 100.0;
      const double hue_rad = c2 * kPi / 180.0;
      std::array<double, 3> linear = oklch_linear(lightness, c1, hue_rad);
      if (!in_gamut(linear)) {
        // Gamut mapping: the largest chroma (by bisection) that stays in
        // sRGB, keeping lightness and hue.
        double lo = 0.0;
        double hi = c1;
        for (int i = 0; i < 20; ++i) {
          const double mid = (lo + hi) / 2.0;
          if (in_gamut(oklch_linear(lightness, mid, hue_rad))) {
            lo = mid;
          } else {
            hi = mid;
          }
        }
        linear = oklch_linear(lightness, lo, hue_rad);
      }
      std::array<double, 3> rgb{};
      for (std::size_t i = 0; i < 3; ++i) rgb[i] = clamp01(srgb_encode(clamp01(linear[i])));
      ColorValue v = from_rgb(rgb[0], rgb[1], rgb[2], previous.alpha, &previous);
      v.oklch_lightness = c0, v.oklch_chroma = c1, v.oklch_hue = c2;
      return v;
    }
  }
  return previous;
}

ColorValue ColorValue::from_parsed(const ParsedColor& parsed, const ColorValue& previous) noexcept {
  if (const auto* c = std::get_if<parsed::Color>(&parsed)) {
    const Rgba rgba = c->color.to_rgba();
    return from_rgb(rgba.r, rgba.g, rgba.b, c->color.a, &previous);
  }
  if (const auto* hsb = std::get_if<parsed::Hsb>(&parsed)) {
    const auto rgb = hsb_to_rgb(hsb->hue, hsb->saturation / 100.0, hsb->brightness / 100.0);
    ColorValue v = from_rgb(rgb[0], rgb[1], rgb[2], hsb->alpha, &previous);
    v.hsb_hue = hsb->hue, v.hsb_saturation = hsb->saturation, v.hsb_brightness = hsb->brightness;
    return v;
  }
  return previous;
}

ColorValue ColorValue::with_channel(ColorSpace space, ColorChannel channel, double v) const noexcept {
  channel = normalize_channel(space, channel);
  double top = 100.0;
  if (channel == ColorChannel::Alpha) {
    top = 100.0;
  } else if (space == ColorSpace::Rgb) {
    top = 255.0;
  } else if (space == ColorSpace::Oklch) {
    top = channel == ColorChannel::Lightness ? 100.0 : channel == ColorChannel::Chroma ? 0.4 : 360.0;
  } else {
    top = channel == ColorChannel::Hue ? 360.0 : 100.0;
  }
  // std::clamp keeps a NaN; a NaN channel becomes 0 here.
  v = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, top);
  if (channel == ColorChannel::Alpha) {
    ColorValue out = *this;
    out.alpha = v / 100.0;
    return out;
  }
  std::array<double, 3> triple = stored_triple(*this, space);
  triple[triple_index(space, channel)] = v;
  return from_channels(*this, space, triple[0], triple[1], triple[2]);
}

double ColorValue::channel_value(ColorSpace space, ColorChannel channel) const noexcept {
  channel = normalize_channel(space, channel);
  switch (channel) {
    case ColorChannel::Alpha: return alpha * 100.0;
    case ColorChannel::Red: return red * 255.0;
    case ColorChannel::Green: return green * 255.0;
    case ColorChannel::Blue: return blue * 255.0;
    default: return stored_triple(*this, space)[triple_index(space, channel)];
  }
}

Hsla ColorValue::channel_track_color(ColorSpace space, ColorChannel channel,
                                     double t) const noexcept {
  channel = normalize_channel(space, channel);
  t = std::isnan(t) ? 0.0 : clamp01(t);
  if (channel == ColorChannel::Alpha) {
    return Rgba{static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                static_cast<float>(t)}
        .to_hsla();
  }
  ColorValue v;
  if (space == ColorSpace::Rgb) {
    v = with_channel(space, channel, t * 255.0);
  } else if (space == ColorSpace::Oklch) {
    const double scale = channel == ColorChannel::Lightness ? 100.0
                         : channel == ColorChannel::Chroma  ? 0.4
                                                            : 360.0;
    v = with_channel(space, channel, t * scale);
  } else if (channel == ColorChannel::Hue) {
    // The pure hue, whatever the value's own saturation and lightness.
    v = space == ColorSpace::Hsl ? from_channels(*this, space, t * 360.0, 100.0, 50.0)
                                 : from_channels(*this, space, t * 360.0, 100.0, 100.0);
  } else {
    v = with_channel(space, channel, t * 100.0);
  }
  return Rgba{static_cast<float>(v.red), static_cast<float>(v.green), static_cast<float>(v.blue), 1.0f}
      .to_hsla();
}

Hsla ColorValue::hue_color() const noexcept {
  const auto rgb = hsb_to_rgb(hsb_hue, 1.0, 1.0);
  return Rgba{static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]), 1.0f}
      .to_hsla();
}

std::string ColorValue::to_text(ColorFormat format) const {
  const Rgba8 packed = Rgba{static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue), static_cast<float>(alpha)}
                           .to_rgba8();
  const bool opaque = css::alpha_of(packed) == 0xFF;
  const std::string suffix = opaque ? std::string() : " / " + format_decimal(alpha, 2);
  const auto whole = [](double c) {
    return base::saturating_cast<std::int64_t>(std::round(c * 255.0));
  };
  switch (format) {
    case ColorFormat::Hex:
      return opaque ? fmt::format("#{:06x}", packed >> 8) : fmt::format("#{:08x}", packed);
    case ColorFormat::Rgb:
      return fmt::format("rgb({} {} {}{})", whole(red), whole(green), whole(blue), suffix);
    case ColorFormat::Hsl:
      return fmt::format("hsl({} {}% {}%{})", format_decimal(hsl_hue, 1),
                         format_decimal(hsl_saturation, 1), format_decimal(hsl_lightness, 1), suffix);
    case ColorFormat::Hsb:
      return fmt::format("hsb({} {}% {}%{})", format_decimal(hsb_hue, 1),
                         format_decimal(hsb_saturation, 1), format_decimal(hsb_brightness, 1), suffix);
    case ColorFormat::Oklch:
      return fmt::format("oklch({}% {} {}{})", format_decimal(oklch_lightness, 1),
                         format_decimal(oklch_chroma, 3), format_decimal(oklch_hue, 1), suffix);
  }
  return {};
}

std::string format_decimal(double x, unsigned decimals) {
  const double scale = std::pow(10.0, static_cast<double>(decimals));
  const double y = std::round(x * scale) / scale;
  std::string text = fmt::format("{:.{}f}", y, decimals);
  if (text.find('.') != std::string::npos) {
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

ParsedColor parse_color_text(std::string_view raw) {
  const std::string_view text = css::trim(raw);
  if (const std::optional<Rgba8> c = css::parse_color(text)) return parsed::Color{rgba8_to_hsla(*c)};
  const bool hex_length = text.size() == 3 || text.size() == 4 || text.size() == 6 || text.size() == 8;
  if (hex_length && std::all_of(text.begin(), text.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
      })) {
    if (const std::optional<Rgba8> c = css::parse_color("#" + std::string(text))) {
      return parsed::Color{rgba8_to_hsla(*c)};
    }
    return parsed::Invalid{};
  }
  if (!(text.size() >= 5 && text.starts_with("hsb(") && text.ends_with(')'))) return parsed::Invalid{};
  std::string_view inner = text.substr(4, text.size() - 5);
  double alpha = 1.0;
  if (const std::size_t slash = inner.find('/'); slash != std::string_view::npos) {
    std::string_view alpha_text = css::trim(inner.substr(slash + 1));
    inner = inner.substr(0, slash);
    if (alpha_text.empty()) return parsed::Invalid{};
    const bool percent = alpha_text.ends_with('%');
    if (percent) alpha_text.remove_suffix(1);
    const std::optional<float> a = css::parse_number(alpha_text);
    if (!a) return parsed::Invalid{};
    alpha = percent ? *a / 100.0 : *a;
  }
  double channels[3] = {};
  std::size_t count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    if (i < inner.size() && inner[i] != ' ' && inner[i] != ',') continue;
    std::string_view piece = inner.substr(start, i - start);
    start = i + 1;
    if (piece.empty()) continue;
    if (count == 3) return parsed::Invalid{};
    while (piece.ends_with('%')) piece.remove_suffix(1);
    const std::optional<float> n = css::parse_number(piece);
    if (!n) return parsed::Invalid{};
    channels[count++] = *n;
  }
  if (count != 3) return parsed::Invalid{};
  return parsed::Hsb{positive_mod(channels[0], 360.0), std::clamp(channels[1], 0.0, 100.0),
                     std::clamp(channels[2], 0.0, 100.0), clamp01(alpha)};
}

std::ostream& operator<<(std::ostream& out, const Hsla& c) { return out << fmt::format("{}", c); }

}  // namespace kiz_core::color
