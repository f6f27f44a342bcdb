#include <kiz_core/style/parse.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include <kiz_core/base/numeric.hpp>
#include <kiz_core/css/basics.hpp>
#include <kiz_core/css/color.hpp>
#include <kiz_core/style/parse_parts.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::style {

namespace {

using P = StyleProperty;
using std::uint8_t;

const StyleParseResult kRefused = std::unexpected(StyleParseError::NotAValue);

struct Keyword {
  std::string_view text;
  uint8_t value;
};

// The value of the keyword that equals `text` exactly (no trimming, case
// as written).
std::optional<uint8_t> find_keyword(std::span<const Keyword> table, std::string_view text) noexcept {
  for (const Keyword& k : table) {
    if (k.text == text) return k.value;
  }
  return std::nullopt;
}

constexpr Keyword kDisplay[] = {
    {"block", 0}, {"flow-root", 1}, {"flex", 2}, {"grid", 3}, {"none", 4}};
constexpr Keyword kBoxSizing[] = {{"border-box", 0}, {"content-box", 1}};
constexpr Keyword kFlexDirection[] = {
    {"row", 0}, {"column", 1}, {"row-reverse", 2}, {"column-reverse", 3}};
constexpr Keyword kFlexWrap[] = {{"nowrap", 0}, {"wrap", 1}, {"wrap-reverse", 2}};
constexpr Keyword kContentAlignment[] = {
    {"normal", 0}, {"start", 1},   {"end", 2},           {"flex-start", 3},   {"flex-end", 4},
    {"center", 5}, {"stretch", 6}, {"space-between", 7}, {"space-evenly", 8}, {"space-around", 9}};
constexpr Keyword kItemAlignment[] = {
    {"normal", 0},    {"start", 1},    {"end", 2},    {"flex-start", 3}, {"flex-end", 4},
    {"self-start", 5}, {"self-end", 6}, {"center", 7}, {"baseline", 8},   {"stretch", 9}};
constexpr Keyword kVerticalAlign[] = {
    {"baseline", 0}, {"text-top", 1}, {"text-bottom", 2}, {"middle", 3}};
constexpr Keyword kObjectFit[] = {
    {"cover", 0}, {"contain", 1}, {"fill", 2}, {"none", 3}, {"scale-down", 4}};
constexpr Keyword kTextTransform[] = {
    {"none", 0}, {"uppercase", 1}, {"lowercase", 2}, {"capitalize", 3}};
constexpr Keyword kTextDecorationStyle[] = {
    {"solid", 0}, {"double", 1}, {"dotted", 2}, {"dashed", 3}, {"wavy", 4}};
constexpr Keyword kTextOverflow[] = {
    {"ellipsis", 0}, {"ellipsis-start", 1}, {"ellipsis-middle", 2}, {"clip", 3}};
constexpr Keyword kPointerEvents[] = {{"auto", 0}, {"none", 1}, {"box-none", 2}, {"box-only", 3}};
constexpr Keyword kGlassEffect[] = {{"none", 0}, {"regular", 1}, {"clear", 2}};
constexpr Keyword kAnimationName[] = {
    {"spin", 0}, {"ping", 1}, {"pulse", 2}, {"bounce", 3}, {"none", kAnimationNone}};
constexpr Keyword kMixBlendMode[] = {
    {"normal", 0},       {"multiply", 1},    {"screen", 2},      {"overlay", 3},
    {"darken", 4},       {"lighten", 5},     {"color-dodge", 6}, {"color-burn", 7},
    {"hard-light", 8},   {"soft-light", 9},  {"difference", 10}, {"exclusion", 11},
    {"hue", 12},         {"saturation", 13}, {"color", 14},      {"luminosity", 15},
    {"plus-darker", 16}, {"plus-lighter", 17}};
constexpr Keyword kCursor[] = {
    {"auto", 0},         {"default", 1},      {"copy", 1},         {"cell", 1},
    {"alias", 1},        {"context-menu", 1}, {"pointer", 2},      {"text", 3},
    {"vertical-text", 3}, {"wait", 4},        {"progress", 5},     {"help", 6},
    {"crosshair", 7},    {"move", 8},         {"all-scroll", 8},   {"grab", 9},
    {"grabbing", 10},    {"not-allowed", 11}, {"no-drop", 11},     {"zoom-in", 12},
    {"zoom-out", 13},    {"ew-resize", 14},   {"e-resize", 14},    {"w-resize", 14},
    {"col-resize", 14},  {"ns-resize", 15},   {"n-resize", 15},    {"s-resize", 15},
    {"row-resize", 15},  {"none", 16},        {"nwse-resize", 17}, {"nw-resize", 17},
    {"se-resize", 17},   {"nesw-resize", 18}, {"ne-resize", 18},   {"sw-resize", 18}};
constexpr Keyword kFontVariant[] = {
    {"normal", 0},        {"small-caps", kFontVariantSmallCaps},
    {"oldstyle-nums", kFontVariantOldstyleNums}, {"lining-nums", kFontVariantLiningNums},
    {"tabular-nums", kFontVariantTabularNums},   {"proportional-nums", kFontVariantProportionalNums}};

struct TransitionName {
  std::string_view name;
  uint8_t bits;
};
constexpr TransitionName kTransitionNames[] = {
    {"all", kTransitionAll},
    {"color", kTransitionColors}, {"colors", kTransitionColors}, {"fill", kTransitionColors},
    {"stroke", kTransitionColors}, {"borderColor", kTransitionColors},
    {"border-color", kTransitionColors}, {"outline-color", kTransitionColors},
    {"backgroundColor", kTransitionColors}, {"background-color", kTransitionColors},
    {"text-decoration-color", kTransitionColors}, {"--tw-gradient-from", kTransitionColors},
    {"--tw-gradient-via", kTransitionColors}, {"--tw-gradient-to", kTransitionColors},
    {"opacity", kTransitionOpacity},
    {"transform", kTransitionTransform}, {"translate", kTransitionTransform},
    {"rotate", kTransitionTransform}, {"scale", kTransitionTransform},
    {"shadow", kTransitionShadow}, {"boxShadow", kTransitionShadow},
    {"box-shadow", kTransitionShadow},
    {"borderWidth", kTransitionBorder}, {"border-width", kTransitionBorder},
    {"borderRadius", kTransitionBorder}, {"border-radius", kTransitionBorder},
    {"none", 0}, {"filter", 0}, {"backdrop-filter", 0}, {"display", 0}, {"overlay", 0},
    {"visibility", 0}, {"content-visibility", 0}, {"pointer-events", 0}};

// The three shapes of raw value, for rows that read them apart.
const float* as_number(const StyleInput& in) noexcept {
  const auto* n = std::get_if<input::Number>(&in);
  return n ? &n->value : nullptr;
}
const std::string_view* as_text(const StyleInput& in) noexcept {
  const auto* t = std::get_if<input::Text>(&in);
  return t ? &t->text : nullptr;
}
bool is_null(const StyleInput& in) noexcept { return std::holds_alternative<input::Null>(in); }

// max(n, 0) with NaN giving 0.
float non_negative(float n) noexcept { return std::fmax(n, 0.0f); }

// A keyword row: `make` turns the keyword's byte into the value.
template <class Make>
StyleParseResult keyword_row(const StyleInput& in, std::span<const Keyword> table,
                             StyleValue null_value, Make make) {
  if (is_null(in)) return null_value;
  const std::string_view* text = as_text(in);
  if (!text) return kRefused;
  const std::optional<uint8_t> k = find_keyword(table, *text);
  if (!k) return kRefused;
  return make(*k);
}

// A two-keyword flag row ("false" keyword, "true" keywords).
StyleParseResult flag_row(const StyleInput& in, std::string_view off, std::string_view on,
                          std::string_view on2 = {}) {
  if (is_null(in)) return value::Flag{false};
  const std::string_view* text = as_text(in);
  if (!text) return kRefused;
  if (*text == off) return value::Flag{false};
  if (*text == on || (!on2.empty() && *text == on2)) return value::Flag{true};
  return kRefused;
}

// An optional-flag row: false, true and (when not empty) absent keywords.
StyleParseResult optional_flag_row(const StyleInput& in, std::string_view off, std::string_view on,
                                   std::string_view absent) {
  if (is_null(in)) return value::OptionalFlag{std::nullopt};
  const std::string_view* text = as_text(in);
  if (!text) return kRefused;
  if (*text == off) return value::OptionalFlag{false};
  if (*text == on) return value::OptionalFlag{true};
  if (!absent.empty() && *text == absent) return value::OptionalFlag{std::nullopt};
  return kRefused;
}

StyleParseResult parse_position(const StyleInput& in) {
  if (is_null(in)) return value::Position{1, false, false};
  const std::string_view* text = as_text(in);
  if (!text) return kRefused;
  if (*text == "static") return value::Position{0, false, false};
  if (*text == "relative") return value::Position{1, false, false};
  if (*text == "absolute") return value::Position{2, false, false};
  if (*text == "fixed") return value::Position{3, true, false};
  if (*text == "sticky") return value::Position{1, false, true};
  return kRefused;
}

StyleParseResult parse_item_alignment(const StyleInput& in, bool self) {
  if (is_null(in)) return value::ItemAlignment{std::nullopt};
  const std::string_view* text = as_text(in);
  if (!text) return kRefused;
  if (self && *text == "auto") return value::ItemAlignment{std::nullopt};
  const std::optional<uint8_t> k = find_keyword(kItemAlignment, *text);
  if (!k) return kRefused;
  return value::ItemAlignment{*k};
}

StyleParseResult parse_border_style(const StyleInput& in) {
  if (is_null(in)) return value::BorderStyle{false, 0};
  const std::string_view* text = as_text(in);
  if (!text) return kRefused;
  if (*text == "solid") return value::BorderStyle{false, 0};
  if (*text == "dashed") return value::BorderStyle{false, 1};
  if (*text == "dotted") return value::BorderStyle{false, 2};
  if (*text == "none" || *text == "hidden") return value::BorderStyle{true, 0};
  return kRefused;
}

StyleParseResult parse_text_align(const StyleInput& in) {
  if (is_null(in)) return value::TextAlignment{false, std::nullopt};
  const std::string_view* text = as_text(in);
  if (!text) return kRefused;
  struct Row {
    std::string_view text;
    bool physical;
    uint8_t alignment;
  };
  constexpr Row kRows[] = {{"auto", false, 0},   {"start", false, 1}, {"center", false, 2},
                           {"end", false, 3},    {"justify", false, 4}, {"left", true, 1},
                           {"right", true, 3}};
  for (const Row& row : kRows) {
    if (row.text == *text) return value::TextAlignment{row.physical, row.alignment};
  }
  return kRefused;
}

StyleParseResult parse_text_align_vertical(const StyleInput& in) {
  if (is_null(in)) return value::TextAlignVertical{std::nullopt};
  const std::string_view* text = as_text(in);
  if (!text) return kRefused;
  if (*text == "top" || *text == "auto") return value::TextAlignVertical{0.0f};
  if (*text == "center") return value::TextAlignVertical{0.5f};
  if (*text == "bottom") return value::TextAlignVertical{1.0f};
  return kRefused;
}

StyleParseResult parse_grid_auto_flow(const StyleInput& in) {
  if (is_null(in)) return value::GridAutoFlow{0};
  const std::string_view* text = as_text(in);
  if (!text) return kRefused;
  bool column = false;
  bool dense = false;
  for (const std::string_view word : css::split_whitespace(*text)) {
    if (word == "column") {
      column = true;
    } else if (word == "dense") {
      dense = true;
    } else if (word != "row") {
      return kRefused;
    }
  }
  return value::GridAutoFlow{static_cast<uint8_t>((column ? 1 : 0) + (dense ? 2 : 0))};
}

StyleParseResult parse_text_decoration_line(const StyleInput& in) {
  if (is_null(in)) return value::TextDecorationLine{std::nullopt, false};
  const std::string_view* text = as_text(in);
  if (!text) return kRefused;
  bool underline = false;
  bool line_through = false;
  for (const std::string_view word : css::split_whitespace(*text)) {
    if (word == "underline") {
      underline = true;
    } else if (word == "line-through") {
      line_through = true;
    } else if (word != "none") {
      return kRefused;
    }
  }
  return value::TextDecorationLine{underline, line_through};
}

StyleParseResult parse_font_variant(const StyleInput& in) {
  if (is_null(in)) return value::FontVariant{std::nullopt};
  const std::string_view* text = as_text(in);
  if (!text) return kRefused;
  uint8_t bits = 0;
  for (const std::string_view word : css::split_whitespace(*text)) {
    const std::optional<uint8_t> bit = find_keyword(kFontVariant, word);
    if (!bit) return kRefused;
    bits |= *bit;
  }
  return value::FontVariant{bits};
}

// flexGrow, flexShrink, zIndex: the number as given.
StyleParseResult plain_number(const StyleInput& in) {
  if (is_null(in)) return value::Number{0.0f};
  if (const float* n = as_number(in)) return value::Number{*n};
  return kRefused;
}

StyleParseResult parse_opacity(const StyleInput& in) {
  if (is_null(in)) return value::Number{1.0f};
  if (const float* n = as_number(in)) return value::Number{std::fmin(non_negative(*n), 1.0f)};
  return kRefused;
}

StyleParseResult parse_aspect_ratio(const StyleInput& in) {
  if (is_null(in)) return value::OptionalNumber{std::nullopt};
  if (const float* n = as_number(in)) return value::OptionalNumber{*n};
  const std::string_view text = css::trim(*as_text(in));
  if (text == "auto") return value::OptionalNumber{std::nullopt};
  float ratio = 0.0f;
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    const std::optional<float> a = css::parse_number(text.substr(0, slash));
    const std::optional<float> b = css::parse_number(text.substr(slash + 1));
    if (!a || !b) return kRefused;
    ratio = *a / *b;
  } else {
    const std::optional<float> a = css::parse_number(text);
    if (!a) return kRefused;
    ratio = *a;
  }
  if (!(ratio > 0.0f) || !std::isfinite(ratio)) return kRefused;
  return value::OptionalNumber{ratio};
}

