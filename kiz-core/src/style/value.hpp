// StyleValue: one typed value of one style property (the declaration, not
// the value, records which property). A tagged union of 62 variants, in a
// fixed order: `index()` is the variant's number. Small plain data except
// for a few owned texts and lists and a few shared, never-changed lists.
//
// Also the small shared types inside the values (`StyleLength`, `EnvInset`,
// `GridPlacement`) and the process-wide string interner that `fontFamily`
// values index.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <kiz_core/base/shared_str.hpp>
#include <kiz_core/css/basics.hpp>
#include <kiz_core/css/color.hpp>
#include <kiz_core/css/gradient.hpp>
#include <kiz_core/css/grid.hpp>
#include <kiz_core/css/shadow.hpp>
#include <kiz_core/transform/component.hpp>

namespace kiz_core::style {

using css::Dimension;
using css::Rgba8;

// StyleLengthTag / StyleLength: an already measured length as utility
// classes and the element builder hand it over.
enum class StyleLengthTag : std::uint32_t {
  Px = 0,
  Rem = 1,      // x 16 before use
  Percent = 2,  // a fraction (1.0 is 100%)
  Auto = 0xFFFFFFFF,
};

struct StyleLength {
  StyleLengthTag tag = StyleLengthTag::Px;
  float value = 0.0f;

  static constexpr StyleLength px(float v) noexcept { return {StyleLengthTag::Px, v}; }
  static constexpr StyleLength rem(float v) noexcept { return {StyleLengthTag::Rem, v}; }
  static constexpr StyleLength percent(float fraction) noexcept {
    return {StyleLengthTag::Percent, fraction};
  }
  static constexpr StyleLength auto_() noexcept { return {StyleLengthTag::Auto, 0.0f}; }

  friend constexpr bool operator==(const StyleLength&, const StyleLength&) = default;
};

// EnvInset: the environment insets of a window.
enum class EnvInset : std::uint8_t {
  SafeAreaInsetTop = 0,
  SafeAreaInsetRight = 1,
  SafeAreaInsetBottom = 2,
  SafeAreaInsetLeft = 3,
  KeyboardInsetHeight = 4,
};

// GridPlacement: one grid line.
namespace placement {
struct Auto {
  friend bool operator==(const Auto&, const Auto&) = default;
};
struct Line {
  std::int16_t number;  // never 0; negative counts from the end
  friend bool operator==(const Line&, const Line&) = default;
};
struct NamedLine {
  std::string name;
  std::int16_t number;  // 0 when the name stands alone
  friend bool operator==(const NamedLine&, const NamedLine&) = default;
};
struct Span {
  std::uint16_t count;  // at least 1
  friend bool operator==(const Span&, const Span&) = default;
};
struct NamedSpan {
  std::string name;
  std::uint16_t count;  // at least 1
  friend bool operator==(const NamedSpan&, const NamedSpan&) = default;
};
}  // namespace placement

using GridPlacement = std::variant<placement::Auto, placement::Line, placement::NamedLine,
                                   placement::Span, placement::NamedSpan>;

// A position axis of `ObjectPosition`: a px or fraction length, and whether
// it is measured from the far (right or bottom) edge.
struct PositionAxis {
  StyleLength offset;
  bool far_edge = false;

  friend constexpr bool operator==(const PositionAxis&, const PositionAxis&) = default;
};

// TransformOrigin: x and y (px, rem or fraction) and z in px.
struct TransformOrigin {
  StyleLength x = StyleLength::percent(0.5f);
  StyleLength y = StyleLength::percent(0.5f);
  float z = 0.0f;

  friend constexpr bool operator==(const TransformOrigin&, const TransformOrigin&) = default;
};

// TextShadowValue: the one shadow a text keeps.
struct TextShadowValue {
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float blur = 0.0f;
  std::optional<Rgba8> color;  // absent: the shadow follows the current colour

  friend bool operator==(const TextShadowValue&, const TextShadowValue&) = default;
};

// LineHeightKind: the forms of a `LineHeight` value.
enum class LineHeightKind : std::uint32_t { Normal = 0, Length = 1, Number = 2, Relative = 3 };

// PaintKind: the forms of a `Paint` value (fill, stroke).
enum class PaintKind : std::int32_t { NotSet = -1, None = 0, CurrentColor = 1, Color = 2 };

// Shared lists, never changed once shared: a change builds a new list.
using ShadowList = std::shared_ptr<const std::vector<css::Shadow>>;
using GradientList = std::shared_ptr<const std::vector<css::Gradient>>;
using FilterList = std::shared_ptr<const std::vector<css::Filter>>;
using SharedTrackList = std::shared_ptr<const css::TrackList>;
using TrackSizingList = std::shared_ptr<const std::vector<css::TrackSizing>>;
using DashList = std::shared_ptr<const std::vector<float>>;

class StyleValue;

// Box: a heap value copied deeply, so a value can hold another value. A
// moved-from box is empty; copying it gives an empty box.
template <class T>
class Box {
 public:
  explicit Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  const T& operator*() const noexcept { return *ptr_; }
  const T* operator->() const noexcept { return ptr_.get(); }
  bool empty() const noexcept { return ptr_ == nullptr; }

