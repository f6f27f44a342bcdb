#include <kiz_core/css/color.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <kiz_core/base/numeric.hpp>
#include <kiz_core/css/basics.hpp>

namespace kiz_core::css {

// CSS Color Module Level 4, section 6.1 (named colours), sorted by name.
constexpr std::array<NamedColor, 148> kNamedColors{{
    {"aliceblue", 0xF0F8FFFFu},
    {"antiquewhite", 0xFAEBD7FFu},
    {"aqua", 0x00FFFFFFu},
    {"aquamarine", 0x7FFFD4FFu},
    {"azure", 0xF0FFFFFFu},
    {"beige", 0xF5F5DCFFu},
    {"bisque", 0xFFE4C4FFu},
    {"black", 0x000000FFu},
    {"blanchedalmond", 0xFFEBCDFFu},
    {"blue", 0x0000FFFFu},
    {"blueviolet", 0x8A2BE2FFu},
    {"brown", 0xA52A2AFFu},
    {"burlywood", 0xDEB887FFu},
    {"cadetblue", 0x5F9EA0FFu},
    {"chartreuse", 0x7FFF00FFu},
    {"chocolate", 0xD2691EFFu},
    {"coral", 0xFF7F50FFu},
    {"cornflowerblue", 0x6495EDFFu},
    {"cornsilk", 0xFFF8DCFFu},
    {"crimson", 0xDC143CFFu},
    {"cyan", 0x00FFFFFFu},
    {"darkblue", 0x00008BFFu},
    {"darkcyan", 0x008B8BFFu},
    {"darkgoldenrod", 0xB8860BFFu},
    {"darkgray", 0xA9A9A9FFu},
    {"darkgreen", 0x006400FFu},
    {"darkgrey", 0xA9A9A9FFu},
    {"darkkhaki", 0xBDB76BFFu},
    {"darkmagenta", 0x8B008BFFu},
    {"darkolivegreen", 0x556B2FFFu},
    {"darkorange", 0xFF8C00FFu},
    {"darkorchid", 0x9932CCFFu},
    {"darkred", 0x8B0000FFu},
    {"darksalmon", 0xE9967AFFu},
    {"darkseagreen", 0x8FBC8FFFu},
    {"darkslateblue", 0x483D8BFFu},
    {"darkslategray", 0x2F4F4FFFu},
    {"darkslategrey", 0x2F4F4FFFu},
    {"darkturquoise", 0x00CED1FFu},
    {"darkviolet", 0x9400D3FFu},
    {"deeppink", 0xFF1493FFu},
    {"deepskyblue", 0x00BFFFFFu},
    {"dimgray", 0x696969FFu},
    {"dimgrey", 0x696969FFu},
    {"dodgerblue", 0x1E90FFFFu},
    {"firebrick", 0xB22222FFu},
    {"floralwhite", 0xFFFAF0FFu},
    {"forestgreen", 0x228B22FFu},
    {"fuchsia", 0xFF00FFFFu},
    {"gainsboro", 0xDCDCDCFFu},
    {"ghostwhite", 0xF8F8FFFFu},
    {"gold", 0xFFD700FFu},
    {"goldenrod", 0xDAA520FFu},
    {"gray", 0x808080FFu},
    {"green", 0x008000FFu},
    {"greenyellow", 0xADFF2FFFu},
    {"grey", 0x808080FFu},
    {"honeydew", 0xF0FFF0FFu},
    {"hotpink", 0xFF69B4FFu},
    {"indianred", 0xCD5C5CFFu},
    {"indigo", 0x4B0082FFu},
    {"ivory", 0xFFFFF0FFu},
    {"khaki", 0xF0E68CFFu},
    {"lavender", 0xE6E6FAFFu},
    {"lavenderblush", 0xFFF0F5FFu},
    {"lawngreen", 0x7CFC00FFu},
    {"lemonchiffon", 0xFFFACDFFu},
    {"lightblue", 0xADD8E6FFu},
    {"lightcoral", 0xF08080FFu},
    {"lightcyan", 0xE0FFFFFFu},
    {"lightgoldenrodyellow", 0xFAFAD2FFu},
    {"lightgray", 0xD3D3D3FFu},
    {"lightgreen", 0x90EE90FFu},
    {"lightgrey", 0xD3D3D3FFu},
    {"lightpink", 0xFFB6C1FFu},
    {"lightsalmon", 0xFFA07AFFu},
    {"lightseagreen", 0x20B2AAFFu},
    {"lightskyblue", 0x87CEFAFFu},
    {"lightslategray", 0x778899FFu},
    {"lightslategrey", 0x778899FFu},
    {"lightsteelblue", 0xB0C4DEFFu},
    {"lightyellow", 0xFFFFE0FFu},
    {"lime", 0x00FF00FFu},
    {"limegreen", 0x32CD32FFu},
    {"linen", 0xFAF0E6FFu},
    {"magenta", 0xFF00FFFFu},
    {"maroon", 0x800000FFu},
    {"mediumaquamarine", 0x66CDAAFFu},
    {"mediumblue", 0x0000CDFFu},
    {"mediumorchid", 0xBA55D3FFu},
    {"mediumpurple", 0x9370DBFFu},
    {"mediumseagreen", 0x3CB371FFu},
    {"mediumslateblue", 0x7B68EEFFu},
    {"mediumspringgreen", 0x00FA9AFFu},
    {"mediumturquoise", 0x48D1CCFFu},
    {"mediumvioletred", 0xC71585FFu},
    {"midnightblue", 0x191970FFu},
    {"mintcream", 0xF5FFFAFFu},
    {"mistyrose", 0xFFE4E1FFu},
    {"moccasin", 0xFFE4B5FFu},
    {"navajowhite", 0xFFDEADFFu},
    {"navy", 0x000080FFu},
    {"oldlace", 0xFDF5E6FFu},
    {"olive", 0x808000FFu},
    {"olivedrab", 0x6B8E23FFu},
    {"orange", 0xFFA500FFu},
    {"orangered", 0xFF4500FFu},
    {"orchid", 0xDA70D6FFu},
    {"palegoldenrod", 0xEEE8AAFFu},
    {"palegreen", 0x98FB98FFu},
    {"paleturquoise", 0xAFEEEEFFu},
    {"palevioletred", 0xDB7093FFu},
    {"papayawhip", 0xFFEFD5FFu},
    {"peachpuff", 0xFFDAB9FFu},
    {"peru", 0xCD853FFFu},
    {"pink", 0xFFC0CBFFu},
    {"plum", 0xDDA0DDFFu},
    {"powderblue", 0xB0E0E6FFu},
    {"purple", 0x800080FFu},
    {"rebeccapurple", 0x663399FFu},
    {"red", 0xFF0000FFu},
    {"rosybrown", 0xBC8F8FFFu},
    {"royalblue", 0x4169E1FFu},
    {"saddlebrown", 0x8B4513FFu},
    {"salmon", 0xFA8072FFu},
    {"sandybrown", 0xF4A460FFu},
    {"seagreen", 0x2E8B57FFu},
    {"seashell", 0xFFF5EEFFu},
    {"sienna", 0xA0522DFFu},
    {"silver", 0xC0C0C0FFu},
    {"skyblue", 0x87CEEBFFu},
    {"slateblue", 0x6A5ACDFFu},
    {"slategray", 0x708090FFu},
    {"slategrey", 0x708090FFu},
    {"snow", 0xFFFAFAFFu},
    {"springgreen", 0x00FF7FFFu},
    {"steelblue", 0x4682B4FFu},
    {"tan", 0xD2B48CFFu},
    {"teal", 0x008080FFu},
    {"thistle", 0xD8BFD8FFu},
    {"tomato", 0xFF6347FFu},
    {"turquoise", 0x40E0D0FFu},
    {"violet", 0xEE82EEFFu},
    {"wheat", 0xF5DEB3FFu},
    {"white", 0xFFFFFFFFu},
    {"whitesmoke", 0xF5F5F5FFu},
    {"yellow", 0xFFFF00FFu},
    {"yellowgreen", 0x9ACD32FFu},
}};

namespace {

constexpr bool named_colors_sorted() {
  for (std::size_t i = 1; i < kNamedColors.size(); ++i) {
    if (!(kNamedColors[i - 1].name < kNamedColors[i].name)) return false;
  }
  return true;
}
static_assert(named_colors_sorted());

// color-mix() reads its colours with parse_color again; this bounds how
// deeply mixes may nest, so hostile text cannot exhaust the stack.
constexpr int kMaxColorNesting = 32;

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

float clamp01(float v) noexcept { return std::clamp(v, 0.0f, 1.0f); }

// Reduces degrees into 0..360 by a floating-point remainder.
float wrap_degrees(float h) noexcept {
  float r = std::fmod(h, 360.0f);
  if (r < 0.0f) r += 360.0f;
  return r;
}

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Rgba8> parse_hex(std::string_view text) noexcept {
  // `text` starts with "#".
  const std::string_view digits = text.substr(1);
  int values[8] = {};
  if (digits.size() > 8) return std::nullopt;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    values[i] = hex_value(digits[i]);
    if (values[i] < 0) return std::nullopt;
  }
  const auto twice = [](int d) { return static_cast<std::uint8_t>(d * 17); };
  const auto pair = [&](std::size_t i) {
    return static_cast<std::uint8_t>(values[i] * 16 + values[i + 1]);
  };
  switch (text.size()) {
    case 4: return rgba8(twice(values[0]), twice(values[1]), twice(values[2]), 0xFF);
    case 5: return rgba8(twice(values[0]), twice(values[1]), twice(values[2]), twice(values[3]));
    case 7: return rgba8(pair(0), pair(2), pair(4), 0xFF);
    case 9: return rgba8(pair(0), pair(2), pair(4), pair(6));
    default: return std::nullopt;
  }
}

std::optional<Rgba8> parse_named(std::string_view text) noexcept {
  // The longest name has 20 letters; longer text cannot match.
  char lowered[24];
  if (text.size() > sizeof lowered) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view name(lowered, text.size());
  if (name == "transparent") return Rgba8{0};
  const auto it = std::lower_bound(kNamedColors.begin(), kNamedColors.end(), name,
                                   [](const NamedColor& row, std::string_view n) {
                                     return row.name < n;
                                   });
  if (it == kNamedColors.end() || it->name != name) return std::nullopt;
  return it->color;
}

// The pieces of rgb(), hsl(), oklab() and oklch() arguments: three
// components and the alpha (1 when not given).
struct ColorArguments {
  std::vector<std::string_view> components;
  float alpha = 1.0f;
};

std::optional<ColorArguments> split_color_arguments(std::string_view args) {
  std::string_view component_text = args;
  std::optional<std::string_view> alpha_text;
  if (const std::size_t slash = args.find('/'); slash != std::string_view::npos) {
    alpha_text = trim(args.substr(slash + 1));
    component_text = args.substr(0, slash);
  }
  std::vector<std::string_view> pieces;
  if (component_text.find(',') != std::string_view::npos) {
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = component_text.find(',', start);
      pieces.push_back(trim(component_text.substr(start, comma - start)));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  } else {
    pieces = split_whitespace(component_text);
  }
  if (pieces.size() == 4 && !alpha_text) {
    alpha_text = pieces[3];
    pieces.pop_back();
  }
  if (pieces.size() != 3) return std::nullopt;
  ColorArguments out;
  out.components = std::move(pieces);
  if (alpha_text) {
    const std::optional<float> alpha = parse_number_or_percent(*alpha_text);
    if (!alpha) return std::nullopt;
    out.alpha = clamp01(*alpha);
  }
  return out;
}

std::optional<Rgba8> parse_rgb(std::string_view args) {
  const auto parsed = split_color_arguments(args);
  if (!parsed) return std::nullopt;
  float channels[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string_view piece = parsed->components[i];
    if (const auto number = strip_suffix(piece, "%")) {
      const std::optional<float> v = parse_number(*number);
      if (!v) return std::nullopt;
      channels[i] = *v / 100.0f;
    } else {
      const std::optional<float> v = parse_number(piece);
      if (!v) return std::nullopt;
      channels[i] = *v / 255.0f;
    }
  }
  return pack_unit(channels[0], channels[1], channels[2], parsed->alpha);
}

// A hue in degrees: an angle, else a plain number of degrees.
std::optional<float> parse_hue(std::string_view piece) noexcept {
  if (const std::optional<float> angle = parse_angle_deg(piece)) return angle;
  return parse_number(piece);
}

std::optional<Rgba8> parse_hsl(std::string_view args) {
  const auto parsed = split_color_arguments(args);
  if (!parsed) return std::nullopt;
  const std::optional<float> hue = parse_hue(parsed->components[0]);
  if (!hue) return std::nullopt;
  float fractions[2];
  for (std::size_t i = 0; i < 2; ++i) {
    std::string_view piece = parsed->components[i + 1];
    if (piece.ends_with('%')) piece.remove_suffix(1);
    const std::optional<float> v = parse_number(piece);
    if (!v) return std::nullopt;
    fractions[i] = clamp01(*v / 100.0f);
  }
  const auto rgb = hsl_to_srgb(wrap_degrees(*hue), fractions[0], fractions[1]);
  return pack_unit(rgb[0], rgb[1], rgb[2], parsed->alpha);
}

// L of oklab()/oklch(): "N%" is N/100, a number as it is.
std::optional<float> parse_ok_lightness(std::string_view piece) noexcept {
  if (const auto number = strip_suffix(piece, "%")) {
    const std::optional<float> v = parse_number(*number);
    if (!v) return std::nullopt;
    return *v / 100.0f;
  }
  return parse_number(piece);
}

// a, b and C: "N%" is N/100 x 0.4, a number as it is.
std::optional<float> parse_ok_axis(std::string_view piece) noexcept {
  if (const auto number = strip_suffix(piece, "%")) {
    const std::optional<float> v = parse_number(*number);
    if (!v) return std::nullopt;
    return *v / 100.0f * 0.4f;
  }
  return parse_number(piece);
}

std::optional<Rgba8> parse_oklab(std::string_view args, bool polar) {
  const auto parsed = split_color_arguments(args);
  if (!parsed) return std::nullopt;
  const std::optional<float> l = parse_ok_lightness(parsed->components[0]);
  const std::optional<float> second = parse_ok_axis(parsed->components[1]);
  if (!l || !second) return std::nullopt;
  float a = 0.0f;
  float b = 0.0f;
  if (polar) {
    // An unreadable hue (for example "none") is 0, unlike in hsl().
    const float h = parse_hue(parsed->components[2]).value_or(0.0f);
    a = *second * std::cos(h * kDegToRad);
    b = *second * std::sin(h * kDegToRad);
  } else {
    const std::optional<float> third = parse_ok_axis(parsed->components[2]);
    if (!third) return std::nullopt;
    a = *second;
    b = *third;
  }
  const auto rgb = oklab_to_srgb(*l, a, b);
  return pack_unit(rgb[0], rgb[1], rgb[2], parsed->alpha);
}

std::optional<Rgba8> parse_color_at(std::string_view text, int depth);

// One colour piece of color-mix(): a colour and an optional percentage.
struct MixPiece {
  Rgba8 color;
  std::optional<float> share;
};

std::optional<float> parse_mix_percent(std::string_view word) noexcept {
  const auto number = strip_suffix(word, "%");
  if (!number) return std::nullopt;
  const std::optional<float> p = parse_number(*number);
  if (!p || *p < 0.0f || *p > 100.0f) return std::nullopt;
  return *p / 100.0f;
}

std::optional<MixPiece> parse_mix_piece(std::string_view piece, int depth) {
  const std::vector<std::string_view> words = split_top_level_whitespace(piece);
  if (words.size() == 1) {
    const std::optional<Rgba8> color = parse_color_at(words[0], depth);
    if (!color) return std::nullopt;
    return MixPiece{*color, std::nullopt};
  }
  if (words.size() != 2) return std::nullopt;
  std::string_view color_word = words[0];
  std::string_view percent_word = words[1];
  if (words[0].ends_with('%')) std::swap(color_word, percent_word);
  const std::optional<float> share = parse_mix_percent(percent_word);
  if (!share) return std::nullopt;
  const std::optional<Rgba8> color = parse_color_at(color_word, depth);
  if (!color) return std::nullopt;
  return MixPiece{*color, share};
}

std::optional<Rgba8> parse_color_mix(std::string_view args, int depth) {
  const std::vector<std::string_view> pieces = split_top_level_commas(args);
  if (pieces.size() != 3) return std::nullopt;
  const std::optional<Interpolation> interpolation = parse_interpolation(pieces[0]);
  if (!interpolation) return std::nullopt;
  const std::optional<MixPiece> first = parse_mix_piece(pieces[1], depth);
  if (!first) return std::nullopt;
  const std::optional<MixPiece> second = parse_mix_piece(pieces[2], depth);
  if (!second) return std::nullopt;
  float p1 = 0.5f;
  float p2 = 0.5f;
  if (first->share && second->share) {
    p1 = *first->share;
    p2 = *second->share;
  } else if (first->share) {
    p1 = *first->share;
    p2 = 1.0f - p1;
  } else if (second->share) {
    p2 = *second->share;
    p1 = 1.0f - p2;
  }
  const float total = p1 + p2;
  if (total <= 0.0f) return std::nullopt;
  const MixedColor mixed = mix_colors(first->color, second->color, p1 / total,
                                      interpolation->space, interpolation->hue);
  return color_from_space(mixed.components, mixed.alpha * std::min(total, 1.0f),
                          interpolation->space);
}

std::optional<Rgba8> parse_color_at(std::string_view text, int depth) {
  text = trim(text);
  if (text.starts_with('#')) return parse_hex(text);
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos) return parse_named(text);
  if (!text.ends_with(')')) return std::nullopt;
  const std::string_view name = trim(text.substr(0, open));
  const std::string_view args = text.substr(open + 1, text.size() - open - 2);
  if (equals_ignore_ascii_case(name, "rgb") || equals_ignore_ascii_case(name, "rgba")) {
    return parse_rgb(args);
  }
  if (equals_ignore_ascii_case(name, "hsl") || equals_ignore_ascii_case(name, "hsla")) {
    return parse_hsl(args);
  }
  if (equals_ignore_ascii_case(name, "oklab")) return parse_oklab(args, false);
  if (equals_ignore_ascii_case(name, "oklch")) return parse_oklab(args, true);
  if (equals_ignore_ascii_case(name, "color-mix")) {
    if (depth >= kMaxColorNesting) return std::nullopt;
    return parse_color_mix(args, depth + 1);
  }
  return std::nullopt;
}

}  // namespace

