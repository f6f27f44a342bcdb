// The style record the engine lays a node out from, and its value types.
//
// `Style` holds the CSS properties of box layout (display, position, box
// model, sizes, flexbox, grid, alignment, overflow) in computed form. The
// engine reads it and never changes it. Its defaults are the CSS initial
// values, so a default `Style` is a static block box with `box-sizing:
// content-box`.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <kiz_layout/geometry.hpp>

namespace kiz_layout {

// DimensionKind: the tag word of a `Dimension`. The numbers are those of the
// style values, so a style length converts by copying its tag and number.
enum class DimensionKind : std::uint32_t {
  Length = 1,              // px
  Auto = 3,                // no value
  Percent = 5,             // fraction: 50% is 0.5
  MinContent = 11,         // no value
  FitContentPercent = 15,  // fit-content(N%): fraction
  Fraction = 19,           // fr, never negative
  MaxContent = 27,         // no value
  FitContentLength = 43,   // fit-content(L): px
  FitContent = 59,         // the bare keyword fit-content
};

// Dimension: one length of a style: a tag and a number. Built only through
// the named constructors, so the number always means what the tag says.
// Properties that take fewer kinds (padding takes a length or a percentage)
// treat the others as their initial value: see each field of `Style`.
class Dimension {
 public:
  constexpr Dimension() noexcept = default;  // auto

  static constexpr Dimension length(float px) noexcept { return {DimensionKind::Length, px}; }
  static constexpr Dimension percent(float fraction) noexcept { return {DimensionKind::Percent, fraction}; }
  static constexpr Dimension auto_() noexcept { return {DimensionKind::Auto, 0.0f}; }
  static constexpr Dimension min_content() noexcept { return {DimensionKind::MinContent, 0.0f}; }
  static constexpr Dimension max_content() noexcept { return {DimensionKind::MaxContent, 0.0f}; }
  static constexpr Dimension fit_content() noexcept { return {DimensionKind::FitContent, 0.0f}; }
  static constexpr Dimension fit_content_length(float px) noexcept {
    return {DimensionKind::FitContentLength, px};
  }
  static constexpr Dimension fit_content_percent(float fraction) noexcept {
    return {DimensionKind::FitContentPercent, fraction};
  }
  // fraction: a flexible grid track; a negative factor counts as 0.
  static constexpr Dimension fraction(float fr) noexcept {
    return {DimensionKind::Fraction, fr > 0.0f ? fr : 0.0f};
  }
  // from_parts: a dimension from a tag and a number read elsewhere (a style
  // value); a tag that is not one of `DimensionKind` gives auto.
  static constexpr Dimension from_parts(std::uint32_t tag, float value) noexcept {
    switch (static_cast<DimensionKind>(tag)) {
      case DimensionKind::Length: return length(value);
      case DimensionKind::Percent: return percent(value);
      case DimensionKind::MinContent: return min_content();
      case DimensionKind::MaxContent: return max_content();
      case DimensionKind::FitContent: return fit_content();
      case DimensionKind::FitContentLength: return fit_content_length(value);
      case DimensionKind::FitContentPercent: return fit_content_percent(value);
      case DimensionKind::Fraction: return fraction(value);
      case DimensionKind::Auto: break;
    }
    return auto_();
  }

  constexpr DimensionKind kind() const noexcept { return kind_; }
  constexpr float value() const noexcept { return value_; }
  constexpr bool is_auto() const noexcept { return kind_ == DimensionKind::Auto; }
  constexpr bool is_length() const noexcept { return kind_ == DimensionKind::Length; }
  constexpr bool is_percent() const noexcept { return kind_ == DimensionKind::Percent; }
  constexpr bool is_fraction() const noexcept { return kind_ == DimensionKind::Fraction; }

  // resolve: the length in px, a percentage taken of `reference`. Undefined
  // for every other kind and for a percentage of an undefined reference.
  constexpr OptionalFloat resolve(OptionalFloat reference) const noexcept {
    if (kind_ == DimensionKind::Length) return value_;
    if (kind_ == DimensionKind::Percent && reference) return *reference * value_;
    return std::nullopt;
  }
  // resolve_or_zero: `resolve`, with 0 where it is undefined (paddings,
  // borders, margins and gaps).
  constexpr float resolve_or_zero(OptionalFloat reference) const noexcept {
    return resolve(reference).value_or(0.0f);
  }

