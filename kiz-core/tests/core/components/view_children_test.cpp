// The child ids of a view: nodes that another build inserts under a view's
// node, or takes out of it, through the node-operation filter, also on the
// engine's op queue.
#include <gtest/gtest.h>

#include <algorithm>

#include <kiz_core/core/components/build.hpp>
#include <kiz_core/core/tree_engine.hpp>

#include "core/components/view_fixture.hpp"

namespace kiz_core::core::testing {
namespace {

namespace joins = components::joins;
using Ids = std::vector<uint32_t>;

// Tree: view 1 on the root node; view 10 under it, a node of view 1's build;
// nodes 20, 22 and 24 made by view 1 for view 10; 12 made by view 10 itself.
class ViewChildrenTest : public ViewTreeTest {
 protected:
  void SetUp() override {
    ViewTreeTest::SetUp();
    create(1);
    mount_plain_view(1);
    create(10, 1);
    mount_plain_view(10);
    for (uint32_t id : {20u, 22u, 24u}) {
      create(id);
      tree.owner_map[id] = 1;
    }
    create(12);
    tree.owner_map[12] = 10;
  }

  const Ids& child_ids() { return tree.find_view(10)->child_ids; }
  bool queued() {
    return std::find(tree.refresh_queue.begin(), tree.refresh_queue.end(), 10u) != tree.refresh_queue.end();
  }
  void unqueue() {
    tree.refresh_queue.clear();
    tree.find_view(10)->refresh_queued = 0;
  }
  // insert: an InsertChild under view 10 through the filter, applied after.
  void insert(uint32_t child, std::optional<uint32_t> anchor = std::nullopt) {
    std::optional<TreeOp> next =
        joins::filter_node_op(tree, op::Insert{anchor.has_value(), anchor.value_or(0), 10, child});
    ASSERT_TRUE(next.has_value()) << "the node operation follows";
    ASSERT_TRUE(tree.apply(std::move(*next)).has_value());
  }
};

TEST_F(ViewChildrenTest, children_given_to_a_view_enter_its_child_ids_in_anchor_order) {
  insert(24);
  EXPECT_TRUE(queued());
  insert(20, 24);
  insert(22, 24);
  EXPECT_EQ(child_ids(), (Ids{20, 22, 24}));
  EXPECT_EQ(children(10), (Ids{20, 22, 24}));
  // Moving one to the end: one place, the node follows.
  unqueue();
  insert(20);
  EXPECT_EQ(child_ids(), (Ids{22, 24, 20}));
  EXPECT_EQ(children(10), (Ids{22, 24, 20}));
  EXPECT_TRUE(queued());
}

TEST_F(ViewChildrenTest, an_insert_that_moves_nothing_or_is_the_views_own_changes_no_child_ids) {
  insert(20);
  insert(22);
  unqueue();
  struct Case {
    const char* name;
    uint32_t child;
    std::optional<uint32_t> anchor;
  };
  const Case cases[] = {
      {"made by the view itself", 12, std::nullopt},
      {"already last, before an anchor the view does not hold", 22, 12},
      {"already before the anchor", 20, 22},
      {"already last", 22, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    insert(c.child, c.anchor);
    EXPECT_EQ(child_ids(), (Ids{20, 22}));
    EXPECT_FALSE(queued());
  }
  EXPECT_EQ(children(10), (Ids{20, 12, 22}));
}

TEST_F(ViewChildrenTest, a_removed_child_leaves_the_child_ids_and_the_view_is_rebuilt) {
  insert(20);
  insert(22);
  tree.find_view(10)->child_ids.push_back(20);  // twice
  unqueue();
  std::optional<TreeOp> next = joins::filter_node_op(tree, op::RemoveChild{10, 20});
  EXPECT_TRUE(next.has_value());
  EXPECT_EQ(child_ids(), (Ids{22}));
  EXPECT_TRUE(queued());
  // A child the view does not hold changes nothing.
  unqueue();
  (void)joins::filter_node_op(tree, op::RemoveChild{10, 24});
  EXPECT_EQ(child_ids(), (Ids{22}));
  EXPECT_FALSE(queued());
  // Nor does a parent without a view.
  EXPECT_TRUE(joins::filter_node_op(tree, op::RemoveChild{20, 22}).has_value());
}

TEST(ViewChildrenEngine, the_engines_op_queue_goes_through_the_filter) {
  TreeEngine engine;
  ComponentTree& tree = engine.tree();
  {
    TreeEngine::RuntimeScope scope(engine);
    ASSERT_TRUE(tree.apply(op::Create{10, 0}).has_value());
    ASSERT_TRUE(tree.apply(op::Insert{false, 0, ComponentTree::kRootId, 10}).has_value());
    tree.put_view(10, components::ViewRecord::make(components::ViewSource::none(), nullptr, {},
                                                   std::nullopt));
    ASSERT_TRUE(tree.apply(op::Create{20, 0}).has_value());
    tree.owner_map[20] = ComponentTree::kRootId;
  }
  tree.queue_op(op::Insert{false, 0, 10, 20});
  const OpPass pass = engine.apply_ops();
  EXPECT_TRUE(pass.failures.empty());
  EXPECT_EQ(tree.find_view(10)->child_ids, (Ids{20}));
  const auto slab = tree.lookup(10);
  ASSERT_TRUE(slab.has_value());
  ASSERT_EQ(tree.node(*slab).children.size(), 1u);
  EXPECT_EQ(tree.node(tree.node(*slab).children[0]).id, 20u);
}

}  // namespace
}  // namespace kiz_core::core::testing
