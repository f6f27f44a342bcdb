#include <kiz_platform_windows/decor/child_walk.hpp>
#include <kiz_platform_windows/decor/decor_rules.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <kiz_platform_windows/view.hpp>

namespace {

using namespace kiz_platform_windows::decor;
using kiz_core::core::PaintStyle;
using kiz_core::css::FilterKind;
using kiz_core::style::BoxShadowLayer;
using kiz_core::style::PaintLayers;
namespace view = kiz_platform_windows::view;

PaintStyle with_layers(PaintLayers layers) {
  PaintStyle p;
  p.paint_layers = std::make_shared<const PaintLayers>(std::move(layers));
  return p;
}

TEST(DecorRules, ink_overflow_counts_outline_outer_shadows_and_filters) {
  struct Case {
    const char* name;
    PaintStyle decor;
    float want;
  };
  PaintStyle outline_inside;
  outline_inside.outline_width = 2;
  outline_inside.outline_offset = -5;
  outline_inside.outline_color = 0x000000FF;
  PaintStyle outline_out = outline_inside;
  outline_out.outline_offset = 1.5f;
  PaintStyle invisible_outline = outline_out;
  invisible_outline.outline_color = 0x12345600;
  const Case cases[] = {
      {"nothing", PaintStyle{}, 0},
      {"outline pulled inside", outline_inside, 0},
      {"outline outside, rounded up", outline_out, 4},
      {"transparent outline", invisible_outline, 0},
      {"shadow blur 4 offset (3, -6) spread 1", with_layers({{{3, -6, 4, 1, 0x000000FF, false}}, {}, {}, {}, {}}), 13},
      {"inset shadow adds nothing", with_layers({{{3, -6, 4, 1, 0x000000FF, true}}, {}, {}, {}, {}}), 0},
      {"transparent shadow adds nothing", with_layers({{{3, -6, 4, 1, 0x00000000, false}}, {}, {}, {}, {}}), 0},
      {"blur filter 3 x radius", with_layers({{}, {}, {{FilterKind::Blur, 2, 0, 0, 0}}, {}, {}}), 6},
      {"drop shadow filter", with_layers({{}, {}, {{FilterKind::DropShadow, 2, -3, 2, 0x000000FF}}, {}, {}}), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(ink_overflow(c.decor), c.want);
  }
}

TEST(DecorRules, effective_filters) {
  struct Case {
    FilterLayer filter;
    bool effective;
  };
  const Case cases[] = {
      {{FilterKind::Blur, 0, 0, 0, 0}, false},        {{FilterKind::Blur, 0.5f, 0, 0, 0}, true},
      {{FilterKind::Grayscale, 0, 0, 0, 0}, false},   {{FilterKind::Grayscale, 0.3f, 0, 0, 0}, true},
      {{FilterKind::Brightness, 1, 0, 0, 0}, false},  {{FilterKind::Brightness, 1.2f, 0, 0, 0}, true},
      {{FilterKind::DropShadow, 2, 2, 2, 0x00000000}, false},
      {{FilterKind::DropShadow, 2, 2, 2, 0x00000001}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.filter.kind));
    EXPECT_EQ(filter_is_effective(c.filter), c.effective);
  }
  PaintStyle blend;
  blend.mix_blend_mode = 1;
  EXPECT_TRUE(has_effects(blend));
  EXPECT_FALSE(has_effects(with_layers({{}, {}, {{FilterKind::Grayscale, 0, 0, 0, 0}}, {}, {}})));
}

TEST(DecorRules, opaque_solid_rounded_border_shrinks_the_background) {
  const Radii r{8, 8, 8, 8};
  const BorderRecord opaque{{4, 2, 4, 4}, {0xFF, 0xFF, 0xFF, 0xFF}};
  const auto shrunk = background_shape(100, 50, r, opaque, kiz_core::core::kBorderSolid);
  EXPECT_EQ(shrunk.rect, (RectF{1, 1, 98, 48}));
  EXPECT_FLOAT_EQ(shrunk.radii[0], 7.0f);

  const BorderRecord translucent{{4, 2, 4, 4}, {0xFF, 0xFF, 0x80, 0xFF}};
  EXPECT_EQ(background_shape(100, 50, r, translucent, 0).rect, (RectF{0, 0, 100, 50}));
  EXPECT_EQ(background_shape(100, 50, r, opaque, kiz_core::core::kBorderDashed).rect, (RectF{0, 0, 100, 50}));
  EXPECT_EQ(background_shape(100, 50, {0, 0, 0, 0}, opaque, 0).rect, (RectF{0, 0, 100, 50}));
}

TEST(DecorRules, padding_box_has_elliptical_inner_radii) {
  const auto p = padding_box(100, 50, {10, 10, 10, 10}, {2, 4, 6, 8});
  EXPECT_EQ(p.rect, (RectF{8, 2, 88, 42}));
  EXPECT_EQ(p.radii[0], (Point{2, 8}));   // top-left: 10 - left, 10 - top
  EXPECT_EQ(p.radii[2], (Point{6, 4}));   // bottom-right: 10 - right, 10 - bottom
}

TEST(DecorRules, outline_ring_rectangles) {
  const auto ring = outline_ring(40, 20, {4, 0, 4, 0}, 2, 3);
  ASSERT_TRUE(ring.has_value());
  EXPECT_EQ(ring->outer.rect, (RectF{-5, -5, 50, 30}));
  EXPECT_EQ(ring->outer.radii[0], (Point{9, 9}));
  EXPECT_EQ(ring->outer.radii[1], (Point{0, 0}));
  ASSERT_TRUE(ring->inner.has_value());
  EXPECT_EQ(ring->inner->rect, (RectF{-3, -3, 46, 26}));
  EXPECT_FALSE(outline_ring(10, 10, {0, 0, 0, 0}, 2, -8).has_value());
  const auto no_hole = outline_ring(10, 10, {0, 0, 0, 0}, 4, -5);
  ASSERT_TRUE(no_hole.has_value());
  EXPECT_FALSE(no_hole->inner.has_value());
}

TEST(DecorRules, backdrop_pixel_rectangle) {
  struct Case {
    const char* name;
    float x, y, w, h, scale;
    std::optional<PixelRect> want;
  };
  const Case cases[] = {
      {"(0.3, 0.3, 1, 1) at scale 2", 0.3f, 0.3f, 1, 1, 2, PixelRect{0, 0, 3, 3}},
      {"left of the target", -20, 0, 10, 10, 1, std::nullopt},
      {"above the target", 0, -20, 10, 10, 1, std::nullopt},
      {"clamped to the target", 90, 90, 50, 50, 1, PixelRect{90, 90, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(backdrop_pixel_rect(c.x, c.y, c.w, c.h, c.scale, 100, 100), c.want);
  }
}

TEST(DecorRules, backface_of_a_view_turned_half_round_faces_the_viewer) {
  Matrix4 turned;  // rotateY(180 degrees)
  turned.m[0][0] = -1;
  turned.m[2][2] = -1;
  EXPECT_TRUE(backface_faces_viewer(turned));
  EXPECT_FALSE(backface_faces_viewer(Matrix4::identity()));
  Matrix4 flat;  // scale to nothing: |det| too small, passes
  flat.m[0][0] = 0;
  EXPECT_FALSE(backface_faces_viewer(flat));
}

TEST(DecorRules, scroll_thumb_geometry) {
  view::ScrollState s;
  s.content_size = {100, 400};
  auto t = scroll_thumb_rect(s, 100, 100);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->rect, (RectF{95, 2, 3, 32}));  // 100 x 96 / 400 = 24, raised to 32
  EXPECT_FLOAT_EQ(t->free, 64.0f);

  s.offset.y = 300;  // at the end
  EXPECT_FLOAT_EQ(scroll_thumb_rect(s, 100, 100)->rect.y, 66.0f);
  s.offset.y = 320;  // overscrolled by 20: shorter, still at least 32
  EXPECT_FLOAT_EQ(scroll_thumb_rect(s, 100, 100)->rect.height, 32.0f);

  view::ScrollState h;
  h.horizontal = true;
  h.mirrored = true;
  h.content_size = {1000, 50};
  const auto ht = scroll_thumb_rect(h, 200, 50);
  ASSERT_TRUE(ht.has_value());
  EXPECT_FLOAT_EQ(ht->rect.y, 45.0f);
  EXPECT_FLOAT_EQ(ht->rect.x, 200 - 2 - ht->rect.width);

  view::ScrollState fits;
  fits.content_size = {100, 100.4f};
  EXPECT_FALSE(scroll_thumb_rect(fits, 100, 100).has_value());
}

TEST(DecorRules, thumb_colours_scale_with_visibility) {
  const auto light = thumb_colors(false, 0.5f);
  EXPECT_EQ(light.thumb & 0xFF, 57u);
  EXPECT_EQ(light.halo & 0xFF, 55u);
  EXPECT_EQ(light.halo >> 8, 0xFFFFFFu);
  const auto dark = thumb_colors(true, 2.0f);
  EXPECT_EQ(dark.thumb, 0xFFFFFFFFu);
  EXPECT_EQ(thumb_colors(true, NAN).thumb & 0xFF, 0u);
}

TEST(DecorRules, refresh_petals_grow_with_the_pull_and_spin) {
  EXPECT_FALSE(refresh_petals(0, 0, true, true, 100, false).has_value()) << "at rest";
  EXPECT_FALSE(refresh_petals(-20, 0, false, false, 100, false).has_value()) << "not enabled";
  const auto half = refresh_petals(-32, 0, false, true, 100, false);
  ASSERT_TRUE(half.has_value());
  EXPECT_EQ(half->count, 4u);
  EXPECT_FLOAT_EQ(petal_alpha(*half, 0, 0), 0.8f);
  EXPECT_EQ(half->centre, (Point{50, 4}));
  const auto full = refresh_petals(-100, 0, false, true, 100, true);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->count, 8u);
  EXPECT_EQ(full->grey, 255);
  EXPECT_FLOAT_EQ(petal_alpha(*full, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(petal_alpha(*full, 1, 0), 65.0f / 255.0f);
  EXPECT_FLOAT_EQ(petal_alpha(*full, 1, kPetalStep * 1.01f), 1.0f) << "the bright petal moved on";
}

// --- Child walk ---------------------------------------------------------

view::ViewRef make(std::uint32_t id, view::Frame frame, PaintStyle style = {}, std::uint8_t kind = 0) {
  auto v = view::View::make(id, kind);
  auto s = v->state_mut();
  s->frame = frame;
  s->paint->opacity = style.opacity;
  s->paint->style = std::make_shared<const PaintStyle>(std::move(style));
  return v;
}

TEST(DecorChildWalk, child_position_follows_scroll_offset_and_mirroring) {
  auto parent = make(1, {0, 0, 300, 200}, {}, view::kind::kScroll);
  auto child = make(2, {10, 20, 100, 10});
  child->state_mut()->translation = {0, 5};
  parent->state_mut()->scroll->offset = {0, 100};
  EXPECT_EQ(child_position(*parent->state(), *child->state()), (Point{10, -75}));

  auto rtl = make(3, {0, 0, 300, 200}, {}, view::kind::kScroll);
  rtl->state_mut()->scroll->mirrored = true;
  auto c2 = make(4, {20, 0, 100, 10});
  EXPECT_EQ(child_position(*rtl->state(), *c2->state()), (Point{180, 0}));
}

TEST(DecorChildWalk, paint_bounds_of_a_plain_view_and_its_children) {
  auto v = make(1, {0, 0, 100, 50});
  EXPECT_EQ(paint_bounds(*v), (Bounds{-1, -1, 101, 51}));

  auto child = make(2, {90, 40, 30, 30});
  view::View::insert_child(v, child, nullptr);
  EXPECT_EQ(paint_bounds(*v), (Bounds{-1, -1, 121, 71}));

  PaintStyle clip;
  clip.overflow_hidden = true;
  auto clipped = make(3, {0, 0, 100, 50}, clip);
  view::View::insert_child(clipped, make(4, {90, 40, 30, 30}), nullptr);
  EXPECT_EQ(paint_bounds(*clipped), (Bounds{-1, -1, 101, 51}));
}

TEST(DecorChildWalk, hidden_and_transparent_children_never_count) {
  auto v = make(1, {0, 0, 10, 10});
  auto hidden = make(2, {0, 0, 500, 500});
  hidden->state_mut()->hidden = true;
  PaintStyle transparent;
  transparent.opacity = 0.0f;
  auto clear = make(3, {0, 0, 500, 500}, transparent);
  view::View::insert_child(v, hidden, nullptr);
  view::View::insert_child(v, clear, nullptr);
  EXPECT_TRUE(subtree_is_empty(*v));
  EXPECT_EQ(paint_bounds(*v), (Bounds{-1, -1, 11, 11}));
}

TEST(DecorChildWalk, a_clipping_empty_child_hides_its_own_children) {
  PaintStyle clip;
  clip.overflow_hidden = true;
  auto v = make(1, {0, 0, 10, 10});
  auto empty_clip = make(2, {0, 0, 0, 0}, clip);
  view::View::insert_child(empty_clip, make(3, {0, 0, 50, 50}), nullptr);
  view::View::insert_child(v, empty_clip, nullptr);
  EXPECT_TRUE(subtree_is_empty(*v));

  auto open = make(4, {0, 0, 10, 10});
  auto empty = make(5, {0, 0, 0, 0});
  view::View::insert_child(empty, make(6, {0, 0, 50, 50}), nullptr);
  view::View::insert_child(open, empty, nullptr);
  EXPECT_FALSE(subtree_is_empty(*open));
}

TEST(DecorChildWalk, a_view_with_attachments_may_paint_anywhere) {
  struct Nothing : view::ContentProvider {
    void draw(kiz_platform_windows::render::DrawContext&, const std::array<float, 4>&) override {}
    bool hit(float, float, const std::array<float, 4>&) const override { return false; }
  };
  auto v = make(1, {0, 0, 10, 10});
  v->state_mut()->contents.push_back({std::make_shared<Nothing>(), {0, 0, 5, 5}});
  EXPECT_FALSE(paint_bounds(*v).has_value());
}

}  // namespace
