#include <kiz_core/core/classes/model.hpp>

#include <algorithm>
#include <cctype>
#include <bit>
#include <cmath>
#include <cstring>

namespace kiz_core::core::classes {

bool CompositeRecord::uses_current_color() const noexcept {
  switch (kind) {
    case record::kShadowColor:
    case record::kInsetShadowColor:
    case record::kTextShadowColor:
    case record::kDropShadowColor:
    case record::kRingColor:
    case record::kInsetRingColor:
    case record::kRingOffsetColor:
    case record::kGradientStartColor:
    case record::kGradientMiddleColor:
    case record::kGradientEndColor:
      return !color.has_value();
    default:
      return false;
  }
}

bool is_current_color_value(const style::StyleValue& value) noexcept {
  return value.is<style::value::CurrentColor>() || value.is<style::value::CurrentColorText>();
}

std::optional<uint32_t> rgba_color(const style::StyleValue& value) noexcept {
  if (const auto* c = value.get_if<style::value::Color>()) return c->value;
  return std::nullopt;
}

// --- Rules --------------------------------------------------------------------

namespace {

uint16_t declaration_flags(const StyleDecl& d) noexcept {
  struct Visitor {
    uint16_t operator()(const decl::Property& p) const noexcept {
      return is_current_color_value(p.value) ? flags::kCurrentColor : 0;
    }
    uint16_t operator()(const decl::EarlyProperty&) const noexcept { return 0; }
    uint16_t operator()(const decl::Entry& e) const noexcept {
      if (const auto* v = std::get_if<style::decl::Value>(&e.entry)) {
        return is_current_color_value(v->value) ? flags::kCurrentColor : 0;
      }
      return 0;
    }
    uint16_t operator()(const decl::Composite& c) const noexcept {
      return c.record.uses_current_color() ? flags::kCurrentColor : 0;
    }
    uint16_t operator()(const decl::Separator&) const noexcept { return 0; }
    uint16_t operator()(const decl::ViewportLength& v) const noexcept {
      uint16_t out = 0;
      if (v.width_factor != 0.0f) out |= flags::kViewportWidth;
      if (v.height_factor != 0.0f) out |= flags::kViewportHeight;
      return out;
    }
    uint16_t operator()(const decl::LightDark&) const noexcept { return flags::kDark; }
    uint16_t operator()(const decl::LightDarkComposite&) const noexcept { return flags::kDark; }
    uint16_t operator()(const decl::EarlyCurrentColor&) const noexcept {
      return flags::kCurrentColor;
    }
    uint16_t operator()(const decl::CurrentColorOpacity&) const noexcept {
      return flags::kCurrentColor;
    }
    uint16_t operator()(const decl::CompositeColorOpacity&) const noexcept {
      return flags::kCurrentColor;
    }
    uint16_t operator()(const decl::ZeroWidthLength&) const noexcept { return flags::kZeroWidth; }
  };
  return std::visit(Visitor{}, static_cast<const StyleDecl::variant&>(d));
}


}  // namespace

int compare_keys(const VariantKey& a, const VariantKey& b) noexcept {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.sub != b.sub) return a.sub < b.sub ? -1 : 1;
  if (a.value != b.value) return a.value < b.value ? -1 : 1;
  if (a.name.has_value() != b.name.has_value()) return a.name ? 1 : -1;
  if (!a.name) return 0;
  const int c = a.name->compare(*b.name);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

uint16_t ClassRule::flags() const noexcept {
  uint16_t out = 0;
  if (dark != 2) out |= flags::kDark;
  if (min_width || max_width) out |= flags::kViewportWidth;
  if (orientation != 2) out |= flags::kViewportWidth | flags::kViewportHeight;
  if (direction != 2) out |= flags::kDirection;
  if (states != 0 || excluded_states != 0) out |= flags::kStates;
  if (group) out |= flags::kGroup;
  if (structure != 0) out |= flags::kStructure;
  if (motion != 2) out |= flags::kMotion;
  if (marker != 0) out |= flags::kMarker;
  if (!data_states.empty()) out |= flags::kDataStates;
  if (pointer != 2 || terminal != 2) out |= flags::kPointer;
  for (const StyleDecl& d : declarations) out |= declaration_flags(d);
  return out;
}

bool rule_before(const ClassRule& a, const ClassRule& b) noexcept {
  if (a.layer != b.layer) return a.layer < b.layer;
  const std::size_t n = std::min(a.sort_key.size(), b.sort_key.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int c = compare_keys(a.sort_key[i], b.sort_key[i]);
    if (c != 0) return c < 0;
  }
  return a.sort_key.size() < b.sort_key.size();
}

void sort_rules(std::vector<ClassRule>& rules) {
  if (rules.size() < 2) return;
  if (rules.size() <= 20) {
    for (std::size_t i = 1; i < rules.size(); ++i) {
      std::size_t j = i;
      while (j > 0 && rule_before(rules[i], rules[j - 1])) --j;
      if (j == i) continue;
      ClassRule moving = std::move(rules[i]);
      std::move_backward(rules.begin() + static_cast<std::ptrdiff_t>(j),
                         rules.begin() + static_cast<std::ptrdiff_t>(i),
                         rules.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      rules[j] = std::move(moving);
    }
    return;
  }
  std::stable_sort(rules.begin(), rules.end(), rule_before);
}

ClassStyle ClassStyle::from_rules(std::vector<ClassRule> rules,
                                  std::vector<std::string> group_names) {
  ClassStyle out;
  out.rules.reserve(rules.size());
  for (ClassRule& rule : rules) out.push_rule(std::move(rule));
  if (!group_names.empty()) {
    out.group_names = std::move(group_names);
    out.tracked |= states::kGroupTracked;
  }
  sort_rules(out.rules);
  return out;
}

void ClassStyle::push_rule(ClassRule rule) {
  flags |= rule.flags();
  tracked |= static_cast<uint16_t>(rule.states & states::kTrackable);
  rules.push_back(std::move(rule));
}

ClassStyle ClassStyle::merge(const ClassStyle& own, const ClassStyle& other) {
  ClassStyle out = own;
  for (const ClassRule& rule : other.rules) out.push_rule(rule);
  out.group_names.insert(out.group_names.end(), other.group_names.begin(),
                         other.group_names.end());
  out.unknown.insert(out.unknown.end(), other.unknown.begin(), other.unknown.end());
  out.tracked |= other.tracked;
  sort_rules(out.rules);
  return out;
}

bool ClassStyle::has_group(std::string_view name) const noexcept {
  return std::any_of(group_names.begin(), group_names.end(),
                     [name](const std::string& g) { return g.size() == name.size() && g == name; });
}

// --- Sources --------------------------------------------------------------------

std::string ClassList::key() const {
  std::string out = text;
  for (const std::string& name : extra) {
    out.push_back(' ');
    out.append(name);
  }
  return out;
}

namespace {

ParsedClasses all_unknown(std::string_view key) {
  ParsedClasses out;
  std::size_t at = 0;
  while (at < key.size()) {
    while (at < key.size() && std::isspace(static_cast<unsigned char>(key[at]))) ++at;
    std::size_t end = at;
    while (end < key.size() && !std::isspace(static_cast<unsigned char>(key[end]))) ++end;
    if (end > at) out.unknown.emplace_back(key.substr(at, end - at));
    at = end;
  }
  return out;
}

}  // namespace

std::pair<SharedClassStyle, bool> ClassCache::resolve(const UtilityParser& parser,
                                                      std::string_view key) {
  if (auto found = map_.find(std::string(key)); found != map_.end()) {
    return {found->second, false};
  }
  ParsedClasses parsed = parser ? parser(key) : all_unknown(key);
  auto made = std::make_shared<ClassStyle>(
      ClassStyle::from_rules(std::move(parsed.rules), std::move(parsed.group_names)));
  made->unknown = std::move(parsed.unknown);
  SharedClassStyle shared = std::move(made);
  if (map_.size() > kLimit - 1) map_.clear();
  map_.insert_or_assign(std::string(key), shared);
  return {std::move(shared), true};
}

// --- Records a restyle fills ------------------------------------------------------

bool ContainerStyle::is_default() const noexcept {
  return !text_shadows && !style_value && !placeholder_color && !selection_color &&
         !separator_color && !separator && separator_style == 2 && code_a == 2 &&
         code_b == 255 && container_code == 255;
}

namespace {

bool floats_equal(float a, float b) noexcept {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

bool dimensions_equal(const style::Dimension& a, const style::Dimension& b) noexcept {
  return a.tag == b.tag && floats_equal(a.value, b.value);
}

}  // namespace

bool values_equal(const style::StyleValue& a, const style::StyleValue& b) noexcept {
  if (a.index() != b.index()) return false;
  namespace v = style::value;
  if (const auto* x = a.get_if<v::Number>()) return floats_equal(x->value, b.get_if<v::Number>()->value);
  if (const auto* x = a.get_if<v::Pixels>()) return floats_equal(x->value, b.get_if<v::Pixels>()->value);
  if (const auto* x = a.get_if<v::Length>()) return dimensions_equal(x->value, b.get_if<v::Length>()->value);
  if (const auto* x = a.get_if<v::LengthAuto>()) {
    return dimensions_equal(x->value, b.get_if<v::LengthAuto>()->value);
  }
  if (const auto* x = a.get_if<v::BoxSize>()) return dimensions_equal(x->value, b.get_if<v::BoxSize>()->value);
  if (const auto* x = a.get_if<v::OptionalPixels>()) {
    const auto& y = b.get_if<v::OptionalPixels>()->value;
    return x->value.has_value() == y.has_value() && (!y || floats_equal(*x->value, *y));
  }
  if (const auto* x = a.get_if<v::Color>()) return x->value == b.get_if<v::Color>()->value;
  if (a.is<v::Unset>() || a.is<v::CurrentColor>()) return true;
  if (const auto* x = a.get_if<v::CurrentColorText>()) {
    return x->text == b.get_if<v::CurrentColorText>()->text;
  }
  // Other kinds are not separator values; they compare by their bytes where
  // they are plain, and differ otherwise.
  return false;
}

bool same_separator(const std::optional<ChildSeparator>& a,
                    const std::optional<ChildSeparator>& b) noexcept {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->x_reverse != b->x_reverse || a->y_reverse != b->y_reverse || a->x_pass != b->x_pass ||
      a->y_pass != b->y_pass) {
    return false;
  }
  auto half = [](const std::optional<style::StyleValue>& p, const std::optional<style::StyleValue>& q) {
    if (p.has_value() != q.has_value()) return false;
    return !p || values_equal(*p, *q);
  };
  return half(a->x, b->x) && half(a->y, b->y);
}

bool same_container(const ContainerStyle& a, const ContainerStyle& b) noexcept {
  return a.text_shadows == b.text_shadows && a.style_value == b.style_value &&
         a.placeholder_color == b.placeholder_color && a.selection_color == b.selection_color &&
         a.separator_color == b.separator_color && same_separator(a.separator, b.separator) &&
         a.separator_style == b.separator_style && a.code_a == b.code_a &&
         a.code_b == b.code_b && a.container_code == b.container_code;
}

// --- Zero widths ------------------------------------------------------------------

std::size_t ZeroWidthCache::Hash::operator()(
    const std::tuple<uint64_t, uint32_t, uint16_t, uint8_t>& k) const noexcept {
  uint64_t h = std::get<0>(k) * 0x9E3779B97F4A7C15ull;
  h ^= (uint64_t{std::get<1>(k)} << 24) ^ (uint64_t{std::get<2>(k)} << 8) ^ std::get<3>(k);
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<std::size_t>(h ^ (h >> 31));
}

namespace {

std::tuple<uint64_t, uint32_t, uint16_t, uint8_t> zero_key(const FontKey& key) noexcept {
  const uint64_t family = key.family ? (uint64_t{1} << 32) | *key.family : 0;
  return {family, std::bit_cast<uint32_t>(key.size), key.weight, key.style};
}

}  // namespace

std::optional<float> ZeroWidthCache::find(const FontKey& key) const {
  if (auto found = map_.find(zero_key(key)); found != map_.end()) return found->second;
  return std::nullopt;
}

void ZeroWidthCache::store(const FontKey& key, float width) {
  if (map_.size() > 63) map_.clear();
  map_.insert_or_assign(zero_key(key), width);
}

}  // namespace kiz_core::core::classes
