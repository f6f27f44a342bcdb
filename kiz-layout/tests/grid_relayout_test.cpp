// A grid container laid out again after some of its children changed must
// give the boxes of a fresh layout of the changed tree, whether it takes up
// what it kept of its last layout or falls back to the full algorithm; and
// where it takes it up, it goes only over the items the change reaches.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "relayout_fixture.hpp"

namespace {

using namespace kiz_layout;
using namespace kiz_layout_testing;

std::string sized(int i) { return fmt::format("width:{}px;height:{}px", 20 + (i * 37) % 60, 10 + (i * 13) % 20); }

// The children of the scenes without spanning items: fixed sizes, text,
// boxes with content, an absolute box, a hidden one, auto margins, a
// relative offset, self-alignment, an empty stretched box.
std::vector<ChildSpec> single_cells() {
  std::vector<ChildSpec> out;
  for (int i = 0; i < 24; ++i) out.push_back({sized(i)});
  out[2] = {"", 6};
  out[4] = {"width:50px;height:30px", -1, "", 3};
  out[6] = {"padding:2px", -1, "width:30px;height:12px"};
  out[9] = {"position:absolute;right:5px;top:7px;width:10px;height:10px"};
  out[11] = {"display:none;width:30px;height:10px"};
  out[13] = {"margin-left:auto;width:40px;height:15px"};
  out[15] = {"position:relative;top:10%;left:5px;width:30%;height:14px"};
  out[17] = {"justify-self:center;align-self:end", 4};
  out[19] = {"min-width:0", 40};
  out[21] = {""};
  return out;
}

// The same with items that span tracks or are placed by line numbers, and
// an absolute box placed against grid lines.
std::vector<ChildSpec> spanning() {
  std::vector<ChildSpec> out = single_cells();
  out[3] = {"grid-column:1 / span 2;width:130px;height:20px"};
  out[8] = {"grid-row:span 2", 9};
  out[14] = {"grid-column:2 / 4;grid-row:3", 7};
  out[20] = {"grid-column:span 3;height:12px"};
  out[22] = {"position:absolute;grid-column:2 / 3;grid-row:2 / 4;left:1px;width:8px;height:8px"};
  return out;
}

struct Scene {
  const char* name;
  std::string root;
  std::string container;
  std::vector<ChildSpec> (*children)();
};

const Scene kScenes[] = {
    {"fixed and fr columns", "width:800px", "display:grid;width:400px;grid-template-columns:40px 1fr 2fr 60px;gap:4px 3px",
     single_cells},
    {"auto columns", "width:800px", "display:grid;width:500px;grid-template-columns:auto auto auto auto", single_cells},
    {"spanning items, auto and fr", "width:800px",
     "display:grid;width:420px;grid-template-columns:auto 1fr auto minmax(30px, 2fr);gap:5px;position:relative",
     spanning},
    {"spanning items in auto tracks", "width:800px", "display:grid;width:500px;grid-template-columns:repeat(4, auto)",
     spanning},
    {"auto-fill", "width:800px", "display:grid;width:400px;grid-template-columns:repeat(auto-fill, minmax(60px, 1fr))",
     single_cells},
    {"auto-fit with spans", "width:800px",
     "display:grid;width:700px;grid-template-columns:repeat(auto-fit, 40px);justify-content:center", spanning},
    {"dense packing", "width:800px",
     "display:grid;width:400px;grid-template-columns:repeat(5, 70px);grid-auto-flow:row dense;position:relative",
     spanning},
    {"column flow", "width:800px",
     "display:grid;width:600px;grid-template-rows:repeat(4, auto);grid-auto-flow:column;grid-auto-columns:minmax(20px, auto)",
     single_cells},
    {"fr rows in a definite height", "width:800px",
     "display:grid;width:400px;height:500px;grid-template-columns:repeat(4, 1fr);grid-auto-rows:1fr;"
     "align-items:center",
     single_cells},
    {"fr rows in an auto height", "width:800px",
     "display:grid;width:400px;grid-template-columns:repeat(4, auto);grid-auto-rows:minmax(12px, 1fr)", single_cells},
    {"intrinsic rows", "width:800px",
     "display:grid;width:400px;grid-template-columns:repeat(4, 1fr);grid-template-rows:min-content max-content "
     "fit-content(20px);grid-auto-rows:minmax(10px, auto);align-content:space-between;height:450px",
     single_cells},
    {"content-sized grid in a flex row", "display:flex;align-items:flex-start;width:800px",
     "display:grid;grid-template-columns:auto 1fr auto;gap:2px;justify-items:start;padding:3px", spanning},
    {"min-content grid", "width:800px",
     "display:grid;width:min-content;grid-template-columns:repeat(3, auto);position:relative", single_cells},
};

void build(Built& b, const Scene& scene, const std::vector<ChildSpec>& specs) {
  assemble(b, scene.root, scene.container, specs);
  b.tree.keep_grid_detail(b.container, true);
  b.tree.compute_layout(b.root, kViewport);
}

// expect_same_grid: the same boxes, and the same grid decisions.
void expect_same_grid(const Built& relaid, const Built& fresh) {
  expect_same_boxes(relaid, fresh);
  EXPECT_EQ(*relaid.tree.grid_detail_of(relaid.container), *fresh.tree.grid_detail_of(fresh.container));
}

struct Change {
  const char* name;
  std::size_t child;
  ChildSpec spec;
};

std::vector<Change> changes() {
  return {
      {"a little wider", 5, {"width:64px;height:23px"}},
      {"first item much wider", 0, {"width:110px;height:10px"}},
      {"much wider: its column grows", 5, {"width:190px;height:23px"}},
      {"narrower: its column may shrink", 10, {"width:4px;height:10px"}},
      {"taller: its row grows", 7, {"width:79px;height:61px"}},
      {"lower: its row may shrink", 12, {"width:24px;height:2px"}},
      {"more text", 2, {"", 14}},
      {"less text", 19, {"min-width:0", 1}},
      {"content of a fixed-size box", 4, {"width:50px;height:30px", -1, "", 9}},
      {"content of an auto-sized box", 6, {"padding:2px", -1, "width:70px;height:25px"}},
      {"the same outer size", 16, {"width:53px;height:18px;box-sizing:border-box;padding:4px"}},
      {"absolute box moves", 9, {"position:absolute;left:3px;bottom:4px;width:12px;height:8px"}},
      {"hidden box shown", 11, {"width:30px;height:10px"}},
      {"hidden box restyled", 11, {"display:none;width:80px;height:40px"}},
      {"box hidden", 7, {"display:none"}},
      {"order", 10, {"width:30px;height:10px;order:-1"}},
      {"auto margins", 13, {"margin:auto;width:20px;height:9px"}},
      {"self-alignment", 17, {"justify-self:end;align-self:center", 4}},
      {"taken out of flow", 12, {"position:absolute;left:0;top:0;width:5px;height:5px"}},
      {"placed elsewhere", 18, {"grid-column:1;grid-row:1;width:10px;height:10px"}},
      {"spans two columns", 16, {"grid-column:span 2;width:30px;height:20px"}},
      {"relative offset and percentage", 15, {"position:relative;top:20%;left:5%;width:40%;height:24px"}},
      {"margins", 23, {"width:25px;height:40px;margin:3px 6px"}},
      {"aspect ratio", 21, {"aspect-ratio:2"}},
      {"baseline", 23, {"align-self:baseline", 3}},
      {"min and max sizes", 21, {"min-width:70px;max-height:5px", 8}},
      {"hands up an absolute box", 6, {"padding:2px", -1, "position:absolute;left:2px;top:3px;width:6px;height:6px"}},
  };
}

TEST(GridRelayout, one_change_gives_the_boxes_of_a_fresh_layout) {
  for (const Scene& scene : kScenes) {
    for (const Change& change : changes()) {
      SCOPED_TRACE(fmt::format("{}: {}", scene.name, change.name));
      Built relaid;
      build(relaid, scene, scene.children());
      apply(relaid, change.child, change.spec);
      relaid.tree.compute_layout(relaid.root, kViewport);

      std::vector<ChildSpec> specs = scene.children();
      specs[change.child] = change.spec;
      Built fresh;
      build(fresh, scene, specs);
      expect_same_grid(relaid, fresh);
    }
  }
}

TEST(GridRelayout, runs_of_changes_and_their_reversal) {
  // Each step changes one child or several at once and lays out again; then
  // the steps are undone one by one.
  const std::vector<Change> all = changes();
  const std::vector<std::vector<std::size_t>> steps = {{0}, {3}, {1, 4}, {5, 7, 8}, {14}, {2}, {10}, {15, 20}, {9}};
  for (const Scene& scene : kScenes) {
    SCOPED_TRACE(scene.name);
    Built relaid;
    build(relaid, scene, scene.children());
    std::vector<ChildSpec> specs = scene.children();
    const std::vector<ChildSpec> original = scene.children();
    auto check = [&](const std::string& what) {
      SCOPED_TRACE(what);
      relaid.tree.compute_layout(relaid.root, kViewport);
      Built fresh;
      build(fresh, scene, specs);
      expect_same_grid(relaid, fresh);
    };
    for (const std::vector<std::size_t>& step : steps) {
      for (std::size_t c : step) {
        apply(relaid, all[c].child, all[c].spec);
        specs[all[c].child] = all[c].spec;
      }
      check(fmt::format("after {}", all[step.front()].name));
    }
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
      for (std::size_t c : *step) {
        apply(relaid, all[c].child, original[all[c].child]);
        specs[all[c].child] = original[all[c].child];
      }
      check(fmt::format("undoing {}", all[step->front()].name));
    }
  }
}