StyleParseResult parse_frame_rate(const StyleInput& in) {
  if (is_null(in)) return value::OptionalNumber{std::nullopt};
  const float* n = as_number(in);
  if (!n) return kRefused;
  if (*n > 0.0f && std::isfinite(*n)) return value::OptionalNumber{*n};
  return value::OptionalNumber{std::nullopt};
}

// The border widths: max(n, 0), numbers only.
StyleParseResult border_width(const StyleInput& in) {
  if (is_null(in)) return value::Pixels{0.0f};
  if (const float* n = as_number(in)) return value::Pixels{non_negative(*n)};
  return kRefused;
}

StyleParseResult border_radius(const StyleInput& in) {
  if (is_null(in)) return value::Pixels{0.0f};
  if (const float* n = as_number(in)) return value::Pixels{*n};
  return kRefused;
}

StyleParseResult outline_width(const StyleInput& in) {
  if (is_null(in)) return value::Pixels{0.0f};
  if (const float* n = as_number(in)) return value::Pixels{non_negative(*n)};
  const std::optional<float> px = css::parse_length_px(*as_text(in));
  if (!px) return kRefused;
  return value::Pixels{non_negative(*px)};
}

StyleParseResult outline_offset(const StyleInput& in) {
  if (is_null(in)) return value::Pixels{0.0f};
  if (const float* n = as_number(in)) return value::Pixels{*n};
  const std::optional<float> px = css::parse_length_px(*as_text(in));
  if (!px) return kRefused;
  return value::Pixels{*px};
}

