// Sizes, insets, margins, paddings, gaps, their logical forms and the flex
// shorthand.
//
// Lengths arrive as numbers (px); texts give keywords, 'N%' and, for margins
// and paddings, the environment insets through env() and a one-term calc().
#include <kiz_core/style/parse_parts.hpp>

#include <kiz_core/css/basics.hpp>
#include <kiz_core/style/env_insets.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::style::detail {

namespace {

using P = StyleProperty;

const StyleParseResult kRefused = std::unexpected(StyleParseError::NotAValue);

// The value `Null` gives, for the properties of this family.
std::optional<StyleValue> null_value(std::uint8_t property) {
  switch (property) {
    case P::Width:
    case P::Height:
    case P::FlexBasis:
      return value::BoxSize{Dimension::auto_()};
    case P::MinWidth:
    case P::MinHeight:
      return value::LengthAuto{Dimension::length(0.0f)};
    case P::MaxWidth:
    case P::MaxHeight:
    case P::Top:
    case P::Right:
    case P::Bottom:
    case P::Left:
      return value::LengthAuto{Dimension::auto_()};
    case P::Margin:
    case P::MarginHorizontal:
    case P::MarginVertical:
    case P::MarginTop:
    case P::MarginRight:
    case P::MarginBottom:
    case P::MarginLeft:
      return value::LengthAuto{Dimension::length(0.0f)};
    case P::Padding:
    case P::PaddingHorizontal:
    case P::PaddingVertical:
    case P::PaddingTop:
    case P::PaddingRight:
    case P::PaddingBottom:
    case P::PaddingLeft:
    case P::Gap:
    case P::RowGap:
    case P::ColumnGap:
      return value::Length{Dimension::length(0.0f)};
    case P::MarginStart:
    case P::MarginEnd:
    case P::Start:
    case P::End:
      return value::LogicalInset{std::nullopt};
    case P::PaddingStart:
    case P::PaddingEnd:
      return value::LogicalPadding{std::nullopt};
    case P::Flex:
      return value::Flex{0.0f, 0.0f, Dimension::auto_()};
    default:
      return std::nullopt;
  }
}

}  // namespace

bool is_length_property(std::uint8_t property) noexcept {
  return (property >= P::Flex && property <= P::ColumnGap && property != P::FlexGrow &&
          property != P::FlexShrink && property != P::JustifyContent &&
          property != P::AlignItems && property != P::AlignSelf &&
          property != P::AlignContent && property != P::AspectRatio) ||
         (property >= P::MarginStart && property <= P::End);
}

Family family_of(std::uint8_t property) noexcept {
  switch (property) {
    case P::Width: case P::Height: case P::FlexBasis: return Family::BoxSize;
    case P::MinWidth: case P::MinHeight: return Family::MinSize;
    case P::MaxWidth: case P::MaxHeight: case P::Top: case P::Right: case P::Bottom: case P::Left:
      return Family::LengthAuto;
    case P::Margin: case P::MarginHorizontal: case P::MarginVertical: case P::MarginTop:
    case P::MarginRight: case P::MarginBottom: case P::MarginLeft: return Family::Margin;
    case P::Padding: case P::PaddingHorizontal: case P::PaddingVertical: case P::PaddingTop:
    case P::PaddingRight: case P::PaddingBottom: case P::PaddingLeft: return Family::Padding;
    case P::Gap: case P::RowGap: case P::ColumnGap: return Family::Gap;
    case P::MarginStart: case P::MarginEnd: case P::Start: case P::End: return Family::LogicalInset;
    case P::PaddingStart: case P::PaddingEnd: return Family::LogicalPadding;
    case P::Flex: return Family::Flex;
    default: return Family::None;
  }
}

constexpr std::uint8_t kEnvPlain = 255;
constexpr std::uint8_t kEnvInvalid = 254;

