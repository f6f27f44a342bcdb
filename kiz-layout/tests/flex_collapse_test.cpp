// visibility: collapse on flex items (CSS Flexbox 1, section 4.4 and 9.4
// step 10). Headless Chromium lays collapsed flex items out as hidden ones,
// so it cannot be the oracle here: each expected box below follows from the
// algorithm's text (first round: the struts are the cross sizes of the
// collapsed items' lines; second round: collapsed items have zero main size
// when lines are collected and are then ignored, each line at least as tall
// as its struts).
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <kiz_layout/node_tree.hpp>

#include "fixture_css.hpp"

namespace {

using namespace kiz_layout;
using nlohmann::json;

NodeId build(NodeTree& tree, const json& node) {
  Style style = kiz_layout_testing::parse_declarations(node.value("s", ""), 0.0f);
  std::vector<NodeId> children;
  for (const json& child : node.value("c", json::array())) children.push_back(build(tree, child));
  return tree.new_node(std::move(style), children);
}

void collect(const NodeTree& tree, NodeId node, Point<float> origin, std::vector<std::array<float, 4>>& out) {
  const Layout& layout = tree.layout(node);
  const Point<float> at{origin.x + layout.location.x, origin.y + layout.location.y};
  out.push_back({at.x, at.y, layout.size.width, layout.size.height});
  for (std::size_t i = 0; i < tree.child_count(node); ++i) collect(tree, tree.child(node, i), at, out);
}

struct Case {
  const char* name;
  const char* tree;
  std::vector<std::array<float, 4>> boxes;  // depth-first, as the oracle data
};

TEST(FlexCollapse, collapsed_items_leave_a_strut) {
  const std::vector<Case> cases = {
      // The line keeps the collapsed item's 80px; A stretches to it, C sits
      // where B would have been.
      {"row-strut",
       R"({"s":"display:flex;width:300px","c":[{"s":"width:100px"},{"s":"visibility:collapse;width:100px;height:80px"},{"s":"width:100px;height:30px"}]})",
       {{0, 0, 300, 80}, {0, 0, 100, 80}, {0, 0, 0, 0}, {100, 0, 100, 30}}},
      // First round lines [A B] [C D] (B's line 60 tall); second round B has
      // no main size, so C joins the first line, which keeps the 60px strut.
      {"wrap-relines",
       R"({"s":"display:flex;flex-wrap:wrap;width:250px;align-items:flex-start","c":[{"s":"width:100px;height:20px"},{"s":"visibility:collapse;width:100px;height:60px"},{"s":"width:100px;height:30px"},{"s":"width:100px;height:40px"}]})",
       {{0, 0, 250, 100}, {0, 0, 100, 20}, {0, 0, 0, 0}, {100, 0, 100, 30}, {0, 60, 100, 40}}},
      // A column container sized by its content keeps the width of its
      // widest item though it is collapsed; its height drops B's 20px.
      {"column-width-stays",
       R"({"s":"display:flex;align-items:flex-start","c":[{"s":"display:flex;flex-direction:column;align-items:flex-start","c":[{"s":"width:50px;height:20px"},{"s":"visibility:collapse;width:120px;height:20px"},{"s":"width:80px;height:20px"}]}]})",
       {{0, 0, 800, 40}, {0, 0, 120, 40}, {0, 0, 50, 20}, {0, 0, 0, 0}, {0, 20, 80, 20}}},
      // Justify-content shares the space left without the collapsed item;
      // a collapsed subtree is laid out empty.
      {"free-space-without-collapsed",
       R"({"s":"display:flex;width:300px;height:50px;justify-content:space-between","c":[{"s":"width:100px"},{"s":"visibility:collapse;width:50px","c":[{"s":"height:10px"}]},{"s":"width:100px"}]})",
       {{0, 0, 300, 50}, {0, 0, 100, 50}, {0, 0, 0, 0}, {0, 0, 0, 0}, {200, 0, 100, 50}}},
      // Outside flex layout, collapse is hidden: the box keeps its place.
      {"block-child-as-hidden",
       R"({"s":"width:300px","c":[{"s":"visibility:collapse;height:20px"},{"s":"height:10px"}]})",
       {{0, 0, 300, 30}, {0, 0, 300, 20}, {0, 20, 300, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeTree tree;
    const NodeId root = build(tree, json::parse(c.tree));
    tree.compute_layout(root, {AvailableSpace::definite(800.0f), AvailableSpace::definite(600.0f)});
    std::vector<std::array<float, 4>> boxes;
    collect(tree, root, {}, boxes);
    ASSERT_EQ(boxes.size(), c.boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(boxes[i][k], c.boxes[i][k], 0.01f) << "node " << i << " value " << k;
      }
    }
  }
}

}  // namespace
