// The per-node cache and dirty relayout, tested by counting measure calls.
#include <gtest/gtest.h>

#include <kiz_layout/cache.hpp>
#include <kiz_layout/node_tree.hpp>

#include "fixture_css.hpp"
#include "text_measure.hpp"

namespace {

using namespace kiz_layout;
using kiz_layout_testing::TextMeasure;

const Size<AvailableSpace> kViewport{AvailableSpace::definite(800.0f), AvailableSpace::definite(600.0f)};

Style flex_row() {
  Style s;
  s.display = Display::Flex;
  return s;
}

Style flex_column() {
  Style s = flex_row();
  s.flex_direction = FlexDirection::Column;
  return s;
}

Style grid_columns(int count) {
  Style s;
  s.display = Display::Grid;
  TrackRepeatBlock block;
  block.tracks = {{Dimension::auto_(), Dimension::fraction(1.0f)}};
  block.repeat = {TrackRepeat::Kind::Count, static_cast<std::uint16_t>(count)};
  s.grid_template_columns.entries.emplace_back(block);
  return s;
}

// A tree of two branches (a flex row and a grid) with text leaves.
struct TwoBranches {
  NodeTree tree;
  std::vector<TextMeasure> left;
  std::vector<TextMeasure> right;
  std::vector<NodeId> left_leaves;
  NodeId root;

  TwoBranches() {
    std::vector<NodeId> row;
    for (int i = 0; i < 4; ++i) {
      left.push_back(TextMeasure{3 + i, 20.0f, 10.0f});
      left_leaves.push_back(tree.new_leaf(Style{}, left.back()));
      row.push_back(left_leaves.back());
    }
    std::vector<NodeId> cells;
    for (int i = 0; i < 6; ++i) {
      right.push_back(TextMeasure{2 + i, 15.0f, 10.0f});
      cells.push_back(tree.new_leaf(Style{}, right.back()));
    }
    const NodeId a = tree.new_node(flex_row(), row);
    const NodeId b = tree.new_node(grid_columns(3), cells);
    root = tree.new_node(flex_column(), std::vector<NodeId>{a, b});
  }