StyleParseResult logical_border_width(const StyleInput& in) {
  if (is_null(in)) return value::OptionalPixels{std::nullopt};
  if (const float* n = as_number(in)) return value::OptionalPixels{non_negative(*n)};
  return kRefused;
}

// The corner radii and fontSize: present, numbers only, as given.
StyleParseResult optional_pixels(const StyleInput& in) {
  if (is_null(in)) return value::OptionalPixels{std::nullopt};
  if (const float* n = as_number(in)) return value::OptionalPixels{*n};
  return kRefused;
}

StyleParseResult decoration_thickness(const StyleInput& in) {
  if (is_null(in)) return value::OptionalPixels{std::nullopt};
  if (const float* n = as_number(in)) return value::OptionalPixels{non_negative(*n)};
  const std::string_view text = *as_text(in);
  if (text == "auto" || text == "from-font") return value::OptionalPixels{std::nullopt};
  const std::optional<float> px = css::parse_length_px(text);
  if (!px) return kRefused;
  return value::OptionalPixels{non_negative(*px)};
}

StyleParseResult underline_offset(const StyleInput& in) {
  if (is_null(in)) return value::OptionalPixels{std::nullopt};
  if (const float* n = as_number(in)) return value::OptionalPixels{*n};
  const std::string_view text = *as_text(in);
  if (text == "auto") return value::OptionalPixels{std::nullopt};
  const std::optional<float> px = css::parse_length_px(text);
  if (!px) return kRefused;
  return value::OptionalPixels{*px};
}

