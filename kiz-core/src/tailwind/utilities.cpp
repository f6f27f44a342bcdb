#include <kiz_core/tailwind/utilities.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <functional>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include <kiz_core/css/basics.hpp>
#include <kiz_core/css/current_color.hpp>
#include <kiz_core/css/gradient.hpp>
#include <kiz_core/css/grid.hpp>
#include <kiz_core/style/paint_layers.hpp>
#include <kiz_core/style/parse.hpp>
#include <kiz_core/style/property.hpp>
#include <kiz_core/tailwind/values.hpp>

namespace kiz_core::tailwind {

namespace {

using P = style::StyleProperty;
namespace cd = core::classes::decl;
namespace rec = core::classes::record;
using core::classes::CompositeRecord;
using Props = std::vector<uint8_t>;
using Result = std::optional<UtilityStyles>;

// --- Entry builders -------------------------------------------------------------

UtilityStyle decl(uint8_t property, style::StyleValue value) {
  return cd::Property{std::move(value), property};
}

UtilityStyle default_decl(uint8_t property, style::StyleValue value) {
  return cd::EarlyProperty{std::move(value), property};
}

style::StyleValue or_unset(const style::StyleParseResult& r) {
  return r ? *r : style::StyleValue(style::value::Unset{});
}

// A keyword declaration: the keyword reader's value, `Unset` where it refuses.
UtilityStyle keyword(uint8_t property, std::string_view text) {
  return decl(property, or_unset(css::keyword_value(property, style::StyleInput::text(text))));
}

UtilityStyle number(uint8_t property, float n) {
  return decl(property, or_unset(style::parse_number_property(property, n)));
}

UtilityStyle length(uint8_t property, style::StyleLength l) {
  return decl(property, or_unset(style::length_value(property, l)));
}

UtilityStyle effect(CompositeRecord record) { return cd::Composite{std::move(record)}; }

CompositeRecord record_of(uint8_t kind) {
  CompositeRecord r;
  r.kind = kind;
  return r;
}

UtilityStyle shadow_list(uint8_t kind, const std::vector<css::Shadow>& shadows) {
  CompositeRecord r = record_of(kind);
  r.shadows = std::make_shared<const std::vector<style::BoxShadowLayer>>(
      style::BoxShadows::to_layer_list(shadows));
  return effect(std::move(r));
}

UtilityStyles length_for_properties(const Props& properties, float n) {
  UtilityStyles out;
  for (const uint8_t p : properties) out.push_back(number(p, n));
  return out;
}

UtilityStyles border_width_values(const Props& widths) {
  UtilityStyles out = length_for_properties(widths, 1.0f);
  out.push_back(cd::EarlyCurrentColor{P::BorderColor});
  return out;
}

// --- Fixed names ----------------------------------------------------------------

using Table = std::unordered_map<std::string, UtilityStyles>;

void add(Table& t, std::initializer_list<const char*> names, const UtilityStyles& styles) {
  for (const char* name : names) t.emplace(name, styles);
}

UtilityStyle filter_entry(css::FilterKind function, float amount, uint8_t target, uint8_t slot);
UtilityStyle gradient_geometry(css::Gradient g, bool arbitrary);
css::Gradient linear_angle(float radians);
css::Gradient linear_corner(bool right, bool bottom);
css::Gradient conic(float start);

Table make_static_table() {
  Table t;
  const auto kw = [](uint8_t p, const char* text) { return UtilityStyles{keyword(p, text)}; };
  // Display, position, visibility, overflow.
  add(t, {"block", "inline", "inline-block"}, kw(P::Display, "block"));
  add(t, {"flow-root"}, kw(P::Display, "flow-root"));
  add(t, {"grid", "inline-grid"}, kw(P::Display, "grid"));
  add(t, {"hidden"}, kw(P::Display, "none"));
  add(t, {"flex", "inline-flex"},
      {keyword(P::Display, "flex"), default_decl(P::FlexDirection, style::value::FlexDirection{0})});
  for (const char* w : {"static", "fixed", "absolute", "relative", "sticky"}) {
    add(t, {w}, kw(P::Position, w));
  }
  add(t, {"visible"}, kw(P::Visibility, "visible"));
  add(t, {"invisible", "collapse"}, kw(P::Visibility, "hidden"));
  add(t, {"overflow-visible"}, kw(P::Overflow, "visible"));
  add(t, {"overflow-hidden", "overflow-clip", "overflow-x-hidden", "overflow-y-hidden"},
      kw(P::Overflow, "hidden"));
  add(t, {"box-border"}, kw(P::BoxSizing, "border-box"));
  add(t, {"box-content"}, kw(P::BoxSizing, "content-box"));
  add(t, {"backface-hidden"}, kw(P::BackfaceVisibility, "hidden"));
  add(t, {"backface-visible"}, kw(P::BackfaceVisibility, "visible"));
  add(t, {"corner-round"}, kw(P::BorderCurve, "circular"));
  add(t, {"corner-squircle"}, kw(P::BorderCurve, "continuous"));
  add(t, {"aspect-auto"}, {decl(P::AspectRatio, style::value::Unset{})});
  // Flex.
  add(t, {"flex-row"}, kw(P::FlexDirection, "row"));
  add(t, {"flex-row-reverse"}, kw(P::FlexDirection, "row-reverse"));
  add(t, {"flex-col"}, kw(P::FlexDirection, "column"));
  add(t, {"flex-col-reverse"}, kw(P::FlexDirection, "column-reverse"));
  add(t, {"flex-wrap"}, kw(P::FlexWrap, "wrap"));
  add(t, {"flex-wrap-reverse"}, kw(P::FlexWrap, "wrap-reverse"));
  add(t, {"flex-nowrap"}, kw(P::FlexWrap, "nowrap"));
  add(t, {"grow"}, {number(P::FlexGrow, 1.0f)});
  add(t, {"shrink"}, {number(P::FlexShrink, 1.0f)});
  add(t, {"flex-1"}, {number(P::FlexGrow, 1.0f), number(P::FlexShrink, 1.0f), number(P::FlexBasis, 0.0f)});
  add(t, {"flex-auto"}, {number(P::FlexGrow, 1.0f), number(P::FlexShrink, 1.0f), keyword(P::FlexBasis, "auto")});
  add(t, {"flex-initial"}, {number(P::FlexGrow, 0.0f), number(P::FlexShrink, 1.0f), keyword(P::FlexBasis, "auto")});
  add(t, {"flex-none"}, {number(P::FlexGrow, 0.0f), number(P::FlexShrink, 0.0f), keyword(P::FlexBasis, "auto")});
  // Alignment.
  const std::pair<const char*, const char*> justify[] = {
      {"start", "flex-start"}, {"end", "flex-end"}, {"center", "center"},
      {"between", "space-between"}, {"around", "space-around"}, {"evenly", "space-evenly"},
      {"stretch", "stretch"}, {"normal", "normal"}};
  for (const auto& [name, value] : justify) {
    add(t, {fmt::format("justify-{}", name).c_str()}, kw(P::JustifyContent, value));
    const char* content = std::string_view(name) == "normal" ? "stretch" : value;
    add(t, {fmt::format("content-{}", name).c_str()}, kw(P::AlignContent, content));
  }
  const std::pair<const char*, const char*> items[] = {
      {"start", "flex-start"}, {"end", "flex-end"}, {"center", "center"},
      {"baseline", "baseline"}, {"stretch", "stretch"}};
  for (const auto& [name, value] : items) {
    add(t, {fmt::format("items-{}", name).c_str()}, kw(P::AlignItems, value));
    add(t, {fmt::format("self-{}", name).c_str()}, kw(P::AlignSelf, value));
  }
  add(t, {"self-auto"}, kw(P::AlignSelf, "auto"));
  for (const char* w : {"start", "end", "center", "stretch", "normal"}) {
    add(t, {fmt::format("justify-items-{}", w).c_str()}, kw(P::JustifyItems, w));
  }
  const std::pair<const char*, const char*> justify_self[] = {
      {"auto", "auto"}, {"start", "flex-start"}, {"end", "flex-end"}, {"center", "center"},
      {"stretch", "stretch"}};
  for (const auto& [name, value] : justify_self) {
    add(t, {fmt::format("justify-self-{}", name).c_str()}, kw(P::JustifySelf, value));
  }
  const std::pair<const char*, const char*> place_content[] = {
      {"start", "start"}, {"end", "end"}, {"center", "center"}, {"between", "space-between"},
      {"stretch", "stretch"}};
  for (const auto& [name, value] : place_content) {
    add(t, {fmt::format("place-content-{}", name).c_str()},
        {keyword(P::AlignContent, value), keyword(P::JustifyContent, value)});
  }
  for (const char* w : {"start", "end", "center", "stretch"}) {
    add(t, {fmt::format("place-items-{}", w).c_str()},
        {keyword(P::AlignItems, w), keyword(P::JustifyItems, w)});
  }
  for (const char* w : {"auto", "start", "end", "center", "stretch"}) {
    add(t, {fmt::format("place-self-{}", w).c_str()},
        {keyword(P::AlignSelf, w), keyword(P::JustifySelf, w)});
  }
  // Grid.
  add(t, {"grid-cols-none"}, kw(P::GridTemplateColumns, "none"));
  add(t, {"grid-rows-none"}, kw(P::GridTemplateRows, "none"));
  add(t, {"col-auto"}, kw(P::GridColumn, "auto"));
  add(t, {"col-span-full"}, kw(P::GridColumn, "1 / -1"));
  add(t, {"row-auto"}, kw(P::GridRow, "auto"));
  add(t, {"row-span-full"}, kw(P::GridRow, "1 / -1"));
  const std::pair<const char*, const char*> autos[] = {
      {"auto", "auto"}, {"min", "min-content"}, {"max", "max-content"}, {"fr", "minmax(0, 1fr)"}};
  for (const auto& [name, value] : autos) {
    add(t, {fmt::format("auto-cols-{}", name).c_str()}, kw(P::GridAutoColumns, value));
    add(t, {fmt::format("auto-rows-{}", name).c_str()}, kw(P::GridAutoRows, value));
  }
  add(t, {"grid-flow-row"}, kw(P::GridAutoFlow, "row"));
  add(t, {"grid-flow-col"}, kw(P::GridAutoFlow, "column"));
  add(t, {"grid-flow-dense", "grid-flow-row-dense"}, kw(P::GridAutoFlow, "row dense"));
  add(t, {"grid-flow-col-dense"}, kw(P::GridAutoFlow, "column dense"));
  // Text.
  add(t, {"italic"}, kw(P::FontStyle, "italic"));
  add(t, {"not-italic"}, kw(P::FontStyle, "normal"));
  add(t, {"underline"}, kw(P::TextDecorationLine, "underline"));
  add(t, {"line-through"}, kw(P::TextDecorationLine, "line-through"));
  add(t, {"no-underline"}, kw(P::TextDecorationLine, "none"));
  for (const char* w : {"solid", "double", "dotted", "dashed", "wavy"}) {
    add(t, {fmt::format("decoration-{}", w).c_str()}, kw(P::TextDecorationStyle, w));
  }
  add(t, {"decoration-auto", "decoration-from-font"}, kw(P::TextDecorationThickness, "auto"));
  add(t, {"underline-offset-auto"}, kw(P::TextUnderlineOffset, "auto"));
  for (const char* w : {"uppercase", "lowercase", "capitalize"}) add(t, {w}, kw(P::TextTransform, w));
  add(t, {"normal-case"}, kw(P::TextTransform, "none"));
  for (const char* w : {"left", "center", "right", "justify", "start", "end"}) {
    add(t, {fmt::format("text-{}", w).c_str()}, kw(P::TextAlign, w));
  }
  for (const char* w : {"baseline", "middle", "text-top", "text-bottom"}) {
    add(t, {fmt::format("align-{}", w).c_str()}, kw(P::VerticalAlign, w));
  }
  add(t, {"text-inherit", "text-current"}, {decl(P::Color, style::value::Unset{})});
  add(t, {"text-ellipsis"}, {decl(P::TextOverflow, style::value::TextOverflow{0})});
  add(t, {"text-clip"}, {decl(P::TextOverflow, style::value::TextOverflow{3})});
  add(t, {"line-clamp-none"}, {decl(P::NumberOfLines, style::value::NumberOfLines{0})});
  const UtilityStyle wrap = cd::Separator{cd::SeparatorStyle{0}};
  const UtilityStyle nowrap = cd::Separator{cd::SeparatorStyle{1}};
  add(t, {"text-wrap", "text-pretty", "text-balance", "whitespace-normal"}, {wrap});
  add(t, {"text-nowrap", "whitespace-nowrap"}, {nowrap});
  add(t, {"truncate"},
      {decl(P::NumberOfLines, style::value::NumberOfLines{1}),
       decl(P::TextOverflow, style::value::TextOverflow{0}), nowrap, keyword(P::Overflow, "hidden")});
  // The numeric font variants: the flags each one sets (the class core
  // keeps one variant value, so the last of them wins).
  const std::pair<const char*, uint8_t> variants[] = {
      {"small-caps", 1}, {"oldstyle-nums", 2}, {"lining-nums", 4}, {"tabular-nums", 8},
      {"proportional-nums", 16}, {"normal-nums", 0}};
  for (const auto& [name, bits] : variants) {
    CompositeRecord r = record_of(rec::kFontVariant);
    r.byte = bits;
    add(t, {name}, {effect(r)});
  }
  add(t, {"select-none"}, {decl(P::UserSelect, style::value::OptionalFlag{false})});
  add(t, {"select-text"}, {decl(P::UserSelect, style::value::OptionalFlag{true})});
  add(t, {"select-auto"}, {decl(P::UserSelect, style::value::OptionalFlag{std::nullopt})});
  {
    CompositeRecord none = record_of(rec::kTextShadows);
    none.text_shadows = std::make_shared<const std::vector<core::classes::TextShadowLayer>>();
    add(t, {"text-shadow-none"}, {effect(none)});
  }
  add(t, {"pointer-events-auto"}, {decl(P::PointerEvents, style::value::PointerEvents{0})});
  add(t, {"pointer-events-none"}, {decl(P::PointerEvents, style::value::PointerEvents{1})});
  // Borders and outline.
  for (const char* w : {"solid", "dashed", "dotted", "hidden", "none"}) {
    add(t, {fmt::format("border-{}", w).c_str()}, kw(P::BorderStyle, w));
  }
  add(t, {"outline-none", "outline-hidden"}, kw(P::OutlineStyle, "none"));
  for (const char* w : {"solid", "dashed", "dotted"}) {
    add(t, {fmt::format("outline-{}", w).c_str()},
        {keyword(P::OutlineStyle, w), default_decl(P::OutlineWidth, style::value::Pixels{3.0f}),
         cd::EarlyCurrentColor{P::OutlineColor}});
  }
  add(t, {"ring-inset"}, {effect(record_of(rec::kRingInset))});
  add(t, {"space-x-reverse"}, {cd::Separator{cd::SeparatorReverse{0}}});
  add(t, {"space-y-reverse"}, {cd::Separator{cd::SeparatorReverse{1}}});
  // Effects, transitions, animation.
  add(t, {"shadow-none"}, {shadow_list(rec::kShadows, {})});
  add(t, {"inset-shadow-none"}, {shadow_list(rec::kInsetShadows, {})});
  add(t, {"transform", "transform-gpu", "transform-cpu", "transform-flat"}, {});
  {
    CompositeRecord none = record_of(rec::kGradient);
    none.byte = 2;
    add(t, {"bg-none"}, {effect(none)});
  }
  const std::pair<const char*, float> sides[] = {
      {"t", 0.0f}, {"r", 1.5707964f}, {"b", 3.1415927f}, {"l", 4.712389f}};
  for (const auto& [side, angle] : sides) {
    for (const char* prefix : {"bg-linear-to", "bg-gradient-to"}) {
      add(t, {fmt::format("{}-{}", prefix, side).c_str()}, {gradient_geometry(linear_angle(angle), false)});
    }
  }
  const std::tuple<const char*, bool, bool> corners[] = {
      {"tr", true, false}, {"br", true, true}, {"bl", false, true}, {"tl", false, false}};
  for (const auto& [corner, right, bottom] : corners) {
    for (const char* prefix : {"bg-linear-to", "bg-gradient-to"}) {
      add(t, {fmt::format("{}-{}", prefix, corner).c_str()},
          {gradient_geometry(linear_corner(right, bottom), false)});
    }
  }
  {
    css::Gradient radial;
    radial.kind = css::GradientKind::Radial;
    radial.size_or_corner_x = 3;
    radial.shape_or_corner_y = 0;
    radial.a = 0.5f;
    radial.b = 0.5f;
    add(t, {"bg-radial"}, {gradient_geometry(radial, false)});
    add(t, {"bg-conic"}, {gradient_geometry(conic(0.0f), false)});
  }
  const std::tuple<const char*, css::FilterKind, uint8_t, uint8_t> filters[] = {
      {"grayscale", css::FilterKind::Grayscale, 0, 3}, {"invert", css::FilterKind::Invert, 0, 5},
      {"sepia", css::FilterKind::Sepia, 0, 7}, {"backdrop-grayscale", css::FilterKind::Grayscale, 1, 3},
      {"backdrop-invert", css::FilterKind::Invert, 1, 5}, {"backdrop-sepia", css::FilterKind::Sepia, 1, 8}};
  for (const auto& [name, function, target, slot] : filters) {
    add(t, {name}, {filter_entry(function, 1.0f, target, slot)});
  }
  const std::pair<const char*, uint8_t> transitions[] = {
      {"transition", 15}, {"transition-all", 31}, {"transition-colors", 1},
      {"transition-opacity", 2}, {"transition-transform", 4}, {"transition-shadow", 8}};
  for (const auto& [name, mask] : transitions) {
    CompositeRecord r = record_of(rec::kTransitionProperty);
    r.byte = mask;
    add(t, {name}, {effect(r)});
  }
  add(t, {"transition-none"}, {effect(record_of(rec::kTransitionNone))});
  {
    CompositeRecord r = record_of(rec::kTransitionTiming);
    r.curve = {0.25f, 0.1f, 0.25f, 1.0f};
    add(t, {"ease-initial"}, {effect(r)});
  }
  const std::pair<const char*, uint8_t> animations[] = {
      {"animate-spin", 0}, {"animate-ping", 1}, {"animate-pulse", 2}, {"animate-bounce", 3},
      {"animate-none", 255}};
  for (const auto& [name, preset] : animations) {
    CompositeRecord r = record_of(rec::kAnimation);
    r.byte = preset;
    add(t, {name}, {effect(r)});
  }
  for (const char* w : {"contain", "cover", "fill", "none", "scale-down"}) {
    add(t, {fmt::format("object-{}", w).c_str()}, kw(P::ObjectFit, w));
  }
  return t;
}

// --- Handler families -------------------------------------------------------------

using Handler = std::function<Result(const UtilityTheme&, std::string_view, bool)>;

struct Row {
  const char* prefix;
  Handler handler;
};

bool refuses_full_and_fractions(std::string_view v) {
  return v == "full" || (v.find('/') != std::string_view::npos && !v.starts_with('['));
}

Handler spacing(uint8_t property, bool allow_auto) {
  return [property, allow_auto](const UtilityTheme& t, std::string_view v, bool negative) -> Result {
    if (refuses_full_and_fractions(v)) return std::nullopt;
    const std::optional<style::StyleLength> l =
        spacing_length(t.spacing_unit, t.rem_size, v, negative, allow_auto);
    if (!l) return std::nullopt;
    return UtilityStyles{length(property, *l)};
  };
}

Handler gap(uint8_t property) {
  return [property](const UtilityTheme& t, std::string_view v, bool) -> Result {
    if (refuses_full_and_fractions(v)) return std::nullopt;
    const std::optional<style::StyleLength> l = spacing_length(t.spacing_unit, t.rem_size, v, false, false);
    if (!l) return std::nullopt;
    return UtilityStyles{length(property, *l)};
  };
}

Handler space(uint8_t axis) {
  return [axis](const UtilityTheme& t, std::string_view v, bool negative) -> Result {
    if (refuses_full_and_fractions(v)) return std::nullopt;
    const std::optional<style::StyleLength> l =
        spacing_length(t.spacing_unit, t.rem_size, v, negative, false);
    if (!l) return std::nullopt;
    const style::StyleParseResult value =
        style::length_value(axis == 0 ? P::MarginRight : P::MarginBottom, *l);
    if (!value) return std::nullopt;
    return UtilityStyles{cd::Separator{cd::SeparatorValue{*value, axis}}};
  };
}

Handler inset(Props properties) {
  return [properties](const UtilityTheme& t, std::string_view v, bool negative) -> Result {
    const std::optional<style::StyleLength> l =
        spacing_length(t.spacing_unit, t.rem_size, v, negative, true);
    if (!l) return std::nullopt;
    UtilityStyles out;
    for (const uint8_t p : properties) out.push_back(length(p, *l));
    return out;
  };
}

Result z_index(const UtilityTheme&, std::string_view v, bool negative) {
  float n = 0.0f;
  if (v == "auto" && !negative) {
    n = 0.0f;
  } else if (const std::optional<std::string> inner = arbitrary_value(v)) {
    std::string_view text = *inner;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos && colon > 0) {
      bool hint = true;
      for (const char c : text.substr(0, colon)) hint = hint && ((c >= 'a' && c <= 'z') || c == '-');
      if (hint) text.remove_prefix(colon + 1);
    }
    text = css::trim(text);
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    const long long parsed = std::strtoll(std::string(text).c_str(), nullptr, 10);
    if (parsed < INT32_MIN || parsed > INT32_MAX || digits.size() > 10) return std::nullopt;
    n = static_cast<float>(parsed);
  } else if (const std::optional<float> whole = parse_whole_number(v)) {
    n = *whole;
  } else {
    return std::nullopt;
  }
  if (negative) n = -n;
  return UtilityStyles{number(P::ZIndex, n)};
}

// The size rows: "w", "h", "min-w", "max-w", "min-h", "max-h".
Result size_values(const UtilityTheme& t, std::string_view v, uint8_t property, bool horizontal) {
  if (v == "screen") {
    return UtilityStyles{cd::ViewportLength{horizontal ? 1.0f : 0.0f, horizontal ? 0.0f : 1.0f, property}};
  }
  if ((property == P::Width || property == P::Height) && (v == "fit" || v == "min" || v == "max")) {
    const char* text = v == "fit" ? "fit-content" : (v == "min" ? "min-content" : "max-content");
    return UtilityStyles{keyword(property, text)};
  }
  if (v == "dvw" || v == "svw" || v == "lvw") return UtilityStyles{cd::ViewportLength{1.0f, 0.0f, property}};
  if (v == "dvh" || v == "svh" || v == "lvh") return UtilityStyles{cd::ViewportLength{0.0f, 1.0f, property}};
  const bool width_like = property == P::Width || property == P::MinWidth || property == P::MaxWidth;
  if (v == "none" && (property == P::MaxWidth || property == P::MaxHeight)) {
    return UtilityStyles{decl(property, style::value::Unset{})};
  }
  if (width_like) {
    if (const auto found = t.containers.find(std::string(v)); found != t.containers.end()) {
      return UtilityStyles{number(property, found->second)};
    }
  }
  if (v == "prose" && property == P::MaxWidth) return UtilityStyles{cd::ZeroWidthLength{65.0f, property}};
  const bool allow_auto = property != P::MaxWidth && property != P::MaxHeight;
  const std::optional<style::StyleLength> l = spacing_length(t.spacing_unit, t.rem_size, v, false, allow_auto);
  if (!l) return std::nullopt;
  return UtilityStyles{length(property, *l)};
}

Handler size_row(uint8_t property, bool horizontal) {
  return [property, horizontal](const UtilityTheme& t, std::string_view v, bool) {
    return size_values(t, v, property, horizontal);
  };
}

Result size_both(const UtilityTheme& t, std::string_view v, bool) {
  if (v == "screen") return std::nullopt;
  Result w = size_values(t, v, P::Width, true);
  Result h = size_values(t, v, P::Height, false);
  if (!w || !h) return std::nullopt;
  w->insert(w->end(), h->begin(), h->end());
  return w;
}

Result basis(const UtilityTheme& t, std::string_view v, bool) {
  if (const auto found = t.containers.find(std::string(v)); found != t.containers.end()) {
    return UtilityStyles{number(P::FlexBasis, found->second)};
  }
  const std::optional<style::StyleLength> l = spacing_length(t.spacing_unit, t.rem_size, v, false, true);
  if (!l) return std::nullopt;
  return UtilityStyles{length(P::FlexBasis, *l)};
}

Result aspect(const UtilityTheme& t, std::string_view v, bool) {
  std::optional<float> ratio;
  if (const auto found = t.aspect.find(std::string(v)); found != t.aspect.end()) {
    ratio = found->second;
  } else if (const std::optional<std::string> inner = arbitrary_value(v)) {
    std::string compact;
    for (const char c : *inner) {
      if (c != ' ') compact.push_back(c);
    }
    ratio = parse_fraction(compact);
    if (!ratio) {
      const std::optional<float> n = css::parse_number(css::trim(*inner));
      if (n && *n >= 0.0f) ratio = n;
    }
  } else {
    ratio = parse_fraction(v);
  }
  if (!ratio) return std::nullopt;
  return UtilityStyles{number(P::AspectRatio, *ratio)};
}

Result flex(const UtilityTheme&, std::string_view v, bool) {
  if (const std::optional<float> n = parse_whole_number(v)) {
    return UtilityStyles{number(P::FlexGrow, *n), number(P::FlexShrink, 1.0f), number(P::FlexBasis, 0.0f)};
  }
  return std::nullopt;
}

Handler grow_shrink(uint8_t property) {
  return [property](const UtilityTheme&, std::string_view v, bool) -> Result {
    if (const std::optional<float> n = parse_whole_number(v)) return UtilityStyles{number(property, *n)};
    const std::optional<std::string> inner = arbitrary_value(v);
    if (!inner) return std::nullopt;
    const std::optional<float> n = css::parse_number(*inner);
    if (!n || *n < 0.0f) return std::nullopt;
    return UtilityStyles{number(property, *n)};
  };
}

Handler grid_template(uint8_t property) {
  return [property](const UtilityTheme&, std::string_view v, bool negative) -> Result {
    if (negative) return std::nullopt;
    std::optional<css::TrackList> tracks;
    if (const std::optional<float> n = parse_whole_number(v); n && *n >= 1.0f) {
      tracks = css::grid_template_equal_columns(static_cast<uint16_t>(std::min(*n, 65535.0f)));
    } else if (const std::optional<std::string> inner = arbitrary_value(v)) {
      std::string_view text = *inner;
      if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        const std::string_view hint = text.substr(0, colon);
        if (hint == "number" || hint == "integer") return std::nullopt;
        text.remove_prefix(colon + 1);
      }
      tracks = css::parse_grid_template(text);
    }
    if (!tracks) return std::nullopt;
    return UtilityStyles{decl(property, style::value::GridTemplate{
                                            std::make_shared<const css::TrackList>(std::move(*tracks))})};
  };
}

