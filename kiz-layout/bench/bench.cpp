// Times the engine on the generated trees: the first layout of a freshly
// built tree, and the relayout after one leaf's width changes. Prints one
// JSON object per line: {"tree", "nodes", "first_ms", "relayout_ms", "check"}.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <kiz_layout/node_tree.hpp>

#include "trees.hpp"

namespace {

using namespace kiz_layout;
using kiz_layout_bench::Spec;

struct Built {
  NodeTree tree;
  std::vector<NodeId> ids;
};

void build(Built& built, const std::vector<Spec>& specs) {
  built.ids.reserve(specs.size());
  for (const Spec& spec : specs) {
    Style s;
    s.box_sizing = BoxSizing::BorderBox;
    s.position = Position::Relative;
    s.display = Display::Flex;
    s.flex_shrink = 1.0f;
    if (!std::isnan(spec.width)) s.size.width = Dimension::length(spec.width);
    if (!std::isnan(spec.height)) s.size.height = Dimension::length(spec.height);
    s.flex_grow = spec.grow;
    const Dimension padding = Dimension::length(spec.padding);
    const Dimension margin = Dimension::length(spec.margin);
    s.padding = {padding, padding, padding, padding};
    s.margin = {margin, margin, margin, margin};
    s.flex_wrap = spec.wrap ? FlexWrap::Wrap : FlexWrap::NoWrap;
    switch (spec.kind) {
      case Spec::Kind::Leaf:
      case Spec::Kind::Row: s.flex_direction = FlexDirection::Row; break;
      case Spec::Kind::Column: s.flex_direction = FlexDirection::Column; break;
      case Spec::Kind::Grid: {
        s.display = Display::Grid;
        TrackRepeatBlock block;
        block.tracks = {{Dimension::auto_(), Dimension::fraction(1.0f)}};
        block.repeat = {TrackRepeat::Kind::Count, static_cast<std::uint16_t>(spec.grid_columns)};
        s.grid_template_columns.entries.emplace_back(block);
        break;
      }
    }
    const NodeId id = built.tree.new_node(std::move(s));
    built.ids.push_back(id);
    if (spec.parent >= 0) built.tree.add_child(built.ids[static_cast<std::size_t>(spec.parent)], id);
  }
}

const Size<AvailableSpace> kViewport{AvailableSpace::definite(1200.0f), AvailableSpace::definite(800.0f)};

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// median_ms: the median of `runs` timings of `body`.
double median_ms(int runs, const std::function<void()>& body, const std::function<void()>& before = {}) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    if (before) before();
    const double start = now_ms();
    body();
    times.push_back(now_ms() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void run(const char* name, std::vector<Spec> (*generate)(int), int count) {
  const std::vector<Spec> specs = generate(count);
  const int runs = count >= 100000 ? 5 : count >= 10000 ? 15 : 50;

  // First layout: each run on a tree built fresh (building is not timed).
  std::unique_ptr<Built> fresh;
  const double first = median_ms(
      runs, [&] { fresh->tree.compute_layout(fresh->ids[0], kViewport); },
      [&] {
        fresh = std::make_unique<Built>();
        build(*fresh, specs);
      });

  // Relayout: one leaf's width changes, back and forth.
  const int leaf = kiz_layout_bench::changed_leaf(specs);
  const NodeId changed = fresh->ids[static_cast<std::size_t>(leaf)];
  int toggle = 0;
  const double relayout = median_ms(runs * 4, [&] {
    Style s = fresh->tree.style(changed);
    s.size.width = Dimension::length(specs[static_cast<std::size_t>(leaf)].width + ((++toggle) % 2 ? 7.0f : 0.0f));
    fresh->tree.set_style(changed, std::move(s));
    fresh->tree.compute_layout(fresh->ids[0], kViewport);
  });
  const Layout& root = fresh->tree.layout(fresh->ids[0]);
  std::printf("{\"tree\":\"%s\",\"nodes\":%d,\"first_ms\":%.4f,\"relayout_ms\":%.4f,\"check\":%.1f}\n", name,
              static_cast<int>(specs.size()), first, relayout, root.size.height);
  std::fflush(stdout);
}

}  // namespace

// kiz_layout_bench [tree [count]]: every tree, or only the named one.
int main(int argc, char** argv) {
  const std::string only_tree = argc > 1 ? argv[1] : "";
  const int only_count = argc > 2 ? std::atoi(argv[2]) : 0;
  const struct {
    const char* name;
    std::vector<Spec> (*generate)(int);
  } trees[] = {{"wide", kiz_layout_bench::wide},
               {"deep", kiz_layout_bench::deep},
               {"grid", kiz_layout_bench::grid},
               {"app", kiz_layout_bench::app}};
  for (const auto& tree : trees) {
    if (!only_tree.empty() && only_tree != tree.name) continue;
    for (int count : {1000, 10000, 100000}) {
      if (only_count == 0 || only_count == count) run(tree.name, tree.generate, count);
    }
  }
}
