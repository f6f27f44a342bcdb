#include <kiz_core/style/paint_layers.hpp>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_core/css/gradient.hpp>
#include <kiz_core/style/computed.hpp>
#include <kiz_core/style/property.hpp>

namespace kiz_core::style {
namespace {

using P = StyleProperty;

StyleValue shadows(std::vector<css::Shadow> list) {
  return value::BoxShadow{std::make_shared<const std::vector<css::Shadow>>(std::move(list))};
}
StyleValue filters(std::vector<css::Filter> list) {
  return value::Filters{std::make_shared<const std::vector<css::Filter>>(std::move(list))};
}

TEST(PaintLayers, box_shadows_make_a_record_and_a_current_colour_mask) {
  ComputedStyle s;
  EXPECT_EQ(s.paint_layers, nullptr);
  const css::Shadow no_colour{1, 2, 3, 0, 0x000000FF, false, false};
  const css::Shadow red{0, 1, 0, 0, 0xFF0000FF, true, true};
  EXPECT_EQ(s.apply(P::BoxShadow, shadows({red, no_colour})), ApplyResult::Applied);
  ASSERT_NE(s.paint_layers, nullptr);
  EXPECT_EQ(s.paint_layers->box_shadows.size(), 2u);
  EXPECT_EQ(s.paint_layers->box_shadows[0], (BoxShadowLayer{0, 1, 0, 0, 0xFF0000FF, true}));
  EXPECT_TRUE(s.paint_layers->background_images.empty());
  EXPECT_EQ(s.box_shadow_current_color_mask, 0b10u);
  // An empty list drops the record.
  EXPECT_EQ(s.apply(P::BoxShadow, shadows({})), ApplyResult::Applied);
  EXPECT_EQ(s.paint_layers, nullptr);
  EXPECT_EQ(s.box_shadow_current_color_mask, 0u);
}

TEST(PaintLayers, replacing_a_list_never_changes_a_shared_record) {
  ComputedStyle s;
  const css::Gradient g = css::parse_gradient("linear-gradient(red, blue)").value();
  EXPECT_EQ(s.apply(P::BackgroundImage,
                    value::Images{std::make_shared<const std::vector<css::Gradient>>(1, g)}),
            ApplyResult::Applied);
  const SharedPaintLayers held = s.paint_layers;
  EXPECT_EQ(s.apply(P::Filter, filters({css::parse_filter("blur(2px)").value()})),
            ApplyResult::Applied);
  ASSERT_NE(s.paint_layers, held);
  EXPECT_TRUE(held->filters.empty());
  EXPECT_EQ(held->background_images.size(), 1u);
  EXPECT_EQ(s.paint_layers->background_images, held->background_images);
  EXPECT_EQ(s.paint_layers->filters.size(), 1u);
}

TEST(PaintLayers, filter_mask_covers_the_first_64_filters_only) {
  ComputedStyle s;
  const css::Filter drop = css::parse_filter("drop-shadow(1px 1px)").value();
  EXPECT_EQ(s.apply(P::Filter, filters(std::vector<css::Filter>(70, drop))), ApplyResult::Applied);
  EXPECT_EQ(s.filter_current_color_mask, ~std::uint64_t{0});
  EXPECT_EQ(s.paint_layers->filters.size(), 70u);
  // Backdrop filters leave the mask alone.
  EXPECT_EQ(s.apply(P::BackdropFilter, filters({drop})), ApplyResult::Applied);
  EXPECT_EQ(s.filter_current_color_mask, ~std::uint64_t{0});
  EXPECT_EQ(s.paint_layers->backdrop_filters.size(), 1u);
}

TEST(PaintLayers, seventy_shadows_have_bits_for_the_first_64) {
  ComputedStyle s;
  EXPECT_EQ(s.apply(P::BoxShadow, shadows(std::vector<css::Shadow>(70, css::Shadow{1, 1}))),
            ApplyResult::Applied);
  EXPECT_EQ(s.box_shadow_current_color_mask, ~std::uint64_t{0});
  EXPECT_EQ(s.paint_layers->box_shadows.size(), 70u);
}

TEST(PaintLayers, recolour) {
  const std::vector<BoxShadowLayer> list{{1, 2, 3, 4, 0x000000FF, true}};
  EXPECT_EQ(BoxShadows::recolour(list, 0x11223380, 0.5f)[0], (BoxShadowLayer{1, 2, 3, 4, 0x11223340, true}));
  EXPECT_EQ(BoxShadows::recolour(list, 0x11223380, 2.0f)[0].color, 0x11223380u);
  EXPECT_EQ(BoxShadows::recolour(list, 0x11223380, std::nullopt)[0].color, 0x11223380u);
  EXPECT_EQ(BoxShadows::recolour(list, std::nullopt, 0.5f), list);
}

TEST(PaintLayers, set_filter_list_picks_the_list) {
  ComputedStyle s;
  PaintLayers::set_filter_list(s, {FilterLayer{css::FilterKind::Blur, 2}}, true);
  ASSERT_NE(s.paint_layers, nullptr);
  EXPECT_EQ(s.paint_layers->backdrop_filters.size(), 1u);
  EXPECT_TRUE(s.paint_layers->filters.empty());
  PaintLayers::set_filter_list(s, {}, true);
  EXPECT_EQ(s.paint_layers, nullptr);
}

}  // namespace
}  // namespace kiz_core::style
