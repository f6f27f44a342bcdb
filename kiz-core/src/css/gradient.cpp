#include <kiz_core/css/gradient.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include <kiz_core/css/basics.hpp>
#include <kiz_core/css/utf8.hpp>

namespace kiz_core::css {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = 0.017453292f;

bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() &&
         equals_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

bool white_space_at(std::string_view text, std::size_t at) noexcept {
  return at < text.size() && is_white_space(decode_utf8(text, at).code_point);
}

bool white_space_before(std::string_view text, std::size_t at) noexcept {
  if (at == 0) return false;
  const std::size_t start = utf8_char_start_before(text, at, 0);
  const Utf8Char ch = decode_utf8(text, start);
  return start + ch.length == at && is_white_space(ch.code_point);
}

// The place of an interpolation clause ("in" followed by white space, at the
// start or after white space, outside parentheses), if any.
std::optional<std::size_t> find_interpolation_clause(std::string_view text) noexcept {
  std::int64_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && (c == 'i' || c == 'I') && i + 1 < text.size() &&
               (text[i + 1] == 'n' || text[i + 1] == 'N') && white_space_at(text, i + 2) &&
               (i == 0 || white_space_before(text, i))) {
      return i;
    }
  }
  return std::nullopt;
}

bool is_hue_method(std::string_view word) noexcept {
  return equals_ignore_ascii_case(word, "shorter") || equals_ignore_ascii_case(word, "longer") ||
         equals_ignore_ascii_case(word, "increasing") ||
         equals_ignore_ascii_case(word, "decreasing");
}

// The end of `word` (a view into `text`) as an offset into `text`.
std::size_t end_in(std::string_view text, std::string_view word) noexcept {
  return static_cast<std::size_t>(word.data() - text.data()) + word.size();
}

bool read_linear_config(std::span<const std::string_view> words, Gradient& g) {
  if (words[0] == "to") {
    if (words.size() < 2) return false;
    std::optional<bool> right;
    std::optional<bool> bottom;
    for (const std::string_view word : words.subspan(1)) {
      if (word == "left") {
        right = false;
      } else if (word == "right") {
        right = true;
      } else if (word == "top") {
        bottom = false;
      } else if (word == "bottom") {
        bottom = true;
      } else {
        return false;
      }
    }
    if (right && bottom) {
      g.kind = GradientKind::LinearCorner;
      g.size_or_corner_x = *right ? 1 : 0;
      g.shape_or_corner_y = *bottom ? 1 : 0;
    } else if (right) {
      g.a = *right ? 1.5707964f : 4.712389f;
    } else {
      g.a = *bottom ? kPi : 0.0f;
    }
    return true;
  }
  const std::optional<float> angle = parse_angle_deg(words[0]);
  if (!angle) return false;
  g.a = *angle * kDegToRad;
  return true;
}

bool read_radial_config(std::span<const std::string_view> words, Gradient& g) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "circle") {
      g.shape_or_corner_y = 1;
    } else if (word == "ellipse") {
      g.shape_or_corner_y = 0;
    } else if (word == "closest-side") {
      g.size_or_corner_x = 0;
    } else if (word == "closest-corner") {
      g.size_or_corner_x = 1;
    } else if (word == "farthest-side") {
      g.size_or_corner_x = 2;
    } else if (word == "farthest-corner") {
      g.size_or_corner_x = 3;
    } else if (word == "at") {
      const auto position = parse_gradient_position(words.subspan(i + 1));
      if (!position) return false;
      g.a = position->first;
      g.b = position->second;
      return true;
    } else {
      // The first word must be understood; a later one ends the reading.
      return i > 0;
    }
  }
  return true;
}

bool read_conic_config(std::span<const std::string_view> words, Gradient& g) {
  bool from_read = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "from") {
      if (i + 1 >= words.size()) return false;
      const std::optional<float> angle = parse_angle_deg(words[i + 1]);
      if (!angle) return false;
      g.a = *angle * kDegToRad;
      from_read = true;
      ++i;
    } else if (word == "at") {
      const auto position = parse_gradient_position(words.subspan(i + 1));
      if (!position) return false;
      g.b = position->first;
      g.c = position->second;
      return true;
    } else {
      return from_read;
    }
  }
  return from_read;
}