Handler span(uint8_t property) {
  return [property](const UtilityTheme&, std::string_view v, bool) -> Result {
    const std::optional<float> n = parse_whole_number(v);
    if (!n || *n < 1.0f || *n > 65535.0f) return std::nullopt;
    const auto count = static_cast<uint16_t>(*n);
    return UtilityStyles{decl(property, style::value::GridLine{style::placement::Span{count},
                                                                style::placement::Span{count}})};
  };
}

std::string unquote(std::string_view text) {
  while (!text.empty() && (text.front() == '"' || text.front() == '\'')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
  return std::string(text);
}

Result font(const UtilityTheme& t, std::string_view v, bool) {
  if (const auto w = t.font_weights.find(std::string(v)); w != t.font_weights.end()) {
    return UtilityStyles{number(P::FontWeight, static_cast<float>(w->second))};
  }
  if (const auto f = t.font_families.find(std::string(v)); f != t.font_families.end()) {
    if (!f->second) return UtilityStyles{decl(P::FontFamily, style::value::FontFamily{std::nullopt})};
    return UtilityStyles{keyword(P::FontFamily, *f->second)};
  }
  const std::optional<std::string> inner = arbitrary_value(v);
  if (!inner) return std::nullopt;
  std::string_view text = *inner;
  if (text.starts_with("family-name:")) {
    text.remove_prefix(12);
    return UtilityStyles{keyword(P::FontFamily, unquote(text))};
  }
  if (const std::optional<float> n = css::parse_number(text); n && *n >= 0.0f) {
    return UtilityStyles{number(P::FontWeight, *n)};
  }
  return UtilityStyles{keyword(P::FontFamily, unquote(text))};
}

std::optional<UtilityStyle> line_height_value(const UtilityTheme& t, std::string_view v) {
  if (const auto found = t.leading.find(std::string(v)); found != t.leading.end()) {
    return decl(P::LineHeight, style::value::LineHeight{style::LineHeightKind::Number, found->second});
  }
  if (const std::optional<std::string> inner = arbitrary_value(v)) {
    const std::string_view text = css::trim(*inner);
    if (text.ends_with('%') || (text.ends_with("em") && !text.ends_with("rem"))) {
      const style::StyleParseResult value = css::keyword_value(P::LineHeight, style::StyleInput::text(text));
      if (!value) return std::nullopt;
      return decl(P::LineHeight, *value);
    }
    if (const std::optional<float> n = css::parse_number(text); n && *n >= 0.0f) {
      return decl(P::LineHeight, style::value::LineHeight{style::LineHeightKind::Number, *n});
    }
  }
  const std::optional<style::StyleLength> l = spacing_length(t.spacing_unit, t.rem_size, v, false, false);
  if (!l || l->tag != style::StyleLengthTag::Px) return std::nullopt;
  return length(P::LineHeight, *l);
}

std::optional<float> bare_or_scaled_length(std::string_view text, float rem) {
  return bracket_length_px(text, rem);
}

Result text(const UtilityTheme& t, std::string_view v, bool) {
  std::string_view size = v;
  std::optional<std::string_view> modifier;
  if (const std::size_t slash = v.find('/'); slash != std::string_view::npos) {
    const std::string_view before = v.substr(0, slash);
    if (t.font_sizes.contains(std::string(before)) ||
        (before.starts_with('[') && before.find('#') == std::string_view::npos)) {
      size = before;
      modifier = v.substr(slash + 1);
    }
  }
  if (const auto found = t.font_sizes.find(std::string(size)); found != t.font_sizes.end()) {
    UtilityStyles out{number(P::FontSize, found->second.size)};
    if (modifier) {
      std::optional<UtilityStyle> lh = line_height_value(t, *modifier);
      if (!lh) return std::nullopt;
      out.push_back(std::move(*lh));
    } else if (found->second.line_height) {
      out.push_back(default_decl(
          P::LineHeight, style::value::LineHeight{style::LineHeightKind::Number, *found->second.line_height}));
    }
    return out;
  }
  if (const std::optional<std::string> inner = arbitrary_value(size)) {
    std::string_view text = *inner;
    bool hinted_length = false;
    if (text.starts_with("length:")) {
      if (const std::optional<float> px = bare_or_scaled_length(text.substr(7), t.rem_size)) {
        return UtilityStyles{number(P::FontSize, *px)};
      }
      hinted_length = true;
    } else if (text.starts_with("color:") && !modifier) {
      if (const std::optional<css::Rgba8> c = css::parse_color(text.substr(6))) {
        return UtilityStyles{decl(P::Color, style::value::Color{*c})};
      }
    }
    if (!hinted_length) {
      if (const std::optional<float> px = bare_or_scaled_length(text, t.rem_size)) {
        UtilityStyles out{number(P::FontSize, *px)};
        if (modifier) {
          std::optional<UtilityStyle> lh = line_height_value(t, *modifier);
          if (!lh) return std::nullopt;
          out.push_back(std::move(*lh));
        }
        return out;
      }
    }
  }
  if (const std::optional<css::Rgba8> c = theme_color(t, v)) {
    return UtilityStyles{decl(P::Color, style::value::Color{*c})};
  }
  return std::nullopt;
}

Result tracking(const UtilityTheme& t, std::string_view v, bool negative) {
  if (const auto found = t.tracking.find(std::string(v)); found != t.tracking.end()) {
    const float em = negative ? -found->second : found->second;
    return UtilityStyles{decl(P::LetterSpacing, style::value::LetterSpacing{std::nullopt, em})};
  }
  if (const std::optional<std::string> inner = arbitrary_value(v)) {
    const style::StyleParseResult value = css::keyword_value(P::LetterSpacing, style::StyleInput::text(*inner));
    if (!value) return std::nullopt;
    return UtilityStyles{decl(P::LetterSpacing, *value)};
  }
  return std::nullopt;
}

Result leading(const UtilityTheme& t, std::string_view v, bool) {
  std::optional<UtilityStyle> lh = line_height_value(t, v);
  if (!lh) return std::nullopt;
  return UtilityStyles{std::move(*lh)};
}

Result line_clamp(const UtilityTheme&, std::string_view v, bool) {
  const std::optional<float> n = parse_whole_number(v);
  if (!n) return std::nullopt;
  const uint32_t count = *n >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(*n);
  return UtilityStyles{decl(P::NumberOfLines, style::value::NumberOfLines{count})};
}

Result fill(const UtilityTheme& t, std::string_view v, bool) {
  style::value::Paint paint{style::PaintKind::NotSet, 0};
  if (v == "none") {
    paint.kind = style::PaintKind::None;
  } else if (v == "current") {
    paint.kind = style::PaintKind::CurrentColor;
  } else if (v == "inherit") {
    paint.kind = style::PaintKind::NotSet;
  } else if (const std::optional<css::Rgba8> c = theme_color(t, v)) {
    paint = {style::PaintKind::Color, *c};
  } else {
    return std::nullopt;
  }
  return UtilityStyles{decl(P::Fill, paint)};
}

Result background(const UtilityTheme& t, std::string_view v, bool) {
  if (const std::optional<float> o = is_current_color(v)) {
    return UtilityStyles{cd::CurrentColorOpacity{*o, P::BackgroundColor}};
  }
  if (const std::optional<css::Rgba8> c = theme_color(t, v)) {
    return UtilityStyles{decl(P::BackgroundColor, style::value::Color{*c})};
  }
  return std::nullopt;
}

Handler radius(Props corners) {
  return [corners](const UtilityTheme& t, std::string_view v, bool) -> Result {
    std::optional<float> r;
    if (v == "none") {
      r = 0.0f;
    } else if (v == "full") {
      r = 9999.0f;
    } else if (const auto found = t.radius.find(std::string(v)); found != t.radius.end()) {
      r = found->second;
    } else if (const std::optional<std::string> inner = arbitrary_value(v)) {
      r = bracket_length_px(*inner, t.rem_size);
    }
    if (!r) return std::nullopt;
    return length_for_properties(corners, *r);
  };
}

Handler border(Props widths, Props colors) {
  return [widths, colors](const UtilityTheme& t, std::string_view v, bool) -> Result {
    if (const std::optional<float> o = is_current_color(v)) {
      UtilityStyles out;
      for (const uint8_t p : colors) out.push_back(cd::CurrentColorOpacity{*o, p});
      return out;
    }
    std::optional<float> width = parse_whole_number(v);
    if (!width) {
      if (const std::optional<std::string> inner = arbitrary_value(v)) {
        std::string_view text = *inner;
        if (text.starts_with("length:")) text.remove_prefix(7);
        width = bracket_length_px(text, t.rem_size);
      }
    }
    if (width) {
      UtilityStyles out = length_for_properties(widths, *width);
      out.push_back(cd::EarlyCurrentColor{P::BorderColor});
      return out;
    }
    if (const std::optional<css::Rgba8> c = theme_color(t, v)) {
      UtilityStyles out;
      for (const uint8_t p : colors) out.push_back(decl(p, style::value::Color{*c}));
      return out;
    }
    return std::nullopt;
  };
}

UtilityStyles outline_values(float width) {
  return {number(P::OutlineWidth, width), default_decl(P::OutlineStyle, or_unset(css::keyword_value(P::OutlineStyle, style::StyleInput::text("solid")))),
          cd::EarlyCurrentColor{P::OutlineColor}};
}

Result outline(const UtilityTheme& t, std::string_view v, bool) {
  if (const std::optional<float> n = parse_whole_number(v)) return outline_values(*n);
  if (const std::optional<float> o = is_current_color(v)) {
    return UtilityStyles{cd::CurrentColorOpacity{*o, P::OutlineColor}};
  }
  if (const std::optional<css::Rgba8> c = theme_color(t, v)) {
    return UtilityStyles{decl(P::OutlineColor, style::value::Color{*c})};
  }
  if (const std::optional<std::string> inner = arbitrary_value(v)) {
    if (const std::optional<float> px = bracket_length_px(*inner, t.rem_size)) return outline_values(*px);
  }
  return std::nullopt;
}

Result shadow(const UtilityTheme& t, std::string_view v, bool) {
  if (const auto found = t.shadows.find(std::string(v)); found != t.shadows.end() && !v.empty()) {
    return UtilityStyles{shadow_list(rec::kShadows, found->second)};
  }
  if (const std::optional<css::Rgba8> c = theme_color(t, v)) {
    CompositeRecord r = record_of(rec::kShadowColor);
    r.color = *c;
    return UtilityStyles{effect(r)};
  }
  return std::nullopt;
}

Result opacity(const UtilityTheme&, std::string_view v, bool) {
  std::optional<float> o = parse_opacity_modifier(v);
  if (!o) return std::nullopt;
  const float clamped = std::isnan(*o) ? 0.0f : std::clamp(*o, 0.0f, 1.0f);
  return UtilityStyles{number(P::Opacity, clamped)};
}

Handler transition_time(uint8_t kind) {
  return [kind](const UtilityTheme&, std::string_view v, bool) -> Result {
    const std::optional<float> ms = parse_duration(v);
    if (!ms) return std::nullopt;
    CompositeRecord r = record_of(kind);
    r.number = *ms;
    return UtilityStyles{effect(r)};
  };
}

Result ease(const UtilityTheme& t, std::string_view v, bool) {
  CompositeRecord r = record_of(rec::kTransitionTiming);
  if (const auto found = t.ease.find(std::string(v)); found != t.ease.end()) {
    r.curve = found->second;
    return UtilityStyles{effect(r)};
  }
  const std::optional<std::string> inner = arbitrary_value(v);
  if (!inner || inner->size() < 14 || !inner->starts_with("cubic-bezier(") || inner->back() != ')') {
    return std::nullopt;
  }
  std::vector<float> numbers;
  std::string_view args = std::string_view(*inner).substr(13, inner->size() - 14);
  while (true) {
    const std::size_t comma = args.find(',');
    if (const std::optional<float> n = css::parse_number(css::trim(args.substr(0, comma)))) numbers.push_back(*n);
    if (comma == std::string_view::npos) break;
    args.remove_prefix(comma + 1);
  }
  if (numbers.size() != 4) return std::nullopt;
  r.curve = {numbers[0], numbers[1], numbers[2], numbers[3]};
  return UtilityStyles{effect(r)};
}

Result cursor(const UtilityTheme&, std::string_view v, bool) {
  const std::optional<std::string> inner = arbitrary_value(v);
  const std::string text = inner ? *inner : std::string(v);
  const style::StyleParseResult value = css::keyword_value(P::Cursor, style::StyleInput::text(text));
  if (!value || !value->is<style::value::Cursor>()) return std::nullopt;
  return UtilityStyles{decl(P::Cursor, *value)};
}

Result tint(const UtilityTheme& t, std::string_view v, bool) {
  const std::optional<css::Rgba8> c = theme_color(t, v);
  if (!c) return std::nullopt;
  return UtilityStyles{decl(P::TintColor, style::value::Color{*c})};
}

// --- Rings, outline offset, filters and transforms --------------------------------------

CompositeRecord number_record(uint8_t kind, float n, uint8_t byte = 0) {
  CompositeRecord r = record_of(kind);
  r.number = n;
  r.byte = byte;
  return r;
}

CompositeRecord color_record(uint8_t kind, css::Rgba8 color) {
  CompositeRecord r = record_of(kind);
  r.color = color;
  return r;
}

// A ring row: its width kind, colour kind and current-colour slot.
Handler ring(uint8_t width_kind, uint8_t color_kind, uint8_t slot) {
  return [=](const UtilityTheme& t, std::string_view v, bool) -> Result {
    std::optional<float> width = parse_whole_number(v);
    if (!width) {
      if (const std::optional<std::string> inner = arbitrary_value(v)) width = bracket_length_px(*inner, t.rem_size);
    }
    if (width) return UtilityStyles{effect(number_record(width_kind, *width))};
    if (const std::optional<float> o = is_current_color(v)) {
      return UtilityStyles{cd::CompositeColorOpacity{*o, slot}};
    }
    if (const std::optional<css::Rgba8> c = theme_color(t, v)) return UtilityStyles{effect(color_record(color_kind, *c))};
    return std::nullopt;
  };
}

Result outline_offset(const UtilityTheme& t, std::string_view v, bool negative) {
  std::optional<float> offset = parse_whole_number(v);
  if (!offset && v.starts_with('[')) {
    const std::optional<style::StyleLength> l = spacing_length(t.spacing_unit, t.rem_size, v, false, false);
    if (l && l->tag == style::StyleLengthTag::Px) offset = l->value;
  }
  if (!offset) return std::nullopt;
  return UtilityStyles{number(P::OutlineOffset, negative ? -*offset : *offset)};
}

Result inset_shadow(const UtilityTheme& t, std::string_view v, bool) {
  if (const auto found = t.inset_shadows.find(std::string(v)); found != t.inset_shadows.end() && !v.empty()) {
    return UtilityStyles{shadow_list(rec::kInsetShadows, found->second)};
  }
  if (const std::optional<float> o = is_current_color(v)) return UtilityStyles{cd::CompositeColorOpacity{*o, 1}};
  if (const std::optional<css::Rgba8> c = theme_color(t, v)) {
    return UtilityStyles{effect(color_record(rec::kInsetShadowColor, *c))};
  }
  return std::nullopt;
}

// parse_number_value: "[1.75]" or "[175%]", else a whole plain number / 100.
std::optional<float> parse_number_value(std::string_view v) {
  if (const std::optional<std::string> inner = arbitrary_value(v)) return css::parse_number_or_percent(*inner);
  const std::optional<float> n = parse_whole_number(v);
  if (!n) return std::nullopt;
  return *n / 100.0f;
}

UtilityStyle filter_entry(css::FilterKind function, float amount, uint8_t target, uint8_t slot) {
  CompositeRecord r = record_of(target == 0 ? rec::kFilterSlot : rec::kBackdropSlot);
  r.byte = slot;
  style::FilterLayer layer;
  layer.kind = function;
  layer.amount = amount;
  r.filters = std::make_shared<const std::vector<style::FilterLayer>>(std::vector<style::FilterLayer>{layer});
  return effect(std::move(r));
}

// The filter slot of a function: the backdrop list has an opacity slot, the
// element's filter list does not.
uint8_t filter_slot(css::FilterKind function, uint8_t target) {
  const auto n = static_cast<uint8_t>(function);
  return target == 0 && n > static_cast<uint8_t>(css::FilterKind::Opacity) ? static_cast<uint8_t>(n - 1) : n;
}

Handler filter_amount(css::FilterKind function, uint8_t target) {
  return [=](const UtilityTheme&, std::string_view v, bool) -> Result {
    const std::optional<float> amount = parse_number_value(v);
    if (!amount) return std::nullopt;
    return UtilityStyles{filter_entry(function, *amount, target, filter_slot(function, target))};
  };
}

Result blur_values(const UtilityTheme& t, std::string_view key, uint8_t target) {
  std::optional<float> radius;
  if (key == "none") {
    radius = 0.0f;
  } else if (const auto found = t.blur.find(std::string(key)); found != t.blur.end()) {
    radius = found->second;
  } else if (const std::optional<std::string> inner = arbitrary_value(key)) {
    radius = bracket_length_px(*inner, t.rem_size);
  }
  if (!radius) return std::nullopt;
  return UtilityStyles{filter_entry(css::FilterKind::Blur, *radius, target, 0)};
}

Handler blur(uint8_t target) {
  return [target](const UtilityTheme& t, std::string_view v, bool) { return blur_values(t, v, target); };
}

std::optional<float> parse_angle_value(std::string_view v) {
  if (const std::optional<std::string> inner = arbitrary_value(v)) return css::parse_angle_deg(*inner);
  return parse_whole_number(v);
}

Handler hue_rotate(uint8_t target) {
  return [target](const UtilityTheme&, std::string_view v, bool negative) -> Result {
    std::optional<float> d = parse_angle_value(v);
    if (!d) return std::nullopt;
    const float degrees = negative ? -*d : *d;
    const float radians = degrees * (3.14159265f / 180.0f);
    return UtilityStyles{filter_entry(css::FilterKind::HueRotate, radians, target,
                                      filter_slot(css::FilterKind::HueRotate, target))};
  };
}

Result backdrop_opacity(const UtilityTheme&, std::string_view v, bool) {
  const std::optional<float> o = parse_opacity_modifier(v);
  if (!o) return std::nullopt;
  return UtilityStyles{filter_entry(css::FilterKind::Opacity, *o, 1, 6)};
}

// translate rows: axis 0 x, 1 y, 2 both.
Handler translate(uint8_t axis) {
  return [axis](const UtilityTheme& t, std::string_view v, bool negative) -> Result {
    const float sign = negative ? -1.0f : 1.0f;
    uint8_t unit = 0;
    float amount = 0.0f;
    if (v == "full") {
      unit = 1;
      amount = sign;
    } else if (v.find('/') != std::string_view::npos && !v.starts_with('[')) {
      const std::optional<float> f = parse_fraction(v);
      if (!f) return std::nullopt;
      unit = 1;
      amount = sign * *f;
    } else {
      const std::optional<style::StyleLength> l = spacing_length(t.spacing_unit, t.rem_size, v, negative, false);
      if (!l) return std::nullopt;
      if (l->tag == style::StyleLengthTag::Px) {
        amount = l->value;
      } else if (l->tag == style::StyleLengthTag::Percent) {
        unit = 1;
        amount = l->value;
      } else {
        return std::nullopt;
      }
    }
    UtilityStyles out;
    if (axis != 1) out.push_back(effect(number_record(rec::kTranslateX, amount, unit)));
    if (axis != 0) out.push_back(effect(number_record(rec::kTranslateY, amount, unit)));
    return out;
  };
}

// Angle rows: the rotate record, or the further-functions slot (0 rotate-x,
// 1 rotate-y, 2 rotate-z, 3 skew-x, 4 skew-y; 5 both skews).
Handler angle(int slot) {
  return [slot](const UtilityTheme&, std::string_view v, bool negative) -> Result {
    const std::optional<float> d = parse_angle_value(v);
    if (!d) return std::nullopt;
    const float degrees = negative ? -*d : *d;
    if (slot < 0) return UtilityStyles{effect(number_record(rec::kRotate, degrees))};
    if (slot == 5) {
      return UtilityStyles{effect(number_record(rec::kTransformFunction, degrees, 3)),
                           effect(number_record(rec::kTransformFunction, degrees, 4))};
    }
    return UtilityStyles{effect(number_record(rec::kTransformFunction, degrees, static_cast<uint8_t>(slot)))};
  };
}

// scale rows: axis 0 x, 1 y, 2 both.
Handler scale(uint8_t axis) {
  return [axis](const UtilityTheme&, std::string_view v, bool negative) -> Result {
    std::optional<float> factor = parse_number_value(v);
    if (!factor) return std::nullopt;
    const float f = negative ? -*factor : *factor;
    UtilityStyles out;
    if (axis != 1) out.push_back(effect(number_record(rec::kScaleX, f)));
    if (axis != 0) out.push_back(effect(number_record(rec::kScaleY, f)));
    return out;
  };
}

Result origin(const UtilityTheme&, std::string_view v, bool) {
  static const std::pair<std::string_view, std::string_view> kKeywords[] = {
      {"top", "top"}, {"left", "left"}, {"right", "right"}, {"center", "center"},
      {"bottom", "bottom"}, {"top-left", "top left"}, {"top-right", "top right"},
      {"bottom-left", "bottom left"}, {"bottom-right", "bottom right"}};
  for (const auto& [name, css_text] : kKeywords) {
    if (name == v) return UtilityStyles{keyword(P::TransformOrigin, css_text)};
  }
  const std::optional<std::string> inner = arbitrary_value(v);
  if (!inner) return std::nullopt;
  const style::StyleParseResult value = css::keyword_value(P::TransformOrigin, style::StyleInput::text(*inner));
  if (!value) return std::nullopt;
  return UtilityStyles{decl(P::TransformOrigin, *value)};
}

Result decoration(const UtilityTheme& t, std::string_view v, bool) {
  if (const std::optional<float> n = parse_whole_number(v)) return UtilityStyles{number(P::TextDecorationThickness, *n)};
  if (const std::optional<float> o = is_current_color(v)) {
    return UtilityStyles{cd::CurrentColorOpacity{*o, P::TextDecorationColor}};
  }
  if (const std::optional<css::Rgba8> c = theme_color(t, v)) {
    return UtilityStyles{decl(P::TextDecorationColor, style::value::Color{*c})};
  }
  if (v.starts_with('[')) {
    const std::optional<style::StyleLength> l = spacing_length(t.spacing_unit, t.rem_size, v, false, false);
    if (l && l->tag == style::StyleLengthTag::Px) return UtilityStyles{number(P::TextDecorationThickness, l->value)};
  }
  return std::nullopt;
}

Result underline_offset(const UtilityTheme& t, std::string_view v, bool negative) {
  std::optional<float> offset = parse_whole_number(v);
  if (!offset && v.starts_with('[')) {
    const std::optional<style::StyleLength> l = spacing_length(t.spacing_unit, t.rem_size, v, false, false);
    if (l && l->tag == style::StyleLengthTag::Px) offset = l->value;
  }
  if (!offset) return std::nullopt;
  return UtilityStyles{number(P::TextUnderlineOffset, negative ? -*offset : *offset)};
}

Result caret(const UtilityTheme& t, std::string_view v, bool) {
  if (const std::optional<float> o = is_current_color(v)) return UtilityStyles{cd::CompositeColorOpacity{*o, 10}};
  if (const std::optional<css::Rgba8> c = theme_color(t, v)) return UtilityStyles{cd::Separator{cd::SeparatorColor{*c}}};
  return std::nullopt;
}

Result mix_blend(const UtilityTheme&, std::string_view v, bool) {
  static constexpr std::string_view kModes[] = {
      "normal", "multiply", "screen", "overlay", "darken", "lighten", "color-dodge", "color-burn",
      "hard-light", "soft-light", "difference", "exclusion", "hue", "saturation", "color",
      "luminosity", "plus-darker", "plus-lighter"};
  if (std::find(std::begin(kModes), std::end(kModes), v) == std::end(kModes)) return std::nullopt;
  const style::StyleParseResult value = css::keyword_value(P::MixBlendMode, style::StyleInput::text(v));
  if (!value) return std::nullopt;
  return UtilityStyles{decl(P::MixBlendMode, *value)};
}

// --- Gradients ----------------------------------------------------------------------

// A gradient geometry; `arbitrary` when the value was given in brackets.
UtilityStyle gradient_geometry(css::Gradient g, bool arbitrary) {
  CompositeRecord r = record_of(rec::kGradient);
  r.byte = arbitrary ? 1 : 0;
  r.gradient = std::move(g);
  return effect(std::move(r));
}

css::Gradient linear_angle(float radians) {
  css::Gradient g;
  g.kind = css::GradientKind::LinearAngle;
  g.a = radians;
  return g;
}

css::Gradient linear_corner(bool right, bool bottom) {
  css::Gradient g;
  g.kind = css::GradientKind::LinearCorner;
  g.size_or_corner_x = right ? 1 : 0;
  g.shape_or_corner_y = bottom ? 1 : 0;
  return g;
}

css::Gradient conic(float start) {
  css::Gradient g;
  g.kind = css::GradientKind::Conic;
  g.shape_or_corner_y = 0;
  g.a = start;
  g.b = 0.5f;
  g.c = 0.5f;
  return g;
}

Handler gradient_angle(bool is_conic) {
  return [is_conic](const UtilityTheme&, std::string_view v, bool negative) -> Result {
    const std::optional<float> d = parse_angle_value(v);
    if (!d) return std::nullopt;
    const float radians = (negative ? -*d : *d) * (3.14159265f / 180.0f);
    return UtilityStyles{gradient_geometry(is_conic ? conic(radians) : linear_angle(radians), v.starts_with('['))};
  };
}

std::optional<float> gradient_stop_position(std::string_view v) {
  if (const std::optional<std::string> inner = arbitrary_value(v)) {
    const std::string_view t = css::trim(*inner);
    if (!t.ends_with('%')) return std::nullopt;
    const std::optional<float> n = css::parse_number(css::trim(t.substr(0, t.size() - 1)));
    if (!n || *n < 0.0f) return std::nullopt;
    return *n / 100.0f;
  }
  if (!v.ends_with('%')) return std::nullopt;
  const std::optional<float> n = parse_whole_number(v.substr(0, v.size() - 1));
  if (!n) return std::nullopt;
  return *n / 100.0f;
}

bool stop_color_is_legacy(std::string_view v) {
  if (!v.starts_with('[')) return false;
  const std::size_t close = v.find(']');
  if (close == std::string_view::npos) return false;
  std::string_view inner = v.substr(1, close - 1);
  if (inner.starts_with("color:")) inner.remove_prefix(6);
  return css::is_legacy_color(inner);
}

// A stop row: 0 from, 1 via, 2 to.
Handler gradient_stop(uint8_t which) {
  return [which](const UtilityTheme& t, std::string_view v, bool) -> Result {
    static constexpr uint8_t kPositions[] = {rec::kGradientStartPosition, rec::kGradientMiddlePosition,
                                             rec::kGradientEndPosition};
    static constexpr uint8_t kColors[] = {rec::kGradientStartColor, rec::kGradientMiddleColor,
                                          rec::kGradientEndColor};
    if (const std::optional<float> p = gradient_stop_position(v)) {
      return UtilityStyles{effect(number_record(kPositions[which], *p))};
    }
    if (const std::optional<float> o = is_current_color(v)) {
      return UtilityStyles{cd::CompositeColorOpacity{*o, static_cast<uint8_t>(7 + which)}};
    }
    if (const std::optional<css::Rgba8> c = theme_color(t, v)) {
      CompositeRecord r = color_record(kColors[which], *c);
      r.byte = stop_color_is_legacy(v) ? 1 : 0;
      return UtilityStyles{effect(std::move(r))};
    }
    return std::nullopt;
  };
}

// --- Drop and text shadows, strokes, object positions, grid lines ------------------------

// shadow_list_value: a theme entry or a bracketed shadow list, each with an
// optional opacity that replaces every alpha byte.
struct ShadowValue {
  std::vector<css::Shadow> shadows;
  std::optional<float> opacity;
};

uint32_t replaced_alpha(uint32_t color, float opacity) {
  const float o = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
  return (color & 0xFFFFFF00u) | static_cast<uint32_t>(std::clamp(std::round(o * 255.0f), 0.0f, 255.0f));
}

std::optional<ShadowValue> shadow_list_value(const ShadowTable& table, std::string_view v, bool force_inset) {
  std::optional<float> opacity;
  std::string_view name = v;
  if (const std::size_t slash = v.find('/'); slash != std::string_view::npos) {
    opacity = parse_opacity_modifier(v.substr(slash + 1));
    if (opacity) name = v.substr(0, slash);
  }
  if (opacity || v.find('/') == std::string_view::npos) {
    if (const auto found = table.find(std::string(name)); found != table.end() && !table.empty()) {
      ShadowValue out{found->second, opacity};
      if (opacity) {
        for (css::Shadow& s : out.shadows) s.color = replaced_alpha(s.color, *opacity);
      }
      return out;
    }
  }
  if (!v.starts_with('[')) return std::nullopt;
  const std::size_t close = v.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  std::optional<float> bracket_opacity;
  if (const std::string_view after = v.substr(close + 1); after.starts_with('/')) {
    bracket_opacity = parse_opacity_modifier(after.substr(1));
    if (!bracket_opacity) return std::nullopt;
  }
  const std::optional<std::string> inner = arbitrary_value(v.substr(0, close + 1));
  if (!inner) return std::nullopt;
  std::optional<std::vector<css::Shadow>> list = css::parse_shadow_list(*inner);
  if (!list) return std::nullopt;
  for (css::Shadow& s : *list) {
    if (force_inset) s.inset = true;
    if (bracket_opacity) s.color = replaced_alpha(s.color, *bracket_opacity);
  }
  return ShadowValue{std::move(*list), bracket_opacity};
}

UtilityStyle drop_shadow_list(const std::vector<css::Shadow>& shadows) {
  std::vector<style::FilterLayer> layers;
  for (const css::Shadow& s : shadows) {
    style::FilterLayer f;
    f.kind = css::FilterKind::DropShadow;
    f.amount = s.offset_x;
    f.offset_y = s.offset_y;
    f.blur = s.blur;
    f.color = s.color;
    layers.push_back(f);
  }
  CompositeRecord r = record_of(rec::kFurtherFilters);
  r.filters = std::make_shared<const std::vector<style::FilterLayer>>(std::move(layers));
  return effect(std::move(r));
}

Result drop_shadow(const UtilityTheme& t, std::string_view v, bool) {
  if (v == "none" && !t.drop_shadows.contains("none")) return UtilityStyles{drop_shadow_list({})};
  if (std::optional<ShadowValue> list = shadow_list_value(t.drop_shadows, v, false)) {
    UtilityStyles out{drop_shadow_list(list->shadows)};
    if (list->opacity) out.push_back(effect(number_record(rec::kDropShadowOpacity, *list->opacity)));
    return out;
  }
  if (const std::optional<float> o = is_current_color(v)) return UtilityStyles{cd::CompositeColorOpacity{*o, 3}};
  if (const std::optional<css::Rgba8> c = theme_color(t, v)) {
    return UtilityStyles{effect(color_record(rec::kDropShadowColor, *c))};
  }
  return std::nullopt;
}

Result text_shadow(const UtilityTheme& t, std::string_view v, bool) {
  std::string_view name = v;
  std::optional<float> opacity;
  bool whole = false;
  if (const std::size_t slash = v.find('/'); slash != std::string_view::npos) {
    opacity = parse_opacity_modifier(v.substr(slash + 1));
    if (opacity) {
      name = v.substr(0, slash);
    } else {
      whole = true;
    }
  }
  if (!whole) {
    if (const auto found = t.text_shadows.find(std::string(name)); found != t.text_shadows.end()) {
      std::vector<core::classes::TextShadowLayer> layers;
      for (const css::Shadow& s : found->second) {
        const uint32_t color = opacity ? replaced_alpha(s.color, *opacity) : s.color;
        layers.push_back({color, s.offset_x, s.offset_y, s.blur});
      }
      CompositeRecord r = record_of(rec::kTextShadows);
      r.text_shadows = std::make_shared<const std::vector<core::classes::TextShadowLayer>>(std::move(layers));
      UtilityStyles out{effect(std::move(r))};
      if (opacity) out.push_back(effect(number_record(rec::kTextShadowOpacity, *opacity)));
      return out;
    }
  }
  if (const std::optional<float> o = is_current_color(v)) return UtilityStyles{cd::CompositeColorOpacity{*o, 2}};
  if (const std::optional<css::Rgba8> c = theme_color(t, v)) {
    return UtilityStyles{effect(color_record(rec::kTextShadowColor, *c))};
  }
  return std::nullopt;
}

Result stroke(const UtilityTheme& t, std::string_view v, bool) {
  if (const std::optional<float> n = parse_plain_number(v)) return UtilityStyles{number(P::StrokeWidth, *n)};
  if (Result paint = fill(t, v, false)) {
    std::get<cd::Property>(paint->front()).code = P::Stroke;
    return paint;
  }
  const std::optional<std::string> inner = arbitrary_value(v);
  if (!inner) return std::nullopt;
  std::string_view text = *inner;
  if (text.size() > 7 && (text.starts_with("length:") || text.starts_with("number:"))) text.remove_prefix(7);
  const std::optional<float> w = css::parse_length_px(text);
  if (!w || *w < 0.0f) return std::nullopt;
  return UtilityStyles{number(P::StrokeWidth, *w)};
}

Result object_position(const UtilityTheme&, std::string_view v, bool) {
  static const std::pair<std::string_view, std::string_view> kKeywords[] = {
      {"top", "top"}, {"left", "left"}, {"right", "right"}, {"center", "center"}, {"bottom", "bottom"},
      {"top-left", "left top"}, {"left-top", "left top"}, {"top-right", "right top"},
      {"right-top", "right top"}, {"bottom-left", "left bottom"}, {"left-bottom", "left bottom"},
      {"bottom-right", "right bottom"}, {"right-bottom", "right bottom"}};
  for (const auto& [name, css_text] : kKeywords) {
    if (name == v) return UtilityStyles{keyword(P::ObjectPosition, css_text)};
  }
  const std::optional<std::string> inner = arbitrary_value(v);
  if (!inner) return std::nullopt;
  const style::StyleParseResult value = css::keyword_value(P::ObjectPosition, style::StyleInput::text(*inner));
  if (!value) return std::nullopt;
  return UtilityStyles{decl(P::ObjectPosition, *value)};
}

// strip_hint: a leading hint of lower-case letters and "-" and its ":".
std::string_view strip_hint(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return text;
  for (const char c : text.substr(0, colon)) {
    if (!((c >= 'a' && c <= 'z') || c == '-')) return text;
  }
  return text.substr(colon + 1);
}

// A signed 16-bit decimal with an optional sign.
std::optional<int32_t> small_integer(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    if (text.size() == 1) return std::nullopt;
  }
  const bool minus = text.starts_with('-');
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  int32_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  n = minus ? -n : n;
  if (n < -32768 || n > 32767) return std::nullopt;
  return n;
}

