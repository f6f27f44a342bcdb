// Hit testing through translated, transformed, clipped and scrolled views,
// pointer-events modes and hit slop; point mapping and visible rectangles.
#include <kiz_platform_windows/hit_test.hpp>

#include <gtest/gtest.h>

#include <cmath>

#include "input_fixture.hpp"

namespace {

using namespace input_testing;
namespace input = kpw::input;
using kiz_core::transform::TransformKind;
using kpw::view::Frame;

void scale_by(const ViewRef& v, float factor) {
  set_paint(v, [&](kiz_core::core::PaintStyle& p) {
    p.components[0] = {factor, TransformKind::Scale};
    p.component_count = 1;
  });
}

TEST(MapPoint, InvertsTranslationAndScaleAndRefusesSingularMatrices) {
  kpw::view::Matrix4 m = kpw::view::Matrix4::translation(10, 20, 0);
  m.m[0][0] = 2;
  m.m[1][1] = 4;
  const auto p = input::mat4_unmap_point(m, 30, 60);  // (x * 2 + 10, y * 4 + 20)
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->x, 10);
  EXPECT_FLOAT_EQ(p->y, 10);

  m.m[0][0] = 0;  // a scale of 0 has no inverse
  EXPECT_FALSE(input::mat4_unmap_point(m, 30, 60));

  kpw::view::Matrix4 behind = kpw::view::Matrix4::identity();
  behind.m[3][3] = -1;  // every point lies behind the viewer
  EXPECT_FALSE(input::mat4_unmap_point(behind, 1, 1));
}

// The tree of the table below, in window coordinates:
//   root 400 x 800
//   ├ 2  at (10, 10) 100 x 100, translated by (5, 0), slop 10 on every side
//   ├ 3  scroll view (kind 3) at (0, 200) 200 x 100, scrolled to y 50
//   │  └ 4  at (0, 0) 200 x 400 (content; only 200..300 of the window shows)
//   ├ 5  at (100, 400) 100 x 100 scaled 2 about its centre (50..250 wide)
//   ├ 6  at (300, 0) 100 x 100, pointerEvents children only
//   │  └ 7  at (0, 0) 50 x 50
//   ├ 8  at (300, 200) 100 x 100, pointerEvents self only
//   │  └ 9  at (0, 0) 50 x 50
//   ├ 10 at (300, 400) 100 x 100, pointerEvents none
//   ├ 11 at (0, 600) 0 x 0, does not clip
//   │  └ 12 at (0, 0) 100 x 100 (outside its parent's box)
//   └ 13 at (300, 600) 100 x 100, hidden
struct Tree {
  std::shared_ptr<kpw::surface::Surface> surface = make_surface();
  Tree() {
    const ViewRef& root = surface->root_view;
    ViewRef a = add_view(root, 2, {10, 10, 100, 100});
    {
      auto s = a->state_mut();
      s->translation = {5, 0};
      s->hit_rect = Frame{-10, -10, 120, 120};
    }
    ViewRef scroller = add_view(root, 3, {0, 200, 200, 100}, {}, kpw::view::kind::kScroll);
    add_view(scroller, 4, {0, 0, 200, 400});
    scroller->state_mut()->scroll->offset = {0, 50};
    scale_by(add_view(root, 5, {100, 400, 100, 100}), 2);
    ViewRef children_only = add_view(root, 6, {300, 0, 100, 100});
    set_paint(children_only, [](auto& p) { p.pointer_events = 2; });
    add_view(children_only, 7, {0, 0, 50, 50});
    ViewRef self_only = add_view(root, 8, {300, 200, 100, 100});
    set_paint(self_only, [](auto& p) { p.pointer_events = 3; });
    add_view(self_only, 9, {0, 0, 50, 50});
    set_paint(add_view(root, 10, {300, 400, 100, 100}), [](auto& p) { p.pointer_events = 1; });
    ViewRef empty = add_view(root, 11, {0, 600, 0, 0});
    add_view(empty, 12, {0, 0, 100, 100});
    add_view(root, 13, {300, 600, 100, 100})->state_mut()->hidden = true;
  }
};

