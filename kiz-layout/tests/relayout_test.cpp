// Relayout after a change must give the boxes of a fresh layout of the
// changed tree: containers that lay themselves out again from what they
// kept of their last layout are checked over a table of changes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "relayout_fixture.hpp"

namespace {

using namespace kiz_layout;
using namespace kiz_layout_testing;

std::string sized(int i) {
  return fmt::format("width:{}px;height:{}px;flex-grow:{}", 20 + (i * 37) % 60, 10 + (i * 13) % 20, i % 3);
}

// The children every scene lays out: sized boxes, text, boxes with content,
// an absolute box, a hidden one, auto margins, relative offsets, baselines.
std::vector<ChildSpec> children() {
  std::vector<ChildSpec> out;
  for (int i = 0; i < 24; ++i) out.push_back({sized(i)});
  out[2] = {"flex-shrink:1", 6};
  out[4] = {"width:50px;height:30px", -1, "", 3};
  out[6] = {"padding:2px", -1, "width:30px;height:12px"};
  out[9] = {"position:absolute;right:5px;top:7px;width:10px;height:10px"};
  out[11] = {"display:none;width:30px;height:10px"};
  out[13] = {"margin-left:auto;width:40px;height:15px"};
  out[15] = {"position:relative;top:10%;left:5px;width:30%;height:14px"};
  out[17] = {"align-self:baseline", 4};
  out[19] = {"flex:1 1 0px", 5};
  return out;
}

struct Scene {
  const char* name;
  std::string root;
  std::string container;
};

const Scene kScenes[] = {
    {"wrapping row", "width:800px", "display:flex;flex-wrap:wrap;width:300px;gap:5px 3px"},
    {"shrinking row", "width:800px", "display:flex;width:300px;align-items:baseline;position:relative"},
    {"reversed wrapping column", "width:800px",
     "display:flex;flex-direction:column;flex-wrap:wrap-reverse;height:200px;align-content:space-between"},
    {"reversed row, stretched lines", "width:800px",
     "display:flex;flex-direction:row-reverse;flex-wrap:wrap;height:400px;justify-content:center;align-items:center;"
     "position:relative"},
    {"fit-content row", "display:flex;flex-direction:column;align-items:flex-start;width:800px",
     "display:flex;flex-wrap:wrap;max-width:260px;padding:3px"},
    {"content-sized column", "width:800px", "display:flex;flex-direction:column;align-items:flex-start"},
    {"grid", "width:800px",
     "display:grid;grid-template-columns:40px auto 1fr auto;grid-auto-rows:auto;gap:4px;width:400px;position:relative"},
};

void build(Built& b, const Scene& scene, const std::vector<ChildSpec>& specs) {
  assemble(b, scene.root, scene.container, specs);
  b.tree.compute_layout(b.root, kViewport);
}

struct Change {
  const char* name;
  std::size_t child;
  ChildSpec spec;
};

std::vector<Change> changes() {
  return {
      {"a little wider", 5, {"width:64px;height:23px;flex-grow:2"}},
      {"much wider: the lines break anew", 5, {"width:200px;height:23px;flex-grow:2"}},
      {"taller: its line grows", 8, {"width:76px;height:45px;flex-grow:2"}},
      {"lower: its line may shrink", 8, {"width:76px;height:11px;flex-grow:2"}},
      {"another grow factor", 3, {"width:71px;height:19px;flex-grow:5"}},
      {"more text", 2, {"flex-shrink:1", 12}},
      {"content of a fixed-size box", 4, {"width:50px;height:30px", -1, "", 9}},
      {"content of an auto-sized box", 6, {"padding:2px", -1, "width:60px;height:20px"}},
      {"the same outer size", 7, {"width:79px;height:11px;flex-grow:1;box-sizing:border-box;padding:4px"}},
      {"absolute box moves", 9, {"position:absolute;left:3px;bottom:4px;width:12px;height:8px"}},
      {"hidden box shown", 11, {"width:30px;height:10px"}},
      {"box hidden", 7, {"display:none"}},
      {"order", 10, {"width:30px;height:10px;order:-1"}},
      {"auto margin box wider", 13, {"margin-left:auto;width:70px;height:15px"}},
      {"box taken out of flow", 12, {"position:absolute;left:0;top:0;width:5px;height:5px"}},
      {"collapsed", 14, {"width:38px;height:12px;visibility:collapse"}},
      {"grid span", 16, {"grid-column:span 2;width:30px;height:20px"}},
      {"relative offset and percentage", 15, {"position:relative;top:20%;left:5%;width:40%;height:24px"}},
      {"baseline text", 17, {"align-self:baseline", 1}},
      {"content-based minimum", 19, {"flex:1 1 0px", 15}},
      {"margins", 20, {"width:25px;height:40px;margin:3px"}},
      {"shrinks below its content", 21, {"width:250px;height:10px;flex-shrink:3;min-width:0"}},
  };
}

TEST(Relayout, one_change_gives_the_boxes_of_a_fresh_layout) {
  for (const Scene& scene : kScenes) {
    for (const Change& change : changes()) {
      SCOPED_TRACE(fmt::format("{}: {}", scene.name, change.name));
      Built relaid;
      build(relaid, scene, children());
      apply(relaid, change.child, change.spec);
      relaid.tree.compute_layout(relaid.root, kViewport);

      std::vector<ChildSpec> specs = children();
      specs[change.child] = change.spec;
      Built fresh;
      build(fresh, scene, specs);
      expect_same_boxes(relaid, fresh);
    }
  }
}

TEST(Relayout, a_run_of_changes_and_their_reversal) {
  // Each step lays out again after one change (two at once in the third
  // step); then the changes are undone one by one.
  const std::vector<Change> all = changes();
  const std::vector<std::vector<std::size_t>> steps = {{0}, {2}, {5, 1}, {6}, {13}, {3}, {19}, {9}};
  for (const Scene& scene : kScenes) {
    SCOPED_TRACE(scene.name);
    Built relaid;
    build(relaid, scene, children());
    std::vector<ChildSpec> specs = children();
    auto check = [&](const std::string& what) {
      SCOPED_TRACE(what);
      relaid.tree.compute_layout(relaid.root, kViewport);
      Built fresh;
      build(fresh, scene, specs);
      expect_same_boxes(relaid, fresh);
    };
    for (const std::vector<std::size_t>& step : steps) {
      for (std::size_t c : step) {
        apply(relaid, all[c].child, all[c].spec);
        specs[all[c].child] = all[c].spec;
      }
      check(fmt::format("after change {}", all[step.front()].name));
    }
    const std::vector<ChildSpec> original = children();
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
      for (std::size_t c : *step) {
        apply(relaid, all[c].child, original[all[c].child]);
        specs[all[c].child] = original[all[c].child];
      }
      check(fmt::format("undoing {}", all[step->front()].name));
    }
  }
}

