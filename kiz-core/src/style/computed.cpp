#include <kiz_core/style/computed.hpp>

#include <algorithm>
#include <cmath>

#include <kiz_core/base/numeric.hpp>
#include <kiz_core/base/panic.hpp>
#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>
#include <kiz_core/transform/transform.hpp>

namespace kiz_core::style {

namespace {

using P = StyleProperty;
using R = ApplyResult;

// Which sides (top, right, bottom, left) a margin or padding property sets.
struct SideMask {
  bool top, right, bottom, left;
};

SideMask sides_of(std::uint8_t property) noexcept {
  switch (property) {
    case P::Margin: case P::Padding: return {true, true, true, true};
    case P::MarginHorizontal: case P::PaddingHorizontal: return {false, true, false, true};
    case P::MarginVertical: case P::PaddingVertical: return {true, false, true, false};
    case P::MarginTop: case P::PaddingTop: return {true, false, false, false};
    case P::MarginRight: case P::PaddingRight: return {false, true, false, false};
    case P::MarginBottom: case P::PaddingBottom: return {false, false, true, false};
    default: return {false, false, false, true};
  }
}

void write_sides(Rect<Dimension>& rect, Sides<std::optional<EnvInset>>& insets, SideMask mask,
                 Dimension length, std::optional<EnvInset> inset) {
  if (mask.top) rect.top = length, insets.top = inset;
  if (mask.right) rect.right = length, insets.right = inset;
  if (mask.bottom) rect.bottom = length, insets.bottom = inset;
  if (mask.left) rect.left = length, insets.left = inset;
}

// Applies one accepted variant `T` through `write`; any other variant is refused.
template <class T, class Write>
R accept(const StyleValue& v, Write write) {
  const T* x = v.get_if<T>();
  if (!x) return R::Refused;
  write(*x);
  return R::Applied;
}

std::uint64_t mask_of_first_64(std::size_t count, auto takes_current_color) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < count && i < 64; ++i) {
    if (takes_current_color(i)) mask |= std::uint64_t{1} << i;
  }
  return mask;
}

class Applier {
 public:
  explicit Applier(ComputedStyle& s) : s_(s) {}

  R apply(std::uint8_t p, const StyleValue& v);

 private:
  R apply_property(std::uint8_t p, const StyleValue& v);
  R apply_border_width(std::uint8_t p, float w);
  void apply_border_style(const value::BorderStyle& b);
  TransitionSpec& transition();
  R apply_animation(std::uint8_t p, const StyleValue& v);

  ComputedStyle& s_;
};

R Applier::apply(std::uint8_t p, const StyleValue& v) {
  // 1. A property's source text is forgotten whatever the value and outcome.
  std::erase_if(s_.source_texts, [p](const auto& entry) { return entry.first == p; });

  // 2. Unset applies the value that the parser gives for null.
  if (v.is<value::Unset>()) {
    const StyleParseResult initial = parse_property_value(p, StyleInput::null());
    if (!initial) base::panic("every property takes null");
    return apply(p, *initial);
  }

  // 3. A value parsed from a text that mentions currentcolor keeps its text.
  if (const auto* text = v.get_if<value::CurrentColorText>()) {
    if (apply(p, *text->value) == R::Refused) return R::Refused;
    s_.source_texts.emplace_back(p, text->text);
    return R::Applied;
  }

  // 4. Current-colour flags.
  if (const std::uint16_t bits = current_color_bits(p)) {
    if (v.is<value::CurrentColor>()) {
      s_.current_color_flags |= bits;
      return R::Applied;
    }
    s_.current_color_flags &= static_cast<std::uint16_t>(~bits);
  } else if (v.is<value::CurrentColor>()) {
    if (p != P::Color) return R::Refused;
    s_.color.reset();
    return R::Applied;
  }

  return apply_property(p, v);
}

