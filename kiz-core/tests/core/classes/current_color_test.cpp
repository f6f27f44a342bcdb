#include <gtest/gtest.h>

#include <kiz_core/core/classes/current_color.hpp>
#include <kiz_core/css/current_color.hpp>

#include "core/classes/fixture.hpp"

namespace kiz_core::core::classes {
namespace {

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kTeal = 0x008080FFu;

TEST(CurrentColor, a_fresh_style_follows_nothing) {
  style::ComputedStyle s;
  resolve_current_color(s, kTeal);
  EXPECT_EQ(s.border_colors.top, 0x000000FFu);
  EXPECT_EQ(s.background_color, 0u);
  EXPECT_FALSE(s.caret_color.has_value());
}

TEST(CurrentColor, the_later_of_keyword_and_colour_wins) {
  {
    style::ComputedStyle s;
    (void)s.apply(108, style::value::CurrentColor{});
    (void)s.apply(108, style::value::Color{kRed});
    resolve_current_color(s, kTeal);
    EXPECT_EQ(s.border_colors.left, kRed);
  }
  {
    style::ComputedStyle s;
    (void)s.apply(108, style::value::Color{kRed});
    (void)s.apply(108, style::value::CurrentColor{});
    resolve_current_color(s, kTeal);
    EXPECT_EQ(s.border_colors.left, kTeal);
    EXPECT_EQ(s.border_colors.top, kTeal);
  }
}

TEST(CurrentColor, every_follower_takes_the_colour) {
  struct Case {
    uint8_t code;
    std::optional<uint32_t> (*read)(const style::ComputedStyle&);
  };
  const std::vector<Case> cases = {
      {109, [](const style::ComputedStyle& s) { return std::optional(s.border_colors.top); }},
      {112, [](const style::ComputedStyle& s) { return std::optional(s.border_colors.left); }},
      {96, [](const style::ComputedStyle& s) { return s.logical.border_start_color; }},
      {97, [](const style::ComputedStyle& s) { return s.logical.border_end_color; }},
      {56, [](const style::ComputedStyle& s) { return std::optional(s.outline_color); }},
      {102, [](const style::ComputedStyle& s) { return std::optional(s.background_color); }},
      {134, [](const style::ComputedStyle& s) { return s.text_decoration_color; }},
      {143, [](const style::ComputedStyle& s) { return s.caret_color; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    style::ComputedStyle s;
    ASSERT_EQ(s.apply(c.code, style::value::CurrentColor{}), style::ApplyResult::Applied);
    resolve_current_color(s, kTeal);
    EXPECT_EQ(c.read(s), kTeal);
    // A fixed colour stops the following.
    set_color(s, c.code, kRed);
    resolve_current_color(s, 0x123456FFu);
    EXPECT_EQ(c.read(s), kRed);
  }
}

TEST(CurrentColor, pending_texts_are_evaluated_with_the_colour_and_kept) {
  style::ComputedStyle s;
  const auto value = css::keyword_value(47, style::StyleInput::text("0 0 4px CurrentColor"));
  ASSERT_TRUE(value.has_value());
  ASSERT_EQ(s.apply(47, *value), style::ApplyResult::Applied);
  ASSERT_EQ(s.source_texts.size(), 1u);
  resolve_current_color(s, 0x11223344u);
  ASSERT_TRUE(s.paint_layers);
  ASSERT_EQ(s.paint_layers->box_shadows.size(), 1u);
  EXPECT_EQ(s.paint_layers->box_shadows[0].color, 0x11223344u);
  ASSERT_EQ(s.source_texts.size(), 1u) << "kept for the next resolution";
  resolve_current_color(s, kRed);
  EXPECT_EQ(s.paint_layers->box_shadows[0].color, kRed);
}

TEST(CurrentColor, only_the_first_64_marked_shadows_take_the_colour) {
  style::ComputedStyle s;
  std::vector<style::BoxShadowLayer> layers(70);
  style::PaintLayers::set_box_shadows(s, layers);
  s.box_shadow_current_color_mask = ~uint64_t{0};
  const style::SharedPaintLayers before = s.paint_layers;
  resolve_current_color(s, kTeal);
  EXPECT_EQ(s.paint_layers->box_shadows[63].color, kTeal);
  EXPECT_EQ(s.paint_layers->box_shadows[64].color, 0x000000FFu);
  EXPECT_EQ(before->box_shadows[0].color, 0x000000FFu) << "the shared record is not changed";
}

TEST(CurrentColor, only_marked_drop_shadows_take_the_colour) {
  style::ComputedStyle s;
  std::vector<style::FilterLayer> filters(3);
  filters[0].kind = css::FilterKind::DropShadow;
  filters[1].kind = css::FilterKind::Blur;
  filters[2].kind = css::FilterKind::DropShadow;
  style::PaintLayers::set_filters(s, filters);
  s.filter_current_color_mask = 0x3;
  resolve_current_color(s, kTeal);
  EXPECT_EQ(s.paint_layers->filters[0].color, kTeal);
  EXPECT_EQ(s.paint_layers->filters[1].color, 0u);
  EXPECT_EQ(s.paint_layers->filters[2].color, 0u);
}

TEST(CurrentColor, inline_color_reads_only_the_last_colour_entry) {
  using style::decl::Value;
  struct Case {
    const char* name;
    std::vector<style::StyleDecl> list;
    std::pair<bool, uint32_t> result;
  };
  const std::vector<Case> cases = {
      {"none", {Value{102, style::value::Color{kRed}}}, {false, 0}},
      {"rgba", {Value{126, style::value::Color{kRed}}}, {true, kRed}},
      {"last wins", {Value{126, style::value::Color{kRed}}, Value{126, style::value::Color{kTeal}}}, {true, kTeal}},
      {"keyword after rgba",
       {Value{126, style::value::Color{kRed}}, Value{126, style::value::CurrentColor{}}},
       {false, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inline_color(c.list), c.result);
  }
}

TEST(CurrentColor, clearing_background_images_without_any_changes_nothing) {
  style::ComputedStyle s;
  clear_background_images(s);
  EXPECT_EQ(s.paint_layers, nullptr);
  style::PaintLayers::set_box_shadows(s, {style::BoxShadowLayer{}});
  const style::SharedPaintLayers before = s.paint_layers;
  clear_background_images(s);
  EXPECT_EQ(s.paint_layers, before) << "no image layers: the record is kept";
  css::Gradient g;
  g.stops = {{}, {}};
  style::PaintLayers::set_background_images(s, {g});
  const style::SharedPaintLayers with_image = s.paint_layers;
  clear_background_images(s);
  EXPECT_TRUE(s.paint_layers->background_images.empty());
  EXPECT_EQ(s.paint_layers->box_shadows.size(), 1u);
  EXPECT_EQ(with_image->background_images.size(), 1u);
}

TEST(CurrentColor, early_entries_are_default_values) {
  style::ComputedStyle s;
  apply_early_inline({style::decl::Value{102, style::value::Color{kRed}},
                      style::decl::DefaultValue{56, style::value::Color{kTeal}}},
                     s);
  EXPECT_EQ(s.outline_color, kTeal);
  EXPECT_EQ(s.background_color, 0u);
  apply_late_inline({style::decl::Value{102, style::value::Color{kRed}},
                     style::decl::DefaultValue{56, style::value::Color{0x1u}}},
                    s);
  EXPECT_EQ(s.background_color, kRed);
  EXPECT_EQ(s.outline_color, kTeal);
}

}  // namespace
}  // namespace kiz_core::core::classes
