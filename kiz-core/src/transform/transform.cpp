#include <kiz_core/transform/transform.hpp>

#include <cmath>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/css/basics.hpp>

namespace kiz_core::transform {

namespace {

std::string_view trim_start(std::string_view text) noexcept {
  const std::string_view trimmed = css::trim(text);
  // trim() also drops trailing white space; only the leading part is wanted,
  // and the callers' texts carry none at their end.
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

std::optional<TransformComponent> angle(std::string_view arg, TransformKind kind) {
  const std::optional<float> deg = css::parse_angle_deg(arg);
  if (!deg) return std::nullopt;
  return TransformComponent{*deg, kind};
}

std::optional<TransformComponent> factor(std::string_view arg, TransformKind kind) {
  const std::optional<float> f = css::parse_number_or_percent(arg);
  if (!f) return std::nullopt;
  return TransformComponent{*f, kind};
}

std::optional<TransformComponent> translation(std::string_view arg, bool y) {
  const std::string_view text = css::trim(arg);
  if (const auto number = css::strip_suffix(text, "%")) {
    const std::optional<float> n = css::parse_number(*number);
    if (!n) return std::nullopt;
    return TransformComponent{*n / 100.0f,
                              y ? TransformKind::TranslateYPercent : TransformKind::TranslateXPercent};
  }
  const std::optional<float> px = css::parse_length_px(text);
  if (!px) return std::nullopt;
  return TransformComponent{*px, y ? TransformKind::TranslateY : TransformKind::TranslateX};
}

// Reads one function into `out`; false rejects the whole value.
bool read_function(std::string_view name, std::span<const std::string_view> args,
                   std::vector<TransformComponent>& out) {
  const std::size_t n = args.size();
  const auto push = [&](std::optional<TransformComponent> c) {
    if (!c) return false;
    out.push_back(*c);
    return true;
  };
  if (name == "translate") {
    if (n < 1 || n > 2) return false;
    if (!push(translation(args[0], false))) return false;
    return n == 1 || push(translation(args[1], true));
  }
  if (name == "scale") {
    if (n == 1) return push(factor(args[0], TransformKind::Scale));
    if (n == 2) {
      return push(factor(args[0], TransformKind::ScaleX)) &&
             push(factor(args[1], TransformKind::ScaleY));
    }
    return false;
  }
  if (name == "skew") {
    if (n < 1 || n > 2) return false;
    if (!push(angle(args[0], TransformKind::SkewX))) return false;
    return n == 1 || push(angle(args[1], TransformKind::SkewY));
  }
  if (n != 1) return false;
  if (name == "translateX") return push(translation(args[0], false));
  if (name == "translateY") return push(translation(args[0], true));
  if (name == "scaleX") return push(factor(args[0], TransformKind::ScaleX));
  if (name == "scaleY") return push(factor(args[0], TransformKind::ScaleY));
  if (name == "rotate" || name == "rotateZ") return push(angle(args[0], TransformKind::Rotate));
  if (name == "rotateX") return push(angle(args[0], TransformKind::RotateX));
  if (name == "rotateY") return push(angle(args[0], TransformKind::RotateY));
  if (name == "skewX") return push(angle(args[0], TransformKind::SkewX));
  if (name == "skewY") return push(angle(args[0], TransformKind::SkewY));
  if (name == "perspective") {
    const std::optional<float> px = css::parse_length_px(args[0]);
    return push(px ? std::optional(TransformComponent{*px, TransformKind::Perspective}) : std::nullopt);
  }
  return false;
}

std::uint8_t binding_kind(std::uint64_t entry) noexcept { return static_cast<std::uint8_t>(entry); }
std::uint8_t binding_index(std::uint64_t entry) noexcept {
  return static_cast<std::uint8_t>(entry >> 8);
}

}  // namespace

Matrix4 Matrix4::translation(float x, float y, float z) noexcept {
  Matrix4 t;
  t.m[3][0] = x;
  t.m[3][1] = y;
  t.m[3][2] = z;
  return t;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b) noexcept {
  Matrix4 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
      out.m[r][c] = sum;
    }
  }
  return out;
}

