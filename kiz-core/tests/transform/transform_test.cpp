#include <kiz_core/transform/transform.hpp>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/css/transform_props.hpp>
#include <kiz_core/style/decl.hpp>
#include <kiz_core/style/property.hpp>
#include <kiz_core/transform/view_style.hpp>

namespace kiz_core::transform {
namespace {

using Components = std::vector<TransformComponent>;
using K = TransformKind;
using style::ComputedStyle;
using P = style::StyleProperty;

std::vector<TransformEntry> entries(const Components& cs, std::optional<std::uint32_t> binding = {}) {
  std::vector<TransformEntry> out;
  for (const TransformComponent& c : cs) out.push_back({c, binding});
  return out;
}

Components components_of(const ComputedStyle& s) {
  return {s.components.begin(), s.components.begin() + s.component_count};
}

TEST(TransformText, transform_functions) {
  struct Case {
    std::string_view text;
    std::optional<Components> expected;
  };
  const Case cases[] = {
      {"none", Components{}}, {"", Components{}}, {"   ", Components{}},
      {"rotate(45deg) translate(10px, 50%)",
       Components{{45, K::Rotate}, {10, K::TranslateX}, {0.5f, K::TranslateYPercent}}},
      {"rotate(45)", std::nullopt}, {"rotate(0)", Components{{0, K::Rotate}}},
      {"scale(2, 3, 4)", std::nullopt}, {"translate(1px, 2px, 3px)", std::nullopt},
      {"rotate(1deg, 2deg)", std::nullopt}, {"skew(10deg)", Components{{10, K::SkewX}}},
      {"skew(10deg, 5deg)", Components{{10, K::SkewX}, {5, K::SkewY}}},
      {"translateX(calc(10px + 1px))", std::nullopt},
      {"rotate(10deg), scale(2)", std::nullopt},
      {"rotate(10deg)scale(2)", Components{{10, K::Rotate}, {2, K::Scale}}},
      {"scale(50%, 2)", Components{{0.5f, K::ScaleX}, {2, K::ScaleY}}},
      {"rotateZ(1turn) rotateX(90deg) rotateY(-90deg)",
       Components{{360, K::Rotate}, {90, K::RotateX}, {-90, K::RotateY}}},
      {"perspective(100px) translateY(-10%)",
       Components{{100, K::Perspective}, {-0.1f, K::TranslateYPercent}}},
      {"translate(1px,)", std::nullopt}, {"translate()", std::nullopt},
      {"matrix(1, 0, 0, 1, 0, 0)", std::nullopt}, {"translate3d(1px, 2px, 3px)", std::nullopt},
      {"scaleZ(2)", std::nullopt}, {"Rotate(1deg)", std::nullopt},
      {"rotate(1deg", std::nullopt}, {"rotate", std::nullopt}, {"(1deg)", std::nullopt},
      {"rotate(1deg) x", std::nullopt}, {"rotate(nandeg)", std::nullopt},
      {"translate(1e39px)", std::nullopt}, {"scale(inf)", std::nullopt},
      {"translateX(10em)", std::nullopt}, {"rotate(1deg))", std::nullopt},
      {"rotate(\xC3\xA9)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_transform(c.text), c.expected);
  }
}

TEST(TransformText, scale_texts) {
  EXPECT_EQ(parse_scale("50% 2"), (Components{{0.5f, K::ScaleX}, {2, K::ScaleY}}));
  EXPECT_EQ(parse_scale(" 2 "), (Components{{2, K::Scale}}));
  EXPECT_EQ(parse_scale("none"), Components{});
  EXPECT_EQ(parse_scale("1 2 3"), std::nullopt);
  EXPECT_EQ(parse_scale(""), std::nullopt);
  EXPECT_EQ(parse_scale("2px"), std::nullopt);
}

TEST(TransformText, function_kinds_and_argument_splitting) {
  EXPECT_EQ(function_kind("rotateZ"), K::Rotate);
  EXPECT_EQ(function_kind("perspective"), K::Perspective);
  EXPECT_EQ(function_kind("matrix"), std::nullopt);
  EXPECT_EQ(split_arguments(" a , b,"), (std::vector<std::string_view>{"a", "b", ""}));
  EXPECT_EQ(split_arguments(""), (std::vector<std::string_view>{""}));
}

TEST(TransformSections, properties_fill_their_sections_in_order) {
  ComputedStyle s;
  const style::StyleValue rotate =
      style::value::TransformList{entries(*css::parse_rotate_property("45deg"))};
  const style::StyleValue translate =
      style::value::TransformList{entries(*css::parse_translate_property("10px 20px"))};
  const style::StyleValue transform =
      style::value::TransformList{entries(*parse_transform("scale(2) skewX(5deg)"))};
  EXPECT_EQ(s.apply(P::Transform, transform), ApplyResult::Applied);
  EXPECT_EQ(s.apply(P::Rotate, rotate), ApplyResult::Applied);
  EXPECT_EQ(s.apply(P::Translate, translate), ApplyResult::Applied);
  EXPECT_EQ(components_of(s), (Components{{10, K::TranslateX}, {20, K::TranslateY}, {45, K::Rotate},
                                          {2, K::Scale}, {5, K::SkewX}}));
  EXPECT_EQ(s.section_counts, (std::array<std::uint8_t, 4>{2, 1, 0, 2}));
  // Resetting one section leaves the others.
  EXPECT_EQ(s.apply(P::Rotate, style::value::Unset{}), ApplyResult::Applied);
  EXPECT_EQ(components_of(s), (Components{{10, K::TranslateX}, {20, K::TranslateY},
                                          {2, K::Scale}, {5, K::SkewX}}));
}

TEST(TransformSections, replacing_a_section_moves_later_components_and_bindings) {
  ComputedStyle s;
  ASSERT_EQ(apply_section(s, 0, entries({{1, K::TranslateX}}, 100)), ApplyResult::Applied);
  ASSERT_EQ(apply_section(s, 1, entries({{10, K::Rotate}, {20, K::RotateX}}, 200)),
            ApplyResult::Applied);
  ASSERT_EQ(apply_section(s, 3, entries({{2, K::Scale}, {3, K::ScaleX}, {4, K::ScaleY}}, 300)),
            ApplyResult::Applied);
  s.bindings.push_back(0xABCD'0000'0000'0003ull);  // another kind of binding stays untouched
  ASSERT_EQ(s.bindings.size(), 7u);
  ASSERT_EQ(apply_section(s, 1, entries({{30, K::RotateY}})), ApplyResult::Applied);
  EXPECT_EQ(components_of(s), (Components{{1, K::TranslateX}, {30, K::RotateY}, {2, K::Scale},
                                          {3, K::ScaleX}, {4, K::ScaleY}}));
  EXPECT_EQ(s.bindings, (std::vector<std::uint64_t>{
                            transform_binding_entry(0, 100), transform_binding_entry(2, 300),
                            transform_binding_entry(3, 300), transform_binding_entry(4, 300),
                            0xABCD'0000'0000'0003ull}));
}

TEST(TransformSections, sixteen_components_is_the_limit) {
  ComputedStyle s;
  ASSERT_EQ(apply_section(s, 3, entries(Components(16, {1, K::Scale}))), ApplyResult::Applied);
  EXPECT_EQ(append_component(s, {1, K::Rotate}, std::nullopt), ApplyResult::Refused);
  EXPECT_EQ(apply_section(s, 0, entries({{1, K::TranslateX}})), ApplyResult::Refused);
  EXPECT_EQ(s.component_count, 16);
  EXPECT_EQ(s.section_counts[0], 0);
  // Replacing the section with one as long still fits.
  EXPECT_EQ(apply_section(s, 3, entries(Components(16, {2, K::Scale}))), ApplyResult::Applied);
  EXPECT_EQ(apply_section(s, 3, entries(Components(17, {2, K::Scale}))), ApplyResult::Refused);
  EXPECT_EQ(s.components[15].value, 2.0f);
}

TEST(TransformSections, appended_components_follow_the_sections) {
  ComputedStyle s;
  ASSERT_EQ(append_component(s, {5, K::Rotate}, 7u), ApplyResult::Applied);
  ASSERT_EQ(apply_section(s, 0, entries({{1, K::TranslateX}})), ApplyResult::Applied);
  EXPECT_EQ(components_of(s), (Components{{1, K::TranslateX}, {5, K::Rotate}}));
  EXPECT_EQ(s.appended_count, 1);
  EXPECT_EQ(s.bindings, (std::vector<std::uint64_t>{transform_binding_entry(1, 7)}));
}

TEST(TransformSections, a_bad_section_number_is_a_broken_invariant) {
  ComputedStyle s;
  EXPECT_THROW(apply_section(s, 4, {}), base::Panic);
}

TEST(StyleDecl, dispatches_by_kind) {
  ComputedStyle s;
  using style::StyleDecl;
  namespace d = style::decl;
  EXPECT_EQ(StyleDecl(d::Value{P::Opacity, style::value::Number{0.5f}}).apply(s), ApplyResult::Applied);
  EXPECT_EQ(s.opacity, 0.5f);
  EXPECT_EQ(StyleDecl(d::Value{P::Width, style::value::Number{1}}).apply(s), ApplyResult::Refused);
  EXPECT_EQ(StyleDecl(d::TransformSection{2, entries({{3, K::Scale}})}).apply(s), ApplyResult::Applied);
  EXPECT_EQ(StyleDecl(d::AppendedComponent{K::Rotate, 9, 5u}).apply(s), ApplyResult::Applied);
  EXPECT_EQ(components_of(s), (Components{{3, K::Scale}, {9, K::Rotate}}));
  EXPECT_EQ(StyleDecl(d::BindingEntry{0x12, 0x34}).apply(s), ApplyResult::Applied);
  EXPECT_EQ(s.bindings.back(), 0x0000'0012'0000'0034ull);
  EXPECT_EQ(StyleDecl(d::DefaultValue{P::Opacity, style::value::Number{1}}).apply(s),
            ApplyResult::Applied);
  EXPECT_EQ(StyleDecl(d::ResetMarker{P::Opacity}).apply(s), ApplyResult::Applied);
  EXPECT_EQ(s.opacity, 0.5f);
}

TEST(TransformIdentity, identity_and_percent) {
  EXPECT_TRUE(is_identity({}));
  EXPECT_TRUE(is_identity(Components{{1, K::Scale}, {0, K::Rotate}, {1, K::ScaleY}}));
  EXPECT_FALSE(is_identity(Components{{0, K::Scale}}));
  EXPECT_FALSE(is_identity(Components{{NAN, K::TranslateX}}));
  EXPECT_TRUE(has_percent(Components{{0, K::Rotate}, {0.5f, K::TranslateYPercent}}));
  EXPECT_FALSE(has_percent(Components{{0.5f, K::TranslateX}}));
}

// Applies a matrix to the row vector (x, y, 0, 1) and divides by w.
std::array<float, 2> map(const Matrix4& m, float x, float y) {
  const float px = x * m.m[0][0] + y * m.m[1][0] + m.m[3][0];
  const float py = x * m.m[0][1] + y * m.m[1][1] + m.m[3][1];
  const float w = x * m.m[0][3] + y * m.m[1][3] + m.m[3][3];
  return {px / w, py / w};
}

ViewStyle view_with(const Components& cs) {
  ComputedStyle s;
  EXPECT_EQ(apply_section(s, 3, entries(cs)), ApplyResult::Applied);
  return *ViewStyle::from_node(s, NodeGeometry{});
}

const std::array<std::optional<float>, kMaxComponents> kNoOverrides{};

TEST(TransformMatrix, no_transform_gives_no_matrix) {
  const ViewStyle empty = view_with({});
  EXPECT_FALSE(compose_matrix(100, 100, empty, kNoOverrides, nullptr).has_value());
  const ViewStyle identity = view_with({{1, K::Scale}, {0, K::Rotate}});
  EXPECT_FALSE(compose_matrix(100, 100, identity, kNoOverrides, nullptr).has_value());
  std::array<std::optional<float>, kMaxComponents> overrides{};
  overrides[0] = 1.0f;
  const auto m = compose_matrix(100, 100, identity, overrides, nullptr);
  ASSERT_TRUE(m.has_value());
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m->m[r][c], r == c ? 1.0f : 0.0f, 1e-6f);
  }
  const ViewPresentation still{0, 1, 0};
  EXPECT_FALSE(compose_matrix(100, 100, identity, kNoOverrides, &still).has_value());
}

TEST(TransformMatrix, rotation_about_the_origin) {
  // 90 degrees about the centre of a 100 x 100 view: the top-left corner goes
  // to the top-right (y points down, rotation is clockwise on screen).
  const auto m = compose_matrix(100, 100, view_with({{90, K::Rotate}}), kNoOverrides, nullptr);
  ASSERT_TRUE(m.has_value());
  const auto p = map(*m, 0, 0);
  EXPECT_NEAR(p[0], 100.0f, 1e-3f);
  EXPECT_NEAR(p[1], 0.0f, 1e-3f);
}

TEST(TransformMatrix, the_first_component_is_outermost) {
  // translate then scale: a point is scaled first, then moved.
  const auto m = compose_matrix(0, 0, view_with({{10, K::TranslateX}, {2, K::Scale}}),
                                kNoOverrides, nullptr);
  ASSERT_TRUE(m.has_value());
  // The origin resolves to (0, 0) in an empty view.
  const auto p = map(*m, 5, 5);
  EXPECT_NEAR(p[0], 20.0f, 1e-4f);
  EXPECT_NEAR(p[1], 10.0f, 1e-4f);
}

TEST(TransformMatrix, percent_translations_and_perspective) {
  // A snapshot whose percentages were not resolved yet resolves them here.
  ViewStyle unresolved;
  unresolved.components[0] = {0.5f, K::TranslateXPercent};
  unresolved.component_count = 1;
  const auto m = compose_matrix(200, 50, unresolved, kNoOverrides, nullptr);
  ASSERT_TRUE(m.has_value());
  EXPECT_NEAR(m->m[3][0], 100.0f, 1e-4f);
  const auto persp = compose_matrix(0, 0, view_with({{100, K::Perspective}}), kNoOverrides, nullptr);
  ASSERT_TRUE(persp.has_value());
  EXPECT_NEAR(persp->m[2][3], -0.01f, 1e-7f);
  // Perspective 0 is the identity; a negative or NaN distance contributes nothing.
  EXPECT_FALSE(compose_matrix(0, 0, view_with({{0, K::Perspective}}), kNoOverrides, nullptr));
  for (const float d : {-5.0f, NAN}) {
    SCOPED_TRACE(d);
    const auto skipped = compose_matrix(0, 0, view_with({{d, K::Perspective}}), kNoOverrides, nullptr);
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(skipped->m[2][3], 0.0f);
  }
}

TEST(TransformMatrix, overrides_replace_values_but_not_kinds) {
  std::array<std::optional<float>, kMaxComponents> overrides{};
  overrides[0] = 30.0f;
  const auto m = compose_matrix(0, 0, view_with({{10, K::TranslateX}}), overrides, nullptr);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->m[3][0], 30.0f);
}

TEST(TransformMatrix, presentation_scales_rotates_and_lifts) {
  const ViewStyle none = view_with({});
  const ViewPresentation bounce{0, 1, -0.25f};
  const auto lifted = compose_matrix(100, 40, none, kNoOverrides, &bounce);
  ASSERT_TRUE(lifted.has_value());
  EXPECT_NEAR(lifted->m[3][1], -10.0f, 1e-4f);
  const ViewPresentation ping{0, 2, 0};
  const auto scaled = compose_matrix(100, 100, none, kNoOverrides, &ping);
  ASSERT_TRUE(scaled.has_value());
  const auto corner = map(*scaled, 0, 0);  // scaled about the centre
  EXPECT_NEAR(corner[0], -50.0f, 1e-3f);
  EXPECT_NEAR(corner[1], -50.0f, 1e-3f);
  const ViewPresentation nan_scale{0, NAN, 0};
  EXPECT_TRUE(compose_matrix(100, 100, none, kNoOverrides, &nan_scale).has_value());
}

TEST(ViewStyleSnapshot, resolves_percentages_against_the_laid_out_size) {
  ComputedStyle s;
  ASSERT_EQ(apply_section(s, 0, entries({{0.5f, K::TranslateXPercent}, {0.25f, K::TranslateYPercent}})),
            ApplyResult::Applied);
  const auto laid_out = ViewStyle::from_node(s, NodeGeometry{200, 40});
  EXPECT_EQ(laid_out->components[0], (TransformComponent{100, K::TranslateX}));
  EXPECT_EQ(laid_out->components[1], (TransformComponent{10, K::TranslateY}));
  const auto not_laid_out = ViewStyle::from_node(s, NodeGeometry{});
  EXPECT_EQ(not_laid_out->components[0], (TransformComponent{0, K::TranslateX}));
  EXPECT_EQ(not_laid_out->components[1], (TransformComponent{0, K::TranslateY}));
}

TEST(ViewStyleSnapshot, copies_drawing_fields_and_applies_node_adjustments) {
  ComputedStyle s;
  s.apply(P::BackgroundColor, style::value::Color{0xFF0000FF});
  s.apply(P::BorderWidth, style::value::Pixels{3});
  s.apply(P::Opacity, style::value::Number{0.5f});
  const css::Gradient g = css::parse_gradient("linear-gradient(red, blue)").value();
  s.apply(P::BackgroundImage,
          style::value::Images{std::make_shared<const std::vector<css::Gradient>>(1, g)});
  const auto plain = ViewStyle::from_node(s, NodeGeometry{10, 10});
  EXPECT_EQ(plain->background_color, 0xFF0000FFu);
  EXPECT_EQ(plain->opacity, 0.5f);
  EXPECT_EQ(plain->paint_layers, s.paint_layers);  // shared, not copied
  EXPECT_EQ(plain->border_widths, (style::Sides<float>{3, 3, 3, 3}));

  const auto adjusted = ViewStyle::from_node(s, NodeGeometry{10, 10, std::uint8_t{0b0101}, true});
  EXPECT_EQ(adjusted->border_widths, (style::Sides<float>{3, 0, 3, 0}));
  EXPECT_EQ(adjusted->background_color, 0u);
  EXPECT_EQ(adjusted->paint_layers, nullptr);  // nothing but the background image was there
  EXPECT_EQ(s.paint_layers->background_images.size(), 1u);
}

TEST(ViewStyleSnapshot, parent_perspective_acts_about_the_parents_centre) {
  ComputedStyle s;
  ASSERT_EQ(apply_section(s, 3, entries({{30, K::RotateY}})), ApplyResult::Applied);
  ViewStyle v = *ViewStyle::from_node(s, NodeGeometry{20, 20});
  // Node at (10, 10) in a 100 x 100 parent; origin at its centre (10, 10).
  apply_parent_perspective(v, {500, 100, 100, 10, 10}, 20, 20);
  ASSERT_EQ(v.component_count, 6);
  EXPECT_EQ(v.components[0], (TransformComponent{30, K::TranslateX}));
  EXPECT_EQ(v.components[1], (TransformComponent{30, K::TranslateY}));
  EXPECT_EQ(v.components[2], (TransformComponent{500, K::Perspective}));
  EXPECT_EQ(v.components[3], (TransformComponent{-30, K::TranslateX}));
  EXPECT_EQ(v.components[5], (TransformComponent{30, K::RotateY}));

  ViewStyle flat = view_with({{30, K::Rotate}});
  apply_parent_perspective(flat, {500, 100, 100, 10, 10}, 20, 20);
  EXPECT_EQ(flat.component_count, 1);

  ViewStyle full = view_with(Components(15, {1, K::RotateX}));
  apply_parent_perspective(full, {500}, NAN, NAN);
  EXPECT_EQ(full.component_count, 16);  // components past 16 are dropped
  EXPECT_EQ(full.components[2].kind, K::Perspective);
  EXPECT_EQ(full.components[0].value, 0.0f);  // nothing laid out: positions count as 0
}

}  // namespace
}  // namespace kiz_core::transform
