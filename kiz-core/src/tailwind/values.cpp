#include <kiz_core/tailwind/values.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include <kiz_core/css/basics.hpp>
#include <kiz_core/css/current_color.hpp>

namespace kiz_core::tailwind {

namespace {

std::string_view strip_hint(std::string_view text, std::string_view hint) {
  if (text.starts_with(hint)) text.remove_prefix(hint.size());
  return text;
}

std::optional<double> read_double(std::string_view text) {
  double out = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return out;
}

// A alpha byte scaled by an opacity clamped to 0..1, rounded.
css::Rgba8 scale_alpha(css::Rgba8 color, float opacity) {
  const float o = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
  const float a = std::round(static_cast<float>(css::alpha_of(color)) * o);
  return (color & 0xFFFFFF00u) | static_cast<uint32_t>(std::clamp(a, 0.0f, 255.0f));
}

}  // namespace

std::optional<std::string> arbitrary_value(std::string_view text) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  const std::string_view inner = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '\\' && i + 1 < inner.size()) {
      if (inner[i + 1] == '_') {
        out.push_back('_');
        ++i;
      } else {
        out.push_back('\\');
      }
      continue;
    }
    out.push_back(c == '_' ? ' ' : c);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<float> parse_plain_number(std::string_view text) {
  if (text.empty() || text.front() == '-') return std::nullopt;
  const std::optional<double> n = read_double(text);
  if (!n || std::isnan(*n) || *n < 0.0) return std::nullopt;
  if (fmt::format("{}", *n) != text) return std::nullopt;
  return static_cast<float>(*n);
}

std::optional<float> parse_whole_number(std::string_view text) {
  const std::optional<float> n = parse_plain_number(text);
  if (!n || std::trunc(*n) != *n) return std::nullopt;
  return n;
}

std::optional<float> parse_fraction(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::optional<float> a = parse_whole_number(text.substr(0, slash));
  const std::optional<float> b = parse_whole_number(text.substr(slash + 1));
  if (!a || !b || *b <= 0.0f) return std::nullopt;
  return *a / *b;
}

std::optional<float> bracket_length_px(std::string_view inner, float rem) {
  const std::string_view t = css::trim(inner);
  if (const std::optional<float> bare = css::parse_float(t); bare && std::isfinite(*bare)) {
    if (*bare != 0.0f) return std::nullopt;
  }
  if (const std::optional<std::string_view> number = css::strip_suffix(t, "rem")) {
    const std::optional<float> n = css::parse_number(*number);
    if (!n) return std::nullopt;
    return *n * rem;
  }
  return css::parse_length_px(t);
}

std::optional<style::StyleLength> spacing_length(float unit, float rem, std::string_view text,
                                                 bool negative, bool allow_auto) {
  const float s = negative ? -1.0f : 1.0f;
  if (const std::optional<float> n = parse_plain_number(text)) {
    if (std::trunc(*n * 4.0f) == *n * 4.0f) return style::StyleLength::px(s * unit * *n);
  }
  if (text == "0") return style::StyleLength::px(0.0f);
  if (text == "px") return style::StyleLength::px(s);
  if (text == "full") return style::StyleLength::percent(s);
  if (text == "auto" && !negative && allow_auto) return style::StyleLength::auto_();
  if (text.find('/') != std::string_view::npos && !text.starts_with('[')) {
    const std::optional<float> f = parse_fraction(text);
    if (!f) return std::nullopt;
    return style::StyleLength::percent(s * *f);
  }
  const std::optional<std::string> inner = arbitrary_value(text);
  if (!inner) return std::nullopt;
  const std::string_view v = strip_hint(*inner, "length:");
  if (const std::optional<std::string_view> number = css::strip_suffix(v, "%")) {
    const std::optional<float> n = css::parse_float(css::trim(*number));
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return style::StyleLength::percent(s * (*n / 100.0f));
  }
  const std::optional<float> px = bracket_length_px(v, rem);
  if (!px) return std::nullopt;
  return style::StyleLength::px(s * *px);
}

std::optional<float> parse_opacity_modifier(std::string_view text) {
  if (const std::optional<std::string> inner = arbitrary_value(text)) {
    return css::parse_number_or_percent(*inner);
  }
  const std::optional<float> n = parse_plain_number(text);
  if (!n) return std::nullopt;
  return *n / 100.0f;
}

std::optional<float> parse_duration(std::string_view text) {
  std::optional<float> ms;
  if (const std::optional<std::string> inner = arbitrary_value(text)) {
    const std::string_view t = css::trim(*inner);
    if (const std::optional<std::string_view> n = css::strip_suffix(t, "ms")) {
      ms = css::parse_float(css::trim(*n));
    } else if (const std::optional<std::string_view> s = css::strip_suffix(t, "s")) {
      if (const std::optional<float> secs = css::parse_float(css::trim(*s))) ms = *secs * 1000.0f;
    } else {
      ms = css::parse_float(t);
    }
  } else {
    ms = parse_whole_number(text);
  }
  if (!ms || !std::isfinite(*ms) || *ms < 0.0f) return std::nullopt;
  return ms;
}

std::optional<css::Rgba8> theme_color(const UtilityTheme& theme, std::string_view text) {
  std::optional<css::Rgba8> color;
  std::optional<std::string_view> opacity;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view after = text.substr(close + 1);
    if (after.starts_with('/')) opacity = after.substr(1);
    const std::optional<std::string> inner = arbitrary_value(text.substr(0, close + 1));
    if (!inner) return std::nullopt;
    color = css::parse_color(strip_hint(*inner, "color:"));
  } else {
    const std::size_t slash = text.find('/');
    const std::string_view name = text.substr(0, slash);
    if (slash != std::string_view::npos) opacity = text.substr(slash + 1);
    if (const auto found = theme.colors.find(std::string(name)); found != theme.colors.end()) {
      color = found->second;
    }
  }
  if (!color) return std::nullopt;
  if (opacity) {
    const std::optional<float> o = parse_opacity_modifier(*opacity);
    if (!o) return std::nullopt;
    return scale_alpha(*color, *o);
  }
  return color;
}

std::optional<float> is_current_color(std::string_view text) {
  std::optional<std::string_view> opacity;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view after = text.substr(close + 1);
    if (after.starts_with('/')) {
      opacity = after.substr(1);
    } else if (!after.empty()) {
      return std::nullopt;
    }
    const std::optional<std::string> inner = arbitrary_value(text.substr(0, close + 1));
    if (!inner || !css::is_currentcolor(strip_hint(*inner, "color:"))) return std::nullopt;
  } else {
    const std::size_t slash = text.find('/');
    if (text.substr(0, slash) != "current") return std::nullopt;
    if (slash != std::string_view::npos) opacity = text.substr(slash + 1);
  }
  if (!opacity) return 1.0f;
  return parse_opacity_modifier(*opacity);
}

}  // namespace kiz_core::tailwind