  friend constexpr bool operator==(const Dimension&, const Dimension&) = default;

 private:
  constexpr Dimension(DimensionKind kind, float value) noexcept : kind_(kind), value_(value) {}

  DimensionKind kind_ = DimensionKind::Auto;
  float value_ = 0.0f;
};

// AvailableSpace: the room a node is laid out into along one axis: a
// definite amount, or an intrinsic sizing constraint.
class AvailableSpace {
 public:
  enum class Kind : std::uint32_t { Definite = 0, MinContent = 1, MaxContent = 2 };

  constexpr AvailableSpace() noexcept = default;  // max-content

  static constexpr AvailableSpace definite(float px) noexcept { return {Kind::Definite, px}; }
  static constexpr AvailableSpace min_content() noexcept { return {Kind::MinContent, 0.0f}; }
  static constexpr AvailableSpace max_content() noexcept { return {Kind::MaxContent, 0.0f}; }
  // from: definite when `px` is defined, else max-content.
  static constexpr AvailableSpace from(OptionalFloat px) noexcept {
    return px ? definite(*px) : max_content();
  }

  constexpr Kind kind() const noexcept { return kind_; }
  constexpr bool is_definite() const noexcept { return kind_ == Kind::Definite; }
  constexpr bool is_min_content() const noexcept { return kind_ == Kind::MinContent; }
  constexpr bool is_max_content() const noexcept { return kind_ == Kind::MaxContent; }
  // amount: the definite amount, undefined for a constraint.
  constexpr OptionalFloat amount() const noexcept {
    return kind_ == Kind::Definite ? OptionalFloat(value_) : std::nullopt;
  }
  // minus: the space left after `px` is taken; constraints stay as they are.
  constexpr AvailableSpace minus(float px) const noexcept {
    return kind_ == Kind::Definite ? definite(value_ - px) : *this;
  }

  friend constexpr bool operator==(const AvailableSpace&, const AvailableSpace&) = default;

 private:
  constexpr AvailableSpace(Kind kind, float value) noexcept : kind_(kind), value_(value) {}

  Kind kind_ = Kind::MaxContent;
  float value_ = 0.0f;
};

// Display: the layout mode of a node's children. Block and FlowRoot are the
// block layout; FlowRoot (and any block that is not in a block flow) starts
// a new block formatting context, so margins do not collapse through it.
enum class Display : std::uint8_t { Block = 0, FlowRoot = 1, Flex = 2, Grid = 3, None = 4 };

// Position: static boxes ignore their insets; relative boxes are offset by
// them after layout; absolute and fixed boxes leave the flow and are placed
// against their containing block (the nearest ancestor that is not static;
// for fixed ones the root).
enum class Position : std::uint8_t { Static = 0, Relative = 1, Absolute = 2, Fixed = 3 };

enum class BoxSizing : std::uint8_t { BorderBox = 0, ContentBox = 1 };

// Visibility: hidden boxes are laid out as visible ones. A collapsed flex
// item leaves its line but keeps the line's cross size from shrinking (a
// strut, CSS Flexbox 1, section 4.4); elsewhere collapse acts as hidden.
enum class Visibility : std::uint8_t { Visible = 0, Hidden = 1, Collapse = 2 };

// Direction: the inline base direction (CSS Writing Modes 3, section 2.1).
// Right to left puts a row's main-start and a column's cross-start on the
// right, and the start and end keywords of alignment there too.
enum class Direction : std::uint8_t { Ltr = 0, Rtl = 1 };

enum class FlexDirection : std::uint8_t { Row = 0, Column = 1, RowReverse = 2, ColumnReverse = 3 };

enum class FlexWrap : std::uint8_t { NoWrap = 0, Wrap = 1, WrapReverse = 2 };

// ContentAlignment: justify-content and align-content.
enum class ContentAlignment : std::uint8_t {
  Normal = 0, Start = 1, End = 2, FlexStart = 3, FlexEnd = 4, Center = 5, Stretch = 6,
  SpaceBetween = 7, SpaceEvenly = 8, SpaceAround = 9,
};

// ItemAlignment: align-items, justify-items, align-self and justify-self; an
// absent self alignment is `auto` (the container's item alignment).
enum class ItemAlignment : std::uint8_t {
  Normal = 0, Start = 1, End = 2, FlexStart = 3, FlexEnd = 4, SelfStart = 5, SelfEnd = 6,
  Center = 7, Baseline = 8, Stretch = 9,
};

enum class GridAutoFlow : std::uint8_t { Row = 0, Column = 1, RowDense = 2, ColumnDense = 3 };

// Overflow: visible content spills out; clip, hidden and scroll cut it off.
// A box that is not visible in an axis has no content-based minimum size
// there, and scroll reserves a scrollbar gutter (`Style::scrollbar_width`).
enum class Overflow : std::uint8_t { Visible = 0, Clip = 1, Hidden = 2, Scroll = 3 };

// ScrollbarGutter: `stable` reserves the vertical scrollbar's gutter for a
// box with overflow-y: hidden too, as scrollbar-gutter: stable does.
enum class ScrollbarGutter : std::uint8_t { Auto = 0, Stable = 1 };

// TrackSizing: one grid track size, minmax(min, max). "100px" is
// minmax(100px, 100px), "1fr" minmax(auto, 1fr), fit-content(L) minmax(auto,
// fit-content(L)). A fraction as minimum counts as auto.
struct TrackSizing {
  Dimension min = Dimension::auto_();
  Dimension max = Dimension::auto_();