Rgba8 pack_unit(float red, float green, float blue, float alpha) noexcept {
  const auto byte = [](float v) {
    return base::saturating_cast<std::uint8_t>(std::round(clamp01(v) * 255.0f));
  };
  return rgba8(byte(red), byte(green), byte(blue), byte(alpha));
}

std::optional<Rgba8> parse_color(std::string_view text) { return parse_color_at(text, 0); }

std::optional<Interpolation> parse_interpolation(std::string_view text) {
  const std::string lowered = ascii_lower(text);
  const std::vector<std::string_view> words = split_whitespace(lowered);
  if (words.size() < 2 || words[0] != "in") return std::nullopt;
  Interpolation out;
  const std::string_view space = words[1];
  if (space == "srgb") {
    out.space = ColorSpace::Srgb;
  } else if (space == "srgb-linear" || space == "xyz" || space == "xyz-d65" ||
             space == "xyz-d50") {
    out.space = ColorSpace::LinearSrgb;
  } else if (space == "oklab") {
    out.space = ColorSpace::Oklab;
  } else if (space == "oklch") {
    out.space = ColorSpace::Oklch;
  } else if (space == "hsl") {
    out.space = ColorSpace::Hsl;
  } else {
    return std::nullopt;
  }
  if (words.size() == 2) return out;
  if (words.size() != 4 || words[3] != "hue" || !is_polar(out.space)) return std::nullopt;
  const std::string_view method = words[2];
  if (method == "shorter") {
    out.hue = HueInterpolation::Shorter;
  } else if (method == "longer") {
    out.hue = HueInterpolation::Longer;
  } else if (method == "increasing") {
    out.hue = HueInterpolation::Increasing;
  } else if (method == "decreasing") {
    out.hue = HueInterpolation::Decreasing;
  } else {
    return std::nullopt;
  }
  return out;
}