bool read_config_words(std::span<const std::string_view> words, Gradient& g) {
  switch (g.kind) {
    case GradientKind::LinearAngle:
    case GradientKind::LinearCorner:
      return read_linear_config(words, g);
    case GradientKind::Radial:
      return read_radial_config(words, g);
    case GradientKind::Conic:
      return read_conic_config(words, g);
  }
  return false;
}

// Reads one colour-stop argument into `stops`; false on failure.
bool read_color_stop(std::string_view argument, GradientKind kind,
                     std::vector<GradientStop>& stops, bool& all_legacy) {
  const std::vector<std::string_view> words = split_top_level_whitespace(argument);
  if (words.empty() || words.size() > 3) return false;
  const std::optional<Rgba8> color = parse_color(words[0]);
  if (!color) return false;
  if (!is_legacy_color(words[0])) all_legacy = false;
  if (words.size() == 1) {
    stops.push_back({StopPositionKind::Auto, 0.0f, *color});
    return true;
  }
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    GradientStop stop{StopPositionKind::Fraction, 0.0f, *color};
    if (word.ends_with('%')) {
      const std::optional<float> fraction = parse_number_or_percent(word);
      if (!fraction) return false;
      stop.position = *fraction;
    } else if (kind == GradientKind::Conic) {
      const std::optional<float> degrees = parse_angle_deg(word);
      if (!degrees) return false;
      stop.position = *degrees / 360.0f;
    } else {
      const std::optional<float> px = parse_length_px(word);
      if (!px) return false;
      if (*px != 0.0f) {
        stop.position_kind = StopPositionKind::Px;
        stop.position = *px;
      }
    }
    stops.push_back(stop);
  }
  return true;
}

}  // namespace

bool is_legacy_color(std::string_view text) noexcept {
  text = trim(text);
  for (const std::string_view prefix :
       {"oklch(", "oklab(", "lab(", "lch(", "color(", "color-mix("}) {
    if (starts_with_ignore_ascii_case(text, prefix)) return false;
  }
  return true;
}

std::optional<std::pair<float, float>> parse_gradient_position(
    std::span<const std::string_view> words) {
  float x = 0.5f;
  float y = 0.5f;
  float numbers[2] = {};
  std::size_t count = 0;
  for (const std::string_view word : words) {
    if (word == "left") {
      x = 0.0f;
    } else if (word == "right") {
      x = 1.0f;
    } else if (word == "top") {
      y = 0.0f;
    } else if (word == "bottom") {
      y = 1.0f;
    } else if (word == "center") {
    } else {
      const std::optional<float> n = parse_number_or_percent(word);
      if (!n || count == 2) return std::nullopt;
      numbers[count++] = *n;
    }
  }
  if (count >= 1) x = numbers[0];
  if (count == 2) y = numbers[1];
  return std::pair{x, y};
}

