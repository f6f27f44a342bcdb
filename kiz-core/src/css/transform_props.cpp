#include <kiz_core/css/transform_props.hpp>

#include <kiz_core/css/basics.hpp>

namespace kiz_core::css {

using transform::TransformComponent;
using transform::TransformKind;

std::optional<std::vector<TransformComponent>> parse_rotate_property(std::string_view text) {
  text = trim(text);
  if (text == "none") return std::vector<TransformComponent>{};
  const std::vector<std::string_view> words = split_whitespace(text);
  TransformKind kind = TransformKind::Rotate;
  std::string_view angle_text;
  if (words.size() == 1) {
    angle_text = words[0];
  } else if (words.size() == 2) {
    if (words[0] == "x") {
      kind = TransformKind::RotateX;
    } else if (words[0] == "y") {
      kind = TransformKind::RotateY;
    } else if (words[0] != "z") {
      return std::nullopt;
    }
    angle_text = words[1];
  } else {
    return std::nullopt;
  }
  const std::optional<float> angle = parse_angle_deg(angle_text);
  if (!angle) return std::nullopt;
  return std::vector<TransformComponent>{{*angle, kind}};
}

namespace {

std::optional<TransformComponent> translation(std::string_view word, TransformKind px_kind,
                                              TransformKind percent_kind) {
  if (const auto number = strip_suffix(word, "%")) {
    const std::optional<float> n = parse_number(*number);
    if (!n) return std::nullopt;
    return TransformComponent{*n / 100.0f, percent_kind};
  }
  const std::optional<float> px = parse_length_px(word);
  if (!px) return std::nullopt;
  return TransformComponent{*px, px_kind};
}

}  // namespace

std::optional<std::vector<TransformComponent>> parse_translate_property(std::string_view text) {
  text = trim(text);
  if (text == "none") return std::vector<TransformComponent>{};
  const std::vector<std::string_view> words = split_whitespace(text);
  if (words.empty() || words.size() > 2) return std::nullopt;
  std::vector<TransformComponent> out;
  const auto x = translation(words[0], TransformKind::TranslateX, TransformKind::TranslateXPercent);
  if (!x) return std::nullopt;
  out.push_back(*x);
  if (words.size() == 2) {
    const auto y =
        translation(words[1], TransformKind::TranslateY, TransformKind::TranslateYPercent);
    if (!y) return std::nullopt;
    out.push_back(*y);
  }
  return out;
}

}  // namespace kiz_core::css
