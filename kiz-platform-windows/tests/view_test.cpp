// The view tree: insertion and removal, invalidation stamps and the hook,
// painted-bounds bookkeeping, content providers and the transform to the
// window.
#include <kiz_platform_windows/view.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <kiz_core/base/panic.hpp>

namespace {

using namespace kiz_platform_windows::view;

// An attached tree: a root with a hook that records what it is called with.
struct Tree {
  struct Call {
    View* view;
    Invalidation what;
  };
  ViewRef root = View::make(kRootNodeId, kind::kContainer);
  std::vector<Call> calls;

  Tree() {
    root->set_invalidation_hook(std::make_shared<InvalidationHook>(
        [this](const ViewRef& v, const Invalidation& w) { calls.push_back({v.get(), w}); }));
  }
  ViewRef add(uint32_t id, const ViewRef& parent, uint8_t k = kind::kContainer) {
    ViewRef v = View::make(id, k);
    View::insert_child(parent, v, nullptr);
    return v;
  }
};

std::vector<uint32_t> ids(const ViewRef& v) {
  std::vector<uint32_t> out;
  for (const ViewRef& c : View::children(*v)) out.push_back(c->node_id());
  return out;
}

void set_frame(const ViewRef& v, Frame f) { v->state_mut()->frame = f; }

TEST(View, NewViewStartsDetachedWithDefaults) {
  ViewRef v = View::make(7, kind::kText);
  EXPECT_EQ(View::parent(*v), nullptr);
  EXPECT_EQ(View::child_count(*v), 0u);
  EXPECT_FALSE(View::is_attached(*v));
  EXPECT_EQ(v->stamp, 0u);
  EXPECT_FALSE(v->painted_bounds);
  auto s = v->state();
  EXPECT_EQ(s->node_id, 7u);
  EXPECT_EQ(s->kind, kind::kText);
  EXPECT_FLOAT_EQ(s->presence, 1.0f);
  EXPECT_FLOAT_EQ(s->paint->opacity, 1.0f);
  EXPECT_EQ(s->paint->cursor, 0);
  EXPECT_FALSE(s->scroll);
  EXPECT_TRUE(s->events.empty());
  EXPECT_FLOAT_EQ(s->effective_opacity(), 1.0f);
}

TEST(View, OnlyScrollContainersGetScrollState) {
  EXPECT_TRUE(View::make(2, kind::kScroll)->state()->scroll);
  EXPECT_FALSE(View::make(2, kind::kContainer)->state()->scroll);
}

TEST(View, InsertBeforeAnchorOrAppend) {
  Tree t;
  ViewRef a = t.add(2, t.root), b = t.add(3, t.root);
  ViewRef c = View::make(4, 0), d = View::make(5, 0), stranger = View::make(9, 0);
  View::insert_child(t.root, c, a.get());
  EXPECT_EQ(ids(t.root), (std::vector<uint32_t>{4, 2, 3}));
  View::insert_child(t.root, d, stranger.get());  // not a child: appended
  EXPECT_EQ(ids(t.root), (std::vector<uint32_t>{4, 2, 3, 5}));
  EXPECT_EQ(View::parent(*d), t.root);
  EXPECT_TRUE(View::is_attached(*d));
}

TEST(View, InsertingAChildWithAParentMovesItAndDamagesTheOldArea) {
  Tree t;
  ViewRef p1 = t.add(2, t.root), p2 = t.add(3, t.root);
  ViewRef c = t.add(4, p1);
  c->painted_bounds = Bounds{1, 2, 3, 4};
  View::flag_painted_up(c);
  t.calls.clear();
  View::insert_child(p2, c, nullptr);
  EXPECT_TRUE(ids(p1).empty());
  EXPECT_EQ(ids(p2), (std::vector<uint32_t>{4}));
  // The removal marked the child while it was still reachable, then the
  // insertion marked it again.
  ASSERT_EQ(t.calls.size(), 2u);
  EXPECT_EQ(t.calls[0].view, c.get());
  EXPECT_TRUE(p2->subtree_painted);
  EXPECT_EQ(c->painted_bounds, (Bounds{1, 2, 3, 4}));
}

TEST(View, RemoveTwiceIsHarmless) {
  Tree t;
  ViewRef c = t.add(2, t.root);
  View::remove_from_parent(c);
  EXPECT_EQ(View::parent(*c), nullptr);
  t.calls.clear();
  View::remove_from_parent(c);
  EXPECT_TRUE(t.calls.empty());
  EXPECT_EQ(View::child_count(*t.root), 0u);
}

TEST(View, ViewListedTwiceIsRemovedEverywhere) {
  Tree t;
  ViewRef a = t.add(2, t.root), b = t.add(3, t.root);
  t.root->children_mut()->push_back(a);  // a direct list edit
  EXPECT_EQ(ids(t.root), (std::vector<uint32_t>{2, 3, 2}));
  View::remove_from_parent(a);
  EXPECT_EQ(ids(t.root), (std::vector<uint32_t>{3}));
  EXPECT_EQ(a.use_count(), 1);
}

TEST(View, MarkAncestorsStampsUpToTheRootAndCallsTheHook) {
  Tree t;
  ViewRef a = t.add(2, t.root), b = t.add(3, a), other = t.add(4, t.root);
  t.calls.clear();
  const uint64_t before = invalidation_counter();
  View::mark_ancestors(b, InvalidateRect{Frame{1, 2, 3, 4}});
  EXPECT_EQ(invalidation_counter(), before + 1);
  EXPECT_EQ(b->stamp, before + 1);
  EXPECT_EQ(a->stamp, before + 1);
  EXPECT_EQ(t.root->stamp, before + 1);
  EXPECT_LT(other->stamp, before + 1);
  ASSERT_EQ(t.calls.size(), 1u);
  EXPECT_EQ(t.calls[0].view, b.get());
  EXPECT_EQ(t.calls[0].what, Invalidation(InvalidateRect{Frame{1, 2, 3, 4}}));
}

TEST(View, DetachedTreeIsStampedButNoHookRuns) {
  Tree t;
  ViewRef top = View::make(2, 0);
  ViewRef leaf = View::make(3, 0);
  View::insert_child(top, leaf, nullptr);
  t.calls.clear();
  View::mark_ancestors(leaf);
  EXPECT_EQ(leaf->stamp, invalidation_counter());
  EXPECT_EQ(top->stamp, invalidation_counter());
  EXPECT_TRUE(t.calls.empty());
  EXPECT_FALSE(View::transform_to_root(leaf));
  EXPECT_FALSE(View::is_attached(*leaf));
}

TEST(View, QueuedViewIsStampedWithoutCallingTheHook) {
  Tree t;
  ViewRef a = t.add(2, t.root);
  a->repaint_queued = true;
  t.calls.clear();
  View::mark_ancestors(a);
  EXPECT_EQ(a->stamp, invalidation_counter());
  EXPECT_TRUE(t.calls.empty());
  a->repaint_queued = false;
  View::mark_ancestors(a);
  EXPECT_EQ(t.calls.size(), 1u);
}

TEST(View, InvalidateAncestorsLeavesTheViewsOwnStamp) {
  Tree t;
  ViewRef a = t.add(2, t.root), b = t.add(3, a);
  const uint64_t old = b->stamp;
  View::invalidate_ancestors(b);
  EXPECT_EQ(b->stamp, old);
  EXPECT_EQ(a->stamp, invalidation_counter());
  EXPECT_EQ(t.root->stamp, invalidation_counter());
}

TEST(View, PaintedBoundsCollectUnionAndClear) {
  Tree t;
  ViewRef a = t.add(2, t.root), b = t.add(3, a), c = t.add(4, a);
  b->painted_bounds = Bounds{10, 10, 20, 20};
  View::flag_painted_up(b);
  c->painted_bounds = Bounds{5, 15, 12, 40};
  View::flag_painted_up(c);
  EXPECT_EQ(View::collect_painted_bounds(*a), (Bounds{5, 10, 20, 40}));
  EXPECT_EQ(View::collect_painted_bounds(*t.root), (Bounds{5, 10, 20, 40}));
  View::clear_painted_bounds(*t.root);
  EXPECT_FALSE(t.root->subtree_painted);
  EXPECT_FALSE(b->painted_bounds);
  EXPECT_FALSE(c->subtree_painted);
}

TEST(View, CollectWithoutBoundsClearsTheFlag) {
  Tree t;
  ViewRef a = t.add(2, t.root), b = t.add(3, a);
  b->subtree_painted = true;  // stale flag, no bounds anywhere
  a->subtree_painted = true;
  EXPECT_FALSE(View::collect_painted_bounds(*a));
  EXPECT_FALSE(a->subtree_painted);
  EXPECT_FALSE(b->subtree_painted);
}

TEST(View, RemovalStoresTheSubtreeBoundsOnTheView) {
  Tree t;
  ViewRef a = t.add(2, t.root), b = t.add(3, a);
  b->painted_bounds = Bounds{0, 0, 8, 8};
  View::flag_painted_up(b);
  View::remove_from_parent(a);
  EXPECT_EQ(a->painted_bounds, (Bounds{0, 0, 8, 8}));
}

struct Provider final : ContentProvider {
  void draw(kiz_platform_windows::render::DrawContext&, const std::array<float, 4>&) override {}
  bool hit(float, float, const std::array<float, 4>&) const override { return false; }
};

TEST(View, SetContentKeepsOneEntryPerProvider) {
  Tree t;
  ViewRef a = t.add(2, t.root);
  auto p = std::make_shared<Provider>(), q = std::make_shared<Provider>();
  View::set_content(a, p, {1, 2, 3, 4});
  View::set_content(a, q, {0, 0, 0, 0});
  t.calls.clear();
  View::set_content(a, p, {5, 6, 7, 8});
  auto s = a->state();
  ASSERT_EQ(s->contents.size(), 2u);
  EXPECT_EQ(s->contents[0].provider, p);
  EXPECT_EQ(s->contents[0].params, (std::array<float, 4>{5, 6, 7, 8}));
  EXPECT_EQ(t.calls.size(), 1u);
}

TEST(View, TransformToRootAddsFramesTranslationsAndScrollOffsets) {
  Tree t;
  ViewRef a = t.add(2, t.root), scroll = t.add(3, a, kind::kScroll), leaf = t.add(4, scroll);
  set_frame(a, {10, 20, 300, 300});
  a->state_mut()->translation = {1, 2};
  set_frame(scroll, {5, 5, 100, 200});
  {
    auto s = scroll->state_mut();
    s->scroll->offset = {0, 50};
    s->scroll->props.insets = {8, 0, 0, 3};  // top, right, bottom, left
  }
  set_frame(leaf, {7, 100, 20, 10});
  auto m = View::transform_to_root(leaf);
  ASSERT_TRUE(m);
  // x: 1 + 10 + 5 + 7 + 3 = 26; y: 2 + 20 + 5 + 100 - (50 - 8) = 85.
  EXPECT_EQ(transform_point(*m, {0, 0}), (Point{26, 85}));
  EXPECT_EQ(transform_point(*m, {2, 3}), (Point{28, 88}));
}

TEST(View, TransformMirrorsChildrenOfRightToLeftScrollContainers) {
  Tree t;
  ViewRef scroll = t.add(3, t.root, kind::kScroll), leaf = t.add(4, scroll);
  set_frame(scroll, {0, 0, 200, 50});
  {
    auto s = scroll->state_mut();
    s->scroll->horizontal = true;
    s->scroll->mirrored = true;
    s->scroll->offset = {30, 0};
  }
  set_frame(leaf, {10, 0, 40, 50});
  auto m = View::transform_to_root(leaf);
  ASSERT_TRUE(m);
  // dx = 10 - 30 = -20, mirrored: 200 - (-20) - 40 = 180.
  EXPECT_EQ(transform_point(*m, {0, 0}), (Point{180, 0}));
}

TEST(View, EffectiveOpacityUsesTheOverrideAndPresence) {
  ViewRef v = View::make(2, 0);
  auto s = v->state_mut();
  s->paint->opacity = 0.5f;
  s->presence = 0.5f;
  EXPECT_FLOAT_EQ(s->effective_opacity(), 0.25f);
  s->overrides[override_slot::kOpacity] = Override::from_float(1.0f);
  EXPECT_FLOAT_EQ(s->effective_opacity(), 0.5f);
}

TEST(View, ConflictingStateAccessStops) {
  ViewRef v = View::make(2, 0);
  {
    auto w = v->state_mut();
    EXPECT_THROW((void)v->state(), kiz_core::base::Panic);
    EXPECT_THROW((void)v->state_mut(), kiz_core::base::Panic);
  }
  auto r1 = v->state();
  auto r2 = v->state();  // shared access may be held twice
  try {
    (void)v->state_mut();
    FAIL() << "no stop";
  } catch (const kiz_core::base::Panic& p) {
    EXPECT_NE(p.message().find("view state"), std::string::npos) << p.message();
    EXPECT_NE(p.message().find("view_test.cpp"), std::string::npos) << p.message();
  }
}

TEST(View, ReleasingAParentLeavesChildrenDetached) {
  ViewRef child = View::make(3, 0);
  {
    ViewRef parent = View::make(2, 0);
    View::insert_child(parent, child, nullptr);
  }
  EXPECT_EQ(View::parent(*child), nullptr);
  View::mark_ancestors(child);  // stops at the child itself
  EXPECT_EQ(child->stamp, invalidation_counter());
}

}  // namespace
