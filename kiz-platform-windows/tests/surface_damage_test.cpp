// The damage a frame redraws: where queued views were last painted and where
// they paint now, queued rectangles, and the growth over views whose layer
// reads the pixels behind them.
#include <kiz_platform_windows/surface.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <kiz_core/core/paint_style.hpp>
#include <kiz_platform_windows/anim.hpp>

namespace kiz_platform_windows::view {
inline void PrintTo(const Bounds& b, std::ostream* os) {
  *os << "(" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << ")";
}
}  // namespace kiz_platform_windows::view
namespace kiz_platform_windows::render {
inline void PrintTo(const PixelRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace kiz_platform_windows::render

namespace {

using kiz_core::core::PaintStyle;
using kiz_core::transform::TransformKind;
using kiz_platform_windows::render::PixelRect;
using kiz_platform_windows::surface::Surface;
using namespace kiz_platform_windows::view;

using Damage = std::optional<std::vector<Bounds>>;

// A surface with a 200 x 100 root; views are mounted under the root.
struct Scene {
  std::shared_ptr<Surface> surface = Surface::make();
  Scene() { surface->root_view->state_mut()->frame = Frame{0, 0, 200, 100}; }
  ViewRef add(uint32_t id, Frame frame, const ViewRef& parent = nullptr, uint8_t kind = 0) {
    ViewRef v = View::make(id, kind);
    v->state_mut()->frame = frame;
    View::insert_child(parent ? parent : surface->root_view, v, nullptr);
    surface->mount_table->insert(id, v);
    return v;
  }
  // painted: the renderer drew `v` at `bounds`.
  static void painted(const ViewRef& v, Bounds bounds) {
    v->painted_bounds = bounds;
    View::flag_painted_up(v);
  }
  // settle: the frame that took the queued damage.
  void settle() { (void)surface->take_dirty_rects(); }
};

void style(const ViewRef& v, const PaintStyle& p) {
  v->state_mut()->paint->style = std::make_shared<const PaintStyle>(p);
}

void move_to(const ViewRef& v, float x, float y) {
  {
    auto s = v->state_mut();
    s->frame.x = x;
    s->frame.y = y;
  }
  View::mark_ancestors(v);
}

TEST(SurfaceDamage, FullRedrawOrNothingQueuedGivesNone) {
  Scene s;
  ViewRef a = s.add(2, {10, 10, 20, 20});
  ViewRef b = s.add(3, {40, 10, 20, 20});
  View::mark_ancestors(a, InvalidateRect{Frame{0, 0, 2, 2}});
  Surface::invalidate(*s.surface);
  EXPECT_EQ(s.surface->take_dirty_rects(), Damage{}) << "a full redraw";
  EXPECT_FALSE(s.surface->full_redraw);
  EXPECT_FALSE(a->repaint_queued);
  EXPECT_FALSE(b->repaint_queued);
  const auto left = s.surface->take_dirty();
  EXPECT_TRUE(left.views.empty() && left.rects.empty()) << "the queues were emptied";
  EXPECT_EQ(s.surface->take_dirty_rects(), Damage{}) << "no damage at all is a full redraw";
}

TEST(SurfaceDamage, ChangedViewsDamageWhereTheyWereAndWhereTheyAre) {
  // Paint bounds reach one DIP beyond the frame.
  Scene s;
  ViewRef a = s.add(2, {10, 20, 30, 40});
  s.settle();
  Scene::painted(a, {9, 19, 41, 61});
  move_to(a, 100, 20);
  EXPECT_EQ(s.surface->take_dirty_rects(), (Damage{{{9, 19, 41, 61}, {99, 19, 131, 61}}})) << "moved";

  // A child that overflows its container moves with it.
  ViewRef p = s.add(3, {0, 0, 10, 10});
  ViewRef c = s.add(4, {50, 50, 10, 10}, p);
  s.settle();
  Scene::painted(p, {-1, -1, 11, 11});
  Scene::painted(c, {49, 49, 61, 61});
  move_to(p, 5, 0);
  EXPECT_EQ(s.surface->take_dirty_rects(), (Damage{{{-1, -1, 61, 61}, {4, -1, 66, 61}}}))
      << "the subtree's old area and its new reach";

  // A removed view damages only its old area.
  View::remove_from_parent(c);
  EXPECT_EQ(s.surface->take_dirty_rects(), (Damage{{{49, 49, 61, 61}}})) << "removed";

  // A view that never painted and left again: nothing to redraw.
  ViewRef d = s.add(5, {0, 0, 5, 5});
  View::remove_from_parent(d);
  EXPECT_EQ(s.surface->take_dirty_rects(), Damage{}) << "no damage means a full redraw";
}

TEST(SurfaceDamage, RectanglesFollowTheViewsTransform) {
  Scene s;
  ViewRef scroll = s.add(2, {10, 10, 100, 80}, nullptr, kind::kScroll);
  ViewRef row = s.add(3, {0, 30, 100, 20}, scroll);
  s.settle();
  scroll->state_mut()->scroll->offset = {0, 25};
  View::mark_ancestors(row, InvalidateRect{Frame{5, 5, 10, 4}});
  EXPECT_EQ(s.surface->take_dirty_rects(), (Damage{{{15, 20, 25, 24}}}))
      << "(5, 5) in the row is (10 + 5, 10 + 30 - 25 + 5) in the window";
}

TEST(SurfaceDamage, TransformedViewsGiveTheirBoundingBoxOrAFullRedraw) {
  Scene s;
  ViewRef turned = s.add(2, {50, 30, 40, 40});
  s.settle();
  turned->state_mut()->animation = std::make_shared<kiz_platform_windows::anim::ViewAnimator>();
  turned->state_mut()->animation->rotation = 0.78539816f;  // 45 degrees about the centre
  View::mark_ancestors(turned);
  const Damage rotated = s.surface->take_dirty_rects();
  ASSERT_TRUE(rotated && rotated->size() == 1u);
  const float r = 21.0f * std::sqrt(2.0f);  // half the diagonal of the 42 x 42 paint bounds
  EXPECT_NEAR((*rotated)[0].left, 70 - r, 1e-3);
  EXPECT_NEAR((*rotated)[0].top, 50 - r, 1e-3);
  EXPECT_NEAR((*rotated)[0].right, 70 + r, 1e-3);
  EXPECT_NEAR((*rotated)[0].bottom, 50 + r, 1e-3);

  // Under a parent with perspective the damage is not a rectangle.
  PaintStyle tilted;
  tilted.components[0] = {400.0f, TransformKind::Perspective};
  tilted.components[1] = {30.0f, TransformKind::RotateY};
  tilted.component_count = 2;
  ViewRef parent = s.add(3, {0, 0, 100, 100});
  ViewRef child = s.add(4, {10, 10, 10, 10}, parent);
  style(parent, tilted);
  s.settle();
  View::mark_ancestors(child);
  EXPECT_EQ(s.surface->take_dirty_rects(), Damage{}) << "perspective";

  // A view with content that may paint anywhere and no clip.
  struct Anywhere final : ContentProvider {
    void draw(kiz_platform_windows::render::DrawContext&, const std::array<float, 4>&) override {}
    bool hit(float, float, const std::array<float, 4>&) const override { return false; }
  };
  ViewRef open = s.add(5, {0, 0, 10, 10});
  s.settle();
  View::set_content(open, std::make_shared<Anywhere>(), {0, 0, 10, 10});
  EXPECT_EQ(s.surface->take_dirty_rects(), Damage{}) << "unbounded";
}

struct BackdropCase {
  std::string name;
  std::vector<uint32_t> nodes;
  std::vector<PixelRect> region;
  std::vector<PixelRect> want;
};

TEST(SurfaceDamage, BackdropViewsJoinTheRegionWhole) {
  // Window bounds: A (19, 19, 41, 41); B (37, 19, 59, 41) overlaps only A;
  // C reads no backdrop; node 9 is not mounted.
  const std::vector<BackdropCase> cases = {
      {"overlapping, then one overlapping the first", {2, 3}, {{0, 0, 20, 20}}, {{0, 0, 59, 41}}},
      {"the second found in the next pass", {3, 2}, {{0, 0, 20, 20}}, {{0, 0, 59, 41}}},
      {"touching only", {2, 3}, {{0, 0, 19, 19}}, {{0, 0, 19, 19}}},
      {"the region is simplified", {}, {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}},
  };
  for (const BackdropCase& c : cases) {
    Scene s;
    PaintStyle blend;
    blend.mix_blend_mode = 1;
    style(s.add(2, {20, 20, 20, 20}), blend);
    style(s.add(3, {38, 20, 20, 20}), blend);
    *s.surface->backdrop_nodes.write() = c.nodes;
    EXPECT_EQ(s.surface->expand_for_backdrops(1.0f, 200, 100, c.region), c.want) << c.name;
  }
}

TEST(SurfaceDamage, BackdropListForgetsGoneViews) {
  Scene s;
  PaintStyle blend;
  blend.mix_blend_mode = 1;
  style(s.add(2, {20, 20, 20, 20}), blend);
  s.add(4, {0, 0, 5, 5});
  ViewRef stopped = s.add(5, {0, 0, 5, 5});
  style(stopped, blend);
  style(stopped, PaintStyle{});
  *s.surface->backdrop_nodes.write() = {9, 2, 4, 5};
  EXPECT_EQ(s.surface->expand_for_backdrops(2.0f, 400, 200, {{0, 0, 40, 40}}),
            (std::vector<PixelRect>{{0, 0, 82, 82}}))
      << "A's bounds at scale 2: (38, 38, 82, 82)";
  EXPECT_EQ(*s.surface->backdrop_nodes.read(), (std::vector<uint32_t>{2}));
}

}  // namespace