std::optional<style::GridPlacement> grid_line_value(std::string_view v, bool negative) {
  if (v == "auto") {
    if (negative) return std::nullopt;
    return style::GridPlacement{style::placement::Auto{}};
  }
  if (const std::optional<std::string> inner = arbitrary_value(v)) {
    const std::string_view text = css::trim(strip_hint(*inner));
    if (const std::optional<int32_t> n = small_integer(text)) {
      if (*n == 0) return std::nullopt;
      return style::GridPlacement{style::placement::Line{static_cast<int16_t>(negative ? -*n : *n)}};
    }
    if (negative) return std::nullopt;
    const style::StyleParseResult value = css::keyword_value(P::GridColumnStart, style::StyleInput::text(text));
    if (!value) return std::nullopt;
    if (const auto* p = value->get_if<style::value::GridPlacement>()) return p->value;
    return std::nullopt;
  }
  const std::optional<float> n = parse_whole_number(v);
  if (!n || *n == 0.0f) return std::nullopt;
  const float clamped = std::min(*n, 32767.0f);
  const auto line = static_cast<int16_t>(negative ? -clamped : clamped);
  return style::GridPlacement{style::placement::Line{line}};
}

Handler grid_line(uint8_t property) {
  return [property](const UtilityTheme&, std::string_view v, bool negative) -> Result {
    const std::optional<style::GridPlacement> line = grid_line_value(v, negative);
    if (!line) return std::nullopt;
    return UtilityStyles{decl(property, style::value::GridPlacement{*line})};
  };
}