StyleParseResult stroke_width(const StyleInput& in) {
  if (is_null(in)) return value::OptionalPixels{std::nullopt};
  if (const float* n = as_number(in)) {
    if (!(*n >= 0.0f)) return kRefused;
    return value::OptionalPixels{*n};
  }
  const std::optional<float> px = css::parse_length_px(*as_text(in));
  if (!px || !(*px >= 0.0f)) return kRefused;
  return value::OptionalPixels{*px};
}

StyleParseResult number_of_lines(const StyleInput& in) {
  if (is_null(in)) return value::NumberOfLines{std::nullopt};
  const float* n = as_number(in);
  if (!n || !(*n >= 0.0f)) return kRefused;
  return value::NumberOfLines{base::saturating_cast<std::uint32_t>(*n)};
}

StyleParseResult iteration_count(const StyleInput& in) {
  if (is_null(in)) return value::IterationCount{std::nullopt};
  if (const float* n = as_number(in)) {
    return value::IterationCount{base::saturating_cast<std::uint32_t>(non_negative(*n))};
  }
  if (*as_text(in) == "infinite") return value::IterationCount{std::nullopt};
  return kRefused;
}

std::uint16_t clamp_weight(std::int64_t w) noexcept {
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(w, 100, 900));
}

StyleParseResult font_weight(const StyleInput& in) {
  if (is_null(in)) return value::FontWeight{std::nullopt};
  if (const float* n = as_number(in)) {
    return value::FontWeight{clamp_weight(base::saturating_cast<std::int32_t>(*n))};
  }
  std::string_view text = *as_text(in);
  if (text == "normal") return value::FontWeight{400};
  if (text == "bold") return value::FontWeight{700};
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return kRefused;
  std::uint32_t weight = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return kRefused;
    weight = weight * 10 + static_cast<std::uint32_t>(c - '0');
    if (weight > 0xFFFF) return kRefused;
  }
  return value::FontWeight{clamp_weight(weight)};
}