std::optional<Gradient> parse_gradient(std::string_view text) {
  text = trim(text);
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos || !text.ends_with(')')) return std::nullopt;
  std::string_view name = trim(text.substr(0, open));
  const std::string_view args = text.substr(open + 1, text.size() - open - 2);

  Gradient g;
  if (name.size() >= 10 && name.starts_with("repeating-")) {
    g.repeating = true;
    name.remove_prefix(10);
  }
  if (name == "linear-gradient") {
    g.kind = GradientKind::LinearAngle;
    g.a = kPi;
  } else if (name == "radial-gradient") {
    g.kind = GradientKind::Radial;
    g.a = 0.5f;
  } else if (name == "conic-gradient") {
    g.kind = GradientKind::Conic;
    g.a = 0.0f;
  } else {
    return std::nullopt;
  }

  const std::vector<std::string_view> arguments = split_top_level_commas(args);
  std::size_t first_stop = 0;
  std::optional<Interpolation> interpolation;

  // The first argument may configure the gradient instead of being a stop.
  const std::string_view first = arguments[0];
  std::string rest;
  const std::optional<std::size_t> clause_at = find_interpolation_clause(first);
  if (clause_at) {
    const std::string_view tail = first.substr(*clause_at);
    const std::vector<std::string_view> words = split_whitespace(tail);
    std::size_t last = std::min<std::size_t>(words.size(), 2);
    if (words.size() >= 4 && is_hue_method(words[2]) && equals_ignore_ascii_case(words[3], "hue")) {
      last = 4;
    }
    const std::size_t clause_end = end_in(first, words[last - 1]);
    interpolation = parse_interpolation(first.substr(*clause_at, clause_end - *clause_at));
    if (!interpolation) return std::nullopt;
    rest.append(first.substr(0, *clause_at));
    rest.push_back(' ');
    rest.append(first.substr(clause_end));
  } else {
    rest.assign(first);
  }
  const std::vector<std::string_view> config_words = split_top_level_whitespace(trim(rest));
  if (config_words.empty()) {
    first_stop = 1;
  } else {
    Gradient configured = g;
    if (read_config_words(config_words, configured)) {
      g = configured;
      first_stop = 1;
    } else if (clause_at) {
      return std::nullopt;
    }
  }

  bool all_legacy = true;
  for (std::size_t i = first_stop; i < arguments.size(); ++i) {
    if (!read_color_stop(arguments[i], g.kind, g.stops, all_legacy)) return std::nullopt;
  }
  if (g.stops.empty()) return std::nullopt;
  if (g.stops.size() == 1) g.stops.push_back(g.stops[0]);

  ColorSpace space = ColorSpace::Srgb;
  std::optional<HueInterpolation> hue;
  if (interpolation) {
    space = interpolation->space;
    hue = interpolation->hue;
  } else if (!all_legacy) {
    space = ColorSpace::Oklab;
  }
  g.stops = resolve_gradient_stops(g.stops, space, hue);
  return g;
}

std::optional<std::vector<Gradient>> parse_gradient_list(std::span<const std::string_view> pieces) {
  std::vector<Gradient> out;
  out.reserve(pieces.size());
  for (const std::string_view piece : pieces) {
    std::optional<Gradient> gradient = parse_gradient(piece);
    if (!gradient) return std::nullopt;
    out.push_back(std::move(*gradient));
  }
  return out;
}

namespace {

constexpr int kMaxSubdivisionDepth = 5;

struct Segment {
  Rgba8 from;
  Rgba8 to;
  float p;
  float q;
  StopPositionKind kind;
  ColorSpace space;
  std::optional<HueInterpolation> hue;
  int min_depth;
};

float unit(std::uint8_t byte) noexcept { return byte / 255.0f; }

void subdivide(const Segment& s, float t0, float t1, Rgba8 c0, Rgba8 c1, int depth,
               std::vector<GradientStop>& out) {
  if (depth >= kMaxSubdivisionDepth) return;
  const float t = (t0 + t1) / 2.0f;
  const MixedColor mixed = mix_colors(s.from, s.to, 1.0f - t, s.space, s.hue);
  const Rgba8 m = color_from_space(mixed.components, mixed.alpha, s.space);
  // The largest premultiplied-channel distance between the colour in the
  // space and the straight sRGB midpoint, in 8-bit steps.
  const float ma = unit(alpha_of(m));
  const float a0 = unit(alpha_of(c0));
  const float a1 = unit(alpha_of(c1));
  float error = std::fabs(ma - (a0 + a1) / 2.0f);
  for (const auto channel : {red_of, green_of, blue_of}) {
    const float mid = (unit(channel(c0)) * a0 + unit(channel(c1)) * a1) / 2.0f;
    error = std::max(error, std::fabs(unit(channel(m)) * ma - mid));
  }
  error *= 255.0f;
  if (depth >= s.min_depth && error <= 1.0f) return;
  subdivide(s, t0, t, c0, m, depth + 1, out);
  out.push_back({s.kind, s.p + (s.q - s.p) * t, m});
  subdivide(s, t, t1, m, c1, depth + 1, out);
}

}  // namespace