Handler grid_area(uint8_t property) {
  return [property](const UtilityTheme&, std::string_view v, bool negative) -> Result {
    const std::optional<std::string> inner = arbitrary_value(v);
    if (!inner || negative) {
      const std::optional<style::GridPlacement> line = grid_line_value(v, negative);
      if (!line) return std::nullopt;
      return UtilityStyles{decl(property, style::value::GridLine{*line, style::placement::Auto{}})};
    }
    const style::StyleParseResult value =
        css::keyword_value(property, style::StyleInput::text(std::string(strip_hint(*inner))));
    if (!value) return UtilityStyles{};
    return UtilityStyles{decl(property, *value)};
  };
}

Handler grid_auto(uint8_t property) {
  return [property](const UtilityTheme&, std::string_view v, bool negative) -> Result {
    const std::optional<std::string> inner = arbitrary_value(v);
    if (!inner || negative) return std::nullopt;
    std::string_view text = *inner;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
      const std::string_view hint = text.substr(0, colon);
      if (hint == "number" || hint == "integer") return UtilityStyles{};
      text.remove_prefix(colon + 1);
    }
    const style::StyleParseResult value = css::keyword_value(property, style::StyleInput::text(text));
    if (!value) return UtilityStyles{};
    return UtilityStyles{decl(property, *value)};
  };
}