R Applier::apply_border_width(std::uint8_t p, float w) {
  const bool all = p == P::BorderWidth;
  const auto side = [&](float& specified, float& effective, Dimension& layout) {
    specified = w;
    if (!s_.border_hidden) {
      effective = w;
      layout = Dimension::length(w);
    }
  };
  auto& spec = s_.specified_border_widths;
  auto& eff = s_.border_widths;
  auto& lay = s_.layout.border;
  if (all || p == P::BorderTopWidth) side(spec.top, eff.top, lay.top);
  if (all || p == P::BorderRightWidth) side(spec.right, eff.right, lay.right);
  if (all || p == P::BorderBottomWidth) side(spec.bottom, eff.bottom, lay.bottom);
  if (all || p == P::BorderLeftWidth) side(spec.left, eff.left, lay.left);
  return R::Applied;
}

void Applier::apply_border_style(const value::BorderStyle& b) {
  s_.border_style = b.line;
  if (b.hidden == s_.border_hidden) return;
  s_.border_hidden = b.hidden;
  auto& lay = s_.layout.border;
  if (b.hidden) {
    s_.border_widths = {0, 0, 0, 0};
    lay = {Dimension::length(0), Dimension::length(0), Dimension::length(0), Dimension::length(0)};
    s_.logical.border_start_width.reset();
    s_.logical.border_end_width.reset();
  } else {
    const Sides<float>& w = s_.specified_border_widths;
    s_.border_widths = w;
    lay = {Dimension::length(w.left), Dimension::length(w.right), Dimension::length(w.top),
           Dimension::length(w.bottom)};
    s_.logical.border_start_width = s_.logical.specified_border_start_width;
    s_.logical.border_end_width = s_.logical.specified_border_end_width;
  }
}

TransitionSpec& Applier::transition() {
  if (!s_.transition) s_.transition.emplace();
  return *s_.transition;
}

R Applier::apply_animation(std::uint8_t p, const StyleValue& v) {
  std::optional<AnimationSpec>& anim = s_.animation;
  switch (p) {
    case P::AnimationDuration:
      return accept<value::Duration>(v, [&](const auto& d) {
        s_.animation_duration_ms = d.ms;
        if (anim) anim->duration_ms = d.ms;
      });
    case P::AnimationDelay:
      return accept<value::Duration>(v, [&](const auto& d) {
        s_.animation_delay_ms = d.ms;
        if (anim) anim->delay_ms = d.ms;
      });
    case P::AnimationTimingFunction:
      return accept<value::TimingFunction>(v, [&](const auto& t) {
        s_.animation_timing_function = std::array{t.x1, t.y1, t.x2, t.y2};
        if (anim) anim->timing_function = *s_.animation_timing_function;
      });
    case P::AnimationIterationCount:
      return accept<value::IterationCount>(v, [&](const auto& c) {
        s_.animation_iteration_count = c;
        if (anim) anim->iteration_count = c.count;
      });
    case P::AnimationFrameRate:
      return accept<value::OptionalNumber>(v, [&](const auto& r) {
        s_.animation_frame_rate = r;
        if (anim) anim->frame_rate = r.value;
      });
    default:  // AnimationName
      return accept<value::AnimationName>(v, [&](const auto& n) {
        if (n.value == kAnimationNone) {
          anim.reset();
        } else if (anim) {
          anim->name = n.value;
        } else {
          AnimationSpec made;
          made.iteration_count =
              s_.animation_iteration_count ? s_.animation_iteration_count->count : std::nullopt;
          made.frame_rate = s_.animation_frame_rate ? s_.animation_frame_rate->value : std::nullopt;
          made.duration_ms = s_.animation_duration_ms.value_or(1000.0f);
          made.delay_ms = s_.animation_delay_ms.value_or(0.0f);
          made.timing_function =
              s_.animation_timing_function.value_or(std::array{0.0f, 0.0f, 1.0f, 1.0f});
          made.name = n.value;
          anim = made;
        }
      });
  }
}