namespace {

using css::Dimension;

// percent: 'N%' with the part before "%" trimmed (finiteness not checked).
std::optional<Dimension> percent(std::string_view text) {
  if (!text.ends_with('%')) return std::nullopt;
  const std::optional<float> n = css::parse_float(css::trim(text.substr(0, text.size() - 1)));
  if (!n) return std::nullopt;
  return Dimension::percent(*n / 100.0f);
}

std::optional<Dimension> content_keyword(std::string_view text) {
  if (text == "auto") return Dimension::auto_();
  if (text == "min-content") return Dimension::min_content();
  if (text == "max-content") return Dimension::max_content();
  if (text == "fit-content") return Dimension::fit_content();
  return std::nullopt;
}

// The environment form of margins and paddings: nothing when the text has
// no "env(", else the value or a failure.
std::optional<StyleParseResult> environment_form(std::string_view raw, bool padding) {
  if (raw.find("env(") == std::string_view::npos) return std::nullopt;
  std::string_view text = css::trim(raw);
  EnvTerm result;
  if (text.starts_with("calc(") && text.ends_with(')') && text.size() > 6) {
    const std::string_view inner = text.substr(5, text.size() - 6);
    std::size_t split = std::string_view::npos;
    int depth = 0;
    for (std::size_t i = 0; i < inner.size(); ++i) {
      const char c = inner[i];
      if (c == '(') ++depth;
      else if (c == ')') --depth;
      else if (c == '+' && depth == 0) {
        if (i == 0) return kRefused;
        const bool spaced = i + 1 < inner.size() && css::trim(inner.substr(i - 1, 1)).empty() &&
                            css::trim(inner.substr(i + 1, 1)).empty();
        if (!spaced) continue;
        if (split != std::string_view::npos) return kRefused;
        split = i;
      }
    }
    if (split == std::string_view::npos) return kRefused;
    const EnvTerm left = env_length(css::trim(inner.substr(0, split)));
    const EnvTerm right = env_length(css::trim(inner.substr(split + 1)));
    if (left.tag == kEnvInvalid || right.tag == kEnvInvalid) return kRefused;
    if (left.tag != kEnvPlain && right.tag != kEnvPlain) return kRefused;
    result.tag = left.tag != kEnvPlain ? left.tag : right.tag;
    result.value = (left.tag == kEnvPlain ? left.value : 0.0f) + (right.tag == kEnvPlain ? right.value : 0.0f);
  } else {
    result = env_length(text);
    if (result.tag == kEnvInvalid) return kRefused;
    if (result.tag != kEnvPlain) result.value = 0.0f;
  }
  if (padding && result.value < 0.0f) return kRefused;  // NaN passes
  if (result.tag == kEnvPlain) {
    if (padding) return StyleParseResult(value::Length{Dimension::length(result.value)});
    return StyleParseResult(value::LengthAuto{Dimension::length(result.value)});
  }
  return StyleParseResult(value::EnvLength{static_cast<EnvInset>(result.tag), result.value});
}

bool is_flex_number(std::string_view word, float& out) {
  const std::optional<float> n = css::parse_number(word);
  if (!n || !(*n >= 0.0f)) return false;
  out = *n;
  return true;
}

bool can_be_basis(std::string_view word) {
  return !word.empty() && !word.starts_with('-') && !css::parse_number(word).has_value();
}

std::optional<Dimension> flex_basis(std::string_view word) {
  word = css::trim(word);
  if (word.ends_with('%')) {
    const std::optional<float> n = css::parse_number(css::trim(word.substr(0, word.size() - 1)));
    if (n) return Dimension::percent(*n / 100.0f);
  }
  if (const std::optional<float> px = css::parse_length_px(word)) return Dimension::length(*px);
  return content_keyword(word);
}

StyleParseResult flex_text(std::string_view text) {
  const std::vector<std::string_view> words = css::split_top_level_whitespace(text);
  float a = 0.0f;
  float b = 0.0f;
  std::optional<std::string_view> basis;
  float grow = 0.0f;
  float shrink = 1.0f;
  switch (words.size()) {
    case 1: {
      const std::string_view w = words[0];
      if (w == "initial") return value::Flex{0.0f, 1.0f, Dimension::auto_()};
      if (w == "none") return value::Flex{0.0f, 0.0f, Dimension::auto_()};
      if (w == "auto") return value::Flex{1.0f, 1.0f, Dimension::auto_()};
      if (is_flex_number(w, a)) {
        grow = a;
      } else if (can_be_basis(w)) {
        grow = 1.0f;
        basis = w;
      } else {
        return kRefused;
      }
      break;
    }
    case 2: {
      if (is_flex_number(words[0], a) && is_flex_number(words[1], b)) {
        grow = a, shrink = b;
      } else if (is_flex_number(words[0], a) && can_be_basis(words[1])) {
        grow = a, basis = words[1];
      } else if (can_be_basis(words[0]) && is_flex_number(words[1], b)) {
        grow = b, basis = words[0];
      } else {
        return kRefused;
      }
      break;
    }
    case 3: {
      float c = 0.0f;
      if (is_flex_number(words[0], a) && is_flex_number(words[1], b)) {
        grow = a, shrink = b;
        if (is_flex_number(words[2], c) && c == 0.0f) {
        } else if (can_be_basis(words[2])) {
          basis = words[2];
        } else {
          return kRefused;
        }
      } else if (can_be_basis(words[0]) && is_flex_number(words[1], b) && is_flex_number(words[2], c)) {
        grow = b, shrink = c, basis = words[0];
      } else {
        return kRefused;
      }
      break;
    }
    default:
      return kRefused;
  }
  Dimension dimension = Dimension::length(0.0f);
  if (basis) {
    const std::optional<Dimension> read = flex_basis(*basis);
    if (!read) return kRefused;
    dimension = *read;
  }
  return value::Flex{grow, shrink, dimension};
}

StyleParseResult from_number(Family family, float n) {
  const Dimension length = Dimension::length(n);
  switch (family) {
    case Family::BoxSize: return value::BoxSize{length};
    case Family::MinSize:
    case Family::LengthAuto:
    case Family::Margin: return value::LengthAuto{length};
    case Family::Padding:
    case Family::Gap: return value::Length{length};
    case Family::LogicalInset: return value::LogicalInset{length};
    case Family::LogicalPadding: return value::LogicalPadding{length};
    case Family::Flex:
      if (!(n >= 0.0f)) return kRefused;
      return value::Flex{n, 1.0f, Dimension::length(0.0f)};
    case Family::None: break;
  }
  return kRefused;
}

StyleParseResult from_text(Family family, std::string_view text) {
  switch (family) {
    case Family::BoxSize:
      if (text.empty()) return kRefused;
      if (std::optional<Dimension> keyword = content_keyword(text)) return value::BoxSize{*keyword};
      if (std::optional<Dimension> p = percent(text)) return value::BoxSize{*p};
      return kRefused;
    case Family::Margin:
      if (std::optional<StyleParseResult> env = environment_form(text, false)) return std::move(*env);
      [[fallthrough]];
    case Family::MinSize:
    case Family::LengthAuto:
      if (text == "auto") return value::LengthAuto{Dimension::auto_()};
      if (std::optional<Dimension> p = percent(text)) return value::LengthAuto{*p};
      return kRefused;
    case Family::Padding:
      if (std::optional<StyleParseResult> env = environment_form(text, true)) return std::move(*env);
      [[fallthrough]];
    case Family::Gap:
      if (std::optional<Dimension> p = percent(text)) return value::Length{*p};
      return kRefused;
    case Family::LogicalInset:
      if (text == "auto") return value::LogicalInset{Dimension::auto_()};
      if (std::optional<Dimension> p = percent(text)) return value::LogicalInset{*p};
      return kRefused;
    case Family::LogicalPadding:
      if (std::optional<Dimension> p = percent(text)) return value::LogicalPadding{*p};
      return kRefused;
    case Family::Flex: return flex_text(text);
    case Family::None: break;
  }
  return kRefused;
}

}  // namespace