// The prefix rows, in table order. Rows whose families are not read here
// (text shadows, decorations, strokes, carets, gradients, rings, filters,
// transforms, blending, object positions and the grid lines) are left out;
// their names stay unknown.
std::vector<Row> make_rows() {
  std::vector<Row> rows;
  const std::pair<const char*, uint8_t> paddings[] = {
      {"px", P::PaddingHorizontal}, {"py", P::PaddingVertical}, {"pt", P::PaddingTop},
      {"pr", P::PaddingRight},      {"pb", P::PaddingBottom},   {"pl", P::PaddingLeft},
      {"ps", P::PaddingStart},      {"pe", P::PaddingEnd},      {"p", P::Padding}};
  for (const auto& [prefix, property] : paddings) rows.push_back({prefix, spacing(property, false)});
  const std::pair<const char*, uint8_t> margins[] = {
      {"mx", P::MarginHorizontal}, {"my", P::MarginVertical}, {"mt", P::MarginTop},
      {"mr", P::MarginRight},      {"mb", P::MarginBottom},   {"ml", P::MarginLeft},
      {"ms", P::MarginStart},      {"me", P::MarginEnd},      {"m", P::Margin}};
  for (const auto& [prefix, property] : margins) rows.push_back({prefix, spacing(property, true)});
  rows.push_back({"gap-x", gap(P::ColumnGap)});
  rows.push_back({"gap-y", gap(P::RowGap)});
  rows.push_back({"gap", gap(P::Gap)});
  rows.push_back({"space-x", space(0)});
  rows.push_back({"space-y", space(1)});
  rows.push_back({"inset-x", inset({P::Left, P::Right})});
  rows.push_back({"inset-y", inset({P::Top, P::Bottom})});
  rows.push_back({"inset", inset({P::Top, P::Right, P::Bottom, P::Left})});
  rows.push_back({"top", inset({P::Top})});
  rows.push_back({"right", inset({P::Right})});
  rows.push_back({"bottom", inset({P::Bottom})});
  rows.push_back({"left", inset({P::Left})});
  rows.push_back({"inset-s", inset({P::Start})});
  rows.push_back({"inset-e", inset({P::End})});
  rows.push_back({"start", inset({P::Start})});
  rows.push_back({"end", inset({P::End})});
  rows.push_back({"z", z_index});
  rows.push_back({"min-w", size_row(P::MinWidth, true)});
  rows.push_back({"max-w", size_row(P::MaxWidth, true)});
  rows.push_back({"min-h", size_row(P::MinHeight, false)});
  rows.push_back({"max-h", size_row(P::MaxHeight, false)});
  rows.push_back({"size", size_both});
  rows.push_back({"w", size_row(P::Width, true)});
  rows.push_back({"h", size_row(P::Height, false)});
  rows.push_back({"basis", basis});
  rows.push_back({"aspect", aspect});
  rows.push_back({"flex", flex});
  rows.push_back({"grow", grow_shrink(P::FlexGrow)});
  rows.push_back({"shrink", grow_shrink(P::FlexShrink)});
  rows.push_back({"grid-cols", grid_template(P::GridTemplateColumns)});
  rows.push_back({"grid-rows", grid_template(P::GridTemplateRows)});
  rows.push_back({"col-span", span(P::GridColumn)});
  rows.push_back({"row-span", span(P::GridRow)});
  rows.push_back({"col-start", grid_line(P::GridColumnStart)});
  rows.push_back({"col-end", grid_line(P::GridColumnEnd)});
  rows.push_back({"row-start", grid_line(P::GridRowStart)});
  rows.push_back({"row-end", grid_line(P::GridRowEnd)});
  rows.push_back({"col", grid_area(P::GridColumn)});
  rows.push_back({"row", grid_area(P::GridRow)});
  rows.push_back({"auto-cols", grid_auto(P::GridAutoColumns)});
  rows.push_back({"auto-rows", grid_auto(P::GridAutoRows)});
  rows.push_back({"font", font});
  rows.push_back({"text-shadow", text_shadow});
  rows.push_back({"text", text});
  rows.push_back({"tracking", tracking});
  rows.push_back({"leading", leading});
  rows.push_back({"line-clamp", line_clamp});
  rows.push_back({"decoration", decoration});
  rows.push_back({"underline-offset", underline_offset});
  rows.push_back({"fill", fill});
  rows.push_back({"stroke", stroke});
  rows.push_back({"caret", caret});
  rows.push_back({"bg-linear", gradient_angle(false)});
  rows.push_back({"bg-conic", gradient_angle(true)});
  rows.push_back({"bg", background});
  rows.push_back({"from", gradient_stop(0)});
  rows.push_back({"via", gradient_stop(1)});
  rows.push_back({"to", gradient_stop(2)});
  const std::pair<const char*, Props> corners[] = {
      {"rounded-tl", {P::BorderTopLeftRadius}},
      {"rounded-tr", {P::BorderTopRightRadius}},
      {"rounded-br", {P::BorderBottomRightRadius}},
      {"rounded-bl", {P::BorderBottomLeftRadius}},
      {"rounded-ss", {P::BorderTopStartRadius}},
      {"rounded-se", {P::BorderTopEndRadius}},
      {"rounded-ee", {P::BorderBottomEndRadius}},
      {"rounded-es", {P::BorderBottomStartRadius}},
      {"rounded-t", {P::BorderTopLeftRadius, P::BorderTopRightRadius}},
      {"rounded-r", {P::BorderTopRightRadius, P::BorderBottomRightRadius}},
      {"rounded-b", {P::BorderBottomRightRadius, P::BorderBottomLeftRadius}},
      {"rounded-l", {P::BorderTopLeftRadius, P::BorderBottomLeftRadius}},
      {"rounded-s", {P::BorderTopStartRadius, P::BorderBottomStartRadius}},
      {"rounded-e", {P::BorderTopEndRadius, P::BorderBottomEndRadius}},
      {"rounded", {P::BorderRadius}}};
  for (const auto& [prefix, props] : corners) rows.push_back({prefix, radius(props)});
  const std::tuple<const char*, Props, Props> borders[] = {
      {"border-x", {P::BorderLeftWidth, P::BorderRightWidth}, {P::BorderLeftColor, P::BorderRightColor}},
      {"border-y", {P::BorderTopWidth, P::BorderBottomWidth}, {P::BorderTopColor, P::BorderBottomColor}},
      {"border-t", {P::BorderTopWidth}, {P::BorderTopColor}},
      {"border-r", {P::BorderRightWidth}, {P::BorderRightColor}},
      {"border-b", {P::BorderBottomWidth}, {P::BorderBottomColor}},
      {"border-l", {P::BorderLeftWidth}, {P::BorderLeftColor}},
      {"border-s", {P::BorderStartWidth}, {P::BorderStartColor}},
      {"border-e", {P::BorderEndWidth}, {P::BorderEndColor}},
      {"border", {P::BorderWidth}, {P::BorderColor}}};
  for (const auto& [prefix, widths, colors] : borders) rows.push_back({prefix, border(widths, colors)});
  rows.push_back({"outline-offset", outline_offset});
  rows.push_back({"outline", outline});
  rows.push_back({"inset-ring", ring(rec::kInsetRingWidth, rec::kInsetRingColor, 5)});
  rows.push_back({"ring-offset", ring(rec::kRingOffsetWidth, rec::kRingOffsetColor, 6)});
  rows.push_back({"ring", ring(rec::kRingWidth, rec::kRingColor, 4)});
  rows.push_back({"inset-shadow", inset_shadow});
  rows.push_back({"shadow", shadow});
  rows.push_back({"opacity", opacity});
  rows.push_back({"mix-blend", mix_blend});
  rows.push_back({"backdrop-blur", blur(1)});
  rows.push_back({"backdrop-brightness", filter_amount(css::FilterKind::Brightness, 1)});
  rows.push_back({"backdrop-contrast", filter_amount(css::FilterKind::Contrast, 1)});
  rows.push_back({"backdrop-grayscale", filter_amount(css::FilterKind::Grayscale, 1)});
  rows.push_back({"backdrop-hue-rotate", hue_rotate(1)});
  rows.push_back({"backdrop-invert", filter_amount(css::FilterKind::Invert, 1)});
  rows.push_back({"backdrop-opacity", backdrop_opacity});
  rows.push_back({"backdrop-saturate", filter_amount(css::FilterKind::Saturate, 1)});
  rows.push_back({"backdrop-sepia", filter_amount(css::FilterKind::Sepia, 1)});
  rows.push_back({"blur", blur(0)});
  rows.push_back({"brightness", filter_amount(css::FilterKind::Brightness, 0)});
  rows.push_back({"contrast", filter_amount(css::FilterKind::Contrast, 0)});
  rows.push_back({"grayscale", filter_amount(css::FilterKind::Grayscale, 0)});
  rows.push_back({"hue-rotate", hue_rotate(0)});
  rows.push_back({"invert", filter_amount(css::FilterKind::Invert, 0)});
  rows.push_back({"saturate", filter_amount(css::FilterKind::Saturate, 0)});
  rows.push_back({"sepia", filter_amount(css::FilterKind::Sepia, 0)});
  rows.push_back({"drop-shadow", drop_shadow});
  rows.push_back({"translate-x", translate(0)});
  rows.push_back({"translate-y", translate(1)});
  rows.push_back({"translate", translate(2)});
  rows.push_back({"rotate-x", angle(0)});
  rows.push_back({"rotate-y", angle(1)});
  rows.push_back({"rotate-z", angle(2)});
  rows.push_back({"rotate", angle(-1)});
  rows.push_back({"scale-x", scale(0)});
  rows.push_back({"scale-y", scale(1)});
  rows.push_back({"scale", scale(2)});
  rows.push_back({"skew-x", angle(3)});
  rows.push_back({"skew-y", angle(4)});
  rows.push_back({"skew", angle(5)});
  rows.push_back({"origin", origin});
  rows.push_back({"duration", transition_time(rec::kTransitionDuration)});
  rows.push_back({"delay", transition_time(rec::kTransitionDelay)});
  rows.push_back({"ease", ease});
  rows.push_back({"cursor", cursor});
  rows.push_back({"object", object_position});
  rows.push_back({"tint", tint});
  return rows;
}