TEST(GridRelayout, a_change_below_an_item) {
  // A leaf two levels down changes: the item holding it is logged as changed.
  const Scene& scene = kScenes[2];
  std::vector<ChildSpec> specs = scene.children();
  specs[6] = {"padding:2px", -1, "width:30px;height:12px"};
  Built relaid;
  build(relaid, scene, specs);
  const NodeId leaf = relaid.tree.new_node(css("width:15px;height:15px"));
  relaid.tree.add_child(*relaid.inner[6], leaf);
  relaid.tree.compute_layout(relaid.root, kViewport);
  relaid.tree.set_style(leaf, css("width:150px;height:45px"));
  relaid.tree.compute_layout(relaid.root, kViewport);

  Built fresh;
  build(fresh, scene, specs);
  fresh.tree.add_child(*fresh.inner[6], fresh.tree.new_node(css("width:150px;height:45px")));
  fresh.tree.compute_layout(fresh.root, kViewport);
  expect_same_grid(relaid, fresh);
}

// Counting: the tree seen through a view that counts the calls the root
// container's algorithm makes for its children.
class Counting final : public TreeView {
 public:
  Counting(NodeTree& tree, NodeId root) : tree_(tree), root_(root) {}

  std::size_t child_count(NodeId node) const override { return tree_.child_count(node); }
  NodeId child(NodeId node, std::size_t index) const override { return tree_.child(node, index); }
  const Style& style(NodeId node) const override { return tree_.style(node); }
  LayoutOutput layout_child(NodeId child, const LayoutInput& input) override {
    if (child == root_) return compute_node_layout(*this, child, input, {});
    ++laid;
    return tree_.layout_child(child, input);
  }
  void place_child(NodeId child, const Layout& layout) override {
    if (!(child == root_)) ++placed;
    tree_.place_child(child, layout);
  }
  std::optional<NodeId> parent(NodeId node) const override { return tree_.parent(node); }
  std::optional<Layout> placed_layout(NodeId node) const override { return tree_.placed_layout(node); }
  RetainedSlot* retained(NodeId container) override { return tree_.retained(container); }