TEST(Relayout, a_child_that_hands_up_an_absolute_box) {
  // The absolute box's containing block is the root: the item that holds it
  // moves when a sibling grows, and the box moves with it.
  Scene scene{"handed up", "width:800px;position:relative", "display:flex;flex-wrap:wrap;width:300px"};
  std::vector<ChildSpec> specs = children();
  specs[9] = {"width:40px;height:20px", -1, "position:absolute;left:2px;top:3px;width:6px;height:6px"};
  Built relaid;
  build(relaid, scene, specs);
  const ChildSpec taller{"width:76px;height:45px;flex-grow:2"};
  apply(relaid, 8, taller);
  relaid.tree.compute_layout(relaid.root, kViewport);
  specs[8] = taller;
  Built fresh;
  build(fresh, scene, specs);
  expect_same_boxes(relaid, fresh);
}

TEST(Relayout, structure_and_viewport_changes) {
  const Scene& scene = kScenes[0];
  Built relaid;
  build(relaid, scene, children());
  // A child added at the front, one removed, and another viewport.
  const NodeId extra = relaid.tree.new_node(css("width:90px;height:33px"));
  relaid.tree.insert_child(relaid.container, 0, extra);
  relaid.tree.compute_layout(relaid.root, kViewport);
  apply(relaid, 5, {"width:64px;height:23px;flex-grow:2"});
  relaid.tree.remove_child(relaid.container, relaid.kids[3]);
  relaid.tree.compute_layout(relaid.root, kViewport);
  // Nodes made elsewhere in the tree may move the node table: what the
  // container kept must not point into it.
  for (int i = 0; i < 2000; ++i) relaid.tree.new_node(css("width:1px"));
  apply(relaid, 8, {"width:76px;height:45px;flex-grow:2"});
  relaid.tree.compute_layout(relaid.root, kViewport);

  std::vector<ChildSpec> specs = children();
  specs[5] = {"width:64px;height:23px;flex-grow:2"};
  specs[8] = {"width:76px;height:45px;flex-grow:2"};
  Built fresh;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    if (i == 0) fresh.kids.push_back(fresh.tree.new_node(css("width:90px;height:33px")));
    if (i != 3) add_child(fresh, specs[i]);
  }
  fresh.container = fresh.tree.new_node(css(scene.container), fresh.kids);
  fresh.root = fresh.tree.new_node(css(scene.root), std::vector<NodeId>{fresh.container});
  fresh.tree.compute_layout(fresh.root, kViewport);
  expect_same_boxes(relaid, fresh);
}

TEST(Relayout, a_container_hidden_and_shown_again_places_its_children) {
  // While hidden, the children get empty boxes; shown again under the same
  // request, every child must be placed anew.
  const Scene& scene = kScenes[0];
  Built relaid;
  build(relaid, scene, children());
  const std::vector<Layout> before = all_layouts(relaid.tree, relaid.root);
  relaid.tree.set_style(relaid.root, css(scene.root + ";display:none"));
  relaid.tree.compute_layout(relaid.root, kViewport);
  EXPECT_EQ(relaid.tree.layout(relaid.kids[0]).size, (Size<float>{0.0f, 0.0f}));
  relaid.tree.set_style(relaid.root, css(scene.root));
  relaid.tree.compute_layout(relaid.root, kViewport);
  EXPECT_EQ(all_layouts(relaid.tree, relaid.root), before);
}

}  // namespace