constexpr std::string_view kNegative[] = {
    "mx", "my", "mt", "mr", "mb", "ml", "ms", "me", "m", "space-x", "space-y", "inset-s",
    "inset-e", "inset-x", "inset-y", "inset", "top", "right", "bottom", "left", "start", "end",
    "z", "col-start", "col-end", "row-start", "row-end", "col", "row", "tracking",
    "underline-offset", "outline-offset", "bg-linear", "bg-conic", "hue-rotate",
    "backdrop-hue-rotate", "translate-x", "translate-y", "translate", "rotate-x", "rotate-y",
    "rotate-z", "rotate", "scale-x", "scale-y", "scale", "skew-x", "skew-y", "skew"};

bool takes_negative(std::string_view prefix) {
  for (const std::string_view p : kNegative) {
    if (p == prefix) return true;
  }
  return false;
}

constexpr uint8_t kNonNegative[] = {
    P::FlexBasis, P::Width, P::Height, P::MinWidth, P::MinHeight, P::MaxWidth, P::MaxHeight,
    P::Padding, P::PaddingHorizontal, P::PaddingVertical, P::PaddingTop, P::PaddingRight,
    P::PaddingBottom, P::PaddingLeft, P::PaddingStart, P::PaddingEnd, P::Gap, P::RowGap,
    P::ColumnGap, P::BorderWidth, P::BorderTopWidth, P::BorderRightWidth, P::BorderBottomWidth,
    P::BorderLeftWidth, P::BorderStartWidth, P::BorderEndWidth, P::OutlineWidth, P::BorderRadius,
    P::BorderTopLeftRadius, P::BorderTopRightRadius, P::BorderBottomRightRadius,
    P::BorderBottomLeftRadius, P::BorderTopStartRadius, P::BorderTopEndRadius,
    P::BorderBottomEndRadius, P::BorderBottomStartRadius, P::FontSize, P::LineHeight};

