// Props of list nodes: they reach the list model's setters, which mark the
// list; the node raises no dirty flags for them.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

namespace sv = element::style_value;
using testing::clear_marks;
using testing::word;
using testing::number;
using testing::byte;
using testing::create;
using testing::insert;
using testing::node_of;
using testing::slab_of;

constexpr uint8_t kViewCode = 0;
constexpr uint8_t kTextCode = 1;
constexpr uint8_t kListCode = 4;

StyleValue numbers(uint8_t kind, std::vector<float> v) {
  return StyleValue{kind, sv::Numbers{std::move(v)}};
}

// ParentViewportCounter: counts the parent-viewport checks per node.
class ParentViewportCounter : public TreeServices {
 public:
  void parent_viewport_check(ComponentTree&, uint32_t slab) override { checks.push_back(slab); }
  std::vector<uint32_t> checks;
};

TEST(TreeListProps, each_kind_reaches_the_list_model_once) {
  const struct {
    const char* what;
    StyleValue value;
    std::function<bool(const ListState&, const TreeNode&)> took;
    bool checks_parent_viewport;
  } cases[] = {
      {"item count", word(23, 5), [](const ListState& l, const TreeNode&) { return l.item_count == 5; },
       false},
      {"estimated extent", number(24, 30),
       [](const ListState& l, const TreeNode&) { return l.estimated_extent == 30.0f; }, false},
      {"columns", word(26, 3), [](const ListState& l, const TreeNode&) { return l.columns == 3; },
       false},
      {"inverted", byte(28, 1), [](const ListState& l, const TreeNode&) { return l.end_anchored; },
       false},
      {"aligned to the end", byte(30, 1),
       [](const ListState& l, const TreeNode&) { return l.end_aligned; }, false},
      {"sticky items", numbers(31, {4, 2, 2}),
       [](const ListState& l, const TreeNode&) {
         return l.sticky_items == std::vector<uint32_t>{2, 4};
       },
       true},
      {"sticky offset", number(32, 8),
       [](const ListState& l, const TreeNode&) { return l.sticky_offset == 8.0f; }, true},
      {"padding and gaps", numbers(35, {1, 2, 3, 4, 5, 6}),
       [](const ListState& l, const TreeNode&) { return l.box == ListBox{1, 2, 3, 4, 5, 6}; },
       false},
      {"end-following distance", number(29, 40),
       [](const ListState&, const TreeNode& n) {
         return n.prop_values.size() == 1 && n.prop_values[0].kind == 29;
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComponentTree tree;
    auto counter = std::make_shared<ParentViewportCounter>();
    tree.services = counter;
    create(tree, 3, kListCode);
    clear_marks(tree);
    node_of(tree, 3).list->dirty = false;
    ASSERT_TRUE(tree.apply_prop(3, c.value).has_value());
    const TreeNode& n = node_of(tree, 3);
    EXPECT_TRUE(c.took(*n.list, n));
    EXPECT_TRUE(n.list->dirty);
    EXPECT_EQ(n.dirty, 0u);
    EXPECT_TRUE(tree.dirty_queue.empty());
    EXPECT_EQ(counter->checks.size(), c.checks_parent_viewport ? 1u : 0u);
    // The same value again leaves the list alone.
    node_of(tree, 3).list->dirty = false;
    ASSERT_TRUE(tree.apply_prop(3, c.value).has_value());
    EXPECT_FALSE(node_of(tree, 3).list->dirty);
    EXPECT_EQ(node_of(tree, 3).dirty, 0u);
  }
}

TEST(TreeListProps, a_splice_changes_the_items_each_time) {
  ComponentTree tree;
  create(tree, 3, kListCode);
  ASSERT_TRUE(tree.apply_prop(3, word(23, 4)).has_value());
  const StyleValue splice{27, sv::Splice{1, 1, 3}};
  ASSERT_TRUE(tree.apply_prop(3, splice).has_value());
  EXPECT_EQ(node_of(tree, 3).list->item_count, 6u);
  ASSERT_TRUE(tree.apply_prop(3, splice).has_value());
  EXPECT_EQ(node_of(tree, 3).list->item_count, 8u);
  EXPECT_EQ(node_of(tree, 3).dirty, 0u);
}

TEST(TreeListProps, list_kinds_on_other_nodes_are_dropped) {
  ComponentTree tree;
  create(tree, 3, kViewCode);
  clear_marks(tree);
  for (const StyleValue& v : {word(23, 5), number(24, 30), byte(28, 1), number(29, 4)}) {
    ASSERT_TRUE(tree.apply_prop(3, v).has_value());
  }
  EXPECT_EQ(node_of(tree, 3).dirty, 0u);
  EXPECT_TRUE(node_of(tree, 3).prop_values.empty());
}

TEST(TreeListProps, a_row_tells_its_list_which_slot_it_fills_and_what_it_shows) {
  ComponentTree tree;
  create(tree, 3, kListCode);
  create(tree, 5, kViewCode);
  create(tree, 7, kViewCode);
  insert(tree, 3, 5);
  insert(tree, 3, 7);
  const uint32_t row = slab_of(tree, 5);
  const uint32_t header = slab_of(tree, 7);
  ListState& list = *node_of(tree, 3).list;
  list.dirty = false;

  // A bare index is an item slot.
  ASSERT_TRUE(tree.apply_prop(5, word(25, 2)).has_value());
  ASSERT_GE(list.slots.size(), 3u);
  EXPECT_EQ(list.slots[2].node, row);
  EXPECT_TRUE(list.dirty);
  // Slot kind 1 in the high half: the header.
  ASSERT_TRUE(tree.apply_prop(7, word(25, uint64_t{1} << 32)).has_value());
  EXPECT_EQ(list.fixed_slots[0].node, header);

  // The row value: the item the row's node shows.
  list.dirty = false;
  ASSERT_TRUE(tree.apply_prop(5, word(40, 9)).has_value());
  EXPECT_EQ(list.slots[2].has_node, 1);
  EXPECT_EQ(list.slots[2].laid_out_index, 9u);
  EXPECT_TRUE(list.dirty);
  EXPECT_EQ(node_of(tree, 5).dirty, 0u);

  // The same slot again tells the list nothing.
  list.dirty = false;
  ASSERT_TRUE(tree.apply_prop(5, word(25, 2)).has_value());
  EXPECT_FALSE(list.dirty);
}

TEST(TreeListProps, a_row_without_a_parent_list_keeps_its_index_only) {
  ComponentTree tree;
  create(tree, 3, kViewCode);
  create(tree, 5, kViewCode);
  insert(tree, 3, 5);
  create(tree, 9, kViewCode);  // no parent at all
  ASSERT_TRUE(tree.apply_prop(5, word(25, 2)).has_value());
  ASSERT_TRUE(tree.apply_prop(5, word(40, 4)).has_value());
  ASSERT_TRUE(tree.apply_prop(9, word(25, 1)).has_value());
  EXPECT_EQ(node_of(tree, 5).prop_values.size(), 1u);
  EXPECT_EQ(node_of(tree, 9).prop_values.size(), 1u);
  EXPECT_EQ(node_of(tree, 5).dirty, 0u);
}

TEST(TreeListProps, the_axis_forgets_measured_extents_and_relays_the_text_around_it) {
  ComponentTree tree;
  create(tree, 1, kTextCode);
  create(tree, 3, kListCode);
  insert(tree, 1, 3);
  node_of(tree, 3).inline_text = true;
  node_of(tree, 3).rtl = 1;
  ASSERT_TRUE(tree.apply_prop(3, word(23, 3)).has_value());
  ListState& list = *node_of(tree, 3).list;
  list.item_extents = {10, 20, 30};
  list.cross_extent = 100;
  clear_marks(tree);
  list.dirty = false;

  ASSERT_TRUE(tree.apply_prop(3, StyleValue{19, sv::Flag{true}}).has_value());
  EXPECT_TRUE(node_of(tree, 3).scroll->horizontal);
  EXPECT_TRUE(list.horizontal);
  EXPECT_TRUE(list.right_to_left);
  EXPECT_TRUE(std::isnan(list.item_extents[1]));
  EXPECT_TRUE(std::isnan(list.cross_extent));
  EXPECT_TRUE(list.dirty);
  EXPECT_EQ(node_of(tree, 3).dirty, 0u);
  EXPECT_NE(node_of(tree, 1).dirty & dirty::kTextLayout, 0u);

  // The same axis again changes nothing.
  clear_marks(tree);
  list.dirty = false;
  ASSERT_TRUE(tree.apply_prop(3, StyleValue{19, sv::Flag{true}}).has_value());
  EXPECT_FALSE(list.dirty);
  EXPECT_EQ(node_of(tree, 1).dirty, 0u);
}

}  // namespace
}  // namespace kiz_core::core