  static int calls(const std::vector<TextMeasure>& leaves) {
    int total = 0;
    for (const TextMeasure& m : leaves) total += *m.calls;
    return total;
  }
};

std::vector<Layout> all_layouts(const NodeTree& tree, NodeId node) {
  std::vector<Layout> out{tree.layout(node)};
  for (std::size_t i = 0; i < tree.child_count(node); ++i) {
    std::vector<Layout> sub = all_layouts(tree, tree.child(node, i));
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

TEST(NodeTreeCache, unchanged_tree_is_not_measured_again) {
  TwoBranches t;
  t.tree.compute_layout(t.root, kViewport);
  const int first = TwoBranches::calls(t.left) + TwoBranches::calls(t.right);
  EXPECT_GT(first, 0);
  const std::vector<Layout> before = all_layouts(t.tree, t.root);
  t.tree.compute_layout(t.root, kViewport);
  EXPECT_EQ(TwoBranches::calls(t.left) + TwoBranches::calls(t.right), first);
  EXPECT_EQ(all_layouts(t.tree, t.root), before);
}

TEST(NodeTreeCache, a_changed_leaf_relays_out_only_its_path) {
  TwoBranches t;
  t.tree.compute_layout(t.root, kViewport);
  const int right_before = TwoBranches::calls(t.right);
  const int changed_before = *t.left[2].calls;
  const int sibling_before = *t.left[0].calls;

  t.tree.mark_dirty(t.left_leaves[2]);
  EXPECT_TRUE(t.tree.is_dirty(t.left_leaves[2]));
  EXPECT_TRUE(t.tree.is_dirty(t.root));
  EXPECT_FALSE(t.tree.is_dirty(t.left_leaves[0]));
  t.tree.compute_layout(t.root, kViewport);

  EXPECT_GT(*t.left[2].calls, changed_before);
  EXPECT_EQ(TwoBranches::calls(t.right), right_before) << "the grid branch was measured again";
  EXPECT_EQ(*t.left[0].calls, sibling_before) << "an unchanged sibling was measured again";
  EXPECT_FALSE(t.tree.is_dirty(t.root));
  EXPECT_FALSE(t.tree.is_dirty(t.left_leaves[2]));
}

TEST(NodeTreeCache, relayout_after_a_change_equals_a_fresh_layout) {
  TwoBranches changed;
  changed.tree.compute_layout(changed.root, kViewport);
  Style wide;
  wide.size.width = Dimension::length(120.0f);
  changed.tree.set_style(changed.left_leaves[1], wide);
  changed.tree.compute_layout(changed.root, kViewport);

  TwoBranches fresh;
  fresh.tree.set_style(fresh.left_leaves[1], wide);
  fresh.tree.compute_layout(fresh.root, kViewport);
  EXPECT_EQ(all_layouts(changed.tree, changed.root), all_layouts(fresh.tree, fresh.root));
  EXPECT_EQ(changed.tree.layout(changed.left_leaves[1]).size.width, 120.0f);
}

TEST(NodeTreeCache, out_of_flow_descendants_follow_a_relayout) {
  // Absolute and fixed boxes under static parents are placed by the
  // positioned root and the viewport; after one leaf grows, the ones under
  // the unchanged (cached) branch, which moves down, must be placed anew.
  using kiz_layout_testing::parse_declarations;
  auto css = [](const char* text) { return parse_declarations(text, 0.0f); };
  struct Built {
    NodeTree tree;
    NodeId root, leaf, changed_branch_box, cached_branch_box, fixed_box;
  };
  auto build = [&](Built& b, int words) {
    b.leaf = b.tree.new_leaf(css(""), TextMeasure{words, 50.0f, 10.0f});
    b.changed_branch_box = b.tree.new_node(css("position:absolute;right:0;bottom:0;width:10px;height:10px"));
    b.fixed_box = b.tree.new_node(css("position:fixed;left:0;bottom:0;width:5px;height:5px"));
    const NodeId changed = b.tree.new_node(css("padding:10px"), std::vector<NodeId>{b.leaf, b.changed_branch_box});
    b.cached_branch_box = b.tree.new_node(css("position:absolute;left:0;top:0;width:20px;height:20px"));
    const NodeId inner = b.tree.new_node(css("height:30px"), std::vector<NodeId>{b.cached_branch_box, b.fixed_box});
    const NodeId cached = b.tree.new_node(css("padding:5px"), std::vector<NodeId>{inner});
    b.root = b.tree.new_node(css("position:relative;width:300px"), std::vector<NodeId>{changed, cached});
    b.tree.compute_layout(b.root, kViewport);
  };
  Built relaid;
  build(relaid, 2);
  EXPECT_FLOAT_EQ(relaid.tree.layout(relaid.root).size.height, 70.0f);
  EXPECT_FLOAT_EQ(relaid.tree.layout(relaid.cached_branch_box).location.y, -(30.0f + 5.0f));
  relaid.tree.set_measure(relaid.leaf, TextMeasure{12, 50.0f, 10.0f});  // two lines more
  relaid.tree.compute_layout(relaid.root, kViewport);

  Built fresh;
  build(fresh, 12);
  EXPECT_FLOAT_EQ(relaid.tree.layout(relaid.root).size.height, 90.0f);
  for (NodeId Built::*node : {&Built::changed_branch_box, &Built::cached_branch_box, &Built::fixed_box}) {
    EXPECT_EQ(relaid.tree.layout(relaid.*node), fresh.tree.layout(fresh.*node));
  }
  // The cached branch's box: the root's top edge, in its moved parent's terms.
  EXPECT_FLOAT_EQ(relaid.tree.layout(relaid.cached_branch_box).location.y, -(50.0f + 5.0f));
  // The fixed box: the viewport's bottom edge.
  EXPECT_FLOAT_EQ(relaid.tree.layout(relaid.fixed_box).location.y, 600.0f - 5.0f - 50.0f - 5.0f);
}

TEST(NodeTreeCache, a_subtree_relayout_places_the_out_of_flow_boxes_it_hands_up) {
  // A fixed-size box (a relayout root) holds a leaf and, under a static
  // wrapper, boxes whose containing blocks lie above it: an absolute one
  // (the positioned root), one at its static position, and a fixed one (the
  // viewport). The leaf grows, the wrapper moves down; laying out only the
  // box must place all three as a full layout does.
  using kiz_layout_testing::parse_declarations;
  auto css = [](const char* text) { return parse_declarations(text, 0.0f); };
  struct Built {
    NodeTree tree;
    NodeId root, box, leaf, absolute, at_static, fixed;
  };
  auto build = [&](Built& b, const char* leaf) {
    b.leaf = b.tree.new_node(css(leaf));
    b.absolute = b.tree.new_node(css("position:absolute;left:1px;top:2px;width:10px;height:10px"));
    b.at_static = b.tree.new_node(css("position:absolute;width:4px;height:4px"));
    b.fixed = b.tree.new_node(css("position:fixed;right:0;top:0;width:5px;height:5px"));
    const NodeId wrapper =
        b.tree.new_node(css("padding:2px"), std::vector<NodeId>{b.absolute, b.at_static, b.fixed});
    b.box = b.tree.new_node(css("flex:none;width:100px;height:100px;padding:3px"), std::vector<NodeId>{b.leaf, wrapper});
    const NodeId top = b.tree.new_node(css("height:10px"));
    b.root = b.tree.new_node(css("display:flex;flex-direction:column;position:relative;padding:7px;width:300px"),
                             std::vector<NodeId>{top, b.box});
    b.tree.compute_layout(b.root, kViewport);
  };
  Built relaid;
  build(relaid, "height:10px");
  relaid.tree.set_style(relaid.leaf, css("height:30px"));
  // The request the column gave the box: its border box, the root's content
  // box (300 wide, 10 + 106 high).
  LayoutInput input;
  input.known_dimensions = {106.0f, 106.0f};
  input.parent_size = {300.0f, 116.0f};
  input.available_space = {AvailableSpace::definite(300.0f), AvailableSpace::definite(116.0f)};
  const LayoutOutput out = compute_subtree_layout(relaid.tree, relaid.box, input, kViewport);
  EXPECT_EQ(out.deferred.size(), 3u);  // the box is not positioned: all three go up

  Built fresh;
  build(fresh, "height:30px");
  for (NodeId Built::*node : {&Built::box, &Built::absolute, &Built::at_static, &Built::fixed}) {
    SCOPED_TRACE(node == &Built::absolute ? "absolute" : node == &Built::at_static ? "static" : "other");
    EXPECT_EQ(relaid.tree.layout(relaid.*node), fresh.tree.layout(fresh.*node));
  }
  // The wrapper stands at 7 + 10 + 3 + 30 from the root's top; the fixed
  // box at the viewport's top right, in the wrapper's terms.
  EXPECT_FLOAT_EQ(relaid.tree.layout(relaid.fixed).location.y, -50.0f);
  EXPECT_FLOAT_EQ(relaid.tree.layout(relaid.fixed).location.x, 800.0f - 5.0f - 10.0f);
  EXPECT_FLOAT_EQ(relaid.tree.layout(relaid.absolute).location.y, 2.0f - 50.0f);
}

TEST(NodeTreeCache, another_viewport_is_laid_out_again) {
  TwoBranches t;
  t.tree.compute_layout(t.root, kViewport);
  const int before = TwoBranches::calls(t.left);
  t.tree.compute_layout(t.root, {AvailableSpace::definite(100.0f), AvailableSpace::definite(600.0f)});
  EXPECT_GT(TwoBranches::calls(t.left), before);
  EXPECT_EQ(t.tree.layout(t.root).size.width, 100.0f);
}

TEST(NodeTreeCache, deep_nesting_measures_a_leaf_a_bounded_number_of_times) {
  // Every level asks its child for a few intrinsic sizes; the caches keep
  // that from multiplying down the levels.
  struct Case {
    const char* name;
    Style (*container)();
  };
  const Case cases[] = {
      {"flex rows", [] { return flex_row(); }},
      {"flex columns", [] { Style s = flex_column(); s.align_items = ItemAlignment::FlexStart; return s; }},
      {"grids", [] { return grid_columns(1); }},
      {"blocks in flex", [] { Style s; s.flex_grow = 1; return s; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeTree tree;
    TextMeasure text{5, 20.0f, 10.0f};
    NodeId node = tree.new_leaf(Style{}, text);
    for (int depth = 0; depth < 30; ++depth) node = tree.new_node(c.container(), std::vector<NodeId>{node});
    tree.compute_layout(node, kViewport);
    EXPECT_LE(*text.calls, 8);
  }
}

TEST(NodeTreeCache, hidden_subtree_gets_empty_boxes) {
  NodeTree tree;
  Style sized;
  sized.size = {Dimension::length(30.0f), Dimension::length(20.0f)};
  const NodeId grandchild = tree.new_node(sized);
  Style hidden = sized;
  hidden.display = Display::None;
  const NodeId child = tree.new_node(hidden, std::vector<NodeId>{grandchild});
  const NodeId root = tree.new_node(flex_row(), std::vector<NodeId>{tree.new_node(sized), child});
  tree.compute_layout(root, kViewport);
  EXPECT_EQ(tree.layout(child).size, (Size<float>{0.0f, 0.0f}));
  EXPECT_EQ(tree.layout(grandchild).size, (Size<float>{0.0f, 0.0f}));
  // Shown again, the subtree gets its boxes.
  tree.set_style(child, sized);
  tree.compute_layout(root, kViewport);
  EXPECT_EQ(tree.layout(child).size, (Size<float>{30.0f, 20.0f}));
  EXPECT_EQ(tree.layout(child).location.x, 30.0f);
  EXPECT_EQ(tree.layout(grandchild).size, (Size<float>{30.0f, 20.0f}));
}

TEST(NodeTreeCache, structure_changes_relay_out_the_parent) {
  NodeTree tree;
  Style item;
  item.flex_grow = 1.0f;
  const NodeId a = tree.new_node(item);
  Style row = flex_row();
  row.size.width = Dimension::length(300.0f);
  const NodeId root = tree.new_node(row, std::vector<NodeId>{a});
  tree.compute_layout(root, kViewport);
  EXPECT_EQ(tree.layout(a).size.width, 300.0f);

  const NodeId b = tree.new_node(item);
  tree.add_child(root, b);
  tree.compute_layout(root, kViewport);
  EXPECT_EQ(tree.layout(a).size.width, 150.0f);
  EXPECT_EQ(tree.layout(b).location.x, 150.0f);

  tree.remove_child(root, a);
  tree.compute_layout(root, kViewport);
  EXPECT_EQ(tree.layout(b).size.width, 300.0f);
  EXPECT_EQ(tree.layout(b).location.x, 0.0f);
  EXPECT_FALSE(tree.parent(a).has_value());
}

TEST(NodeTree, removed_ids_are_reused_and_stale_ids_refused) {
  NodeTree tree;
  const NodeId a = tree.new_node(Style{});
  const NodeId b = tree.new_node(Style{});
  tree.remove(a);
  EXPECT_THROW(tree.style(a), std::out_of_range);
  const NodeId c = tree.new_node(Style{});
  EXPECT_EQ(c, a);
  EXPECT_NE(c, b);
  EXPECT_THROW(tree.insert_child(b, 1, c), std::out_of_range);
}

TEST(NodeTree, removing_a_node_leaves_its_children_as_roots) {
  NodeTree tree;
  const NodeId leaf = tree.new_node(Style{});
  const NodeId middle = tree.new_node(Style{}, std::vector<NodeId>{leaf});
  const NodeId root = tree.new_node(Style{}, std::vector<NodeId>{middle});
  tree.remove(middle);
  EXPECT_FALSE(tree.parent(leaf).has_value());
  EXPECT_EQ(tree.child_count(root), 0u);
}

TEST(NodeTree, grid_detail_is_recorded_when_kept) {
  NodeTree tree;
  Style grid = grid_columns(2);
  grid.size.width = Dimension::length(200.0f);
  grid.gap.width = Dimension::length(10.0f);
  Style cell;
  cell.size.height = Dimension::length(20.0f);
  const NodeId first = tree.new_node(cell);
  Style spanning = cell;
  spanning.grid_column = {PlaceSpan{2}, PlaceAuto{}};
  const NodeId second = tree.new_node(spanning);
  const NodeId root = tree.new_node(grid, std::vector<NodeId>{first, second});
  EXPECT_EQ(tree.grid_detail_of(root), nullptr);
  tree.keep_grid_detail(root, true);
  tree.compute_layout(root, kViewport);
  const GridDetail* detail = tree.grid_detail_of(root);
  ASSERT_NE(detail, nullptr);
  ASSERT_EQ(detail->columns.size(), 2u);
  EXPECT_EQ(detail->columns[1], (GridTrackDetail{105.0f, 95.0f}));
  ASSERT_EQ(detail->rows.size(), 2u);
  ASSERT_EQ(detail->items.size(), 2u);
  EXPECT_EQ(detail->items[1].rows, (Line<std::uint32_t>{1, 2}));
  EXPECT_EQ(detail->items[1].columns, (Line<std::uint32_t>{0, 2}));
}

TEST(Cache, answers_by_request_kind) {
  Cache cache;
  EXPECT_TRUE(cache.is_empty());
  LayoutInput measured;
  measured.run_mode = RunMode::ComputeSize;
  measured.available_space = {AvailableSpace::definite(200.0f), AvailableSpace::max_content()};
  cache.store(measured, LayoutOutput::from_size({120.0f, 30.0f}));
  EXPECT_FALSE(cache.is_empty());

  struct Case {
    const char* name;
    LayoutInput input;
    bool hit;
  };
  LayoutInput same = measured;
  LayoutInput fixed_to_result = measured;
  fixed_to_result.known_dimensions.width = 120.0f;
  fixed_to_result.available_space.width = AvailableSpace::definite(500.0f);
  LayoutInput fixed_other = fixed_to_result;
  fixed_other.known_dimensions.width = 100.0f;
  LayoutInput other_space = measured;
  other_space.available_space.width = AvailableSpace::definite(150.0f);
  LayoutInput min_content = measured;
  min_content.available_space.width = AvailableSpace::min_content();
  LayoutInput other_parent = measured;
  other_parent.parent_size.width = 400.0f;
  LayoutInput content_sizing = measured;
  content_sizing.sizing_mode = SizingMode::ContentSize;
  LayoutInput perform = measured;
  perform.run_mode = RunMode::PerformLayout;
  const Case cases[] = {
      {"the same request", same, true},
      {"a known width equal to the measured one", fixed_to_result, true},
      {"another known width", fixed_other, false},
      {"other definite space", other_space, false},
      {"a min-content constraint", min_content, false},
      {"another parent size", other_parent, false},
      {"content sizing", content_sizing, false},
      {"a full layout is never answered by a measurement", perform, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cache.get(c.input) != nullptr, c.hit);
  }

  cache.store(perform, LayoutOutput::from_size({120.0f, 30.0f}));
  EXPECT_NE(cache.get(perform), nullptr);
  cache.store(LayoutInput::hidden(), {});
  EXPECT_EQ(cache.get(LayoutInput::hidden()), nullptr);
  cache.clear();
  EXPECT_TRUE(cache.is_empty());
  EXPECT_EQ(cache.get(same), nullptr);
}

}  // namespace