bool must_not_be_negative(uint8_t property) {
  for (const uint8_t p : kNonNegative) {
    if (p == property) return true;
  }
  return false;
}

bool negative_value(const style::StyleValue& value) {
  namespace v = style::value;
  const auto below = [](float n) { return n < 0.0f; };
  if (const auto* x = value.get_if<v::Number>()) return below(x->value);
  if (const auto* x = value.get_if<v::Pixels>()) return below(x->value);
  if (const auto* x = value.get_if<v::BoxSize>()) return below(x->value.value);
  if (const auto* x = value.get_if<v::LengthAuto>()) return below(x->value.value);
  if (const auto* x = value.get_if<v::Length>()) return below(x->value.value);
  if (const auto* x = value.get_if<v::LogicalPadding>()) return x->value && below(x->value->value);
  if (const auto* x = value.get_if<v::OptionalPixels>()) return x->value && below(*x->value);
  if (const auto* x = value.get_if<v::LineHeight>()) {
    return x->kind != style::LineHeightKind::Normal && below(x->value);
  }
  return false;
}

bool has_negative_size(const UtilityStyles& styles) {
  for (const UtilityStyle& s : styles) {
    const auto* d = std::get_if<cd::Property>(&s);
    if (d != nullptr && must_not_be_negative(d->code) && negative_value(d->value)) return true;
  }
  return false;
}