StyleParseResult parse_length_property(std::uint8_t property, const StyleInput& input) {
  const Family family = family_of(property);
  if (std::holds_alternative<input::Null>(input)) {
    if (std::optional<StyleValue> v = null_value(property)) return std::move(*v);
    return kRefused;
  }
  if (const auto* number = std::get_if<input::Number>(&input)) return from_number(family, number->value);
  return from_text(family, std::get<input::Text>(input).text);
}

}  // namespace kiz_core::style::detail

namespace kiz_core::style {

EnvTerm env_length(std::string_view term) {
  using detail::kEnvInvalid;
  using detail::kEnvPlain;
  term = css::trim(term);
  if (term.starts_with("env(") && term.ends_with(')') && term.size() >= 5) {
    const std::string_view inner = term.substr(4, term.size() - 5);
    const std::size_t comma = inner.find(',');
    const std::string_view name = css::trim(inner.substr(0, comma));
    if (const std::uint8_t inset = env_inset_from_name(name); inset != kNoEnvInset) return {inset, 0.0f};
    if (comma == std::string_view::npos) return {kEnvInvalid, 0.0f};
    if (std::optional<float> px = css::parse_length_px(inner.substr(comma + 1))) return {kEnvPlain, *px};
    return {kEnvInvalid, 0.0f};
  }
  if (std::optional<float> px = css::parse_length_px(term)) return {kEnvPlain, *px};
  return {kEnvInvalid, 0.0f};
}

StyleParseResult length_value(std::uint8_t property, StyleLength length) {
  using detail::Family;
  const StyleParseResult refused = std::unexpected(StyleParseError::NotAValue);
  std::optional<css::Dimension> dimension;
  float v = length.value;
  switch (length.tag) {
    case StyleLengthTag::Rem: v *= 16.0f; [[fallthrough]];
    case StyleLengthTag::Px: dimension = css::Dimension::length(v); break;
    case StyleLengthTag::Percent: dimension = css::Dimension::percent(v); break;
    case StyleLengthTag::Auto: dimension = css::Dimension::auto_(); break;
  }
  const bool is_auto = length.tag == StyleLengthTag::Auto;
  if (property == StyleProperty::LineHeight) {
    if (is_auto) return refused;
    if (length.tag == StyleLengthTag::Percent) return value::LineHeight{LineHeightKind::Relative, v};
    return value::LineHeight{LineHeightKind::Length, v};
  }
  switch (detail::family_of(property)) {
    case Family::BoxSize: return value::BoxSize{*dimension};
    case Family::MinSize:
    case Family::LengthAuto:
    case Family::Margin: return value::LengthAuto{*dimension};
    case Family::Padding:
    case Family::Gap:
      if (is_auto) return refused;
      return value::Length{*dimension};
    case Family::LogicalInset: return value::LogicalInset{*dimension};
    case Family::LogicalPadding:
      if (is_auto) return refused;
      return value::LogicalPadding{*dimension};
    case Family::Flex:
    case Family::None: break;
  }
  if (length.tag == StyleLengthTag::Px || length.tag == StyleLengthTag::Rem) {
    return parse_property_value(property, StyleInput::number(v));
  }
  return refused;
}

}  // namespace kiz_core::style
