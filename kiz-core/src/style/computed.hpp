// ComputedStyle: the resolved style of one node, from which the layout engine
// sizes it and the platform draws it. The component tree starts a node from
// the initial style and feeds it, one declaration at a time and in cascade
// order, through `ComputedStyle::apply`.
//
// `apply` checks that the value's variant is the one the property takes,
// writes the fields the property controls and keeps the derived fields
// consistent (effective border and outline widths, current-colour flags,
// paint layers, the running animation). It never fails loudly: a value of
// the wrong variant is refused and leaves the style as it was.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <kiz_core/css/basics.hpp>
#include <kiz_core/css/color.hpp>
#include <kiz_core/css/grid.hpp>
#include <kiz_core/style/paint_layers.hpp>
#include <kiz_core/style/value.hpp>
#include <kiz_core/transform/component.hpp>

namespace kiz_core::style {

// ApplyResult: the outcome of applying one value.
enum class ApplyResult : std::uint8_t { Refused = 0, Applied = 1 };

// Rect: the layout engine's order, left, right, top, bottom.
template <class T>
struct Rect {
  T left;
  T right;
  T top;
  T bottom;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// Sides: the paint order of the border families, top, right, bottom, left.
template <class T>
struct Sides {
  T top;
  T right;
  T bottom;
  T left;
  friend constexpr bool operator==(const Sides&, const Sides&) = default;
};

template <class T>
struct Size {
  T width;
  T height;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// LayoutStyle: the part the flexbox/grid layout engine reads. The values are
// those of a node with no declarations: a column flex container that neither
// grows nor shrinks, with zero minimum sizes and automatic size.
struct LayoutStyle {
  std::uint8_t display = 2;         // flex
  std::uint8_t position = 1;        // relative
  std::uint8_t box_sizing = 0;      // border-box
  std::uint8_t flex_direction = 1;  // column
  std::uint8_t flex_wrap = 0;       // nowrap
  std::uint8_t grid_auto_flow = 0;  // row
  std::uint8_t direction = 0;       // writing direction: 0 left-to-right, 1 right-to-left
  std::uint8_t justify_content = 0;  // normal
  std::uint8_t align_content = 3;    // flex-start
  std::optional<std::uint8_t> align_items = 0;    // normal
  std::optional<std::uint8_t> justify_items = 0;  // normal
  std::optional<std::uint8_t> align_self;         // auto
  std::optional<std::uint8_t> justify_self;       // auto
  Size<Dimension> size{Dimension::auto_(), Dimension::auto_()};
  Size<Dimension> min_size{Dimension::length(0), Dimension::length(0)};
  Size<Dimension> max_size{Dimension::auto_(), Dimension::auto_()};
  std::optional<float> aspect_ratio;
  Rect<Dimension> inset{Dimension::auto_(), Dimension::auto_(), Dimension::auto_(),
                        Dimension::auto_()};
  Rect<Dimension> margin{Dimension::length(0), Dimension::length(0), Dimension::length(0),
                         Dimension::length(0)};
  Rect<Dimension> padding{Dimension::length(0), Dimension::length(0), Dimension::length(0),
                          Dimension::length(0)};
  Rect<Dimension> border{Dimension::length(0), Dimension::length(0), Dimension::length(0),
                         Dimension::length(0)};
  Size<Dimension> gap{Dimension::length(0), Dimension::length(0)};  // width: column, height: row
  // overflow: x then y; 0 visible, 1 clip, 2 hidden, 3 scroll.
  std::array<std::uint8_t, 2> overflow{0, 0};
  Dimension flex_basis = Dimension::auto_();
  float flex_grow = 0.0f;
  float flex_shrink = 0.0f;
  std::vector<css::TrackListEntry> grid_template_rows;
  std::vector<css::TrackListEntry> grid_template_columns;
  css::LineNameGroups grid_template_row_names;
  css::LineNameGroups grid_template_column_names;
  std::vector<css::TrackSizing> grid_auto_rows;
  std::vector<css::TrackSizing> grid_auto_columns;
  GridPlacement grid_row_start;
  GridPlacement grid_row_end;
  GridPlacement grid_column_start;
  GridPlacement grid_column_end;
};

// LogicalStyle: the start/end values, kept apart from the physical ones and
// resolved against the writing direction by their readers.
struct LogicalStyle {
  std::optional<Dimension> margin_start;
  std::optional<Dimension> margin_end;
  std::optional<Dimension> padding_start;
  std::optional<Dimension> padding_end;
  std::optional<Dimension> inset_start;
  std::optional<Dimension> inset_end;
  std::optional<float> specified_border_start_width;
  std::optional<float> specified_border_end_width;
  std::optional<float> border_start_width;  // effective: absent while the border is hidden
  std::optional<float> border_end_width;
  std::optional<Rgba8> border_start_color;
  std::optional<Rgba8> border_end_color;
  std::optional<float> radius_top_start;
  std::optional<float> radius_top_end;
  std::optional<float> radius_bottom_end;
  std::optional<float> radius_bottom_start;
};

// TransitionSpec: the four transition properties of a node.
struct TransitionSpec {
  std::array<float, 4> timing_function{0.25f, 0.1f, 0.25f, 1.0f};  // cubic Bezier x1, y1, x2, y2
  float duration_ms = 0.0f;
  float delay_ms = 0.0f;
  std::uint8_t properties = kTransitionAll;

