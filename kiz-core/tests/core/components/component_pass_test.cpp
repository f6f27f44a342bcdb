// The component update pass: content that instances render while the pass
// runs is mounted by further cycles of the same pass.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <kiz_core/core/components/build.hpp>

#include "view_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

namespace er = element::reactive;
namespace joins = components::joins;
using ComponentPassTest = ViewTreeTest;
using Texts = std::vector<std::string>;

TEST_F(ComponentPassTest, nested_instances_shown_by_one_write_are_all_mounted_by_one_pass) {
  er::Signal<bool> outer;
  tree.mount_root_view([&] {
    outer = er::Signal<bool>::new_(false);
    const er::Signal<bool> shown = outer;
    return box(region([shown] { return shown.get(); }, [] {
      return box(text("outer"), region([] { return true; }, [] {
        return box(text("inner"), region([] { return true; }, [] { return text("deepest"); }));
      }));
    }));
  });
  tree.update_components();
  EXPECT_EQ(texts_below(ComponentTree::kRootId), Texts{});

  outer.set(true);
  tree.update_components();
  EXPECT_EQ(texts_below(ComponentTree::kRootId), (Texts{"outer", "inner", "deepest"}));
  EXPECT_TRUE(tree.view_updates->take().empty()) << "the pass leaves nothing queued";

  outer.set(false);
  tree.update_components();
  EXPECT_EQ(texts_below(ComponentTree::kRootId), Texts{});
}

TEST_F(ComponentPassTest, a_render_that_shows_an_earlier_instance_is_followed_in_the_same_pass) {
  er::Signal<bool> first;
  er::Signal<bool> second;
  tree.mount_root_view([&] {
    first = er::Signal<bool>::new_(false);
    second = er::Signal<bool>::new_(false);
    const er::Signal<bool> a = first;
    const er::Signal<bool> b = second;
    return box(region([a] { return a.get(); }, [] { return text("first"); }),
               region([b] { return b.get(); }, [a] {
                 // Rendering the second region shows the first one.
                 a.set(true);
                 return text("second");
               }));
  });
  tree.update_components();
  second.set(true);
  tree.update_components();
  EXPECT_EQ(texts_below(ComponentTree::kRootId), (Texts{"first", "second"}));
  EXPECT_TRUE(tree.view_updates->take().empty());
}

// children_slot: where a view shows the children it was given.
element::Element children_slot() {
  element::Element slot;
  slot.kind = element::kind::ChildrenSlot{};
  return slot;
}

// GivenChildrenTest: the root view shows the child ids it was given inside
// a box of its conditional content; node 20 belongs to another view.
class GivenChildrenTest : public ViewTreeTest {
 protected:
  int builds = 0;
  int other_builds = 0;

  void SetUp() override {
    ViewTreeTest::SetUp();
    tree.mount_root_view([this] {
      return box(region([] { return true; }, [this] {
                   ++builds;
                   element::Element shown = box(children_slot());
                   // The root's record is out of its table while the root builds.
                   const components::ViewRecord* root = tree.find_view(ComponentTree::kRootId);
                   for (const uint32_t id : root != nullptr ? root->child_ids : std::vector<uint32_t>{}) {
                     element::Element placed;
                     placed.kind = element::kind::Placed{id};
                     shown = std::move(shown).push_child(std::move(placed));
                   }
                   return shown;
                 }),
                 region([] { return true; }, [this] {
                   ++other_builds;
                   return text("other");
                 }));
    });
    tree.update_components();
    create(20);
    tree.owner_map[20] = 99;
  }

  // give: node 20 inserted under the root view by another build.
  void give() {
    std::optional<TreeOp> next =
        joins::filter_node_op(tree, op::Insert{false, 0, ComponentTree::kRootId, 20});
    ASSERT_TRUE(next.has_value());
    ASSERT_TRUE(tree.apply(std::move(*next)).has_value());
  }

  // shown_box: the box of the first region's content.
  uint32_t shown_box() {
    const std::vector<uint32_t> top = children(ComponentTree::kRootId);
    if (top.empty()) return 0;
    const std::vector<uint32_t> inside = children(top[0]);
    return inside.empty() ? 0 : inside[0];
  }
};

TEST_F(GivenChildrenTest, a_refresh_builds_the_content_that_shows_the_views_children_again) {
  ASSERT_NE(shown_box(), 0u);
  EXPECT_EQ(builds, 1);
  give();
  EXPECT_EQ(tree.find_view(ComponentTree::kRootId)->child_ids, std::vector<uint32_t>{20});
  tree.update_components();
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(children(shown_box()), std::vector<uint32_t>{20}) << "the given child is shown in the box";
  EXPECT_EQ(children(ComponentTree::kRootId).size(), 1u) << "and no longer beside it";
  EXPECT_EQ(other_builds, 1) << "content that shows no given children is kept";
  EXPECT_TRUE(tree.refresh_queue.empty());
  EXPECT_EQ(tree.find_view(ComponentTree::kRootId)->refresh_queued, 0);

  tree.update_components();
  EXPECT_EQ(builds, 2) << "nothing queued, nothing built";
}

}  // namespace
}  // namespace kiz_core::core::testing