  int laid = 0;
  int placed = 0;

 private:
  NodeTree& tree_;
  NodeId root_;
};

TEST(GridRelayout, goes_only_over_the_items_a_change_reaches) {
  // A 20 x 20 grid of fixed-size boxes: each is laid out once in a full
  // layout. A relayout lays out the changed item and the items whose areas
  // change size, and moves those whose areas move.
  struct Case {
    const char* name;
    std::string columns;
    std::string change;  // of the item in row 3, column 20
    int max_laid;
    int max_placed;
    std::string last = "";  // the last item's placement
  };
  const Case cases[] = {
      {"no track changes", "repeat(20, 1fr)", "width:12px;height:9px", 1, 1},
      {"its column grows", "repeat(20, max-content)", "width:60px;height:9px", 20, 20},
      {"its row grows", "repeat(20, max-content)", "width:10px;height:30px", 20, 20 * 18},
      // A spanning item: every column is sized again, from the kept
      // contributions of the items that did not change.
      {"spanning item, its column grows", "repeat(20, max-content)", "width:60px;height:9px", 20, 20,
       "grid-column:span 2;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeTree tree;
    std::vector<NodeId> cells;
    auto cell = [&](int i) {
      return css((i == 399 ? c.last : "") + fmt::format("width:{}px;height:{}px", 10 + i % 7, 9));
    };
    for (int i = 0; i < 400; ++i) cells.push_back(tree.new_node(cell(i)));
    const NodeId grid =
        tree.new_node(css("display:grid;width:1000px;grid-template-columns:" + c.columns), cells);
    Counting view(tree, grid);
    compute_root_layout(view, grid, kViewport);
    EXPECT_EQ(view.laid, 400);
    const NodeId changed = cells[2 * 20 + 19];
    tree.set_style(changed, css(c.change));
    view.laid = view.placed = 0;
    compute_root_layout(view, grid, kViewport);
    EXPECT_LE(view.laid, c.max_laid);
    EXPECT_LE(view.placed, c.max_placed);

    // The boxes are those of a fresh layout.
    NodeTree fresh;
    std::vector<NodeId> fresh_cells;
    for (int i = 0; i < 400; ++i) {
      fresh_cells.push_back(fresh.new_node(i == 2 * 20 + 19 ? css(c.change) : cell(i)));
    }
    const NodeId fresh_grid =
        fresh.new_node(css("display:grid;width:1000px;grid-template-columns:" + c.columns), fresh_cells);
    fresh.compute_layout(fresh_grid, kViewport);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      SCOPED_TRACE(fmt::format("cell {}", i));
      EXPECT_EQ(tree.layout(cells[i]), fresh.layout(fresh_cells[i]));
    }
  }
}

}  // namespace
