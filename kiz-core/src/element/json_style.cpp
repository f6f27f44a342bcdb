#include <kiz_core/element/json_style.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <span>

#include <fmt/format.h>

#include <kiz_core/css/current_color.hpp>
#include <kiz_core/element/debug_text.hpp>
#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::element::json_style {

namespace {

// A float as a debug form shows it: always with a fraction or an exponent.
std::string float_debug(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

using P = style::StyleProperty;

// A shorthand and its longhands, in matching order.
struct Shorthand {
  uint8_t property;
  std::span<const uint8_t> longhands;
};

constexpr uint8_t kFlexLonghands[] = {P::FlexGrow, P::FlexShrink, P::FlexBasis};
constexpr uint8_t kMarginLonghands[] = {P::MarginHorizontal, P::MarginVertical, P::MarginTop,
                                        P::MarginRight,      P::MarginBottom,   P::MarginLeft};
constexpr uint8_t kMarginHorizontalLonghands[] = {P::MarginLeft, P::MarginRight};
constexpr uint8_t kMarginVerticalLonghands[] = {P::MarginTop, P::MarginBottom};
constexpr uint8_t kPaddingLonghands[] = {P::PaddingHorizontal, P::PaddingVertical, P::PaddingTop,
                                         P::PaddingRight,      P::PaddingBottom,   P::PaddingLeft};
constexpr uint8_t kPaddingHorizontalLonghands[] = {P::PaddingLeft, P::PaddingRight};
constexpr uint8_t kPaddingVerticalLonghands[] = {P::PaddingTop, P::PaddingBottom};
constexpr uint8_t kGapLonghands[] = {P::RowGap, P::ColumnGap};
constexpr uint8_t kBorderWidthLonghands[] = {P::BorderTopWidth, P::BorderRightWidth,
                                             P::BorderBottomWidth, P::BorderLeftWidth};
constexpr uint8_t kGridColumnLonghands[] = {P::GridColumnStart, P::GridColumnEnd};
constexpr uint8_t kGridRowLonghands[] = {P::GridRowStart, P::GridRowEnd};
constexpr uint8_t kBorderColorLonghands[] = {P::BorderTopColor, P::BorderRightColor,
                                             P::BorderBottomColor, P::BorderLeftColor};

constexpr Shorthand kShorthands[] = {
    {P::Flex, kFlexLonghands},
    {P::Margin, kMarginLonghands},
    {P::MarginHorizontal, kMarginHorizontalLonghands},
    {P::MarginVertical, kMarginVerticalLonghands},
    {P::Padding, kPaddingLonghands},
    {P::PaddingHorizontal, kPaddingHorizontalLonghands},
    {P::PaddingVertical, kPaddingVerticalLonghands},
    {P::Gap, kGapLonghands},
    {P::BorderWidth, kBorderWidthLonghands},
    {P::GridColumn, kGridColumnLonghands},
    {P::GridRow, kGridRowLonghands},
    {P::BorderColor, kBorderColorLonghands},
};

// The longhands of `property`; empty when it is no shorthand.
std::span<const uint8_t> longhands_of(uint8_t property) noexcept {
  for (const Shorthand& s : kShorthands) {
    if (s.property == property) return s.longhands;
  }
  return {};
}

bool contains(std::span<const uint8_t> properties, uint8_t property) noexcept {
  return std::ranges::find(properties, property) != properties.end();
}

// A width property and the colour whose value it derives.
struct WidthColor {
  uint8_t width;
  uint8_t color;
};
constexpr WidthColor kWidthColors[] = {
    {P::BorderWidth, P::BorderColor},         {P::BorderTopWidth, P::BorderTopColor},
    {P::BorderRightWidth, P::BorderRightColor}, {P::BorderBottomWidth, P::BorderBottomColor},
    {P::BorderLeftWidth, P::BorderLeftColor}, {P::OutlineWidth, P::OutlineColor},
    {P::BorderStartWidth, P::BorderStartColor}, {P::BorderEndWidth, P::BorderEndColor},
};

std::optional<uint8_t> color_marked_by(uint8_t property) noexcept {
  for (const WidthColor& w : kWidthColors) {
    if (w.width == property) return w.color;
  }
  return std::nullopt;
}

// A value declaration (kind 0) of a property, or null.
const style::decl::Value* as_value(const style::StyleDecl& d) noexcept {
  return std::get_if<style::decl::Value>(&d);
}

bool declares(const style::StyleDecls& decls, uint8_t property) noexcept {
  return std::ranges::any_of(decls, [&](const style::StyleDecl& d) {
    const style::decl::Value* v = as_value(d);
    return v != nullptr && v->property == property;
  });
}

// Whether a declared shorthand covers `property`.
bool under_declared_shorthand(const style::StyleDecls& decls, uint8_t property) noexcept {
  return std::ranges::any_of(decls, [&](const style::StyleDecl& d) {
    const style::decl::Value* v = as_value(d);
    return v != nullptr && contains(longhands_of(v->property), property);
  });
}

// Whether the computed style holds a value in the slot of `property`
// (boxShadow, filter or textShadow).
bool holds_layer(const style::ComputedStyle& style, uint8_t property) noexcept {
  switch (property) {
    case P::BoxShadow: return style.paint_layers && !style.paint_layers->box_shadows.empty();
    case P::Filter: return style.paint_layers && !style.paint_layers->filters.empty();
    case P::TextShadow: return style.text_shadow_offset.has_value();
    default: return false;
  }
}

style::StyleInput raw_input(const JsonStyleInput& input) noexcept {
  struct Visitor {
    style::StyleInput operator()(const style_input::Number& n) const {
      return style::StyleInput::number(n.value);
    }
    style::StyleInput operator()(const style_input::Str& s) const {
      return style::StyleInput::text(s.text);
    }
    style::StyleInput operator()(const style_input::Null&) const { return style::StyleInput::null(); }
  };
  return std::visit(Visitor{}, input);
}

// Records a declared value. A shorthand goes before the first declared
// longhand of its own, whose values are then applied again, so longhands win
// whatever the key order; every other declaration is appended.
void record(style::StyleDecls& decls, style::ComputedStyle& style, uint8_t property,
            style::StyleValue value) {
  const std::span<const uint8_t> longhands = longhands_of(property);
  const auto first = std::ranges::find_if(decls, [&](const style::StyleDecl& d) {
    const style::decl::Value* v = as_value(d);
    return v != nullptr && contains(longhands, v->property);
  });
  if (first == decls.end()) {
    decls.emplace_back(style::decl::Value{property, std::move(value)});
    return;
  }
  const std::size_t position = static_cast<std::size_t>(first - decls.begin());
  style::remove_reset_values(decls, longhands);
  const std::size_t at = std::min(position, decls.size());
  decls.insert(decls.begin() + static_cast<std::ptrdiff_t>(at),
               style::decl::Value{property, std::move(value)});
  for (std::size_t i = at + 1; i < decls.size(); ++i) {
    const style::decl::Value* v = as_value(decls[i]);
    if (v != nullptr && contains(longhands, v->property)) (void)style.apply(v->property, v->value);
  }
}

}  // namespace

std::string debug_form(const JsonStyleInput& input) {
  struct Visitor {
    std::string operator()(const style_input::Number& n) const {
      return "Number(" + float_debug(n.value) + ")";
    }
    std::string operator()(const style_input::Str& s) const {
      return "Str(" + debug_quoted(s.text) + ")";
    }
    std::string operator()(const style_input::Null&) const { return "Null"; }
  };
  return std::visit(Visitor{}, input);
}

uint8_t apply_json_style_property(style::StyleDecls& decls, style::ComputedStyle& style,
                                  std::string_view key, const JsonStyleInput& input) {
  // 1. The key names the property by its exact name.
  const uint8_t property = P::from_name(key);
  if (property == P::kNone) return kUnsupportedProperty;

  // 2. A null never undoes a declared shorthand of the property.
  const bool is_null = std::holds_alternative<style_input::Null>(input);
  if (is_null && under_declared_shorthand(decls, property)) return kDone;

  // 3. Parse; a null parses to the reset value.
  style::StyleParseResult parsed = css::keyword_value(property, raw_input(input));
  if (!parsed) return static_cast<uint8_t>(parsed.error());

  // 4. Apply it to the computed style.
  if (style.apply(property, *parsed) != style::ApplyResult::Applied) return kInvalidValue;

  // 5. `display: flex` implies the flex direction "row", which a declared
  //    flex direction overrides.
  if (property == P::Display) {
    const auto* text = std::get_if<style_input::Str>(&input);
    if (text != nullptr && text->text == "flex") {
      const style::StyleValue row = style::value::FlexDirection{0};
      if (!declares(decls, P::FlexDirection)) (void)style.apply(P::FlexDirection, row);
      decls.emplace_back(style::decl::DefaultValue{P::FlexDirection, row});
    }
  }

  // 6. Markers of derived values: a given width derives its colour; a
  //    shadow or filter list marks itself while it holds layers.
  if (const std::optional<uint8_t> color = color_marked_by(property); color && !is_null) {
    style::insert_reset(decls, *color);
  }
  if (property == P::BoxShadow || property == P::Filter || property == P::TextShadow) {
    if (holds_layer(style, property)) {
      style::insert_reset(decls, property);
    } else {
      style::remove_resets(decls, property);
    }
  }

  // 7. Record the declaration.
  record(decls, style, property, std::move(*parsed));
  return kDone;
}

}  // namespace kiz_core::element::json_style