void subdivide_gradient_segment(Rgba8 from, Rgba8 to, float p, float q, StopPositionKind kind,
                                ColorSpace space, std::optional<HueInterpolation> hue,
                                std::vector<GradientStop>& out) {
  const int min_depth = (is_polar(space) || hue) ? 2 : 0;
  const Segment segment{from, to, p, q, kind, space, hue, min_depth};
  subdivide(segment, 0.0f, 1.0f, from, to, 0, out);
}

std::vector<GradientStop> resolve_gradient_stops(std::span<const GradientStop> input,
                                                 ColorSpace space,
                                                 std::optional<HueInterpolation> hue) {
  std::vector<GradientStop> stops(input.begin(), input.end());
  if ((space == ColorSpace::Srgb && !hue) || stops.size() < 2) return stops;
  bool all_equal = true;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (stops[i].color != stops[i - 1].color) all_equal = false;
  }
  if (all_equal) return stops;

  const bool fractions_only = std::all_of(stops.begin(), stops.end(), [](const GradientStop& s) {
    return s.position_kind == StopPositionKind::Auto ||
           s.position_kind == StopPositionKind::Fraction;
  });
  if (fractions_only) {
    // Position fix-up (CSS Images 3, "color stop fixup").
    if (stops.front().position_kind == StopPositionKind::Auto) {
      stops.front() = {StopPositionKind::Fraction, 0.0f, stops.front().color};
    }
    if (stops.back().position_kind == StopPositionKind::Auto) {
      stops.back() = {StopPositionKind::Fraction, 1.0f, stops.back().color};
    }
    float running_max = 0.0f;
    for (GradientStop& stop : stops) {
      if (stop.position_kind == StopPositionKind::Auto) continue;
      stop.position = std::max(stop.position, running_max);
      running_max = stop.position;
    }
    std::size_t previous = 0;
    for (std::size_t i = 1; i < stops.size(); ++i) {
      if (stops[i].position_kind == StopPositionKind::Auto) continue;
      const std::size_t run = i - previous - 1;
      const float p = stops[previous].position;
      const float q = stops[i].position;
      for (std::size_t k = 1; k <= run; ++k) {
        stops[previous + k].position_kind = StopPositionKind::Fraction;
        stops[previous + k].position = p + static_cast<float>(k) * (q - p) / static_cast<float>(run + 1);
      }
      previous = i;
    }
  }

  const auto length_px = [](const GradientStop& s) {
    return s.position_kind == StopPositionKind::Rem ? s.position * 16.0f : s.position;
  };
  const auto is_length = [](const GradientStop& s) {
    return s.position_kind == StopPositionKind::Px || s.position_kind == StopPositionKind::Rem;
  };
  std::vector<GradientStop> out;
  out.reserve(stops.size());
  for (std::size_t i = 0; i < stops.size(); ++i) {
    out.push_back(stops[i]);
    if (i + 1 == stops.size()) break;
    const GradientStop& a = stops[i];
    const GradientStop& b = stops[i + 1];
    if (a.color == b.color) continue;
    if (a.position_kind == StopPositionKind::Fraction &&
        b.position_kind == StopPositionKind::Fraction && a.position < b.position) {
      subdivide_gradient_segment(a.color, b.color, a.position, b.position,
                                 StopPositionKind::Fraction, space, hue, out);
    } else if (is_length(a) && is_length(b) && length_px(a) < length_px(b)) {
      subdivide_gradient_segment(a.color, b.color, length_px(a), length_px(b),
                                 StopPositionKind::Px, space, hue, out);
    }
  }
  return out;
}

}  // namespace kiz_core::css