TEST(HitTest, FindsTheRightViewThroughTransformsClipsScrollsAndModes) {
  Tree t;
  struct Case {
    const char* what;
    float x, y;
    uint32_t node;  // 1 the root (nothing else under the point)
  };
  const Case cases[] = {
      {"inside a translated view", 16, 20, 2},
      {"left of the translation, within the slop", 6, 20, 2},
      {"9 px left of the edge: slop 10", 6, 50, 2},
      {"past the slop", 2, 50, 1},
      {"scrolled content under the scroll view", 50, 210, 4},
      {"content scrolled out above the clip", 50, 190, 1},
      {"scaled view, inside only after scaling", 60, 360 + 50, 5},
      {"scaled view, beyond its scaled box", 40, 400, 1},
      {"children only: the child", 310, 10, 7},
      {"children only: never the view itself", 380, 80, 1},
      {"self only: children are not searched", 310, 210, 8},
      {"pointerEvents none", 350, 450, 1},
      {"child outside a non-clipping parent without overflow rect", 50, 650, 1},
      {"hidden", 350, 650, 1},
      {"past the right edge, within the slop", 115, 50, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    input::HitResult r = input::hit_at(*t.surface, c.x, c.y, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.view->node_id(), c.node);
  }
}

TEST(HitTest, RightAndBottomEdgesAreOutside) {
  auto s = make_surface();
  ViewRef v = add_view(s->root_view, 2, {0, 0, 100, 50});
  EXPECT_EQ(input::hit_test(v, 99.9f, 49.9f, false).view, v);
  EXPECT_FALSE(input::hit_test(v, 100, 10, false));
  EXPECT_FALSE(input::hit_test(v, 10, 50, false));
  EXPECT_EQ(input::hit_test_plain(v, 99.9f, 49.9f), v);
  EXPECT_EQ(input::hit_test_plain(v, 100, 10), nullptr);
}

TEST(HitTest, ZeroScaleChildIsNeverHitAndDoesNotHideViewsBelow) {
  auto s = make_surface();
  ViewRef below = add_view(s->root_view, 2, {0, 0, 100, 100});
  scale_by(add_view(s->root_view, 3, {0, 0, 100, 100}), 0);
  EXPECT_EQ(input::hit_at(*s, 50, 50, false).view, below);
  EXPECT_EQ(input::hit_test_plain(s->root_view, 50, 50), below);
}

TEST(HitTest, LaterContentHandlerWinsAndSelfOnlyKeepsHandlers) {
  struct Box final : kpw::view::ContentProvider {
    void draw(kpw::render::DrawContext&, const std::array<float, 4>&) override {}
    bool hit(float x, float y, const std::array<float, 4>& r) const override {
      return x >= r[0] && y >= r[1] && x < r[0] + r[2] && y < r[1] + r[3];
    }
  };
  auto s = make_surface();
  ViewRef v = add_view(s->root_view, 2, {0, 0, 100, 100});
  set_paint(v, [](auto& p) { p.pointer_events = 3; });
  auto first = std::make_shared<Box>();
  auto second = std::make_shared<Box>();
  View::set_content(v, first, {0, 0, 60, 60});
  View::set_content(v, second, {20, 20, 60, 60});
  EXPECT_EQ(input::hit_at(*s, 30, 30, true).handler, second);
  EXPECT_EQ(input::hit_at(*s, 10, 10, true).handler, first);
  input::HitResult plain = input::hit_at(*s, 30, 30, false);
  EXPECT_EQ(plain.view, v);
  EXPECT_EQ(plain.handler, nullptr);
}

TEST(CoordinateMapping, RightToLeftScrollViewMirrorsItsChildren) {
  auto s = make_surface();
  ViewRef scroller = add_view(s->root_view, 2, {0, 0, 300, 100}, {}, kpw::view::kind::kScroll);
  ViewRef child = add_view(scroller, 3, {0, 0, 100, 100});
  {
    auto st = scroller->state_mut();
    st->scroll->horizontal = true;
    st->scroll->mirrored = true;
  }
  const auto o = input::child_origin(*scroller->state(), *child->state());
  EXPECT_FLOAT_EQ(o.x, 200);
  EXPECT_FLOAT_EQ(o.y, 0);
  EXPECT_EQ(input::hit_at(*s, 250, 50, false).view, child);
  EXPECT_EQ(input::hit_at(*s, 50, 50, false).view, scroller);
}

TEST(CoordinateMapping, LocalPointFollowsScrollOffsetAndInsets) {
  auto s = make_surface();
  ViewRef scroller = add_view(s->root_view, 2, {0, 100, 200, 200}, {}, kpw::view::kind::kScroll);
  ViewRef row = add_view(scroller, 3, {0, 300, 200, 50});
  {
    auto st = scroller->state_mut();
    st->scroll->offset = {0, 280};
    st->scroll->props.insets = {10, 0, 0, 0};
  }
  // Row top in the window: 100 + 10 + 300 - 280 = 130.
  const auto p = input::local_point(row, 20, 140);
  EXPECT_FLOAT_EQ(p.x, 20);
  EXPECT_FLOAT_EQ(p.y, 10);
  // A detached view keeps the window point.
  ViewRef loose = View::make(9, 0);
  const auto q = input::local_point(loose, 20, 140);
  EXPECT_FLOAT_EQ(q.y, 140);
}

TEST(VisibleRect, ClipsToScrollViewsAndFallsBackOnSingularTransforms) {
  auto s = make_surface();
  ViewRef scroller = add_view(s->root_view, 2, {0, 0, 200, 100}, {}, kpw::view::kind::kScroll);
  ViewRef row = add_view(scroller, 3, {0, 0, 200, 100});
  scroller->state_mut()->scroll->offset = {0, 50};
  const auto r = input::visible_rect(row);
  EXPECT_FLOAT_EQ(r[0], 0);
  EXPECT_FLOAT_EQ(r[1], 50);
  EXPECT_FLOAT_EQ(r[2], 200);
  EXPECT_FLOAT_EQ(r[3], 50);

  scale_by(row, 0);
  const auto whole = input::visible_rect(row);
  EXPECT_EQ(whole, (std::array<float, 4>{0, 0, 200, 100}));
}

TEST(PathQueries, WheelTargetReportsScrollViewsBeforeTheHandler) {
  auto s = make_surface();
  ViewRef outer = add_view(s->root_view, 2, {0, 0, 400, 400}, {EventKind::Wheel});
  ViewRef scroller = add_view(outer, 3, {0, 0, 400, 400}, {}, kpw::view::kind::kScroll);
  input::WheelTarget t = input::wheel_target(input::ancestors(scroller));
  EXPECT_EQ(t.view, outer);
  EXPECT_EQ(t.byte, 0);
  t = input::wheel_target(input::ancestors(outer));
  EXPECT_EQ(t.byte, 1);
  ViewRef plain = add_view(s->root_view, 4, {0, 0, 10, 10});
  t = input::wheel_target(input::ancestors(plain));
  EXPECT_EQ(t.view, nullptr);
  EXPECT_EQ(t.byte, 2);
}

TEST(PathQueries, FileDropTargetStopsAtDialogsAndTheRoot) {
  auto s = make_surface();
  EXPECT_EQ(input::file_drop_target_at(*s, 10, 10), nullptr);
  ViewRef listener = add_view(s->root_view, 2, {0, 0, 400, 400}, {EventKind::FileDrop});
  ViewRef dialog = add_view(listener, 3, {0, 0, 200, 200}, {}, kpw::view::kind::kPresentedContainer);
  ViewRef inner = add_view(dialog, 4, {0, 0, 100, 100});
  EXPECT_EQ(input::file_drop_target_at(*s, 300, 300), listener);
  EXPECT_EQ(input::file_drop_target_at(*s, 50, 50), nullptr);
  (void)inner;
}

}  // namespace