std::vector<std::string_view> split_arguments(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    pieces.push_back(css::trim(text.substr(start, comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return pieces;
}

std::optional<TransformKind> function_kind(std::string_view name) noexcept {
  struct Row {
    std::string_view name;
    TransformKind kind;
  };
  // The names that make more than one kind give the kind of their first argument.
  static constexpr Row kRows[] = {
      {"translate", TransformKind::TranslateX}, {"translateX", TransformKind::TranslateX},
      {"translateY", TransformKind::TranslateY}, {"scale", TransformKind::Scale},
      {"scaleX", TransformKind::ScaleX},        {"scaleY", TransformKind::ScaleY},
      {"rotate", TransformKind::Rotate},        {"rotateZ", TransformKind::Rotate},
      {"rotateX", TransformKind::RotateX},      {"rotateY", TransformKind::RotateY},
      {"skew", TransformKind::SkewX},           {"skewX", TransformKind::SkewX},
      {"skewY", TransformKind::SkewY},          {"perspective", TransformKind::Perspective},
  };
  for (const Row& row : kRows) {
    if (row.name == name) return row.kind;
  }
  return std::nullopt;
}

std::optional<std::vector<TransformComponent>> parse_transform(std::string_view text) {
  std::string_view rest = css::trim(text);
  std::vector<TransformComponent> out;
  if (rest.empty() || rest == "none") return out;
  while (!rest.empty()) {
    const std::size_t open = rest.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    // Parentheses do not nest: the first ")" ends the arguments.
    const std::size_t close = rest.find(')', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view name = css::trim(rest.substr(0, open));
    const std::vector<std::string_view> args = split_arguments(rest.substr(open + 1, close - open - 1));
    if (!read_function(name, args, out)) return std::nullopt;
    rest = trim_start(rest.substr(close + 1));
  }
  return out;
}

std::optional<std::vector<TransformComponent>> parse_scale(std::string_view text) {
  text = css::trim(text);
  std::vector<TransformComponent> out;
  if (text == "none") return out;
  const std::vector<std::string_view> words = css::split_whitespace(text);
  if (words.size() == 1) {
    const auto f = factor(words[0], TransformKind::Scale);
    if (!f) return std::nullopt;
    out.push_back(*f);
    return out;
  }
  if (words.size() != 2) return std::nullopt;
  const auto x = factor(words[0], TransformKind::ScaleX);
  const auto y = factor(words[1], TransformKind::ScaleY);
  if (!x || !y) return std::nullopt;
  out.push_back(*x);
  out.push_back(*y);
  return out;
}

ApplyResult apply_section(style::ComputedStyle& style, std::uint8_t section,
                          std::span<const TransformEntry> entries) {
  KIZ_ASSERT(section < 4, "transform section out of range");
  const std::size_t count = style.component_count;
  KIZ_ASSERT(count <= kMaxComponents, "more than 16 transform components");
  std::size_t start = 0;
  for (std::uint8_t i = 0; i < section; ++i) start += style.section_counts[i];
  const std::size_t old = style.section_counts[section];
  const std::size_t n = entries.size();
  if (n + count - old > kMaxComponents) return ApplyResult::Refused;

  // 1. The component array: the sections before, the new entries, the rest.
  std::array<TransformComponent, kMaxComponents> next{};
  std::size_t k = 0;
  for (std::size_t i = 0; i < start; ++i) next[k++] = style.components[i];
  for (const TransformEntry& e : entries) next[k++] = e.component;
  for (std::size_t i = start + old; i < count; ++i) next[k++] = style.components[i];
  style.components = next;
  style.component_count = static_cast<std::uint8_t>(k);

  // 2. Bindings of the replaced components go; later ones move with theirs.
  const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(n) - static_cast<std::ptrdiff_t>(old);
  std::erase_if(style.bindings, [&](std::uint64_t entry) {
    if (binding_kind(entry) != 4) return false;
    const std::size_t index = binding_index(entry);
    return index >= start && index < start + old;
  });
  for (std::uint64_t& entry : style.bindings) {
    if (binding_kind(entry) != 4) continue;
    const std::size_t index = binding_index(entry);
    if (index >= start + old) {
      const auto moved = static_cast<std::uint8_t>(static_cast<std::ptrdiff_t>(index) + shift);
      entry = (entry & ~std::uint64_t{0xFF00}) | (std::uint64_t{moved} << 8);
    }
  }
  style.section_counts[section] = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (entries[i].binding) {
      style.bindings.push_back(
          transform_binding_entry(static_cast<std::uint8_t>(start + i), *entries[i].binding));
    }
  }
  return ApplyResult::Applied;
}

ApplyResult append_component(style::ComputedStyle& style, TransformComponent component,
                             std::optional<std::uint32_t> binding) {
  KIZ_ASSERT(style.component_count <= kMaxComponents, "more than 16 transform components");
  if (style.component_count == kMaxComponents) return ApplyResult::Refused;
  const std::uint8_t index = style.component_count;
  style.components[index] = component;
  ++style.component_count;
  ++style.appended_count;
  if (binding) style.bindings.push_back(transform_binding_entry(index, *binding));
  return ApplyResult::Applied;
}

bool is_identity(std::span<const TransformComponent> components) noexcept {
  for (const TransformComponent& c : components) {
    if (!(c.value == identity_value(c.kind))) return false;
  }
  return true;
}

bool has_percent(std::span<const TransformComponent> components) noexcept {
  for (const TransformComponent& c : components) {
    if (c.kind == TransformKind::TranslateXPercent || c.kind == TransformKind::TranslateYPercent) {
      return true;
    }
  }
  return false;
}

}  // namespace kiz_core::transform
