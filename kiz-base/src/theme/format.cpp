#include <kiz_base/theme/format.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include <kiz_core/css/color.hpp>

namespace kiz_base::theme {

namespace {

constexpr std::string_view kWhite = " \t\n\r\f\v";

std::string_view trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kWhite);
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(kWhite);
  return s.substr(first, last - first + 1);
}

// Skipped first families: the generic serif and sans-serif names.
bool is_skipped_family(std::string_view family) {
  static constexpr std::string_view kSkipped[] = {
      "serif", "ui-serif", "system-ui", "sans-serif", "ui-sans-serif", "-apple-system",
      "BlinkMacSystemFont"};
  return std::find(std::begin(kSkipped), std::end(kSkipped), family) != std::end(kSkipped);
}

std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

// parse_f32: a whole text in decimal notation (an optional sign, digits, a
// point, an exponent; "inf" and "nan" read but are not finite).
std::optional<float> parse_f32(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
  }
  float value = 0.0f;
  const auto [ptr, ec] =
      std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ptr != s.data() + s.size()) return std::nullopt;
  // Out of range reads as infinity or zero, as a decimal parser rounds.
  if (ec == std::errc::result_out_of_range) return std::nullopt;
  if (ec != std::errc()) return std::nullopt;
  return value;
}

const std::string* find_var(const CssVars& vars, std::string_view name) {
  auto it = vars.find(name);
  return it == vars.end() ? nullptr : &it->second;
}

// The raw value of a name: the dark map's, else the light map's.
const std::string* raw_value(const CssVars& light, const CssVars& dark, std::string_view name) {
  if (const std::string* v = find_var(dark, name)) return v;
  return find_var(light, name);
}

// Index of the ")" matching an opened "(" (depth 1 at `from`), or npos.
std::size_t matching_paren(std::string_view s, std::size_t from) {
  int depth = 1;
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == '(') {
      ++depth;
    } else if (s[i] == ')') {
      if (--depth == 0) return i;
    }
  }
  return std::string_view::npos;
}

bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

CssVars read_section(const nlohmann::json& css_vars, std::string_view name, Messages& messages) {
  CssVars out;
  auto it = css_vars.find(name);
  if (it == css_vars.end()) return out;
  if (!it->is_object()) {
    messages.push_back(fmt::format("cssVars.{}: expected an object", name));
    return out;
  }
  for (const auto& [key, value] : it->items()) {  // the object keeps byte order
    if (value.is_string()) {
      out.emplace(key, value.get<std::string>());
    } else if (value.is_number()) {
      out.emplace(key, value.dump());
    } else if (value.is_null()) {
      continue;
    } else {
      messages.push_back(
          fmt::format("cssVars.{}.{}: expected a CSS value, got {}", name, key, value.dump()));
    }
  }
  return out;
}

ColorResolution resolve_color(std::string_view name, const CssVars& vars, const Tokens& base,
                              Appearance appearance, NameSet& visiting) {
  const std::string* value = find_var(vars, name);
  if (value == nullptr) {
    if (std::optional<ThemeColor> c = base.color(name)) {
      return resolution::Color{appearance == Appearance::Light ? c->light : c->dark};
    }
    return resolution::NoColor{};
  }
  if (!visiting.insert(std::string(name)).second) {
    return resolution::Failed{fmt::format("`{}` names itself", name)};
  }
  std::string output;
  std::string_view rest = *value;
  for (;;) {
    const std::size_t at = rest.find("var(");
    if (at == std::string_view::npos) {
      output.append(rest);
      visiting.erase(std::string(name));
      if (std::optional<kiz_core::css::Rgba8> rgba = kiz_core::css::parse_color(output)) {
        return resolution::Color{kiz_core::color::rgba8_to_hsla(*rgba)};
      }
      return resolution::NoColor{};
    }
    output.append(rest.substr(0, at));
    const std::size_t open = at + 4;
    const std::size_t close = matching_paren(rest, open);
    if (close == std::string_view::npos) {
      return resolution::Failed{fmt::format("`{}`: unclosed var()", name)};
    }
    const std::string_view argument = rest.substr(open, close - open);
    const std::size_t comma = argument.find(',');
    const std::string_view reference = trim(argument.substr(0, comma));
    std::optional<std::string_view> fallback;
    if (comma != std::string_view::npos) fallback = trim(argument.substr(comma + 1));
    if (reference.size() < 2 || !reference.starts_with("--")) {
      return resolution::Failed{fmt::format("`{}`: var() names no `--` variable", name)};
    }
    ColorResolution inner = resolve_color(reference.substr(2), vars, base, appearance, visiting);
    if (auto* failed = std::get_if<resolution::Failed>(&inner)) return std::move(*failed);
    if (auto* color = std::get_if<resolution::Color>(&inner)) {
      output.append(fmt::format("#{:08x}", color->value.to_rgba8()));
    } else if (fallback) {
      output.append(*fallback);
    } else {
      visiting.erase(std::string(name));
      return resolution::NoColor{};
    }
    rest = rest.substr(close + 1);
  }
}