StyleParseResult line_height(const StyleInput& in) {
  if (is_null(in)) return value::LineHeight{LineHeightKind::Normal, 0.0f};
  if (const float* n = as_number(in)) return value::LineHeight{LineHeightKind::Length, *n};
  const std::string_view text = *as_text(in);
  if (text == "normal") return value::LineHeight{LineHeightKind::Normal, 0.0f};
  if (text.ends_with("px") || text.ends_with("pt") || text.ends_with("rem")) {
    const std::optional<float> px = css::parse_length_px(text);
    if (!px) return kRefused;
    return value::LineHeight{LineHeightKind::Length, *px};
  }
  LineHeightKind kind = LineHeightKind::Number;
  std::optional<float> n;
  if (const auto number = css::strip_suffix(text, "%")) {
    kind = LineHeightKind::Relative;
    n = css::parse_number(*number);
    if (n) *n /= 100.0f;
  } else if (const auto em = css::strip_suffix(text, "em")) {
    kind = LineHeightKind::Relative;
    n = css::parse_number(*em);
  } else {
    n = css::parse_number(text);
  }
  if (!n || !(*n >= 0.0f)) return kRefused;
  return value::LineHeight{kind, *n};
}

StyleParseResult letter_spacing(const StyleInput& in) {
  if (is_null(in)) return value::LetterSpacing{std::nullopt, std::nullopt};
  if (const float* n = as_number(in)) return value::LetterSpacing{*n, std::nullopt};
  const std::string_view text = *as_text(in);
  if (text.ends_with("em") && !text.ends_with("rem")) {
    const std::optional<float> em = css::parse_number(text.substr(0, text.size() - 2));
    if (!em) return kRefused;
    return value::LetterSpacing{std::nullopt, *em};
  }
  const std::optional<float> px = css::parse_length_px(text);
  if (!px) return kRefused;
  return value::LetterSpacing{*px, std::nullopt};
}

