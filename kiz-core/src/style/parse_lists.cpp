// Shadows, images, filters, dash arrays, grid templates and lines,
// transforms, transform origins and object positions.
//
// The null input (the property's default) is read for all of them, and the
// text of box-shadow; numbers and other texts are refused until their readers
// are written.
#include <kiz_core/style/parse_parts.hpp>

#include <kiz_core/css/shadow.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::style::detail {

namespace {

using P = StyleProperty;

const StyleParseResult kRefused = std::unexpected(StyleParseError::NotAValue);

std::optional<StyleValue> null_value(std::uint8_t property) {
  switch (property) {
    case P::BoxShadow:
      return value::BoxShadow{std::make_shared<const std::vector<css::Shadow>>()};
    case P::BackgroundImage:
    case P::MaskImage:
      return value::Images{std::make_shared<const std::vector<css::Gradient>>()};
    case P::Filter:
    case P::BackdropFilter:
      return value::Filters{std::make_shared<const std::vector<css::Filter>>()};
    case P::TextShadow:
      return value::TextShadow{std::nullopt};
    case P::StrokeDasharray:
      return value::DashArray{std::nullopt};
    case P::GridTemplateColumns:
    case P::GridTemplateRows:
      return value::GridTemplate{std::make_shared<const css::TrackList>()};
    case P::GridAutoColumns:
    case P::GridAutoRows:
      return value::GridAuto{std::make_shared<const std::vector<css::TrackSizing>>()};
    case P::GridColumnStart:
    case P::GridColumnEnd:
    case P::GridRowStart:
    case P::GridRowEnd:
      return value::GridPlacement{placement::Auto{}};
    case P::GridColumn:
    case P::GridRow:
      return value::GridLine{placement::Auto{}, placement::Auto{}};
    case P::Translate:
    case P::Rotate:
    case P::Scale:
    case P::Transform:
      return value::TransformList{};
    case P::TransformOrigin:
      return value::TransformOrigin{};
    case P::ObjectPosition:
      return value::ObjectPosition{{StyleLength::percent(0.5f), false},
                                   {StyleLength::percent(0.5f), false}};
    default:
      return std::nullopt;
  }
}

}  // namespace

bool is_list_property(std::uint8_t property) noexcept {
  switch (property) {
    case P::BoxShadow: case P::BackgroundImage: case P::MaskImage: case P::Filter:
    case P::BackdropFilter: case P::TextShadow: case P::StrokeDasharray:
    case P::GridTemplateColumns: case P::GridTemplateRows: case P::GridAutoColumns:
    case P::GridAutoRows: case P::GridColumnStart: case P::GridColumnEnd: case P::GridRowStart:
    case P::GridRowEnd: case P::GridColumn: case P::GridRow: case P::Translate: case P::Rotate:
    case P::Scale: case P::Transform: case P::TransformOrigin: case P::ObjectPosition:
      return true;
    default:
      return false;
  }
}

StyleParseResult parse_list_property(std::uint8_t property, const StyleInput& input) {
  if (std::holds_alternative<input::Null>(input)) {
    if (std::optional<StyleValue> v = null_value(property)) return std::move(*v);
  }
  if (const auto* text = std::get_if<input::Text>(&input); text && property == P::BoxShadow) {
    if (std::optional<std::vector<css::Shadow>> list = css::parse_shadow_list(text->text)) {
      return value::BoxShadow{std::make_shared<const std::vector<css::Shadow>>(std::move(*list))};
    }
  }
  return kRefused;
}

}  // namespace kiz_core::style::detail