 private:
  std::unique_ptr<T> ptr_;
};

// The variants, in order. Keyword bytes use the numbers of the parser tables.
namespace value {
struct Unset {};                        // 0: resets the property
struct Display { std::uint8_t value; }; // 1: 0 block, 1 flow-root, 2 flex, 3 grid, 4 none
struct BoxSizing { std::uint8_t value; };  // 2: 0 border-box, 1 content-box
struct Position {                       // 3
  std::uint8_t mode;                    // 0 static, 1 relative, 2 absolute, 3 fixed
  bool fixed;
  bool sticky;
};
struct FlexDirection { std::uint8_t value; };  // 4: row, column, row-reverse, column-reverse
struct FlexWrap { std::uint8_t value; };       // 5: nowrap, wrap, wrap-reverse
struct Flex {                                  // 6
  float grow;
  float shrink;
  Dimension basis;
};
struct Number { float value; };                      // 7
struct OptionalNumber { std::optional<float> value; };  // 8
struct BoxSize { Dimension value; };      // 9: Length, Percent, Auto, Min/MaxContent, FitContent
struct LengthAuto { Dimension value; };   // 10: Length, Percent or Auto
struct Length { Dimension value; };       // 11: Length or Percent
struct LogicalInset { std::optional<Dimension> value; };    // 12: Length, Percent or Auto
struct LogicalPadding { std::optional<Dimension> value; };  // 13: Length or Percent
struct Pixels { float value; };                              // 14
struct OptionalPixels { std::optional<float> value; };      // 15
struct ContentAlignment { std::uint8_t value; };  // 16: normal .. space-around (0..9)
struct ItemAlignment { std::optional<std::uint8_t> value; };  // 17: absent means auto
struct VerticalAlign { std::uint8_t value; };  // 18: baseline, text-top, text-bottom, middle
struct OptionalFlag { std::optional<bool> value; };  // 19
struct Flag { bool value; };                         // 20
struct Color { std::optional<Rgba8> value; };        // 21: absent: no colour set
struct CurrentColor {};                              // 22: the element's own `color`
struct CurrentColorText {                            // 23
  std::string text;         // as given
  Box<StyleValue> value;    // parsed with "currentcolor" as opaque black
};
struct BorderStyle {                    // 24
  bool hidden;                          // "none" or "hidden"
  std::uint8_t line;                    // 0 solid, 1 dashed, 2 dotted
};
struct ObjectFit { std::optional<std::uint8_t> value; };  // 25: cover .. scale-down
struct ObjectPosition {                                   // 26
  PositionAxis x;
  PositionAxis y;
};
struct TransformList { std::vector<transform::TransformEntry> entries; };  // 27
struct TransformOrigin { style::TransformOrigin value; };                 // 28
struct FontWeight { std::optional<std::uint16_t> value; };  // 29: 100..900
struct LineHeight {                                         // 30
  LineHeightKind kind;
  float value;
};
struct FontFamily { std::optional<std::uint32_t> index; };  // 31: into the string interner
struct LetterSpacing {                                      // 32
  std::optional<float> px;
  std::optional<float> em;  // an em factor
};
struct TextDecorationLine {                                  // 33
  std::optional<bool> underline;                             // absent: not set
  bool line_through;
};
struct FontVariant { std::optional<std::uint8_t> bits; };  // 34: see kFontVariant*
struct TextShadow { std::optional<TextShadowValue> shadow; };  // 35
struct TextTransform { std::optional<std::uint8_t> value; };   // 36: none, upper, lower, capitalize
struct TextAlignment {                                         // 37
  bool physical;                                               // set by "left" and "right"
  std::optional<std::uint8_t> alignment;                       // auto, start, center, end, justify
};
struct BoxShadow { ShadowList shadows; };          // 38
struct Images { GradientList gradients; };         // 39
struct Filters { FilterList filters; };            // 40
struct GlassEffect { std::uint8_t value; };        // 41: none, regular, clear
struct MixBlendMode { std::uint8_t value; };       // 42
struct Cursor { std::uint8_t value; };             // 43
struct TransitionProperty { std::uint8_t bits; };  // 44: see kTransition*
struct Duration { float ms; };                     // 45: never negative
struct TimingFunction { float x1, y1, x2, y2; };   // 46: cubic Bezier
struct AnimationName { std::uint8_t value; };      // 47: spin, ping, pulse, bounce; 255 none
struct IterationCount { std::optional<std::uint32_t> count; };  // 48: absent: infinite
struct Paint {                                                  // 49
  PaintKind kind;
  Rgba8 color;
};
struct DashArray { std::optional<DashList> dashes; };  // 50: empty list: a solid line
struct EnvLength {                                      // 51
  EnvInset inset;
  float offset;  // px added to the inset
};
struct TextAlignVertical { std::optional<float> fraction; };  // 52: 0 top, 0.5 center, 1 bottom
struct NumberOfLines { std::optional<std::uint32_t> count; };  // 53
struct TextOverflow { std::optional<std::uint8_t> value; };    // 54
struct PointerEvents { std::optional<std::uint8_t> value; };   // 55: auto, none, box-none, box-only
struct TextDecorationStyle { std::optional<std::uint8_t> value; };  // 56
struct GridTemplate { SharedTrackList tracks; };                    // 57
struct GridAuto { TrackSizingList tracks; };                        // 58
struct GridAutoFlow { std::uint8_t value; };  // 59: row, column, row dense, column dense
struct GridLine {                             // 60
  GridPlacement start;
  GridPlacement end;
};
struct GridPlacement { style::GridPlacement value; };  // 61
}  // namespace value

// Bits of `FontVariant`.
inline constexpr std::uint8_t kFontVariantSmallCaps = 1;
inline constexpr std::uint8_t kFontVariantOldstyleNums = 2;
inline constexpr std::uint8_t kFontVariantLiningNums = 4;
inline constexpr std::uint8_t kFontVariantTabularNums = 8;
inline constexpr std::uint8_t kFontVariantProportionalNums = 16;

// Bits of `TransitionProperty` (the transition groups).
inline constexpr std::uint8_t kTransitionColors = 1;
inline constexpr std::uint8_t kTransitionOpacity = 2;
inline constexpr std::uint8_t kTransitionTransform = 4;
inline constexpr std::uint8_t kTransitionShadow = 8;
inline constexpr std::uint8_t kTransitionBorder = 16;
inline constexpr std::uint8_t kTransitionAll = 31;

// The `AnimationName` of no animation.
inline constexpr std::uint8_t kAnimationNone = 255;

using StyleValueVariant = std::variant<
    value::Unset, value::Display, value::BoxSizing, value::Position, value::FlexDirection,
    value::FlexWrap, value::Flex, value::Number, value::OptionalNumber, value::BoxSize,
    value::LengthAuto, value::Length, value::LogicalInset, value::LogicalPadding, value::Pixels,
    value::OptionalPixels, value::ContentAlignment, value::ItemAlignment, value::VerticalAlign,
    value::OptionalFlag, value::Flag, value::Color, value::CurrentColor, value::CurrentColorText,
    value::BorderStyle, value::ObjectFit, value::ObjectPosition, value::TransformList,
    value::TransformOrigin, value::FontWeight, value::LineHeight, value::FontFamily,
    value::LetterSpacing, value::TextDecorationLine, value::FontVariant, value::TextShadow,
    value::TextTransform, value::TextAlignment, value::BoxShadow, value::Images, value::Filters,
    value::GlassEffect, value::MixBlendMode, value::Cursor, value::TransitionProperty,
    value::Duration, value::TimingFunction, value::AnimationName, value::IterationCount,
    value::Paint, value::DashArray, value::EnvLength, value::TextAlignVertical,
    value::NumberOfLines, value::TextOverflow, value::PointerEvents, value::TextDecorationStyle,
    value::GridTemplate, value::GridAuto, value::GridAutoFlow, value::GridLine,
    value::GridPlacement>;

static_assert(std::variant_size_v<StyleValueVariant> == 62);

class StyleValue : public StyleValueVariant {
 public:
  using StyleValueVariant::StyleValueVariant;
  StyleValue() : StyleValueVariant(value::Unset{}) {}

  template <class T>
  bool is() const noexcept {
    return std::holds_alternative<T>(*this);
  }
  template <class T>
  const T* get_if() const noexcept {
    return std::get_if<T>(static_cast<const StyleValueVariant*>(this));
  }

  // Equality: the same variant and equal payloads. Each float field is
  // compared one way: numerically (a NaN equals nothing, 0 equals -0), with
  // NaN equal to NaN, or by its bits (lengths: the tag and value word).
  // Shared lists compare by their elements; a dash list also equals itself.
  friend bool operator==(const StyleValue& a, const StyleValue& b) noexcept;
};

// StrInterner: one process-wide list of shared, immutable texts with stable
// indices. Entries are never removed or reordered. One mutex guards it.
class StrInterner {
 public:
  // intern: the index of the first entry equal to `text` (compared exactly),
  // appending a copy when there is none.
  static std::uint32_t intern(std::string_view text);

  // get: the text of `index`. An index never handed out stops the program.
  static base::SharedStr get(std::uint32_t index);
};

}  // namespace kiz_core::style
