// The layout of every fixture against the boxes headless Chromium gave for
// it (tests/oracle/render.mjs writes tests/data from tests/fixtures).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <kiz_layout/node_tree.hpp>

#include "fixture_css.hpp"
#include "text_measure.hpp"

namespace {

using namespace kiz_layout;
using nlohmann::json;

constexpr float kTolerance = 0.5f;

std::string data_dir() {
  const char* dir = std::getenv("KIZ_TEST_DATA");
  return dir ? dir : "kiz-layout/tests/data";
}

json read_json(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  return json::parse(in);
}

NodeId build(NodeTree& tree, const json& node, float scrollbar_width) {
  Style style = kiz_layout_testing::parse_declarations(node.value("s", ""), scrollbar_width);
  if (node.contains("t")) {
    const auto& t = node["t"];
    return tree.new_leaf(std::move(style), kiz_layout_testing::TextMeasure{t[0].get<int>(), t[1].get<float>(), t[2].get<float>()});
  }
  std::vector<NodeId> children;
  if (node.contains("c")) {
    for (const json& child : node["c"]) children.push_back(build(tree, child, scrollbar_width));
  }
  return tree.new_node(std::move(style), children);
}

void collect(const NodeTree& tree, NodeId node, Point<float> origin, std::vector<std::array<float, 4>>& out) {
  const Layout& layout = tree.layout(node);
  const Point<float> at{origin.x + layout.location.x, origin.y + layout.location.y};
  out.push_back({at.x, at.y, layout.size.width, layout.size.height});
  for (std::size_t i = 0; i < tree.child_count(node); ++i) collect(tree, tree.child(node, i), at, out);
}

class OracleTest : public testing::TestWithParam<const char*> {};

TEST_P(OracleTest, boxes_match_the_browser) {
  const std::string group = GetParam();
  const json fixtures = read_json(data_dir() + "/../fixtures/" + group + ".json");
  const json expected = read_json(data_dir() + "/" + group + ".json");
  const float scrollbar_width = expected["scrollbar_width"].get<float>();
  int passed = 0;
  int total = 0;
  for (const json& c : fixtures["cases"]) {
    const std::string name = c["name"];
    SCOPED_TRACE(group + "/" + name);
    ++total;
    ASSERT_TRUE(expected["cases"].contains(name)) << "no browser data: rerun tests/oracle/render.mjs";
    NodeTree tree;
    const NodeId root = build(tree, c["root"], scrollbar_width);
    const float width = c.contains("viewport") ? c["viewport"][0].get<float>() : 800.0f;
    const float height = c.contains("viewport") ? c["viewport"][1].get<float>() : 600.0f;
    tree.compute_layout(root, {AvailableSpace::definite(width), AvailableSpace::definite(height)});
    std::vector<std::array<float, 4>> boxes;
    collect(tree, root, {}, boxes);
    const json& want = expected["cases"][name];
    ASSERT_EQ(boxes.size(), want.size());
    bool ok = true;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (want[i].is_null()) {
        // No box in the browser (display: none): an empty box here.
        if (boxes[i][2] != 0.0f || boxes[i][3] != 0.0f) ok = false;
      }
      for (std::size_t k = 0; k < 4 && !want[i].is_null(); ++k) {
        if (std::fabs(boxes[i][k] - want[i][k].get<float>()) > kTolerance) ok = false;
      }
      if (!ok) {
        ADD_FAILURE() << "node " << i << ": got [" << boxes[i][0] << ", " << boxes[i][1] << ", " << boxes[i][2]
                      << ", " << boxes[i][3] << "], browser " << want[i].dump();
        break;
      }
    }
    passed += ok ? 1 : 0;
  }
  std::printf("[ oracle   ] %s: %d of %d cases match\n", group.c_str(), passed, total);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OracleTest,
                         testing::Values("block", "flex-basic", "flex-clamp", "flex-align", "flex-intrinsic", "grid-tracks", "grid-placement", "grid-align", "grid-intrinsic", "absolute", "mixed", "flex-rtl", "absolute-nested", "grid-baseline", "grid-reresolve",
                                         "grid-intrinsic-rows"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& ch : name) if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