  friend bool operator==(const TransitionSpec&, const TransitionSpec&) = default;
};

// AnimationSpec: the running keyframe animation of a node.
struct AnimationSpec {
  std::optional<std::uint32_t> iteration_count;  // absent: infinite
  std::optional<float> frame_rate;
  float duration_ms = 1000.0f;
  float delay_ms = 0.0f;
  std::array<float, 4> timing_function{0.0f, 0.0f, 1.0f, 1.0f};  // linear
  std::uint8_t name = 0;

  friend bool operator==(const AnimationSpec&, const AnimationSpec&) = default;
};

// The bits of the current-colour flags.
inline constexpr std::uint16_t kCurrentColorBorderTop = 1 << 0;
inline constexpr std::uint16_t kCurrentColorBorderRight = 1 << 1;
inline constexpr std::uint16_t kCurrentColorBorderBottom = 1 << 2;
inline constexpr std::uint16_t kCurrentColorBorderLeft = 1 << 3;
inline constexpr std::uint16_t kCurrentColorBorderStart = 1 << 4;
inline constexpr std::uint16_t kCurrentColorBorderEnd = 1 << 5;
inline constexpr std::uint16_t kCurrentColorOutline = 1 << 6;
inline constexpr std::uint16_t kCurrentColorBackground = 1 << 7;
inline constexpr std::uint16_t kCurrentColorTextDecoration = 1 << 8;
inline constexpr std::uint16_t kCurrentColorCaret = 1 << 9;

// current_color_bits: the current-colour bits that a colour property owns (0: none).
std::uint16_t current_color_bits(std::uint8_t property) noexcept;

struct ComputedStyle {
  LayoutStyle layout;
  LogicalStyle logical;

  // Box decoration and effects.
  Sides<float> specified_border_widths{0, 0, 0, 0};
  Sides<float> border_widths{0, 0, 0, 0};  // effective: 0 while the border is hidden
  Sides<Rgba8> border_colors{0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF};
  std::uint8_t border_style = 0;  // 0 solid, 1 dashed, 2 dotted
  bool border_hidden = false;
  float border_radius = 0.0f;
  std::optional<float> radius_top_left;
  std::optional<float> radius_top_right;
  std::optional<float> radius_bottom_right;
  std::optional<float> radius_bottom_left;
  bool border_curve = false;  // continuous
  Rgba8 background_color = 0;
  float specified_outline_width = 0.0f;
  float outline_width = 0.0f;  // effective: 0 while the outline is hidden
  float outline_offset = 0.0f;
  Rgba8 outline_color = 0x000000FF;
  std::uint8_t outline_style = 0;
  bool outline_hidden = false;
  SharedPaintLayers paint_layers;               // absent: all five lists empty
  std::uint64_t box_shadow_current_color_mask = 0;  // bit i: shadow i takes the current colour
  std::uint64_t filter_current_color_mask = 0;      // bit i: filter i (a drop shadow) does
  float opacity = 1.0f;
  std::int32_t z_index = 0;
  bool visibility_hidden = false;
  bool overflow_hidden = false;
  bool backface_hidden = false;
  std::uint8_t mix_blend_mode = 0;
  std::uint8_t glass_effect = 0;
  std::uint8_t cursor = 0;
  std::optional<std::uint8_t> pointer_events;
  std::optional<bool> user_select;
  std::optional<std::uint8_t> object_fit;
  std::optional<Rgba8> glass_tint_color;
  std::optional<Rgba8> tint_color;
  value::ObjectPosition object_position{{StyleLength::percent(0.5f), false},
                                        {StyleLength::percent(0.5f), false}};
  bool fixed_position = false;
  bool sticky_position = false;
  value::Paint fill{PaintKind::NotSet, 0};
  value::Paint stroke{PaintKind::NotSet, 0};
  std::optional<float> stroke_width;
  std::optional<DashList> stroke_dash_array;