R Applier::apply_property(std::uint8_t p, const StyleValue& v) {
  LayoutStyle& lay = s_.layout;
  LogicalStyle& logical = s_.logical;
  switch (p) {
    case P::Display:
      return accept<value::Display>(v, [&](const auto& x) { lay.display = x.value; });
    case P::BoxSizing:
      return accept<value::BoxSizing>(v, [&](const auto& x) { lay.box_sizing = x.value; });
    case P::FlexDirection:
      return accept<value::FlexDirection>(v, [&](const auto& x) { lay.flex_direction = x.value; });
    case P::FlexWrap:
      return accept<value::FlexWrap>(v, [&](const auto& x) { lay.flex_wrap = x.value; });
    case P::GridAutoFlow:
      return accept<value::GridAutoFlow>(v, [&](const auto& x) { lay.grid_auto_flow = x.value; });
    case P::Position:
      return accept<value::Position>(v, [&](const auto& x) {
        lay.position = x.mode;
        s_.fixed_position = x.fixed;
        s_.sticky_position = x.sticky;
      });
    case P::Flex:
      return accept<value::Flex>(v, [&](const auto& x) {
        lay.flex_grow = x.grow;
        lay.flex_shrink = x.shrink;
        lay.flex_basis = x.basis;
      });
    case P::FlexGrow:
      return accept<value::Number>(v, [&](const auto& x) { lay.flex_grow = x.value; });
    case P::FlexShrink:
      return accept<value::Number>(v, [&](const auto& x) { lay.flex_shrink = x.value; });
    case P::FlexBasis:
      return accept<value::BoxSize>(v, [&](const auto& x) { lay.flex_basis = x.value; });
    case P::Width:
      return accept<value::BoxSize>(v, [&](const auto& x) { lay.size.width = x.value; });
    case P::Height:
      return accept<value::BoxSize>(v, [&](const auto& x) { lay.size.height = x.value; });
    case P::MinWidth:
      return accept<value::LengthAuto>(v, [&](const auto& x) { lay.min_size.width = x.value; });
    case P::MinHeight:
      return accept<value::LengthAuto>(v, [&](const auto& x) { lay.min_size.height = x.value; });
    case P::MaxWidth:
      return accept<value::LengthAuto>(v, [&](const auto& x) { lay.max_size.width = x.value; });
    case P::MaxHeight:
      return accept<value::LengthAuto>(v, [&](const auto& x) { lay.max_size.height = x.value; });
    case P::Top:
      return accept<value::LengthAuto>(v, [&](const auto& x) { lay.inset.top = x.value; });
    case P::Right:
      return accept<value::LengthAuto>(v, [&](const auto& x) { lay.inset.right = x.value; });
    case P::Bottom:
      return accept<value::LengthAuto>(v, [&](const auto& x) { lay.inset.bottom = x.value; });
    case P::Left:
      return accept<value::LengthAuto>(v, [&](const auto& x) { lay.inset.left = x.value; });
    case P::Margin:
    case P::MarginHorizontal:
    case P::MarginVertical:
    case P::MarginTop:
    case P::MarginRight:
    case P::MarginBottom:
    case P::MarginLeft: {
      const SideMask mask = sides_of(p);
      if (const auto* x = v.get_if<value::LengthAuto>()) {
        write_sides(lay.margin, s_.margin_env_insets, mask, x->value, std::nullopt);
        return R::Applied;
      }
      if (const auto* e = v.get_if<value::EnvLength>()) {
        write_sides(lay.margin, s_.margin_env_insets, mask, Dimension::length(e->offset), e->inset);
        return R::Applied;
      }
      return R::Refused;
    }
    case P::Padding:
    case P::PaddingHorizontal:
    case P::PaddingVertical:
    case P::PaddingTop:
    case P::PaddingRight:
    case P::PaddingBottom:
    case P::PaddingLeft: {
      const SideMask mask = sides_of(p);
      if (const auto* x = v.get_if<value::Length>()) {
        write_sides(lay.padding, s_.padding_env_insets, mask, x->value, std::nullopt);
        return R::Applied;
      }
      if (const auto* e = v.get_if<value::EnvLength>()) {
        write_sides(lay.padding, s_.padding_env_insets, mask, Dimension::length(e->offset),
                    e->inset);
        return R::Applied;
      }
      return R::Refused;
    }
    case P::Gap:
      return accept<value::Length>(v, [&](const auto& x) { lay.gap = {x.value, x.value}; });
    case P::RowGap:
      return accept<value::Length>(v, [&](const auto& x) { lay.gap.height = x.value; });
    case P::ColumnGap:
      return accept<value::Length>(v, [&](const auto& x) { lay.gap.width = x.value; });
    case P::AspectRatio:
      return accept<value::OptionalNumber>(v, [&](const auto& x) { lay.aspect_ratio = x.value; });
    case P::JustifyContent:
      return accept<value::ContentAlignment>(v, [&](const auto& x) { lay.justify_content = x.value; });
    case P::AlignContent:
      return accept<value::ContentAlignment>(v, [&](const auto& x) { lay.align_content = x.value; });
    case P::AlignItems:
      // auto is stored as stretch.
      return accept<value::ItemAlignment>(v, [&](const auto& x) { lay.align_items = x.value.value_or(9); });
    case P::JustifyItems:
      return accept<value::ItemAlignment>(v, [&](const auto& x) { lay.justify_items = x.value.value_or(9); });
    case P::AlignSelf:
      return accept<value::ItemAlignment>(v, [&](const auto& x) { lay.align_self = x.value; });
    case P::JustifySelf:
      return accept<value::ItemAlignment>(v, [&](const auto& x) { lay.justify_self = x.value; });
    case P::GridTemplateRows:
    case P::GridTemplateColumns:
      return accept<value::GridTemplate>(v, [&](const auto& x) {
        const bool rows = p == P::GridTemplateRows;
        auto& entries = rows ? lay.grid_template_rows : lay.grid_template_columns;
        auto& names = rows ? lay.grid_template_row_names : lay.grid_template_column_names;
        entries = x.tracks ? x.tracks->entries : std::vector<css::TrackListEntry>{};
        names = x.tracks ? x.tracks->line_names : css::LineNameGroups{};
      });
    case P::GridAutoRows:
    case P::GridAutoColumns:
      return accept<value::GridAuto>(v, [&](const auto& x) {
        auto& tracks = p == P::GridAutoRows ? lay.grid_auto_rows : lay.grid_auto_columns;
        tracks = x.tracks ? *x.tracks : std::vector<css::TrackSizing>{};
      });
    case P::GridRow:
      return accept<value::GridLine>(v, [&](const auto& x) {
        lay.grid_row_start = x.start;
        lay.grid_row_end = x.end;
      });
    case P::GridColumn:
      return accept<value::GridLine>(v, [&](const auto& x) {
        lay.grid_column_start = x.start;
        lay.grid_column_end = x.end;
      });
    case P::GridRowStart:
      return accept<value::GridPlacement>(v, [&](const auto& x) { lay.grid_row_start = x.value; });
    case P::GridRowEnd:
      return accept<value::GridPlacement>(v, [&](const auto& x) { lay.grid_row_end = x.value; });
    case P::GridColumnStart:
      return accept<value::GridPlacement>(v, [&](const auto& x) { lay.grid_column_start = x.value; });
    case P::GridColumnEnd:
      return accept<value::GridPlacement>(v, [&](const auto& x) { lay.grid_column_end = x.value; });
    case P::MarginStart:
      return accept<value::LogicalInset>(v, [&](const auto& x) { logical.margin_start = x.value; });
    case P::MarginEnd:
      return accept<value::LogicalInset>(v, [&](const auto& x) { logical.margin_end = x.value; });
    case P::Start:
      return accept<value::LogicalInset>(v, [&](const auto& x) { logical.inset_start = x.value; });
    case P::End:
      return accept<value::LogicalInset>(v, [&](const auto& x) { logical.inset_end = x.value; });
    case P::PaddingStart:
      return accept<value::LogicalPadding>(v, [&](const auto& x) { logical.padding_start = x.value; });
    case P::PaddingEnd:
      return accept<value::LogicalPadding>(v, [&](const auto& x) { logical.padding_end = x.value; });
    case P::BorderWidth:
    case P::BorderTopWidth:
    case P::BorderRightWidth:
    case P::BorderBottomWidth:
    case P::BorderLeftWidth: {
      const auto* x = v.get_if<value::Pixels>();
      if (!x) return R::Refused;
      return apply_border_width(p, x->value);
    }
    case P::BorderStartWidth:
    case P::BorderEndWidth:
      return accept<value::OptionalPixels>(v, [&](const auto& x) {
        const bool start = p == P::BorderStartWidth;
        (start ? logical.specified_border_start_width : logical.specified_border_end_width) = x.value;
        if (!s_.border_hidden) {
          (start ? logical.border_start_width : logical.border_end_width) = x.value;
        }
      });
    case P::BorderStyle:
      return accept<value::BorderStyle>(v, [&](const auto& x) { apply_border_style(x); });
    case P::OutlineWidth:
      return accept<value::Pixels>(v, [&](const auto& x) {
        s_.specified_outline_width = x.value;
        if (!s_.outline_hidden) s_.outline_width = x.value;
      });
    case P::OutlineStyle:
      return accept<value::BorderStyle>(v, [&](const auto& x) {
        s_.outline_style = x.line;
        s_.outline_hidden = x.hidden;
        s_.outline_width = x.hidden ? 0.0f : s_.specified_outline_width;
      });
    case P::OutlineOffset:
      return accept<value::Pixels>(v, [&](const auto& x) { s_.outline_offset = x.value; });
    case P::BorderRadius:
      return accept<value::Pixels>(v, [&](const auto& x) { s_.border_radius = x.value; });
    case P::BorderTopLeftRadius:
      return accept<value::OptionalPixels>(v, [&](const auto& x) { s_.radius_top_left = x.value; });
    case P::BorderTopRightRadius:
      return accept<value::OptionalPixels>(v, [&](const auto& x) { s_.radius_top_right = x.value; });
    case P::BorderBottomRightRadius:
      return accept<value::OptionalPixels>(v, [&](const auto& x) { s_.radius_bottom_right = x.value; });
    case P::BorderBottomLeftRadius:
      return accept<value::OptionalPixels>(v, [&](const auto& x) { s_.radius_bottom_left = x.value; });
    case P::BorderTopStartRadius:
      return accept<value::OptionalPixels>(v, [&](const auto& x) { logical.radius_top_start = x.value; });
    case P::BorderTopEndRadius:
      return accept<value::OptionalPixels>(v, [&](const auto& x) { logical.radius_top_end = x.value; });
    case P::BorderBottomEndRadius:
      return accept<value::OptionalPixels>(v, [&](const auto& x) { logical.radius_bottom_end = x.value; });
    case P::BorderBottomStartRadius:
      return accept<value::OptionalPixels>(v, [&](const auto& x) { logical.radius_bottom_start = x.value; });
    case P::BorderTopColor:
      return accept<value::Color>(v, [&](const auto& x) { s_.border_colors.top = x.value.value_or(0x000000FF); });
    case P::BorderRightColor:
      return accept<value::Color>(v, [&](const auto& x) { s_.border_colors.right = x.value.value_or(0x000000FF); });
    case P::BorderBottomColor:
      return accept<value::Color>(v, [&](const auto& x) { s_.border_colors.bottom = x.value.value_or(0x000000FF); });
    case P::BorderLeftColor:
      return accept<value::Color>(v, [&](const auto& x) { s_.border_colors.left = x.value.value_or(0x000000FF); });
    case P::OutlineColor:
      return accept<value::Color>(v, [&](const auto& x) { s_.outline_color = x.value.value_or(0x000000FF); });
    case P::BorderColor:
      return accept<value::Color>(v, [&](const auto& x) {
        const Rgba8 c = x.value.value_or(0x000000FF);
        s_.border_colors = {c, c, c, c};
      });
    case P::BackgroundColor:
      return accept<value::Color>(v, [&](const auto& x) { s_.background_color = x.value.value_or(0); });
    case P::Color:
      return accept<value::Color>(v, [&](const auto& x) { s_.color = x.value; });
    case P::BorderStartColor:
      return accept<value::Color>(v, [&](const auto& x) { logical.border_start_color = x.value; });
    case P::BorderEndColor:
      return accept<value::Color>(v, [&](const auto& x) { logical.border_end_color = x.value; });
    case P::TintColor:
      return accept<value::Color>(v, [&](const auto& x) { s_.tint_color = x.value; });
    case P::GlassTintColor:
      return accept<value::Color>(v, [&](const auto& x) { s_.glass_tint_color = x.value; });
    case P::TextDecorationColor:
      return accept<value::Color>(v, [&](const auto& x) { s_.text_decoration_color = x.value; });
    case P::PlaceholderColor:
      return accept<value::Color>(v, [&](const auto& x) { s_.placeholder_color = x.value; });
    case P::SelectionColor:
      return accept<value::Color>(v, [&](const auto& x) { s_.selection_color = x.value; });
    case P::CaretColor:
      return accept<value::Color>(v, [&](const auto& x) { s_.caret_color = x.value; });
    case P::ZIndex:
      return accept<value::Number>(v, [&](const auto& x) {
        s_.z_index = base::saturating_cast<std::int32_t>(x.value);
      });
    case P::Opacity:
      return accept<value::Number>(v, [&](const auto& x) {
        s_.opacity = std::clamp(x.value, 0.0f, 1.0f);
      });
    case P::Visibility:
      return accept<value::Flag>(v, [&](const auto& x) { s_.visibility_hidden = x.value; });
    case P::Overflow:
      return accept<value::Flag>(v, [&](const auto& x) { s_.overflow_hidden = x.value; });
    case P::BackfaceVisibility:
      return accept<value::Flag>(v, [&](const auto& x) { s_.backface_hidden = x.value; });
    case P::BorderCurve:
      return accept<value::Flag>(v, [&](const auto& x) { s_.border_curve = x.value; });
    case P::GlassEffect:
      return accept<value::GlassEffect>(v, [&](const auto& x) { s_.glass_effect = x.value; });
    case P::MixBlendMode:
      return accept<value::MixBlendMode>(v, [&](const auto& x) { s_.mix_blend_mode = x.value; });
    case P::Cursor:
      return accept<value::Cursor>(v, [&](const auto& x) { s_.cursor = x.value; });
    case P::PointerEvents:
      return accept<value::PointerEvents>(v, [&](const auto& x) { s_.pointer_events = x.value; });
    case P::ObjectFit:
      return accept<value::ObjectFit>(v, [&](const auto& x) { s_.object_fit = x.value; });
    case P::TextOverflow:
      return accept<value::TextOverflow>(v, [&](const auto& x) { s_.text_overflow = x.value; });
    case P::TextDecorationStyle:
      return accept<value::TextDecorationStyle>(v, [&](const auto& x) { s_.text_decoration_style = x.value; });
    case P::TextTransform:
      return accept<value::TextTransform>(v, [&](const auto& x) { s_.text_transform = x.value; });
    case P::VerticalAlign:
      return accept<value::VerticalAlign>(v, [&](const auto& x) { s_.vertical_align = x.value; });
    case P::UserSelect:
      return accept<value::OptionalFlag>(v, [&](const auto& x) { s_.user_select = x.value; });
    case P::FontStyle:
      return accept<value::OptionalFlag>(v, [&](const auto& x) { s_.font_style = x.value; });
    case P::WritingDirection:
      return accept<value::OptionalFlag>(v, [&](const auto& x) { s_.writing_direction = x.value; });
    case P::Direction:
      return accept<value::OptionalFlag>(v, [&](const auto& x) { s_.direction = x.value; });
    case P::ObjectPosition:
      return accept<value::ObjectPosition>(v, [&](const auto& x) { s_.object_position = x; });
    case P::TransformOrigin:
      return accept<value::TransformOrigin>(v, [&](const auto& x) { s_.transform_origin = x.value; });
    case P::Translate:
    case P::Rotate:
    case P::Scale:
    case P::Transform: {
      const auto* x = v.get_if<value::TransformList>();
      if (!x) return R::Refused;
      const std::uint8_t section = p == P::Translate ? 0 : p == P::Rotate ? 1 : p == P::Scale ? 2 : 3;
      return transform::apply_section(s_, section, x->entries);
    }
    case P::BoxShadow:
      return accept<value::BoxShadow>(v, [&](const auto& x) {
        const std::span<const css::Shadow> shadows =
            x.shadows ? std::span<const css::Shadow>(*x.shadows) : std::span<const css::Shadow>{};
        s_.box_shadow_current_color_mask =
            mask_of_first_64(shadows.size(), [&](std::size_t i) { return !shadows[i].color_given; });
        PaintLayers::set_box_shadows(s_, BoxShadows::to_layer_list(shadows));
      });
    case P::Filter:
    case P::BackdropFilter:
      return accept<value::Filters>(v, [&](const auto& x) {
        const std::span<const css::Filter> filters =
            x.filters ? std::span<const css::Filter>(*x.filters) : std::span<const css::Filter>{};
        if (p == P::Filter) {
          s_.filter_current_color_mask =
              mask_of_first_64(filters.size(), [&](std::size_t i) { return !filters[i].color_given; });
          PaintLayers::set_filters(s_, Filters::to_layer_list(filters));
        } else {
          PaintLayers::set_backdrop_filters(s_, Filters::to_layer_list(filters));
        }
      });
    case P::BackgroundImage:
    case P::MaskImage:
      return accept<value::Images>(v, [&](const auto& x) {
        const std::span<const css::Gradient> images =
            x.gradients ? std::span<const css::Gradient>(*x.gradients) : std::span<const css::Gradient>{};
        if (p == P::BackgroundImage) {
          PaintLayers::set_background_images(s_, ImageLayers::copy(images));
        } else {
          PaintLayers::set_mask_images(s_, ImageLayers::copy(images));
        }
      });
    case P::Fill:
      return accept<value::Paint>(v, [&](const auto& x) { s_.fill = x; });
    case P::Stroke:
      return accept<value::Paint>(v, [&](const auto& x) { s_.stroke = x; });
    case P::StrokeWidth:
      return accept<value::OptionalPixels>(v, [&](const auto& x) { s_.stroke_width = x.value; });
    case P::FontSize:
      return accept<value::OptionalPixels>(v, [&](const auto& x) { s_.font_size = x.value; });
    case P::TextDecorationThickness:
      return accept<value::OptionalPixels>(v, [&](const auto& x) { s_.text_decoration_thickness = x.value; });
    case P::TextUnderlineOffset:
      return accept<value::OptionalPixels>(v, [&](const auto& x) { s_.text_underline_offset = x.value; });
    case P::StrokeDasharray:
      return accept<value::DashArray>(v, [&](const auto& x) { s_.stroke_dash_array = x.dashes; });
    case P::FontWeight:
      return accept<value::FontWeight>(v, [&](const auto& x) { s_.font_weight = x.value; });
    case P::FontFamily:
      return accept<value::FontFamily>(v, [&](const auto& x) { s_.font_family = x.index; });
    case P::LetterSpacing:
      return accept<value::LetterSpacing>(v, [&](const auto& x) { s_.letter_spacing = x; });
    case P::TextAlignVertical:
      return accept<value::TextAlignVertical>(v, [&](const auto& x) { s_.text_align_vertical = x.fraction; });
    case P::NumberOfLines:
      return accept<value::NumberOfLines>(v, [&](const auto& x) { s_.number_of_lines = x.count; });
    case P::FontVariant:
      return accept<value::FontVariant>(v, [&](const auto& x) { s_.font_variant = x; });
    case P::TextDecorationLine:
      return accept<value::TextDecorationLine>(v, [&](const auto& x) { s_.text_decoration_line = x; });
    case P::TextAlign:
      return accept<value::TextAlignment>(v, [&](const auto& x) { s_.text_align = x; });
    case P::LineHeight:
      return accept<value::LineHeight>(v, [&](const auto& x) {
        s_.line_height_px.reset();
        s_.line_height_multiplier.reset();
        s_.line_height_fraction.reset();
        switch (x.kind) {
          case LineHeightKind::Normal: break;
          case LineHeightKind::Length: s_.line_height_px = x.value; break;
          case LineHeightKind::Number: s_.line_height_multiplier = x.value; break;
          case LineHeightKind::Relative: s_.line_height_fraction = x.value; break;
        }
      });
    case P::TextShadow:
      return accept<value::TextShadow>(v, [&](const auto& x) {
        if (!x.shadow) {
          s_.text_shadow_color.reset();
          s_.text_shadow_offset.reset();
          s_.text_shadow_blur.reset();
          s_.text_shadow_follows_current_color = false;
          return;
        }
        s_.text_shadow_color = x.shadow->color;
        s_.text_shadow_offset = std::pair{x.shadow->offset_x, x.shadow->offset_y};
        s_.text_shadow_blur = x.shadow->blur;
        s_.text_shadow_follows_current_color = !x.shadow->color.has_value();
      });
    case P::TransitionProperty:
      if (!v.is<value::TransitionProperty>()) return R::Refused;
      transition().properties = v.get_if<value::TransitionProperty>()->bits;
      return R::Applied;
    case P::TransitionDuration:
      if (!v.is<value::Duration>()) return R::Refused;
      transition().duration_ms = v.get_if<value::Duration>()->ms;
      return R::Applied;
    case P::TransitionDelay:
      if (!v.is<value::Duration>()) return R::Refused;
      transition().delay_ms = v.get_if<value::Duration>()->ms;
      return R::Applied;
    case P::TransitionTimingFunction: {
      const auto* t = v.get_if<value::TimingFunction>();
      if (!t) return R::Refused;
      transition().timing_function = {t->x1, t->y1, t->x2, t->y2};
      return R::Applied;
    }
    case P::AnimationName:
    case P::AnimationDuration:
    case P::AnimationDelay:
    case P::AnimationTimingFunction:
    case P::AnimationIterationCount:
    case P::AnimationFrameRate:
      return apply_animation(p, v);
    default:
      return R::Refused;
  }
}

}  // namespace

std::uint16_t current_color_bits(std::uint8_t property) noexcept {
  switch (property) {
    case P::BorderTopColor: return kCurrentColorBorderTop;
    case P::BorderRightColor: return kCurrentColorBorderRight;
    case P::BorderBottomColor: return kCurrentColorBorderBottom;
    case P::BorderLeftColor: return kCurrentColorBorderLeft;
    case P::BorderStartColor: return kCurrentColorBorderStart;
    case P::BorderEndColor: return kCurrentColorBorderEnd;
    case P::OutlineColor: return kCurrentColorOutline;
    case P::BackgroundColor: return kCurrentColorBackground;
    case P::TextDecorationColor: return kCurrentColorTextDecoration;
    case P::CaretColor: return kCurrentColorCaret;
    case P::BorderColor:
      return kCurrentColorBorderTop | kCurrentColorBorderRight | kCurrentColorBorderBottom |
             kCurrentColorBorderLeft;
    default: return 0;
  }
}

ApplyResult ComputedStyle::apply(std::uint8_t property, const StyleValue& value) {
  return Applier(*this).apply(property, value);
}

}  // namespace kiz_core::style