StyleParseResult duration(const StyleInput& in) {
  if (is_null(in)) return value::Duration{0.0f};
  if (const float* n = as_number(in)) return value::Duration{non_negative(*n)};
  const std::string_view text = css::trim(*as_text(in));
  std::optional<float> ms;
  if (const auto number = css::strip_suffix(text, "ms")) {
    ms = css::parse_number(*number);
  } else if (const auto seconds = css::strip_suffix(text, "s")) {
    ms = css::parse_number(*seconds);
    if (ms) *ms *= 1000.0f;
  } else {
    ms = css::parse_number(text);
  }
  // A huge number of seconds overflows to an infinite duration: refused too.
  if (!ms || !std::isfinite(*ms)) return kRefused;
  return value::Duration{non_negative(*ms)};
}

StyleParseResult color(const StyleInput& in) {
  if (is_null(in)) return value::Color{std::nullopt};
  const std::string_view* text = as_text(in);
  if (!text) return kRefused;
  const std::optional<Rgba8> c = css::parse_color(*text);
  if (!c) return kRefused;
  return value::Color{*c};
}

StyleParseResult paint(const StyleInput& in) {
  if (is_null(in)) return value::Paint{PaintKind::NotSet, 0};
  const std::string_view* raw = as_text(in);
  if (!raw) return kRefused;
  const std::string_view text = css::trim(*raw);
  if (css::equals_ignore_ascii_case(text, "currentcolor")) {
    return value::Paint{PaintKind::CurrentColor, 0};
  }
  if (css::equals_ignore_ascii_case(text, "inherit")) return value::Paint{PaintKind::NotSet, 0};
  if (css::equals_ignore_ascii_case(text, "none")) return value::Paint{PaintKind::None, 0};
  const std::optional<Rgba8> c = css::parse_color(text);
  if (!c) return kRefused;
  return value::Paint{PaintKind::Color, *c};
}

StyleParseResult font_family(const StyleInput& in) {
  if (is_null(in)) return value::FontFamily{std::nullopt};
  const std::string_view* text = as_text(in);
  if (!text) return kRefused;
  return value::FontFamily{StrInterner::intern(css::trim(*text))};
}