  // Transform: the components of the four sections (translate, rotate,
  // scale, transform) and then the appended ones, in that order.
  std::array<transform::TransformComponent, transform::kMaxComponents> components{};
  std::uint8_t component_count = 0;
  std::array<std::uint8_t, 4> section_counts{};
  std::uint8_t appended_count = 0;
  TransformOrigin transform_origin;
  // Reactive bindings of the style: a kind byte, an index byte and a 32-bit
  // id in the upper half (kind 4 binds transform component `index`).
  std::vector<std::uint64_t> bindings;

  // Text; unset fields inherit.
  std::optional<Rgba8> color;
  std::optional<float> font_size;
  std::optional<std::uint32_t> font_family;  // interned family list
  std::optional<std::uint16_t> font_weight;
  std::optional<bool> font_style;  // italic
  std::optional<bool> writing_direction;
  std::optional<bool> direction;
  std::optional<std::uint8_t> text_transform;
  std::optional<std::uint8_t> text_decoration_style;
  std::uint8_t vertical_align = 0;
  std::optional<std::uint8_t> text_overflow;
  value::FontVariant font_variant{std::nullopt};
  value::TextDecorationLine text_decoration_line{std::nullopt, false};
  value::TextAlignment text_align{false, std::nullopt};
  std::optional<float> text_align_vertical;
  value::LetterSpacing letter_spacing{std::nullopt, std::nullopt};
  std::optional<float> line_height_px;
  std::optional<float> line_height_multiplier;
  std::optional<float> line_height_fraction;  // of the font size
  std::optional<Rgba8> text_decoration_color;
  std::optional<float> text_decoration_thickness;
  std::optional<float> text_underline_offset;
  std::optional<Rgba8> text_shadow_color;
  std::optional<std::pair<float, float>> text_shadow_offset;
  std::optional<float> text_shadow_blur;
  bool text_shadow_follows_current_color = false;
  std::optional<Rgba8> placeholder_color;
  std::optional<Rgba8> selection_color;
  std::optional<Rgba8> caret_color;
  std::optional<std::uint32_t> number_of_lines;

  // Transition and animation.
  std::optional<TransitionSpec> transition;
  std::optional<float> animation_duration_ms;
  std::optional<float> animation_delay_ms;
  std::optional<value::IterationCount> animation_iteration_count;
  std::optional<value::OptionalNumber> animation_frame_rate;
  std::optional<std::array<float, 4>> animation_timing_function;
  std::optional<AnimationSpec> animation;

  // A value the node's children read (absent: none).
  std::optional<float> child_value;

  // Bookkeeping.
  std::uint16_t current_color_flags = 0;
  // The source text of the last `CurrentColorText` applied to a property, at
  // most one entry per property; re-read once the node's colour is known.
  std::vector<std::pair<std::uint8_t, std::string>> source_texts;
  // The environment inset each margin and padding side adds (absent: none).
  Sides<std::optional<EnvInset>> margin_env_insets{};
  Sides<std::optional<EnvInset>> padding_env_insets{};

  // apply: applies `value` to `property` (a property number). `value` is only
  // read; what the style keeps of it is copied or shared.
  ApplyResult apply(std::uint8_t property, const StyleValue& value);
};

}  // namespace kiz_core::style