  static constexpr TrackSizing fixed(Dimension size) noexcept {
    return {size.is_fraction() ? Dimension::auto_() : size, size};
  }
  friend constexpr bool operator==(const TrackSizing&, const TrackSizing&) = default;
};

// TrackRepeat: how often a repeat() block repeats.
struct TrackRepeat {
  enum class Kind : std::uint16_t { AutoFill = 0, AutoFit = 1, Count = 2 };
  Kind kind = Kind::Count;
  std::uint16_t count = 1;  // Count only, at least 1

  friend constexpr bool operator==(const TrackRepeat&, const TrackRepeat&) = default;
};

// LineNames: the line-name groups of a track list: group i holds the names
// written before track i, the last group those after the last track. Empty
// when no name was written.
using LineNames = std::vector<std::vector<std::string>>;

// TrackRepeatBlock: repeat(count, tracks), with the names inside it.
struct TrackRepeatBlock {
  std::vector<TrackSizing> tracks;
  LineNames line_names;
  TrackRepeat repeat;

  friend bool operator==(const TrackRepeatBlock&, const TrackRepeatBlock&) = default;
};

// TrackListEntry: a single track, or a repeat() block.
using TrackListEntry = std::variant<TrackSizing, TrackRepeatBlock>;

// TrackList: grid-template-rows or grid-template-columns.
struct TrackList {
  std::vector<TrackListEntry> entries;
  LineNames line_names;  // one group more than entries, or empty

  friend bool operator==(const TrackList&, const TrackList&) = default;
};

// GridTemplateArea: one named area of grid-template-areas, as the grid lines
// (1-based) it spans. It names the lines "<name>-start" and "<name>-end".
struct GridTemplateArea {
  std::string name;
  std::uint16_t row_start = 1;
  std::uint16_t row_end = 2;
  std::uint16_t column_start = 1;
  std::uint16_t column_end = 2;

