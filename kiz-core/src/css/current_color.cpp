#include <kiz_core/css/current_color.hpp>

#include <fmt/format.h>

#include <kiz_core/css/basics.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::css {

namespace {

using P = style::StyleProperty;
constexpr std::string_view kWord = "currentcolor";

bool is_word_byte(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// The colour properties whose whole value may be currentcolor.
bool is_color_property(std::uint8_t p) noexcept {
  switch (p) {
    case P::OutlineColor: case P::BorderStartColor: case P::BorderEndColor:
    case P::BackgroundColor: case P::BorderColor: case P::BorderTopColor:
    case P::BorderRightColor: case P::BorderBottomColor: case P::BorderLeftColor:
    case P::Color: case P::TextDecorationColor: case P::CaretColor:
      return true;
    default:
      return false;
  }
}

// The list-valued properties whose texts may embed currentcolor.
bool is_composite_property(std::uint8_t p) noexcept {
  switch (p) {
    case P::BoxShadow: case P::TextShadow: case P::BackgroundImage: case P::MaskImage:
    case P::Filter: case P::BackdropFilter:
      return true;
    default:
      return false;
  }
}

style::StyleParseResult embedded_current_color(std::uint8_t property, std::string_view text) {
  CurrentColorSearch search;
  if (!find_currentcolor(search, text)) {
    return style::parse_property_value(property, style::StyleInput::text(text));
  }
  const std::string placeholder = replace_currentcolor(text, 0x000000FF);
  style::StyleParseResult parsed =
      style::parse_property_value(property, style::StyleInput::text(placeholder));
  if (!parsed) return parsed;
  return style::value::CurrentColorText{std::string(text),
                                        style::Box<style::StyleValue>(std::move(*parsed))};
}

}  // namespace

bool is_currentcolor(std::string_view text) noexcept {
  return equals_ignore_ascii_case(trim(text), kWord);
}

std::optional<std::size_t> find_currentcolor(CurrentColorSearch& search,
                                             std::string_view text) noexcept {
  for (std::size_t at = search.position; at + kWord.size() <= text.size(); ++at) {
    if (!equals_ignore_ascii_case(text.substr(at, kWord.size()), kWord)) continue;
    const std::size_t end = at + kWord.size();
    if (at > 0 && is_word_byte(text[at - 1])) continue;
    if (end < text.size() && is_word_byte(text[end])) continue;
    search.position = end;
    return at;
  }
  search.position = text.size();
  return std::nullopt;
}

std::string replace_currentcolor(std::string_view text, Rgba8 color) {
  const std::string hex = fmt::format("#{:08x}", color);
  std::string out;
  out.reserve(text.size());
  CurrentColorSearch search;
  std::size_t copied = 0;
  while (const std::optional<std::size_t> at = find_currentcolor(search, text)) {
    out.append(text.substr(copied, *at - copied));
    out.append(hex);
    copied = *at + kWord.size();
  }
  out.append(text.substr(copied));
  return out;
}

style::StyleParseResult keyword_value(std::uint8_t property, const style::StyleInput& input) {
  if (std::holds_alternative<style::input::Null>(input)) return style::value::Unset{};
  const auto* text_input = std::get_if<style::input::Text>(&input);
  if (!text_input) return style::parse_property_value(property, input);
  const std::string_view text = text_input->text;
  if (is_currentcolor(text)) {
    if (is_color_property(property)) return style::value::CurrentColor{};
    if (is_composite_property(property)) return embedded_current_color(property, text);
    return style::parse_property_value(property, input);
  }
  // `color` itself never keeps an embedded currentcolor.
  const bool embeds = is_composite_property(property) ||
                      (is_color_property(property) && property != P::Color);
  if (embeds) return embedded_current_color(property, text);
  return style::parse_property_value(property, input);
}

}  // namespace kiz_core::css
