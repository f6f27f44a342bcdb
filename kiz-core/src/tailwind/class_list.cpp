#include <kiz_core/tailwind/class_list.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <kiz_core/css/basics.hpp>
#include <kiz_core/style/property.hpp>
#include <kiz_core/tailwind/utilities.hpp>

namespace kiz_core::tailwind {

namespace {

using core::classes::ClassRule;
using core::classes::VariantKey;
namespace st = core::classes::states;
namespace sx = core::classes::structure;

using core::classes::compare_keys;

// insert_key: at its place in key order; an equal key is dropped.
void insert_key(std::vector<VariantKey>& keys, VariantKey key) {
  auto at = std::lower_bound(keys.begin(), keys.end(), key,
                             [](const VariantKey& a, const VariantKey& b) { return compare_keys(a, b) < 0; });
  if (at != keys.end() && compare_keys(*at, key) == 0) return;
  keys.insert(at, std::move(key));
}

VariantKey key_of(uint16_t kind, int64_t value = 0, std::optional<std::string> name = std::nullopt,
                  uint8_t unit = 0) {
  return VariantKey{std::move(name), value, kind, unit};
}

enum class Sets : uint8_t {
  Selection, Placeholder, Structure, Own, Excluded, Motion, Orientation, Direction, Dark,
  Pointer, Platform, Terminal,
};

struct FixedVariant {
  std::string_view name;
  uint16_t kind;
  Sets sets;
  uint16_t value;  // the bit, or the condition's byte
};

constexpr FixedVariant kFixed[] = {
    {"selection", 10, Sets::Selection, 1},
    {"placeholder", 11, Sets::Placeholder, 1},
    {"first", 20, Sets::Structure, sx::kFirst},
    {"last", 21, Sets::Structure, sx::kLast},
    {"only", 22, Sets::Structure, sx::kOnly},
    {"odd", 23, Sets::Structure, sx::kOdd},
    {"even", 24, Sets::Structure, sx::kEven},
    {"checked", 30, Sets::Own, st::kChecked},
    {"indeterminate", 31, Sets::Own, st::kIndeterminate},
    {"selected", 32, Sets::Own, st::kSelected},
    {"focus-within", 33, Sets::Own, st::kFocusWithin},
    {"hover", 34, Sets::Own, st::kHover},
    {"focus", 35, Sets::Own, st::kFocus},
    {"focus-visible", 36, Sets::Own, st::kFocusVisible},
    {"active", 37, Sets::Own, st::kActive},
    {"enabled", 38, Sets::Excluded, st::kDisabled},
    {"disabled", 39, Sets::Own, st::kDisabled},
    {"aria-busy", 40, Sets::Own, st::kBusy},
    {"aria-checked", 41, Sets::Own, st::kChecked},
    {"aria-expanded", 42, Sets::Own, st::kExpanded},
    {"aria-invalid", 43, Sets::Own, st::kInvalid},
    {"aria-pressed", 44, Sets::Own, st::kPressed},
    {"aria-selected", 45, Sets::Own, st::kSelected},
    {"motion-safe", 47, Sets::Motion, 0},
    {"motion-reduce", 48, Sets::Motion, 1},
    {"portrait", 60, Sets::Orientation, 0},
    {"landscape", 61, Sets::Orientation, 1},
    {"ltr", 62, Sets::Direction, 0},
    {"rtl", 63, Sets::Direction, 1},
    {"dark", 64, Sets::Dark, 1},
    {"pointer-coarse", 65, Sets::Pointer, 0},
    {"pointer-fine", 66, Sets::Pointer, 1},
    {"ios", 70, Sets::Platform, 0},
    {"android", 71, Sets::Platform, 1},
    {"web", 72, Sets::Platform, 2},
    {"terminal", 73, Sets::Terminal, 1},
};

// The states allowed after "group-": their bits and the kinds of their keys.
const FixedVariant* group_state(std::string_view name) {
  static constexpr std::string_view kAllowed[] = {
      "hover", "focus", "active", "checked", "disabled", "selected", "focus-within",
      "focus-visible", "indeterminate", "aria-busy", "aria-checked", "aria-expanded",
      "aria-invalid", "aria-pressed", "aria-selected"};
  if (std::find(std::begin(kAllowed), std::end(kAllowed), name) == std::end(kAllowed)) return nullptr;
  for (const FixedVariant& f : kFixed) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

bool attribute_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

void add_unique(std::vector<std::string>& list, std::string_view name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.emplace_back(name);
}

int64_t key_value(double n) {
  const double r = std::round(n * 1000.0);
  if (std::isnan(r)) return 0;
  if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

struct Reading {
  ClassRule rule;
  std::optional<std::string> first_group;
};

void set_width(ClassRule& rule, bool max, float width) {
  if (max) {
    if (!rule.max_width || width < *rule.max_width) rule.max_width = width;
  } else {
    if (!rule.min_width || width > *rule.min_width) rule.min_width = width;
  }
}

// read_variant: one variant segment into the rule; false when unknown.
bool read_variant(const UtilityTheme& theme, std::string_view v, Reading& r) {
  ClassRule& rule = r.rule;
  for (const FixedVariant& f : kFixed) {
    if (f.name != v) continue;
    switch (f.sets) {
      case Sets::Selection: rule.selection = 1; break;
      case Sets::Placeholder: rule.placeholder = 1; break;
      case Sets::Structure: rule.structure |= static_cast<uint8_t>(f.value); break;
      case Sets::Own: rule.states |= f.value; break;
      case Sets::Excluded: rule.excluded_states |= f.value; break;
      case Sets::Motion: rule.motion = static_cast<uint8_t>(f.value); break;
      case Sets::Orientation: rule.orientation = static_cast<uint8_t>(f.value); break;
      case Sets::Direction: rule.direction = static_cast<uint8_t>(f.value); break;
      case Sets::Dark: rule.dark = static_cast<uint8_t>(f.value); break;
      case Sets::Pointer: rule.pointer = static_cast<uint8_t>(f.value); break;
      case Sets::Platform: rule.platform = static_cast<uint8_t>(f.value); break;
      case Sets::Terminal: rule.terminal = static_cast<uint8_t>(f.value); break;
    }
    insert_key(rule.sort_key, key_of(f.kind));
    return true;
  }
  if (v.starts_with("data-") && attribute_name(v.substr(5))) {
    const std::string_view attr = v.substr(5);
    add_unique(rule.data_states, attr);
    insert_key(rule.sort_key, key_of(46, 0, std::string(attr)));
    return true;
  }
  if (v.starts_with("group-")) {
    std::string_view rest = v.substr(6);
    std::string group;
    if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
      group = std::string(rest.substr(slash + 1));
      rest = rest.substr(0, slash);
    }
    if (r.first_group && *r.first_group != group) return false;
    std::optional<std::string> key_name;
    if (!group.empty()) key_name = group;
    if (const FixedVariant* s = group_state(rest)) {
      rule.group_states |= s->value;
      insert_key(rule.sort_key, key_of(1, s->kind, key_name));
    } else if (rest.starts_with("data-") && attribute_name(rest.substr(5))) {
      add_unique(rule.group_data_states, rest.substr(5));
      insert_key(rule.sort_key, key_of(1, 46, key_name));
    } else {
      return false;
    }
    r.first_group = group;
    rule.group = group;
    return true;
  }
  bool max = false;
  std::string_view rest = v;
  if (rest.starts_with("min-")) {
    rest.remove_prefix(4);
  } else if (rest.starts_with("max-")) {
    rest.remove_prefix(4);
    max = true;
  }
  const uint16_t kind = max ? 50 : 51;
  if (rest.size() > 1 && rest.front() == '[' && rest.back() == ']') {
    const std::string_view inner = css::trim(rest.substr(1, rest.size() - 2));
    std::size_t digits = 0;
    while (digits < inner.size() && ((inner[digits] >= '0' && inner[digits] <= '9') || inner[digits] == '.')) {
      ++digits;
    }
    const std::string_view unit_text = inner.substr(digits);
    uint8_t unit = 0;
    if (unit_text == "pt") {
      unit = 1;
    } else if (unit_text == "px") {
      unit = 2;
    } else if (unit_text == "rem") {
      unit = 3;
    } else if (!unit_text.empty()) {
      return false;
    }
    const std::optional<float> number = css::parse_number(inner.substr(0, digits));
    const std::optional<float> width = css::parse_length_px(inner);
    if (!number || !width) return false;
    set_width(rule, max, *width);
    const int64_t value = key_value(static_cast<double>(*number));
    insert_key(rule.sort_key, key_of(kind, max ? -value : value, std::nullopt, unit));
    return true;
  }
  for (const Breakpoint& b : theme.breakpoints) {
    if (b.name != rest) continue;
    set_width(rule, max, b.width_px);
    const uint8_t unit = b.rem ? 3 : 2;
    const double amount = b.rem ? static_cast<double>(b.width_px / theme.rem_size) : b.width_px;
    const int64_t value = key_value(amount);
    insert_key(rule.sort_key, key_of(kind, max ? -value : value, std::nullopt, unit));
    return true;
  }
  return false;
}

bool is_noop_utility(std::string_view u) {
  static constexpr std::string_view kNoops[] = {
      "antialiased", "subpixel-antialiased", "isolation-auto", "appearance-none",
      "appearance-auto", "will-change-auto", "will-change-scroll", "will-change-contents",
      "will-change-transform"};
  if (std::find(std::begin(kNoops), std::end(kNoops), u) != std::end(kNoops)) return true;
  return u.size() > 14 && u.starts_with("will-change-[") && u.ends_with(']');
}

// The placeholder and selection rules hold exactly one colour.
bool fits_part(const ClassRule& rule, const UtilityStyles& styles) {
  if (rule.placeholder == 0 && rule.selection == 0) return true;
  if (styles.size() != 1) return false;
  const auto* d = std::get_if<core::classes::decl::Property>(&styles.front());
  if (d == nullptr) return false;
  const auto* c = d->value.get_if<style::value::Color>();
  if (c == nullptr || !c->value) return false;
  const uint8_t wanted = rule.placeholder != 0 ? style::StyleProperty::Color
                                               : style::StyleProperty::BackgroundColor;
  return d->code == wanted;
}

bool is_class_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace

core::classes::ParsedClasses parse_class_list(const UtilityTheme& theme, std::string_view text) {
  core::classes::ParsedClasses out;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_class_space(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !is_class_space(text[end])) ++end;
    if (end == at) break;
    const std::string_view whole = text.substr(at, end - at);
    at = end;

    // Segments at the colons of bracket depth 0.
    std::vector<std::string_view> segments;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      const char c = whole[i];
      if (c == '(' || c == '[') ++depth;
      if (c == ')' || c == ']') --depth;
      if (c == ':' && depth == 0) {
        segments.push_back(whole.substr(start, i - start));
        start = i + 1;
      }
    }
    std::string_view utility = whole.substr(start);
    bool important = false;
    if (utility.starts_with('!')) {
      utility.remove_prefix(1);
      important = true;
    } else if (utility.ends_with('!')) {
      utility.remove_suffix(1);
      important = true;
    }
    if (segments.empty()) {
      if (utility == "group") {
        out.group_names.emplace_back();
        continue;
      }
      if (utility.starts_with("group/")) {
        out.group_names.emplace_back(utility.substr(6));
        continue;
      }
    }
    Reading reading;
    bool known = true;
    for (const std::string_view v : segments) {
      if (!read_variant(theme, v, reading)) {
        known = false;
        break;
      }
    }
    if (known && is_noop_utility(utility)) continue;
    if (!known || utility.empty()) {
      out.unknown.emplace_back(whole);
      continue;
    }
    reading.rule.layer = important ? 1 : 0;
    const ThemeVariables& variables = theme.variables ? *theme.variables : *default_theme_variables();
    std::optional<UtilityStyles> styles;
    if (variables.font(utility) == nullptr) styles = resolve_utility(theme, utility);
    if (!styles) {
      if (!theme_dependent_rules(theme, variables, std::move(reading.rule), utility, out.rules)) {
        out.unknown.emplace_back(whole);
      }
      continue;
    }
    if (!fits_part(reading.rule, *styles)) {
      out.unknown.emplace_back(whole);
      continue;
    }
    ClassRule rule = std::move(reading.rule);
    rule.declarations = std::move(*styles);
    out.rules.push_back(std::move(rule));
  }
  return out;
}

bool theme_dependent_rules(const UtilityTheme& theme, const ThemeVariables& variables,
                           ClassRule conditions, std::string_view utility,
                           std::vector<ClassRule>& rules) {
  // The utility with the variables put in, resolved, for one scheme.
  const auto expand = [&](bool dark) -> std::optional<std::pair<std::string, UtilityStyles>> {
    std::optional<std::string> text = expand_theme_references(variables, utility, dark);
    if (!text) return std::nullopt;
    std::optional<UtilityStyles> styles = resolve_utility(theme, *text);
    if (!styles || !fits_part(conditions, *styles)) return std::nullopt;
    return std::pair{std::move(*text), std::move(*styles)};
  };
  const auto add = [&](UtilityStyles styles, uint8_t dark) {
    ClassRule rule = conditions;
    rule.declarations = std::move(styles);
    rule.dark = dark;
    rule.marker = 1;
    rules.push_back(std::move(rule));
  };
  if (conditions.dark == 1) {
    auto dark = expand(true);
    if (!dark) return false;
    add(std::move(dark->second), 1);
    return true;
  }
  auto light = expand(false);
  auto dark = expand(true);
  if (!light || !dark) return false;
  // The same text resolves to the same entries.
  if (light->first == dark->first) {
    add(std::move(light->second), conditions.dark);
    return true;
  }
  add(std::move(light->second), 0);
  add(std::move(dark->second), 1);
  return true;
}

core::classes::ParsedClasses ThemedParser::operator()(std::string_view key) const {
  return parse_class_list(*theme, key);
}

core::classes::UtilityParser utility_parser(std::shared_ptr<const UtilityTheme> theme) {
  return ThemedParser{std::move(theme)};
}

}  // namespace kiz_core::tailwind