  friend bool operator==(const GridTemplateArea&, const GridTemplateArea&) = default;
};

// GridPlacement: one of grid-row-start, grid-row-end, grid-column-start and
// grid-column-end. Alternatives in the order of the style values' tags.
struct PlaceAuto {
  friend constexpr bool operator==(const PlaceAuto&, const PlaceAuto&) = default;
};
struct PlaceLine {
  std::int16_t line = 1;  // never 0; negative counts from the end
  friend constexpr bool operator==(const PlaceLine&, const PlaceLine&) = default;
};
struct PlaceNamedLine {
  std::string name;
  std::int16_t number = 0;  // 0 when the name stands alone
  friend bool operator==(const PlaceNamedLine&, const PlaceNamedLine&) = default;
};
struct PlaceSpan {
  std::uint16_t count = 1;  // at least 1
  friend constexpr bool operator==(const PlaceSpan&, const PlaceSpan&) = default;
};
struct PlaceNamedSpan {
  std::string name;
  std::uint16_t count = 1;
  friend bool operator==(const PlaceNamedSpan&, const PlaceNamedSpan&) = default;
};
using GridPlacement = std::variant<PlaceAuto, PlaceLine, PlaceNamedLine, PlaceSpan, PlaceNamedSpan>;

// Style: the layout properties of one node. Rectangles are left, right, top,
// bottom; sizes are width, height.
struct Style {
  Display display = Display::Block;
  BoxSizing box_sizing = BoxSizing::ContentBox;
  // direction: the node's own resolved direction (callers resolve the
  // inheritance); only flex containers read it so far.
  Direction direction = Direction::Ltr;
  Position position = Position::Static;
  Visibility visibility = Visibility::Visible;
  Point<Overflow> overflow{Overflow::Visible, Overflow::Visible};
  ScrollbarGutter scrollbar_gutter = ScrollbarGutter::Auto;
  // scrollbar_width: the width of the gutter a scroll container reserves.
  float scrollbar_width = 0.0f;

  // Sizes take Length, Percent, Auto, MinContent, MaxContent, FitContent.
  Size<Dimension> size{};
  // min_size: Auto is the automatic minimum size (content-based for flex and
  // grid items, 0 elsewhere).
  Size<Dimension> min_size{};
  // max_size: Auto is none.
  Size<Dimension> max_size{};
  // aspect_ratio: width / height, of the box that box-sizing names.
  std::optional<float> aspect_ratio;

  // inset: Length, Percent or Auto each.
  Rect<Dimension> inset{};
  // margin: Length, Percent or Auto; percentages of the containing block's width.
  Rect<Dimension> margin{Dimension::length(0), Dimension::length(0), Dimension::length(0),
                         Dimension::length(0)};
  // padding, border: Length or Percent (of the containing block's width);
  // anything else counts as 0.
  Rect<Dimension> padding{Dimension::length(0), Dimension::length(0), Dimension::length(0),
                          Dimension::length(0)};
  Rect<Dimension> border{Dimension::length(0), Dimension::length(0), Dimension::length(0),
                         Dimension::length(0)};
  // gap: the column gap (width) and the row gap (height); Length or Percent.
  Size<Dimension> gap{Dimension::length(0), Dimension::length(0)};

  // Alignment. An absent item alignment is `normal`; an absent self
  // alignment is `auto`.
  std::optional<ItemAlignment> align_items;
  std::optional<ItemAlignment> align_self;
  std::optional<ItemAlignment> justify_items;
  std::optional<ItemAlignment> justify_self;
  ContentAlignment align_content = ContentAlignment::Normal;
  ContentAlignment justify_content = ContentAlignment::Normal;

  // Flexbox.
  FlexDirection flex_direction = FlexDirection::Row;
  FlexWrap flex_wrap = FlexWrap::NoWrap;
  float flex_grow = 0.0f;
  float flex_shrink = 1.0f;
  Dimension flex_basis = Dimension::auto_();  // Auto, Length, Percent, MaxContent, ... (content: MaxContent)
  // order: the order property of flex and grid items.
  std::int32_t order = 0;

  // Grid container.
  TrackList grid_template_rows;
  TrackList grid_template_columns;
  std::vector<GridTemplateArea> grid_template_areas;
  std::vector<TrackSizing> grid_auto_rows;
  std::vector<TrackSizing> grid_auto_columns;
  GridAutoFlow grid_auto_flow = GridAutoFlow::Row;
  // Grid item.
  Line<GridPlacement> grid_row{};
  Line<GridPlacement> grid_column{};

  friend bool operator==(const Style&, const Style&) = default;

  bool is_out_of_flow() const noexcept {
    return position == Position::Absolute || position == Position::Fixed;
  }
};

}  // namespace kiz_layout