StyleParseResult timing_function(const StyleInput& in) {
  if (is_null(in)) return value::TimingFunction{0.25f, 0.1f, 0.25f, 1.0f};
  const std::string_view* raw = as_text(in);
  if (!raw) return kRefused;
  const std::string_view text = css::trim(*raw);
  if (text == "ease") return value::TimingFunction{0.25f, 0.1f, 0.25f, 1.0f};
  if (text == "linear") return value::TimingFunction{0.0f, 0.0f, 1.0f, 1.0f};
  if (text == "ease-in") return value::TimingFunction{0.42f, 0.0f, 1.0f, 1.0f};
  if (text == "ease-out") return value::TimingFunction{0.0f, 0.0f, 0.58f, 1.0f};
  if (text == "ease-in-out") return value::TimingFunction{0.42f, 0.0f, 0.58f, 1.0f};
  if (!text.starts_with("cubic-bezier(") || !text.ends_with(')')) return kRefused;
  const std::string_view inner = text.substr(13, text.size() - 14);
  float numbers[4] = {};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = inner.find(',', start);
    // Pieces that are not finite numbers are skipped.
    if (const std::optional<float> n = css::parse_number(inner.substr(start, comma - start))) {
      if (count == 4) return kRefused;
      numbers[count++] = *n;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (count != 4) return kRefused;
  return value::TimingFunction{numbers[0], numbers[1], numbers[2], numbers[3]};
}

StyleParseResult transition_property(const StyleInput& in) {
  if (is_null(in)) return value::TransitionProperty{kTransitionAll};
  const std::string_view* raw = as_text(in);
  if (!raw) return kRefused;
  uint8_t bits = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = raw->find(',', start);
    const std::string_view piece = css::trim(raw->substr(start, comma - start));
    const TransitionName* match = nullptr;
    for (const TransitionName& row : kTransitionNames) {
      if (row.name == piece) match = &row;
    }
    if (!match) return kRefused;
    bits |= match->bits;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return value::TransitionProperty{bits};
}

template <class T>
auto byte_value() {
  return [](uint8_t k) -> StyleValue { return T{k}; };
}

}  // namespace