Result bare_name(const UtilityTheme& t, std::string_view name) {
  if (name == "ring") {
    CompositeRecord r = record_of(rec::kRingWidth);
    r.number = 1.0f;
    return UtilityStyles{effect(r)};
  }
  if (name == "inset-ring") {
    CompositeRecord r = record_of(rec::kInsetRingWidth);
    r.number = 1.0f;
    return UtilityStyles{effect(r)};
  }
  if (name == "grow") return UtilityStyles{number(P::FlexGrow, 1.0f)};
  if (name == "drop-shadow") {
    const auto found = t.drop_shadows.find("");
    if (found == t.drop_shadows.end()) return std::nullopt;
    return UtilityStyles{drop_shadow_list(found->second)};
  }
  if (name == "blur") return blur_values(t, "", 0);
  if (name == "backdrop-blur") return blur_values(t, "", 1);
  if (name == "shrink") return UtilityStyles{number(P::FlexShrink, 1.0f)};
  if (name == "shadow" || name == "inset-shadow") {
    const ShadowTable& table = name == "shadow" ? t.shadows : t.inset_shadows;
    const auto found = table.find("");
    if (found == table.end()) return std::nullopt;
    return UtilityStyles{shadow_list(name == "shadow" ? rec::kShadows : rec::kInsetShadows, found->second)};
  }
  const std::pair<std::string_view, Props> borders[] = {
      {"border", {P::BorderWidth}},
      {"border-x", {P::BorderLeftWidth, P::BorderRightWidth}},
      {"border-y", {P::BorderTopWidth, P::BorderBottomWidth}},
      {"border-t", {P::BorderTopWidth}},
      {"border-r", {P::BorderRightWidth}},
      {"border-b", {P::BorderBottomWidth}},
      {"border-l", {P::BorderLeftWidth}},
      {"border-s", {P::BorderStartWidth}},
      {"border-e", {P::BorderEndWidth}}};
  for (const auto& [n, widths] : borders) {
    if (n == name) return border_width_values(widths);
  }
  if (name == "outline") return outline_values(1.0f);
  if (name == "rounded") return radius({P::BorderRadius})(t, "sm", false);
  for (const char* corner : {"rounded-t", "rounded-r", "rounded-b", "rounded-l", "rounded-s",
                             "rounded-e", "rounded-tl", "rounded-tr", "rounded-br", "rounded-bl",
                             "rounded-ss", "rounded-se", "rounded-ee", "rounded-es"}) {
    if (name == corner) return resolve_utility(t, fmt::format("{}-sm", name));
  }
  return std::nullopt;
}

}  // namespace

std::optional<UtilityStyles> static_utility(std::string_view name) {
  static const Table table = make_static_table();
  const auto found = table.find(std::string(name));
  if (found == table.end()) return std::nullopt;
  return found->second;
}

std::optional<UtilityStyles> resolve_utility(const UtilityTheme& theme, std::string_view name) {
  if (Result fixed = static_utility(name)) return fixed;
  bool negative = false;
  std::string_view rest = name;
  if (rest.starts_with('-')) {
    rest.remove_prefix(1);
    negative = true;
  }
  static const std::vector<Row> rows = make_rows();
  for (const Row& row : rows) {
    const std::string_view prefix = row.prefix;
    if (negative && !takes_negative(prefix)) continue;
    if (rest.size() < prefix.size() + 2 || !rest.starts_with(prefix) || rest[prefix.size()] != '-') {
      continue;
    }
    Result styles = row.handler(theme, rest.substr(prefix.size() + 1), negative);
    if (!styles) continue;
    if (has_negative_size(*styles)) return std::nullopt;
    return styles;
  }
  if (negative) return std::nullopt;
  return bare_name(theme, name);
}

}  // namespace kiz_core::tailwind
