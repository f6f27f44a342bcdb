// Sizes, insets, margins, paddings, gaps, their logical forms and the flex
// shorthand.
//
// Only the null input (the property's default) is read so far; numbers and
// texts of these properties are refused until their readers are written.
#include <kiz_core/style/parse_parts.hpp>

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

StyleParseResult parse_length_property(std::uint8_t property, const StyleInput& input) {
  if (std::holds_alternative<input::Null>(input)) {
    if (std::optional<StyleValue> v = null_value(property)) return std::move(*v);
  }
  return kRefused;
}

}  // namespace kiz_core::style::detail