StyleParseResult parse_property_value(std::uint8_t property, const StyleInput& in) {
  if (detail::is_length_property(property)) return detail::parse_length_property(property, in);
  if (detail::is_list_property(property)) return detail::parse_list_property(property, in);
  switch (property) {
    case P::Display:
      return keyword_row(in, kDisplay, value::Display{2}, byte_value<value::Display>());
    case P::BoxSizing:
      return keyword_row(in, kBoxSizing, value::BoxSizing{0}, byte_value<value::BoxSizing>());
    case P::Position:
      return parse_position(in);
    case P::FlexDirection:
      return keyword_row(in, kFlexDirection, value::FlexDirection{1},
                         byte_value<value::FlexDirection>());
    case P::FlexWrap:
      return keyword_row(in, kFlexWrap, value::FlexWrap{0}, byte_value<value::FlexWrap>());
    case P::JustifyContent:
    case P::AlignContent:
      return keyword_row(in, kContentAlignment, value::ContentAlignment{0},
                         byte_value<value::ContentAlignment>());
    case P::AlignItems:
    case P::JustifyItems:
      return parse_item_alignment(in, false);
    case P::AlignSelf:
    case P::JustifySelf:
      return parse_item_alignment(in, true);
    case P::VerticalAlign:
      return keyword_row(in, kVerticalAlign, value::VerticalAlign{0},
                         byte_value<value::VerticalAlign>());
    case P::Direction:
      return optional_flag_row(in, "ltr", "rtl", "inherit");
    case P::WritingDirection:
      return optional_flag_row(in, "ltr", "rtl", "auto");
    case P::FontStyle:
      return optional_flag_row(in, "normal", "italic", {});
    case P::UserSelect:
      return optional_flag_row(in, "none", "text", "auto");
    case P::Visibility:
      return flag_row(in, "visible", "hidden", "collapse");
    case P::Overflow:
    case P::BackfaceVisibility:
      return flag_row(in, "visible", "hidden");
    case P::BorderCurve:
      return flag_row(in, "circular", "continuous");
    case P::BorderStyle:
    case P::OutlineStyle:
      return parse_border_style(in);
    case P::ObjectFit:
      return keyword_row(in, kObjectFit, value::ObjectFit{std::nullopt},
                         [](uint8_t k) -> StyleValue { return value::ObjectFit{k}; });
    case P::TextTransform:
      return keyword_row(in, kTextTransform, value::TextTransform{std::nullopt},
                         [](uint8_t k) -> StyleValue { return value::TextTransform{k}; });
    case P::TextAlign:
      return parse_text_align(in);
    case P::TextAlignVertical:
      return parse_text_align_vertical(in);
    case P::TextDecorationStyle:
      return keyword_row(in, kTextDecorationStyle, value::TextDecorationStyle{std::nullopt},
                         [](uint8_t k) -> StyleValue { return value::TextDecorationStyle{k}; });
    case P::TextOverflow:
      return keyword_row(in, kTextOverflow, value::TextOverflow{std::nullopt},
                         [](uint8_t k) -> StyleValue { return value::TextOverflow{k}; });
    case P::PointerEvents:
      return keyword_row(in, kPointerEvents, value::PointerEvents{std::nullopt},
                         [](uint8_t k) -> StyleValue { return value::PointerEvents{k}; });
    case P::GlassEffect:
      return keyword_row(in, kGlassEffect, value::GlassEffect{0}, byte_value<value::GlassEffect>());
    case P::AnimationName:
      return keyword_row(in, kAnimationName, value::AnimationName{kAnimationNone},
                         byte_value<value::AnimationName>());
    case P::MixBlendMode:
      return keyword_row(in, kMixBlendMode, value::MixBlendMode{0},
                         byte_value<value::MixBlendMode>());
    case P::Cursor:
      return keyword_row(in, kCursor, value::Cursor{0}, byte_value<value::Cursor>());
    case P::GridAutoFlow:
      return parse_grid_auto_flow(in);
    case P::TextDecorationLine:
      return parse_text_decoration_line(in);
    case P::FontVariant:
      return parse_font_variant(in);

    case P::FlexGrow:
    case P::FlexShrink:
    case P::ZIndex:
      return plain_number(in);
    case P::Opacity:
      return parse_opacity(in);
    case P::AspectRatio:
      return parse_aspect_ratio(in);
    case P::AnimationFrameRate:
      return parse_frame_rate(in);
    case P::BorderWidth:
    case P::BorderTopWidth:
    case P::BorderRightWidth:
    case P::BorderBottomWidth:
    case P::BorderLeftWidth:
      return border_width(in);
    case P::BorderRadius:
      return border_radius(in);
    case P::OutlineWidth:
      return outline_width(in);
    case P::OutlineOffset:
      return outline_offset(in);
    case P::BorderStartWidth:
    case P::BorderEndWidth:
      return logical_border_width(in);
    case P::BorderTopStartRadius:
    case P::BorderTopEndRadius:
    case P::BorderBottomEndRadius:
    case P::BorderBottomStartRadius:
    case P::BorderTopLeftRadius:
    case P::BorderTopRightRadius:
    case P::BorderBottomRightRadius:
    case P::BorderBottomLeftRadius:
    case P::FontSize:
      return optional_pixels(in);
    case P::TextDecorationThickness:
      return decoration_thickness(in);
    case P::TextUnderlineOffset:
      return underline_offset(in);
    case P::StrokeWidth:
      return stroke_width(in);
    case P::NumberOfLines:
      return number_of_lines(in);
    case P::AnimationIterationCount:
      return iteration_count(in);
    case P::FontWeight:
      return font_weight(in);
    case P::LineHeight:
      return line_height(in);
    case P::LetterSpacing:
      return letter_spacing(in);
    case P::TransitionDuration:
    case P::TransitionDelay:
    case P::AnimationDuration:
    case P::AnimationDelay:
      return duration(in);

    case P::GlassTintColor:
    case P::OutlineColor:
    case P::BorderStartColor:
    case P::BorderEndColor:
    case P::BackgroundColor:
    case P::BorderColor:
    case P::BorderTopColor:
    case P::BorderRightColor:
    case P::BorderBottomColor:
    case P::BorderLeftColor:
    case P::TintColor:
    case P::Color:
    case P::TextDecorationColor:
    case P::PlaceholderColor:
    case P::SelectionColor:
    case P::CaretColor:
      return color(in);
    case P::Fill:
    case P::Stroke:
      return paint(in);
    case P::FontFamily:
      return font_family(in);
    case P::TransitionTimingFunction:
    case P::AnimationTimingFunction:
      return timing_function(in);
    case P::TransitionProperty:
      return transition_property(in);
    default:
      return kRefused;
  }
}

StyleParseResult parse_number_property(std::uint8_t property, float number) {
  return parse_property_value(property, StyleInput::number(number));
}

}  // namespace kiz_core::style
