// Style declarations decoded from the members of JSON style objects, one
// member at a time and through the JSON host's `to_style` walk.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/element/json_host.hpp>
#include <kiz_core/element/json_style.hpp>
#include <kiz_core/style/property.hpp>
#include <kiz_testing/log_capture.hpp>

namespace kiz_core::element {
namespace {

using nlohmann::json;
using style::Dimension;
using P = style::StyleProperty;
namespace si = json_style::style_input;
namespace sd = style::decl;

// A declaration list in short form: "name" for a value declaration (with
// "=null" for the reset value), "default:name" for a default value and
// "marker:name" for a reset marker.
std::vector<std::string> shape(const style::StyleDecls& decls) {
  std::vector<std::string> out;
  for (const style::StyleDecl& d : decls) {
    if (const auto* v = std::get_if<sd::Value>(&d)) {
      std::string text(P::name(v->property));
      if (v->value.is<style::value::Unset>()) text += "=null";
      out.push_back(text);
    } else if (const auto* v = std::get_if<sd::DefaultValue>(&d)) {
      out.push_back("default:" + std::string(P::name(v->property)));
    } else if (const auto* v = std::get_if<sd::ResetMarker>(&d)) {
      out.push_back("marker:" + std::string(P::name(v->property)));
    } else {
      out.push_back("other");
    }
  }
  return out;
}

using Shape = std::vector<std::string>;

// Feeds the members to the decoder in the order given and keeps what it
// built.
struct Decoded {
  style::StyleDecls decls;
  style::ComputedStyle style;
  std::vector<uint8_t> answers;
};

struct Member {
  const char* key;
  json_style::JsonStyleInput input;
};

Decoded decode(std::initializer_list<Member> members) {
  Decoded out;
  for (const Member& m : members) {
    out.answers.push_back(json_style::apply_json_style_property(out.decls, out.style, m.key, m.input));
  }
  return out;
}

// The names in property order, as app code writes them.
constexpr const char* kNames[] = {
    "display", "boxSizing", "position", "flexDirection", "flexWrap", "flex", "flexGrow",
    "flexShrink", "flexBasis", "justifyContent", "alignItems", "alignSelf", "alignContent",
    "width", "height", "minWidth", "minHeight", "maxWidth", "maxHeight", "aspectRatio", "top",
    "right", "bottom", "left", "margin", "marginHorizontal", "marginVertical", "marginTop",
    "marginRight", "marginBottom", "marginLeft", "padding", "paddingHorizontal",
    "paddingVertical", "paddingTop", "paddingRight", "paddingBottom", "paddingLeft", "gap",
    "rowGap", "columnGap", "borderWidth", "borderTopWidth", "borderRightWidth",
    "borderBottomWidth", "borderLeftWidth", "zIndex", "boxShadow", "backgroundImage", "filter",
    "backdropFilter", "maskImage", "glassEffect", "glassTintColor", "mixBlendMode",
    "outlineWidth", "outlineColor", "outlineStyle", "outlineOffset", "visibility", "cursor",
    "transitionProperty", "transitionDuration", "transitionDelay", "transitionTimingFunction",
    "animationName", "animationDuration", "animationDelay", "animationTimingFunction",
    "animationIterationCount", "animationFrameRate", "textDecorationStyle",
    "textDecorationThickness", "textUnderlineOffset", "gridTemplateColumns", "gridTemplateRows",
    "gridAutoColumns", "gridAutoRows", "gridAutoFlow", "gridColumn", "gridColumnStart",
    "gridColumnEnd", "gridRow", "gridRowStart", "gridRowEnd", "justifyItems", "justifySelf",
    "direction", "marginStart", "marginEnd", "paddingStart", "paddingEnd", "start", "end",
    "borderStartWidth", "borderEndWidth", "borderStartColor", "borderEndColor",
    "borderTopStartRadius", "borderTopEndRadius", "borderBottomEndRadius",
    "borderBottomStartRadius", "backgroundColor", "borderRadius", "borderTopLeftRadius",
    "borderTopRightRadius", "borderBottomRightRadius", "borderBottomLeftRadius", "borderColor",
    "borderTopColor", "borderRightColor", "borderBottomColor", "borderLeftColor", "borderStyle",
    "borderCurve", "tintColor", "objectFit", "objectPosition", "backfaceVisibility", "translate",
    "rotate", "scale", "transform", "transformOrigin", "opacity", "overflow", "color", "fontSize",
    "fontWeight", "lineHeight", "fontFamily", "fontStyle", "letterSpacing", "textDecorationLine",
    "textDecorationColor", "writingDirection", "textAlignVertical", "fontVariant", "textShadow",
    "textTransform", "textAlign", "placeholderColor", "selectionColor", "caretColor", "fill",
    "stroke", "strokeWidth", "strokeDasharray", "numberOfLines", "textOverflow", "userSelect",
    "pointerEvents", "verticalAlign"};
static_assert(std::size(kNames) == 153);

TEST(JsonStyleProperty, every_accepted_key_takes_null_as_its_reset_value) {
  for (std::size_t id = 0; id < std::size(kNames); ++id) {
    SCOPED_TRACE(kNames[id]);
    const Decoded d = decode({{kNames[id], si::Null{}}});
    EXPECT_EQ(d.answers, std::vector<uint8_t>{json_style::kDone});
    ASSERT_EQ(d.decls.size(), 1u);
    const auto* v = std::get_if<sd::Value>(&d.decls[0]);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->property, id);
    EXPECT_TRUE(v->value.is<style::value::Unset>());
  }
}

TEST(JsonStyleProperty, keys_that_name_no_property_answer_unsupported_and_record_nothing) {
  for (const char* key : {"Width", "width ", " width", "", "colour", "WIDTH", "border-width",
                          "verticalAlign2", "webkitTransform"}) {
    SCOPED_TRACE(key);
    const Decoded d = decode({{key, si::Number{10}}});
    EXPECT_EQ(d.answers, std::vector<uint8_t>{json_style::kUnsupportedProperty});
    EXPECT_TRUE(d.decls.empty());
  }
  // A key with an embedded NUL is not cut short at it.
  style::StyleDecls decls;
  style::ComputedStyle computed;
  EXPECT_EQ(json_style::apply_json_style_property(decls, computed, std::string_view("width\0x", 7),
                                                  si::Number{1}),
            json_style::kUnsupportedProperty);
}

TEST(JsonStyleProperty, accepted_values_are_recorded_and_applied) {
  const Decoded d = decode({{"width", si::Number{120}},
                            {"color", si::Str{"#333"}},
                            {"paddingHorizontal", si::Number{8}},
                            {"height", si::Str{"50%"}}});
  EXPECT_EQ(d.answers, std::vector<uint8_t>(4, json_style::kDone));
  EXPECT_EQ(shape(d.decls), (Shape{"width", "color", "paddingHorizontal", "height"}));
  EXPECT_EQ(d.style.layout.size.width, Dimension::length(120));
  EXPECT_EQ(d.style.layout.size.height, Dimension::percent(0.5f));
  EXPECT_EQ(d.style.layout.padding.left, Dimension::length(8));
  EXPECT_EQ(d.style.layout.padding.right, Dimension::length(8));
  EXPECT_EQ(d.style.color, std::optional<css::Rgba8>(0x333333FF));
}

TEST(JsonStyleProperty, a_rejected_value_changes_nothing) {
  struct Case {
    const char* key;
    json_style::JsonStyleInput input;
  };
  const Case cases[] = {
      {"width", si::Str{"abc"}},         {"width", si::Str{"12pxx"}},
      {"color", si::Str{"#12345"}},      {"color", si::Str{"rgb(1, 2)"}},
      {"color", si::Number{0xFF0000}},   {"display", si::Str{"FLEX"}},
      {"display", si::Str{"flex "}},     {"display", si::Number{2}},
      {"flexDirection", si::Number{1}},  {"borderTopWidth", si::Str{"1px"}},
      {"opacity", si::Str{"half"}},      {"margin", si::Str{"1px 2px 3px 4px 5px"}},
      {"boxShadow", si::Str{"0 0 red blue"}}, {"fontWeight", si::Str{"99999999999"}},
      {"flex", si::Number{-1}},          {"zIndex", si::Str{"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + json_style::debug_form(c.input));
    Decoded d = decode({{"height", si::Number{5}}});
    const uint8_t answer = json_style::apply_json_style_property(d.decls, d.style, c.key, c.input);
    EXPECT_NE(answer, json_style::kDone);
    EXPECT_NE(answer, json_style::kUnsupportedProperty);
    EXPECT_EQ(shape(d.decls), (Shape{"height"}));
    EXPECT_EQ(d.style.layout.size.height, Dimension::length(5));
    EXPECT_EQ(d.style.layout.size.width, Dimension::auto_());
    EXPECT_EQ(d.style.layout.display, 2);
    EXPECT_FALSE(d.style.color.has_value());
  }
}

TEST(JsonStyleProperty, a_null_under_a_declared_shorthand_is_ignored) {
  const Decoded d = decode({{"margin", si::Number{8}}, {"marginTop", si::Null{}}});
  EXPECT_EQ(d.answers, std::vector<uint8_t>(2, json_style::kDone));
  EXPECT_EQ(shape(d.decls), (Shape{"margin"}));
  EXPECT_EQ(d.style.layout.margin.top, Dimension::length(8));

  // Only the shorthand's own longhands are covered: `margin` does not list
  // `marginStart`, and `marginHorizontal` does not list `marginTop`.
  EXPECT_EQ(shape(decode({{"margin", si::Number{8}}, {"marginStart", si::Null{}}}).decls),
            (Shape{"margin", "marginStart=null"}));
  EXPECT_EQ(shape(decode({{"marginHorizontal", si::Number{8}}, {"marginTop", si::Null{}}}).decls),
            (Shape{"marginHorizontal", "marginTop=null"}));
  // A longhand with a value is recorded as usual.
  EXPECT_EQ(shape(decode({{"gap", si::Number{8}}, {"rowGap", si::Number{2}}}).decls),
            (Shape{"gap", "rowGap"}));
}

TEST(JsonStyleProperty, longhands_win_over_a_shorthand_that_comes_after_them) {
  // `columnGap` sorts before `gap`: the shorthand goes first and the
  // longhand is applied again.
  const Decoded gap = decode({{"columnGap", si::Number{4}}, {"gap", si::Number{10}}});
  EXPECT_EQ(shape(gap.decls), (Shape{"gap", "columnGap"}));
  EXPECT_EQ(gap.style.layout.gap.width, Dimension::length(4));   // column
  EXPECT_EQ(gap.style.layout.gap.height, Dimension::length(10));  // row

  const Decoded border = decode({{"borderTopWidth", si::Number{2}}, {"borderWidth", si::Number{1}}});
  EXPECT_EQ(shape(border.decls),
            (Shape{"marker:borderColor", "marker:borderTopColor", "borderWidth", "borderTopWidth"}));
  EXPECT_EQ(border.style.specified_border_widths, (style::Sides<float>{2, 1, 1, 1}));
}

TEST(JsonStyleProperty, a_shorthand_drops_reset_longhands_and_keeps_the_rest_in_order) {
  const Decoded d = decode({{"width", si::Number{1}},
                            {"marginTop", si::Null{}},
                            {"height", si::Number{2}},
                            {"marginLeft", si::Number{3}},
                            {"marginBottom", si::Null{}},
                            {"margin", si::Number{8}}});
  EXPECT_EQ(shape(d.decls), (Shape{"width", "margin", "height", "marginLeft"}));
  EXPECT_EQ(d.style.layout.margin, (style::Rect<Dimension>{Dimension::length(3), Dimension::length(8),
                                                          Dimension::length(8), Dimension::length(8)}));
}

TEST(JsonStyleProperty, display_flex_implies_the_row_direction) {
  const Decoded flex = decode({{"display", si::Str{"flex"}}});
  EXPECT_EQ(shape(flex.decls), (Shape{"default:flexDirection", "display"}));
  const auto* implied = std::get_if<sd::DefaultValue>(&flex.decls[0]);
  ASSERT_NE(implied, nullptr);
  ASSERT_TRUE(implied->value.is<style::value::FlexDirection>());
  EXPECT_EQ(implied->value.get_if<style::value::FlexDirection>()->value, 0);
  EXPECT_EQ(flex.style.layout.flex_direction, 0);  // the initial direction is column

  // A later flex direction is applied over the implied one.
  const Decoded later = decode({{"display", si::Str{"flex"}}, {"flexDirection", si::Str{"column"}}});
  EXPECT_EQ(shape(later.decls), (Shape{"default:flexDirection", "display", "flexDirection"}));
  EXPECT_EQ(later.style.layout.flex_direction, 1);

  // An earlier one is kept; the implied declaration is still recorded.
  const Decoded earlier =
      decode({{"flexDirection", si::Str{"column-reverse"}}, {"display", si::Str{"flex"}}});
  EXPECT_EQ(shape(earlier.decls), (Shape{"flexDirection", "default:flexDirection", "display"}));
  EXPECT_EQ(earlier.style.layout.flex_direction, 3);

  // Other displays imply nothing.
  for (const char* other : {"grid", "block", "none"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(shape(decode({{"display", si::Str{other}}}).decls), (Shape{"display"}));
  }
}

TEST(JsonStyleProperty, widths_mark_the_colour_they_derive) {
  struct Case {
    const char* width;
    const char* color;
  };
  const Case cases[] = {
      {"borderWidth", "borderColor"},           {"borderTopWidth", "borderTopColor"},
      {"borderRightWidth", "borderRightColor"}, {"borderBottomWidth", "borderBottomColor"},
      {"borderLeftWidth", "borderLeftColor"},   {"outlineWidth", "outlineColor"},
      {"borderStartWidth", "borderStartColor"}, {"borderEndWidth", "borderEndColor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(shape(decode({{c.width, si::Number{1}}}).decls),
              (Shape{std::string("marker:") + c.color, c.width}));
    EXPECT_EQ(shape(decode({{c.width, si::Null{}}}).decls), (Shape{std::string(c.width) + "=null"}));
  }
  // Markers lead the list in property order, one per property.
  const Decoded d = decode({{"outlineWidth", si::Number{1}},
                            {"borderTopWidth", si::Number{1}},
                            {"width", si::Number{3}},
                            {"borderTopWidth", si::Number{2}},
                            {"borderStartWidth", si::Number{1}}});
  EXPECT_EQ(shape(d.decls),
            (Shape{"marker:outlineColor", "marker:borderStartColor", "marker:borderTopColor",
                   "outlineWidth", "borderTopWidth", "width", "borderTopWidth", "borderStartWidth"}));
}

TEST(JsonStyleProperty, shadows_and_filters_are_marked_while_they_hold_layers) {
  const Decoded shadow = decode({{"boxShadow", si::Str{"0 1px 2px red"}}});
  EXPECT_EQ(shape(shadow.decls), (Shape{"marker:boxShadow", "boxShadow"}));

  const Decoded cleared = decode({{"boxShadow", si::Str{"0 1px 2px red"}}, {"boxShadow", si::Str{"none"}}});
  EXPECT_EQ(shape(cleared.decls), (Shape{"boxShadow", "boxShadow"}));

  const Decoded nulled = decode({{"boxShadow", si::Str{"0 1px 2px red"}}, {"boxShadow", si::Null{}}});
  EXPECT_EQ(shape(nulled.decls), (Shape{"boxShadow", "boxShadow=null"}));

  for (const char* key : {"filter", "textShadow"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(shape(decode({{key, si::Null{}}}).decls), (Shape{std::string(key) + "=null"}));
  }
}

// ---------------------------------------------------------------------------
// Through the JSON host

struct Walked {
  style::StyleDecls decls;
  std::vector<std::string> warnings;
};

Walked to_style(const json& value) {
  kiz_testing::LogCapture capture;
  JsonHost host;
  HostResult<style::StyleDecls> decls = host.to_style(host.push(json_entry::Json{value}));
  EXPECT_TRUE(decls.has_value());
  Walked out{decls ? std::move(*decls) : style::StyleDecls{}, {}};
  for (const auto& record : capture.records()) {
    EXPECT_EQ(record.level, base::Level::Warn);
    EXPECT_EQ(record.target, "kiz_core::element::json_host");
    out.warnings.push_back(record.message);
  }
  return out;
}

TEST(JsonHostToStyle, walks_objects_in_key_order_into_one_list) {
  const Walked w = to_style(json::parse(R"({"width": 120, "paddingHorizontal": 8, "color": "#333"})"));
  EXPECT_EQ(shape(w.decls), (Shape{"color", "paddingHorizontal", "width"}));
  EXPECT_TRUE(w.warnings.empty());

  EXPECT_EQ(shape(to_style(json::parse(R"([{"width": 10}, [{"height": "5%"}]])")).decls),
            (Shape{"width", "height"}));
  EXPECT_EQ(shape(to_style(json::parse(R"({"display": "flex", "flexDirection": "row"})")).decls),
            (Shape{"default:flexDirection", "display", "flexDirection"}));
  EXPECT_EQ(shape(to_style(json::parse(R"({"columnGap": 4, "gap": 10})")).decls),
            (Shape{"gap", "columnGap"}));
  // Members of later objects see what earlier ones declared.
  EXPECT_EQ(shape(to_style(json::parse(R"([{"padding": 4}, {"paddingLeft": null}])")).decls),
            (Shape{"padding"}));
}

TEST(JsonHostToStyle, undefined_functions_and_scalars_give_an_empty_list) {
  JsonHost host;
  EXPECT_TRUE(host.to_style(host.make_undefined())->empty());
  const HostResult<HostValueId> f =
      host.make_function([](ScriptHost&) -> HostResult<HostValueId> { return HostValueId{}; });
  EXPECT_TRUE(host.to_style(*f)->empty());
  for (const char* text : {"null", "1", "\"width\"", "true", "[]", "{}", "[[1, \"a\"]]"}) {
    SCOPED_TRACE(text);
    const Walked w = to_style(json::parse(text));
    EXPECT_TRUE(w.decls.empty());
    EXPECT_TRUE(w.warnings.empty());
  }
}

// Outside input: each bad member gives the walk's message (or is skipped
// silently where the walk skips that type) and loses nothing else.
TEST(JsonHostToStyle, bad_members_are_reported_and_the_rest_is_kept) {
  const std::string huge_text(1 << 20, '9');
  struct Case {
    const char* name;
    json member;  // one member, walked next to {"height": 5}
    Shape decls;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"unknown key", {{"colour", "red"}}, {"height"}, {"unsupported style property `colour`"}},
      {"wrong case", {{"Height", 1}}, {"height"}, {"unsupported style property `Height`"}},
      {"empty key", {{"", 1}}, {"height"}, {"unsupported style property ``"}},
      {"malformed length", {{"width", "12pxx"}}, {"height"},
       {R"(invalid value for style `width`: Str("12pxx"))"}},
      {"malformed colour", {{"color", "#12345"}}, {"height"},
       {R"(invalid value for style `color`: Str("#12345"))"}},
      {"text with quotes", {{"color", "re\"d\n"}}, {"height"},
       {R"(invalid value for style `color`: Str("re\"d\n"))"}},
      {"number for a keyword", {{"display", 2}}, {"height"},
       {"invalid value for style `display`: Number(2.0)"}},
      {"text for a number", {{"borderWidth", "1px"}}, {"height"},
       {R"(invalid value for style `borderWidth`: Str("1px"))"}},
      {"boolean", {{"width", true}}, {"height"}, {}},
      {"array", {{"width", json::array({1, 2})}}, {"height"}, {}},
      {"object", {{"width", {{"px", 1}}}}, {"height"}, {}},
      {"huge text", {{"width", huge_text}}, {"height"},
       {"invalid value for style `width`: Str(\"" + huge_text + "\")"}},
      {"huge text number", {{"fontWeight", huge_text}}, {"height"},
       {"invalid value for style `fontWeight`: Str(\"" + huge_text + "\")"}},
      {"huge length text", {{"width", "1e39px"}}, {"height"},
       {R"(invalid value for style `width`: Str("1e39px"))"}},
      {"huge number", {{"zIndex", 1e300}}, {"height", "zIndex"}, {}},
      {"huge count", {{"numberOfLines", 1e300}}, {"height", "numberOfLines"}, {}},
      {"huge weight", {{"fontWeight", -1e300}}, {"fontWeight", "height"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json value = c.member;
    value["height"] = 5;
    Walked w = to_style(json::array({value, json{{"minWidth", 0}}}));
    Shape expected = c.decls;
    expected.push_back("minWidth");
    EXPECT_EQ(shape(w.decls), expected);
    EXPECT_EQ(w.warnings, c.warnings);
  }
}

TEST(JsonHostToStyle, huge_numbers_are_saturated_where_the_value_is_a_count) {
  // Numbers beyond a float become infinities; counts and weights saturate.
  const Walked w = to_style(json::parse(R"({"numberOfLines": 1e300, "fontWeight": 1e300})"));
  ASSERT_EQ(shape(w.decls), (Shape{"fontWeight", "numberOfLines"}));
  const auto* weight = std::get_if<sd::Value>(&w.decls[0]);
  ASSERT_TRUE(weight->value.is<style::value::FontWeight>());
  EXPECT_EQ(weight->value.get_if<style::value::FontWeight>()->value, std::optional<uint16_t>(900));
  const auto* lines = std::get_if<sd::Value>(&w.decls[1]);
  ASSERT_TRUE(lines->value.is<style::value::NumberOfLines>());
  EXPECT_EQ(lines->value.get_if<style::value::NumberOfLines>()->count,
            std::optional<uint32_t>(std::numeric_limits<uint32_t>::max()));
}

}  // namespace
}  // namespace kiz_core::element