bool looks_like_color(std::string_view raw) {
  const std::string_view v = trim(raw);
  if (v.starts_with('#')) return true;
  const std::size_t open = v.find('(');
  if (open == std::string_view::npos) return false;
  std::string function(trim(v.substr(0, open)));
  for (char& c : function) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static const std::set<std::string, std::less<>> kFunctions = {
      "rgb",   "hsl",   "hwb",   "lab",   "lch",       "var",       "rgba",
      "hsla",  "oklab", "oklch", "color", "color-mix", "light-dark"};
  if (!kFunctions.contains(function)) return false;
  if (v.ends_with(')')) return true;
  const std::size_t close = matching_paren(v, open + 1);
  if (close == std::string_view::npos) return true;
  const std::string_view after = v.substr(close + 1);
  std::size_t end = 0;
  while (end < after.size()) {
    const auto c = static_cast<unsigned char>(after[end]);
    if (is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '-' || c >= 0x80) {
      ++end;
    } else {
      break;
    }
  }
  const std::string_view word = after.substr(0, end);
  std::string_view stripped = word;
  while (stripped.starts_with('-')) stripped.remove_prefix(1);
  if (stripped.empty()) return false;
  const auto first = static_cast<unsigned char>(stripped.front());
  if (!(is_ascii_letter(first) || first == '_' || first >= 0x80)) return false;
  if (word.size() == 5) {
    std::string lower(word);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "inset") return false;
  }
  if (end == after.size()) return true;
  return after[end] != '(' && after[end] != '\\';
}

std::expected<Messages, ThemeError> apply_css_vars(Tokens& tokens, std::string_view text) {
  const Tokens base = tokens;
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(ThemeError{fmt::format("not JSON: {}", e.what())});
  }
  Messages messages;
  if (!root.is_object() || !root.contains("cssVars")) {
    messages.emplace_back("no shadcn `{ \"cssVars\": { ... } }`");
    return messages;
  }
  const nlohmann::json& css_vars = root["cssVars"];
  if (!css_vars.is_object()) {
    messages.emplace_back("cssVars: expected an object");
    return messages;
  }
  const CssVars theme = read_section(css_vars, "theme", messages);
  const CssVars light_section = read_section(css_vars, "light", messages);
  const CssVars dark_section = read_section(css_vars, "dark", messages);

  CssVars light = theme;
  for (const auto& [k, v] : light_section) light.insert_or_assign(k, v);
  CssVars dark = theme;
  for (const auto& [k, v] : dark_section) dark.insert_or_assign(k, v);

  std::set<std::string_view> names;
  for (const CssVars* section : {&theme, &light_section, &dark_section}) {
    for (const auto& [k, v] : *section) names.insert(k);
  }

  for (const std::string_view name : names) {
    if (name.size() >= 5 && name.starts_with("font-")) {
      const std::string_view raw = *raw_value(light, dark, name);
      const std::string_view family = strip_quotes(trim(raw.substr(0, raw.find(','))));
      if (family.empty() || is_skipped_family(family)) continue;
      tokens.set_font(name, family);
      continue;
    }
    NameSet light_visiting;
    ColorResolution in_light = resolve_color(name, light, base, Appearance::Light, light_visiting);
    NameSet dark_visiting;
    ColorResolution in_dark = resolve_color(name, dark, base, Appearance::Dark, dark_visiting);
    if (auto* failed = std::get_if<resolution::Failed>(&in_light)) {
      messages.push_back(std::move(failed->message));
      continue;
    }
    if (auto* failed = std::get_if<resolution::Failed>(&in_dark)) {
      messages.push_back(std::move(failed->message));
      continue;
    }
    const auto* light_color = std::get_if<resolution::Color>(&in_light);
    const auto* dark_color = std::get_if<resolution::Color>(&in_dark);
    if (light_color != nullptr && dark_color != nullptr) {
      tokens.set_color(name, ThemeColor{light_color->value, dark_color->value});
      continue;
    }
    if (light_color != nullptr || dark_color != nullptr) {
      const Hsla c = light_color != nullptr ? light_color->value : dark_color->value;
      tokens.set_color(name, ThemeColor{c, c});
      const CssVars& other = light_color != nullptr ? dark : light;
      if (const std::string* v = find_var(other, name)) {
        messages.push_back(fmt::format("`{}`: {} is no color in the {} appearance", name, *v,
                                       light_color != nullptr ? "dark" : "light"));
      }
      continue;
    }
    // Neither appearance gives a colour: a number or length.
    std::string_view raw = trim(*raw_value(light, dark, name));
    float factor = 1.0f;
    if (raw.size() >= 3 && raw.ends_with("rem")) {
      raw.remove_suffix(3);
      factor = 16.0f;
    } else if (raw.size() >= 2 && raw.ends_with("px")) {
      raw.remove_suffix(2);
    }
    if (std::optional<float> number = parse_f32(trim(raw)); number && std::isfinite(*number)) {
      tokens.set_number(name, *number * factor);
    }
    std::vector<std::string_view> values;
    if (const std::string* v = find_var(light, name)) values.push_back(*v);
    if (const std::string* v = find_var(dark, name)) {
      if (values.empty() || values.front() != *v) values.push_back(*v);
    }
    for (const std::string_view v : values) {
      if (looks_like_color(v)) messages.push_back(fmt::format("`{}`: {} is no color", name, v));
    }
  }
  return messages;
}

}  // namespace kiz_base::theme
