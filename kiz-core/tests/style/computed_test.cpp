#include <kiz_core/style/computed.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::style {
namespace {

using P = StyleProperty;
constexpr ApplyResult kApplied = ApplyResult::Applied;
constexpr ApplyResult kRefused = ApplyResult::Refused;

StyleValue px(float v) { return value::Pixels{v}; }
StyleValue color(Rgba8 c) { return value::Color{c}; }
StyleValue no_color() { return value::Color{std::nullopt}; }
StyleValue parsed(std::uint8_t p, std::string_view text) {
  return parse_property_value(p, StyleInput::text(text)).value();
}

TEST(ComputedStyle, builds_the_style_property_by_property_from_parsed_values) {
  ComputedStyle s;
  for (const auto& [p, text] : std::vector<std::pair<std::uint8_t, std::string_view>>{
           {P::Display, "grid"}, {P::Position, "fixed"}, {P::BackgroundColor, "#336699"},
           {P::Color, "white"}, {P::Opacity, ""}, {P::FontWeight, "bold"},
           {P::LineHeight, "150%"}, {P::Cursor, "pointer"}, {P::TextAlign, "right"},
           {P::TransitionDuration, "0.2s"}}) {
    SCOPED_TRACE(StyleProperty::name(p));
    const StyleParseResult v = parse_property_value(p, StyleInput::text(text));
    if (!v) continue;  // a refused text sets nothing
    EXPECT_EQ(s.apply(p, *v), kApplied);
  }
  EXPECT_EQ(s.layout.display, 3);
  EXPECT_EQ(s.layout.position, 3);
  EXPECT_TRUE(s.fixed_position);
  EXPECT_EQ(s.background_color, 0x336699FFu);
  EXPECT_EQ(s.color, Rgba8{0xFFFFFFFF});
  EXPECT_EQ(s.opacity, 1.0f);
  EXPECT_EQ(s.font_weight, std::uint16_t{700});
  EXPECT_EQ(s.line_height_fraction, 1.5f);
  EXPECT_EQ(s.cursor, 2);
  EXPECT_TRUE(s.text_align.physical);
  ASSERT_TRUE(s.transition.has_value());
  EXPECT_EQ(s.transition->duration_ms, 200.0f);
}

TEST(ComputedStyle, every_property_resets_with_unset) {
  for (unsigned p = 0; p < StyleProperty::kCount; ++p) {
    SCOPED_TRACE(StyleProperty::name(static_cast<std::uint8_t>(p)));
    ComputedStyle s;
    EXPECT_EQ(s.apply(static_cast<std::uint8_t>(p), value::Unset{}), kApplied);
  }
}

TEST(ComputedStyle, a_value_of_the_wrong_variant_is_refused) {
  ComputedStyle s;
  EXPECT_EQ(s.apply(P::Width, value::Number{10}), kRefused);
  EXPECT_EQ(s.layout.size.width, Dimension::auto_());
  EXPECT_EQ(s.apply(P::Opacity, px(0.5f)), kRefused);
  EXPECT_EQ(s.opacity, 1.0f);
  EXPECT_EQ(s.apply(200, value::Number{1}), kRefused);
}

TEST(ComputedStyle, current_colour_flags) {
  ComputedStyle s;
  s.background_color = 0x123456FF;
  EXPECT_EQ(s.apply(P::BackgroundColor, value::CurrentColor{}), kApplied);
  EXPECT_EQ(s.current_color_flags, kCurrentColorBackground);
  EXPECT_EQ(s.background_color, 0x123456FFu);
  EXPECT_EQ(s.apply(P::BackgroundColor, color(0xFF0000FF)), kApplied);
  EXPECT_EQ(s.current_color_flags, 0);
  EXPECT_EQ(s.background_color, 0xFF0000FFu);

  EXPECT_EQ(s.apply(P::BorderColor, value::CurrentColor{}), kApplied);
  EXPECT_EQ(s.current_color_flags, 0x0F);
  // A refused value still clears the property's bits.
  EXPECT_EQ(s.apply(P::BorderColor, px(1)), kRefused);
  EXPECT_EQ(s.current_color_flags, 0);

  EXPECT_EQ(s.apply(P::TintColor, value::CurrentColor{}), kRefused);
  s.color = 0xFF;
  EXPECT_EQ(s.apply(P::Color, value::CurrentColor{}), kApplied);
  EXPECT_FALSE(s.color.has_value());
}

TEST(ComputedStyle, colours_without_a_colour) {
  ComputedStyle s;
  s.border_colors = {1, 2, 3, 4};
  EXPECT_EQ(s.apply(P::BorderColor, no_color()), kApplied);
  EXPECT_EQ(s.border_colors, (Sides<Rgba8>{0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF}));
  s.background_color = 0xFFFFFFFF;
  EXPECT_EQ(s.apply(P::BackgroundColor, no_color()), kApplied);
  EXPECT_EQ(s.background_color, 0u);
  s.caret_color = 0xFF;
  EXPECT_EQ(s.apply(P::CaretColor, no_color()), kApplied);
  EXPECT_FALSE(s.caret_color.has_value());
}

TEST(ComputedStyle, hidden_borders_keep_their_specified_widths) {
  ComputedStyle s;
  EXPECT_EQ(s.apply(P::BorderStyle, value::BorderStyle{true, 0}), kApplied);
  EXPECT_EQ(s.apply(P::BorderTopWidth, px(4)), kApplied);
  EXPECT_EQ(s.apply(P::BorderStartWidth, value::OptionalPixels{3.0f}), kApplied);
  EXPECT_EQ(s.specified_border_widths.top, 4.0f);
  EXPECT_EQ(s.border_widths.top, 0.0f);
  EXPECT_EQ(s.layout.border.top, Dimension::length(0));
  EXPECT_FALSE(s.logical.border_start_width.has_value());
  EXPECT_EQ(s.apply(P::BorderStyle, value::BorderStyle{false, 1}), kApplied);
  EXPECT_EQ(s.border_widths.top, 4.0f);
  EXPECT_EQ(s.layout.border.top, Dimension::length(4));
  EXPECT_EQ(s.logical.border_start_width, 3.0f);
  EXPECT_EQ(s.border_style, 1);
  // Same hidden flag, other line style: only the line style changes.
  s.border_widths.left = 9.0f;
  EXPECT_EQ(s.apply(P::BorderStyle, value::BorderStyle{false, 2}), kApplied);
  EXPECT_EQ(s.border_style, 2);
  EXPECT_EQ(s.border_widths.left, 9.0f);
  // borderWidth sets all four sides.
  EXPECT_EQ(s.apply(P::BorderWidth, px(2)), kApplied);
  EXPECT_EQ(s.layout.border, (Rect<Dimension>{Dimension::length(2), Dimension::length(2),
                                              Dimension::length(2), Dimension::length(2)}));
}

TEST(ComputedStyle, outline_style_switches_the_effective_width) {
  ComputedStyle s;
  EXPECT_EQ(s.apply(P::OutlineWidth, px(2)), kApplied);
  EXPECT_EQ(s.apply(P::OutlineStyle, value::BorderStyle{true, 0}), kApplied);
  EXPECT_EQ(s.outline_width, 0.0f);
  EXPECT_EQ(s.apply(P::OutlineStyle, value::BorderStyle{false, 1}), kApplied);
  EXPECT_EQ(s.outline_width, 2.0f);
  EXPECT_EQ(s.outline_style, 1);
}

TEST(ComputedStyle, gaps_margins_and_env_insets) {
  ComputedStyle s;
  EXPECT_EQ(s.apply(P::Gap, value::Length{Dimension::length(8)}), kApplied);
  EXPECT_EQ(s.layout.gap, (Size<Dimension>{Dimension::length(8), Dimension::length(8)}));
  EXPECT_EQ(s.apply(P::MarginHorizontal, value::EnvLength{EnvInset::SafeAreaInsetBottom, 12}),
            kApplied);
  EXPECT_EQ(s.layout.margin.right, Dimension::length(12));
  EXPECT_EQ(s.layout.margin.left, Dimension::length(12));
  EXPECT_EQ(s.layout.margin.top, Dimension::length(0));
  EXPECT_EQ(s.margin_env_insets.right, EnvInset::SafeAreaInsetBottom);
  EXPECT_EQ(s.margin_env_insets.left, EnvInset::SafeAreaInsetBottom);
  EXPECT_FALSE(s.margin_env_insets.top.has_value());
  EXPECT_EQ(s.apply(P::MarginLeft, value::LengthAuto{Dimension::auto_()}), kApplied);
  EXPECT_FALSE(s.margin_env_insets.left.has_value());
  EXPECT_EQ(s.layout.margin.left, Dimension::auto_());
  EXPECT_EQ(s.apply(P::Padding, value::LengthAuto{Dimension::auto_()}), kRefused);
  EXPECT_EQ(s.apply(P::PaddingVertical, value::EnvLength{EnvInset::KeyboardInsetHeight, 0}), kApplied);
  EXPECT_EQ(s.padding_env_insets.bottom, EnvInset::KeyboardInsetHeight);
  EXPECT_FALSE(s.padding_env_insets.left.has_value());
}

TEST(ComputedStyle, z_index_and_opacity_clamp) {
  struct Case {
    float in;
    std::int32_t out;
  };
  for (const Case c : {Case{3.9f, 3}, Case{-3.9f, -3}, Case{1e10f, 2147483647},
                       Case{-1e10f, -2147483647 - 1}, Case{NAN, 0}}) {
    SCOPED_TRACE(c.in);
    ComputedStyle s;
    EXPECT_EQ(s.apply(P::ZIndex, value::Number{c.in}), kApplied);
    EXPECT_EQ(s.z_index, c.out);
  }
  ComputedStyle s;
  EXPECT_EQ(s.apply(P::Opacity, value::Number{1.5f}), kApplied);
  EXPECT_EQ(s.opacity, 1.0f);
  EXPECT_EQ(s.apply(P::Opacity, value::Number{-0.2f}), kApplied);
  EXPECT_EQ(s.opacity, 0.0f);
}

TEST(ComputedStyle, item_alignment_auto) {
  ComputedStyle s;
  EXPECT_EQ(s.apply(P::AlignItems, value::ItemAlignment{std::nullopt}), kApplied);
  EXPECT_EQ(s.layout.align_items, std::uint8_t{9});
  EXPECT_EQ(s.apply(P::AlignSelf, value::ItemAlignment{std::nullopt}), kApplied);
  EXPECT_FALSE(s.layout.align_self.has_value());
}

TEST(ComputedStyle, align_content_starts_at_flex_start_and_resets_to_normal) {
  ComputedStyle s;
  EXPECT_EQ(s.layout.align_content, 3);
  EXPECT_EQ(s.apply(P::AlignContent, parsed(P::AlignContent, "center")), kApplied);
  EXPECT_EQ(s.apply(P::AlignContent, value::Unset{}), kApplied);
  EXPECT_EQ(s.layout.align_content, 0);
}

TEST(ComputedStyle, line_height_keeps_one_form) {
  ComputedStyle s;
  EXPECT_EQ(s.apply(P::LineHeight, value::LineHeight{LineHeightKind::Length, 20}), kApplied);
  EXPECT_EQ(s.apply(P::LineHeight, value::LineHeight{LineHeightKind::Number, 1.5f}), kApplied);
  EXPECT_FALSE(s.line_height_px.has_value());
  EXPECT_EQ(s.line_height_multiplier, 1.5f);
  EXPECT_EQ(s.apply(P::LineHeight, value::LineHeight{LineHeightKind::Normal, 0}), kApplied);
  EXPECT_FALSE(s.line_height_multiplier.has_value());
}

TEST(ComputedStyle, transitions_start_from_defaults) {
  ComputedStyle s;
  EXPECT_EQ(s.apply(P::TransitionDuration, value::Duration{200}), kApplied);
  ASSERT_TRUE(s.transition.has_value());
  EXPECT_EQ(*s.transition, (TransitionSpec{{0.25f, 0.1f, 0.25f, 1.0f}, 200, 0, 31}));
  EXPECT_EQ(s.apply(P::TransitionProperty, value::TransitionProperty{2}), kApplied);
  EXPECT_EQ(s.transition->properties, 2);
  ComputedStyle refused;
  EXPECT_EQ(refused.apply(P::TransitionDelay, px(1)), kRefused);
  EXPECT_FALSE(refused.transition.has_value());
}

TEST(ComputedStyle, animations_take_the_specified_fields) {
  ComputedStyle s;
  EXPECT_EQ(s.apply(P::AnimationDuration, value::Duration{300}), kApplied);
  EXPECT_FALSE(s.animation.has_value());
  EXPECT_EQ(s.apply(P::AnimationName, value::AnimationName{0}), kApplied);
  ASSERT_TRUE(s.animation.has_value());
  EXPECT_EQ(*s.animation, (AnimationSpec{std::nullopt, std::nullopt, 300, 0, {0, 0, 1, 1}, 0}));
  EXPECT_EQ(s.apply(P::AnimationDelay, value::Duration{50}), kApplied);
  EXPECT_EQ(s.animation_delay_ms, 50.0f);
  EXPECT_EQ(s.animation->delay_ms, 50.0f);
  EXPECT_EQ(s.apply(P::AnimationName, value::AnimationName{2}), kApplied);
  EXPECT_EQ(s.animation->name, 2);
  EXPECT_EQ(s.animation->duration_ms, 300.0f);
  EXPECT_EQ(s.apply(P::AnimationName, value::AnimationName{kAnimationNone}), kApplied);
  EXPECT_FALSE(s.animation.has_value());
  EXPECT_EQ(s.animation_duration_ms, 300.0f);
  // Unset of animationName is none too.
  EXPECT_EQ(s.apply(P::AnimationName, value::AnimationName{1}), kApplied);
  EXPECT_EQ(s.apply(P::AnimationName, value::Unset{}), kApplied);
  EXPECT_FALSE(s.animation.has_value());
}

TEST(ComputedStyle, current_colour_text_keeps_one_source_text_per_property) {
  ComputedStyle s;
  const StyleValue first =
      value::CurrentColorText{"currentcolor", Box<StyleValue>(color(0x000000FF))};
  const StyleValue second =
      value::CurrentColorText{"second currentcolor", Box<StyleValue>(color(0x000000FF))};
  EXPECT_EQ(s.apply(P::OutlineColor, first), kApplied);
  EXPECT_EQ(s.apply(P::OutlineColor, second), kApplied);
  ASSERT_EQ(s.source_texts.size(), 1u);
  EXPECT_EQ(s.source_texts[0], (std::pair<std::uint8_t, std::string>{P::OutlineColor,
                                                                       "second currentcolor"}));
  // A refused inner value keeps no text and forgets the old one.
  const StyleValue bad = value::CurrentColorText{"x", Box<StyleValue>(px(1))};
  EXPECT_EQ(s.apply(P::OutlineColor, bad), kRefused);
  EXPECT_TRUE(s.source_texts.empty());
}

TEST(ComputedStyle, unset_applies_the_parsers_null_value) {
  ComputedStyle s;
  s.opacity = 0.3f;
  EXPECT_EQ(s.apply(P::Opacity, value::Unset{}), kApplied);
  EXPECT_EQ(s.opacity, 1.0f);
  s.layout.flex_direction = 0;
  EXPECT_EQ(s.apply(P::FlexDirection, value::Unset{}), kApplied);
  EXPECT_EQ(s.layout.flex_direction, 1);
}

TEST(ComputedStyle, text_shadow_follows_the_current_colour_without_a_colour) {
  ComputedStyle s;
  EXPECT_EQ(s.apply(P::TextShadow, value::TextShadow{TextShadowValue{1, 2, 3, std::nullopt}}), kApplied);
  EXPECT_TRUE(s.text_shadow_follows_current_color);
  EXPECT_EQ(s.text_shadow_blur, 3.0f);
  EXPECT_EQ(s.apply(P::TextShadow, value::TextShadow{TextShadowValue{1, 2, 3, 0xFF0000FF}}), kApplied);
  EXPECT_FALSE(s.text_shadow_follows_current_color);
  EXPECT_EQ(s.text_shadow_color, Rgba8{0xFF0000FF});
  EXPECT_EQ(s.apply(P::TextShadow, value::TextShadow{std::nullopt}), kApplied);
  EXPECT_FALSE(s.text_shadow_offset.has_value());
  EXPECT_FALSE(s.text_shadow_color.has_value());
}

TEST(ComputedStyle, grid_values_are_copied) {
  ComputedStyle s;
  auto tracks = std::make_shared<const css::TrackList>(css::parse_grid_template("[a] 1fr 2fr").value());
  EXPECT_EQ(s.apply(P::GridTemplateColumns, value::GridTemplate{tracks}), kApplied);
  EXPECT_EQ(s.layout.grid_template_columns.size(), 2u);
  EXPECT_EQ(s.layout.grid_template_column_names.size(), 3u);
  tracks.reset();
  EXPECT_EQ(s.layout.grid_template_column_names[0][0], "a");
  EXPECT_EQ(s.apply(P::GridRow, value::GridLine{placement::NamedLine{"main", 0}, placement::Span{2}}),
            kApplied);
  EXPECT_EQ(std::get<placement::NamedLine>(s.layout.grid_row_start).name, "main");
  EXPECT_EQ(std::get<placement::Span>(s.layout.grid_row_end).count, 2);
}

TEST(ComputedStyle, dash_arrays_are_shared) {
  ComputedStyle s;
  const DashList dashes = std::make_shared<const std::vector<float>>(std::vector<float>{4, 2});
  EXPECT_EQ(s.apply(P::StrokeDasharray, value::DashArray{dashes}), kApplied);
  EXPECT_EQ(s.stroke_dash_array->get(), dashes.get());
  EXPECT_EQ(s.apply(P::StrokeDasharray, value::DashArray{std::nullopt}), kApplied);
  EXPECT_FALSE(s.stroke_dash_array.has_value());
}

TEST(ComputedStyle, applying_twice_is_applying_once) {
  ComputedStyle once;
  ComputedStyle twice;
  const StyleValue v = value::BorderStyle{true, 1};
  once.apply(P::BorderStyle, v);
  twice.apply(P::BorderStyle, v);
  twice.apply(P::BorderStyle, v);
  EXPECT_EQ(once.border_hidden, twice.border_hidden);
  EXPECT_EQ(once.border_style, twice.border_style);
  EXPECT_EQ(once.border_widths, twice.border_widths);
}

}  // namespace
}  // namespace kiz_core::style
