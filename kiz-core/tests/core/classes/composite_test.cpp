#include <gtest/gtest.h>

#include <kiz_core/core/classes/composite.hpp>
#include <kiz_core/core/classes/declarations.hpp>

#include "core/classes/fixture.hpp"

namespace kiz_core::core::classes {
namespace {

using testing::color_value;

constexpr uint32_t kCurrent = 0x336699FFu;

struct Finish {
  style::ComputedStyle style;
  ContainerStyle container;
  UtilityClassContext utility;

  void run(CompositeState& c, uint16_t groups = group::kAll) {
    c.finish(style, container, utility, 1000.0f, 500.0f, groups);
  }
  const std::vector<style::BoxShadowLayer>& shadows() const {
    static const std::vector<style::BoxShadowLayer> none;
    return style.paint_layers ? style.paint_layers->box_shadows : none;
  }
};

CompositeRecord number(uint8_t kind, float n) {
  CompositeRecord r;
  r.kind = kind;
  r.number = n;
  return r;
}

CompositeRecord colour(uint8_t kind, std::optional<uint32_t> c, uint8_t byte = 0) {
  CompositeRecord r;
  r.kind = kind;
  r.color = c;
  r.byte = byte;
  return r;
}

TEST(Composites, rings_and_offsets) {
  struct Case {
    const char* name;
    std::vector<CompositeRecord> records;
    std::vector<std::pair<float, uint32_t>> shadows;  // (spread, colour)
  };
  const std::vector<Case> cases = {
      {"ring with offset", {number(record::kRingWidth, 2), number(record::kRingOffsetWidth, 4)},
       {{4.0f, 0xFFFFFFFFu}, {6.0f, kCurrent}}},
      {"ring alone", {number(record::kRingWidth, 3)}, {{3.0f, kCurrent}}},
      {"offset alone", {number(record::kRingOffsetWidth, 4)}, {}},
      {"coloured ring", {number(record::kRingWidth, 1), colour(record::kRingColor, 0xFF0000FFu)},
       {{1.0f, 0xFF0000FFu}}},
      {"inset ring first", {number(record::kRingWidth, 1), number(record::kInsetRingWidth, 2)},
       {{2.0f, kCurrent}, {1.0f, kCurrent}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompositeState state;
    state.current_color = kCurrent;
    for (const CompositeRecord& r : c.records) state.add(r);
    Finish f;
    f.run(state);
    ASSERT_EQ(f.shadows().size(), c.shadows.size());
    for (std::size_t i = 0; i < c.shadows.size(); ++i) {
      EXPECT_EQ(f.shadows()[i].spread, c.shadows[i].first) << i;
      EXPECT_EQ(f.shadows()[i].color, c.shadows[i].second) << i;
    }
  }
}

TEST(Composites, shadow_layers_take_their_colour_with_opacity) {
  CompositeState state;
  CompositeRecord layers;
  layers.kind = record::kShadows;
  layers.shadows = std::make_shared<const std::vector<style::BoxShadowLayer>>(
      std::vector<style::BoxShadowLayer>{{1, 1, 2, 0, 0x000000FFu, false}, {0, 4, 8, 0, 0x00000080u, false}});
  state.add(layers);
  state.add(colour(record::kShadowColor, 0xFF0000FFu));
  state.add(number(record::kShadowOpacity, 0.5f));
  Finish f;
  f.run(state);
  ASSERT_EQ(f.shadows().size(), 2u);
  EXPECT_EQ(f.shadows()[0].color, 0xFF000080u);
  EXPECT_EQ(f.shadows()[1].color, 0xFF000080u);
  EXPECT_EQ(layers.shadows->at(0).color, 0x000000FFu) << "the shared layers are not changed";
}

TEST(Composites, gradient_stops) {
  auto stops = [](std::vector<CompositeRecord> records) {
    CompositeState state;
    state.add(CompositeRecord{.kind = record::kGradient, .byte = 0});
    for (const CompositeRecord& r : records) state.add(r);
    Finish f;
    f.run(state);
    EXPECT_TRUE(f.style.paint_layers);
    std::vector<std::pair<float, uint32_t>> out;
    if (f.style.paint_layers && !f.style.paint_layers->background_images.empty()) {
      for (const css::GradientStop& s : f.style.paint_layers->background_images[0].stops) {
        out.emplace_back(s.position, s.color);
      }
    }
    return out;
  };
  using Stops = std::vector<std::pair<float, uint32_t>>;
  EXPECT_EQ(stops({colour(record::kGradientEndColor, 0x00FF00FFu)}),
            (Stops{{0.0f, 0u}, {1.0f, 0x00FF00FFu}}));
  EXPECT_EQ(stops({colour(record::kGradientEndColor, 0x00FF00FFu),
                   colour(record::kGradientMiddleColor, 0x0000FFFFu)}),
            (Stops{{0.0f, 0u}, {0.5f, 0x0000FFFFu}, {1.0f, 0x00FF00FFu}}));
  // Kind 2 removes the images.
  CompositeState none;
  none.add(CompositeRecord{.kind = record::kGradient, .byte = 2});
  Finish f;
  css::Gradient g;
  g.stops = {{}, {}};
  style::PaintLayers::set_background_images(f.style, {g});
  f.run(none);
  EXPECT_TRUE(f.style.paint_layers == nullptr || f.style.paint_layers->background_images.empty());
}

TEST(Composites, scale_items) {
  auto items = [](std::vector<CompositeRecord> records) {
    CompositeState state;
    for (const CompositeRecord& r : records) state.add(r);
    Finish f;
    f.run(state);
    std::vector<transform::TransformKind> kinds;
    for (uint8_t i = 0; i < f.style.component_count; ++i) kinds.push_back(f.style.components[i].kind);
    return kinds;
  };
  using K = transform::TransformKind;
  EXPECT_EQ(items({number(record::kScaleX, 1.5f), number(record::kScaleY, 1.5f)}),
            std::vector<K>{K::Scale});
  EXPECT_EQ(items({number(record::kScaleX, 1.5f), number(record::kScaleY, 2.0f)}),
            (std::vector<K>{K::ScaleX, K::ScaleY}));
  EXPECT_EQ(items({CompositeRecord{.kind = record::kTranslateX, .byte = 1, .number = 0.5f},
                   number(record::kRotate, 45.0f)}),
            (std::vector<K>{K::TranslateXPercent, K::Rotate}));
}

TEST(Composites, transitions) {
  {
    CompositeState state;
    state.add(number(record::kTransitionDuration, 300.0f));
    Finish f;
    f.utility.default_timing = {0.1f, 0.2f, 0.3f, 0.4f};
    f.run(state);
    ASSERT_TRUE(f.style.transition.has_value());
    EXPECT_EQ(f.style.transition->properties, 31);
    EXPECT_EQ(f.style.transition->duration_ms, 300.0f);
    EXPECT_EQ(f.style.transition->delay_ms, 0.0f);
    EXPECT_EQ(f.style.transition->timing_function, f.utility.default_timing);
  }
  {
    CompositeState state;
    state.add(CompositeRecord{.kind = record::kTransitionProperty, .byte = 2});
    Finish f;
    f.run(state);
    ASSERT_TRUE(f.style.transition.has_value());
    EXPECT_EQ(f.style.transition->properties, 2);
    EXPECT_EQ(f.style.transition->duration_ms, f.utility.default_transition_ms);
  }
  {
    CompositeState state;
    state.add(number(record::kTransitionDelay, 50.0f));
    Finish f;
    f.style.transition = style::TransitionSpec{};
    f.run(state);
    EXPECT_EQ(f.style.transition->delay_ms, 0.0f) << "a delay alone changes nothing";
    state.add(CompositeRecord{.kind = record::kTransitionNone});
    f.run(state);
    EXPECT_FALSE(f.style.transition.has_value());
  }
}

TEST(Composites, the_text_shadow_with_the_greatest_blur_is_the_single_one) {
  CompositeState state;
  CompositeRecord r;
  r.kind = record::kTextShadows;
  r.text_shadows = std::make_shared<const std::vector<TextShadowLayer>>(std::vector<TextShadowLayer>{
      {0x1u, 1, 1, 2}, {0x2u, 2, 2, 4}, {0x3u, 3, 3, 4}});
  state.add(r);
  Finish f;
  f.run(state);
  EXPECT_EQ(f.style.text_shadow_color, 0x3u);
  EXPECT_EQ(f.style.text_shadow_blur, 4.0f);
  ASSERT_TRUE(f.container.text_shadows.has_value());
  EXPECT_EQ(f.container.text_shadows->size(), 3u);

  CompositeState empty;
  CompositeRecord e;
  e.kind = record::kTextShadows;
  e.text_shadows = std::make_shared<const std::vector<TextShadowLayer>>();
  empty.add(e);
  f.run(empty);
  EXPECT_FALSE(f.style.text_shadow_color.has_value());
  ASSERT_TRUE(f.container.text_shadows.has_value());
  EXPECT_TRUE(f.container.text_shadows->empty());
}

TEST(Composites, untouched_groups_are_not_rebuilt) {
  CompositeState state;
  Finish f;
  style::PaintLayers::set_box_shadows(f.style, {style::BoxShadowLayer{}});
  const style::SharedPaintLayers before = f.style.paint_layers;
  state.add(number(record::kRotate, 10.0f));
  f.run(state, group::kShadow | group::kFilter);
  EXPECT_EQ(f.style.paint_layers, before);
  EXPECT_EQ(f.style.component_count, 0) << "the transform group was not asked for";
}

TEST(Composites, viewport_lengths_use_both_factors) {
  CompositeState state;
  ContainerStyle container;
  style::ComputedStyle s;
  apply_declaration(decl::ViewportLength{0.1f, 0.2f, 13}, 0, 0, s, container, state);
  EXPECT_EQ(state.touched, group::kViewport);
  Finish f;
  f.run(state);
  EXPECT_EQ(f.style.layout.size.width, style::Dimension::length(200.0f));
}

TEST(Declarations, alpha_scaling) {
  struct Case {
    float opacity;
    uint32_t alpha;
  };
  for (const Case c : {Case{0.5f, 128}, Case{1.5f, 255}, Case{-1.0f, 0}, Case{NAN, 0}, Case{0.25f, 64}}) {
    SCOPED_TRACE(c.opacity);
    EXPECT_EQ(scale_alpha(0x102030FFu, c.opacity), 0x10203000u | c.alpha);
  }
}

TEST(Declarations, kinds_applied_to_style_and_container) {
  struct Out {
    style::ComputedStyle style;
    ContainerStyle container;
    CompositeState composite;
  };
  auto apply = [](std::vector<StyleDecl> list, uint8_t dark = 0, uint8_t layer = 0) {
    Out out;
    out.composite.current_color = kCurrent;
    out.composite.zero_width = 7.5f;
    for (const StyleDecl& d : list) apply_declaration(d, dark, layer, out.style, out.container, out.composite);
    return out;
  };
  const decl::LightDark pair{color_value(0x111111FFu), color_value(0x222222FFu), 102};
  EXPECT_EQ(apply({pair}, 0).style.background_color, 0x111111FFu);
  EXPECT_EQ(apply({pair}, 1).style.background_color, 0x222222FFu);

  EXPECT_EQ(apply({decl::CurrentColorOpacity{0.5f, 102}}).style.background_color, 0x33669980u);

  const Out reverse = apply({decl::Separator{decl::SeparatorReverse{0}}});
  ASSERT_TRUE(reverse.container.separator.has_value());
  EXPECT_EQ(reverse.container.separator->x_reverse, 1);
  EXPECT_FALSE(reverse.container.separator->x.has_value());
  EXPECT_FALSE(reverse.container.separator->y.has_value());

  const Out twice = apply({decl::Separator{decl::SeparatorValue{testing::number_value(28, 4), 1}}});
  Out later = twice;
  apply_declaration(decl::Separator{decl::SeparatorValue{testing::number_value(28, 8), 1}}, 0, 1,
                    later.style, later.container, later.composite);
  EXPECT_TRUE(values_equal(*later.container.separator->y, testing::number_value(28, 8)));
  EXPECT_EQ(later.container.separator->y_pass, 1);

  EXPECT_EQ(apply({decl::ZeroWidthLength{2.0f, 13}}).style.layout.size.width,
            style::Dimension::length(15.0f));

  const Out early = apply({decl::EarlyProperty{color_value(0xFFu), 102}, decl::EarlyCurrentColor{102}});
  EXPECT_EQ(early.style.background_color, 0u) << "early kinds are the early pass's";

  const Out target = apply({decl::CompositeColorOpacity{1.0f, 10}, decl::CompositeColorOpacity{0.5f, 4},
                            decl::CompositeColorOpacity{1.0f, 9}});
  EXPECT_EQ(target.container.separator_color, kCurrent);
  EXPECT_EQ(target.composite.ring_color, 0x33669980u);
  EXPECT_EQ(target.composite.gradient_end, kCurrent);
  EXPECT_EQ(target.composite.gradient_explicit[2], 1);

  const Out misc = apply({decl::Separator{decl::SeparatorStyle{0}}, decl::Separator{decl::SeparatorColor{7u}}});
  EXPECT_EQ(misc.container.separator_style, 0);
  EXPECT_EQ(misc.container.separator_color, 7u);
  EXPECT_FALSE(misc.container.separator.has_value());
}

}  // namespace
}  // namespace kiz_core::core::classes