float srgb_decode(float c) noexcept {
  if (c <= 0.04045f) return c / 12.92f;
  return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float srgb_encode(float c) noexcept {
  c = clamp01(c);
  if (c <= 0.0031308f) return 12.92f * c;
  return 1.055f * std::pow(c, 0.41666666f) - 0.055f;
}

// OKLab as published by Björn Ottosson (https://bottosson.github.io/posts/oklab/).
std::array<float, 3> srgb_to_oklab(float r, float g, float b) noexcept {
  r = srgb_decode(r);
  g = srgb_decode(g);
  b = srgb_decode(b);
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {
      0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
      1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
      0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s,
  };
}

std::array<float, 3> oklab_to_srgb(float lightness, float a, float b) noexcept {
  const float l_ = lightness + 0.3963377774f * a + 0.2158037573f * b;
  const float m_ = lightness - 0.1055613458f * a - 0.0638541728f * b;
  const float s_ = lightness - 0.0894841775f * a - 1.2914855480f * b;
  const float l = l_ * l_ * l_;
  const float m = m_ * m_ * m_;
  const float s = s_ * s_ * s_;
  const float red = 4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s;
  const float green = -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s;
  const float blue = -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s;
  return {srgb_encode(clamp01(red)), srgb_encode(clamp01(green)), srgb_encode(clamp01(blue))};
}

std::array<float, 3> hsl_to_srgb(float hue, float saturation, float lightness) noexcept {
  // CSS Color 4, section 7.1: hslToRgb.
  const float a = saturation * std::min(lightness, 1.0f - lightness);
  const auto f = [&](float n) {
    const float k = std::fmod(n + hue / 30.0f, 12.0f);
    return lightness - a * std::max(-1.0f, std::min({k - 3.0f, 9.0f - k, 1.0f}));
  };
  return {f(0.0f), f(8.0f), f(4.0f)};
}

SpaceColor color_to_space(Rgba8 color, ColorSpace space) noexcept {
  const float r = red_of(color) / 255.0f;
  const float g = green_of(color) / 255.0f;
  const float b = blue_of(color) / 255.0f;
  SpaceColor out;
  out.alpha = alpha_of(color) / 255.0f;
  switch (space) {
    case ColorSpace::Srgb:
      out.components = {r, g, b};
      break;
    case ColorSpace::LinearSrgb:
      out.components = {srgb_decode(r), srgb_decode(g), srgb_decode(b)};
      break;
    case ColorSpace::Oklab:
      out.components = srgb_to_oklab(r, g, b);
      break;
    case ColorSpace::Oklch: {
      const auto lab = srgb_to_oklab(r, g, b);
      const float chroma = std::hypot(lab[1], lab[2]);
      out.components = {lab[0], chroma, wrap_degrees(std::atan2(lab[2], lab[1]) * kRadToDeg)};
      out.hue_missing = chroma < 0.0001f;
      break;
    }
    case ColorSpace::Hsl: {
      const float max = std::max({r, g, b});
      const float min = std::min({r, g, b});
      const float l = (max + min) / 2.0f;
      const float d = max - min;
      float s = 0.0f;
      if (l != 0.0f && l != 1.0f) s = l < 0.5f ? d / (2.0f * l) : d / (2.0f - 2.0f * l);
      float h = 0.0f;
      if (d != 0.0f) {
        float t = 0.0f;
        if (max == r) {
          t = (g - b) / d;
          if (t < 0.0f) t += 6.0f;
        } else if (max == g) {
          t = (b - r) / d + 2.0f;
        } else {
          t = (r - g) / d + 4.0f;
        }
        h = t / 6.0f * 360.0f;
      }
      out.components = {h, s, l};
      out.hue_missing = s < 0.0001f;
      break;
    }
  }
  return out;
}

MixedColor mix_colors(Rgba8 first, Rgba8 second, float w, ColorSpace space,
                      std::optional<HueInterpolation> hue) noexcept {
  SpaceColor c1 = color_to_space(first, space);
  SpaceColor c2 = color_to_space(second, space);
  MixedColor out;
  out.alpha = w * c1.alpha + (1.0f - w) * c2.alpha;
  const bool polar = is_polar(space);
  // The hue sits at index 2 in OKLCH and at index 0 in HSL.
  const std::size_t hue_index = space == ColorSpace::Oklch ? 2 : 0;
  if (polar) {
    if (c1.hue_missing && !c2.hue_missing) c1.components[hue_index] = c2.components[hue_index];
    if (c2.hue_missing && !c1.hue_missing) c2.components[hue_index] = c1.components[hue_index];
  }
  for (std::size_t i = 0; i < 3; ++i) {
    if (polar && i == hue_index) continue;
    const float a = c1.components[i];
    const float b = c2.components[i];
    if (out.alpha > 0.0f) {
      out.components[i] = (w * a * c1.alpha + (1.0f - w) * b * c2.alpha) / out.alpha;
    } else {
      out.components[i] = w * a + (1.0f - w) * b;
    }
  }
  if (polar) {
    float h1 = c1.components[hue_index];
    float h2 = c2.components[hue_index];
    const float d = h2 - h1;
    switch (hue.value_or(HueInterpolation::Shorter)) {
      case HueInterpolation::Shorter:
        if (d > 180.0f) {
          h1 += 360.0f;
        } else if (d < -180.0f) {
          h2 += 360.0f;
        }
        break;
      case HueInterpolation::Longer:
        if (d > 0.0f && d < 180.0f) {
          h1 += 360.0f;
        } else if (d > -180.0f && d <= 0.0f) {
          h2 += 360.0f;
        }
        break;
      case HueInterpolation::Increasing:
        if (h2 < h1) h2 += 360.0f;
        break;
      case HueInterpolation::Decreasing:
        if (h1 < h2) h1 += 360.0f;
        break;
    }
    out.components[hue_index] = wrap_degrees(w * h1 + (1.0f - w) * h2);
  }
  return out;
}

Rgba8 color_from_space(const std::array<float, 3>& c, float alpha, ColorSpace space) noexcept {
  std::array<float, 3> rgb{};
  switch (space) {
    case ColorSpace::Srgb:
      rgb = c;
      break;
    case ColorSpace::LinearSrgb:
      rgb = {srgb_encode(c[0]), srgb_encode(c[1]), srgb_encode(c[2])};
      break;
    case ColorSpace::Oklab:
      rgb = oklab_to_srgb(c[0], c[1], c[2]);
      break;
    case ColorSpace::Oklch:
      rgb = oklab_to_srgb(c[0], c[1] * std::cos(c[2] * kDegToRad),
                          c[1] * std::sin(c[2] * kDegToRad));
      break;
    case ColorSpace::Hsl:
      rgb = hsl_to_srgb(c[0], c[1], c[2]);
      break;
  }
  return pack_unit(rgb[0], rgb[1], rgb[2], alpha);
}

}  // namespace kiz_core::css
