// The benchmark trees as plain node lists, generated from a fixed seed. The
// same generator is written again in yoga/trees.mjs: both must produce the
// same nodes in the same order.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kiz_layout_bench {

// Spec: one node. Sizes are px, NaN for auto.
struct Spec {
  enum class Kind : std::uint8_t { Leaf, Row, Column, Grid };
  int parent = -1;
  Kind kind = Kind::Leaf;
  float width = NAN;
  float height = NAN;
  float grow = 0.0f;
  float padding = 0.0f;
  float margin = 0.0f;
  bool wrap = false;
  int grid_columns = 0;  // Grid only
};

// Random: a 32-bit linear congruential generator (Numerical Recipes).
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_;
  }
  // below: an integer in [0, n).
  int below(int n) { return static_cast<int>((next() >> 8) % static_cast<std::uint32_t>(n)); }

 private:
  std::uint32_t state_;
};

inline int add(std::vector<Spec>& nodes, Spec spec) {
  nodes.push_back(spec);
  return static_cast<int>(nodes.size()) - 1;
}

inline Spec leaf(int parent, Random& r) {
  Spec s;
  s.parent = parent;
  s.width = static_cast<float>(20 + r.below(60));
  s.height = static_cast<float>(10 + r.below(20));
  s.grow = static_cast<float>(r.below(3));
  return s;
}

// wide: one wrapping row of 1000 px holding every other node as a leaf.
inline std::vector<Spec> wide(int count) {
  Random r(1);
  std::vector<Spec> nodes;
  Spec root;
  root.kind = Spec::Kind::Row;
  root.width = 1000.0f;
  root.wrap = true;
  add(nodes, root);
  while (static_cast<int>(nodes.size()) < count) add(nodes, leaf(0, r));
  return nodes;
}

// deep: a row of chains, each 100 containers deep (rows and columns in
// turn, padded), with two leaves at the bottom.
inline std::vector<Spec> deep(int count) {
  Random r(2);
  std::vector<Spec> nodes;
  Spec root;
  root.kind = Spec::Kind::Row;
  root.width = 1000.0f;
  add(nodes, root);
  while (static_cast<int>(nodes.size()) < count) {
    int parent = 0;
    for (int level = 0; level < 100 && static_cast<int>(nodes.size()) < count - 2; ++level) {
      Spec s;
      s.parent = parent;
      s.kind = level % 2 ? Spec::Kind::Column : Spec::Kind::Row;
      s.padding = 1.0f;
      s.grow = 1.0f;
      parent = add(nodes, s);
    }
    add(nodes, leaf(parent, r));
    if (static_cast<int>(nodes.size()) < count) add(nodes, leaf(parent, r));
  }
  return nodes;
}

// grid: a grid of side x side cells (100 x 100 for 10,000 nodes), 1fr columns.
inline std::vector<Spec> grid(int count) {
  Random r(3);
  std::vector<Spec> nodes;
  const int side = static_cast<int>(std::sqrt(static_cast<double>(count - 1)));
  Spec root;
  root.kind = Spec::Kind::Grid;
  root.width = 1000.0f;
  root.grid_columns = side;
  add(nodes, root);
  for (int i = 0; i < side * side; ++i) add(nodes, leaf(0, r));
  return nodes;
}

// app: an app-like page: a header row, a body with a sidebar list and a
// main column of cards (title row, body, footer row of buttons).
inline std::vector<Spec> app(int count) {
  Random r(4);
  std::vector<Spec> nodes;
  Spec root;
  root.kind = Spec::Kind::Column;
  root.width = 1200.0f;
  const int page = add(nodes, root);
  Spec header;
  header.parent = page;
  header.kind = Spec::Kind::Row;
  header.padding = 8.0f;
  const int top = add(nodes, header);
  for (int i = 0; i < 6; ++i) add(nodes, leaf(top, r));
  Spec body;
  body.parent = page;
  body.kind = Spec::Kind::Row;
  body.grow = 1.0f;
  const int middle = add(nodes, body);
  Spec sidebar;
  sidebar.parent = middle;
  sidebar.kind = Spec::Kind::Column;
  sidebar.width = 240.0f;
  sidebar.padding = 4.0f;
  const int side = add(nodes, sidebar);
  Spec content;
  content.parent = middle;
  content.kind = Spec::Kind::Column;
  content.grow = 1.0f;
  content.padding = 12.0f;
  const int main = add(nodes, content);
  int card_count = 0;
  while (static_cast<int>(nodes.size()) < count) {
    if (card_count % 4 == 0) {
      Spec item;
      item.parent = side;
      item.kind = Spec::Kind::Row;
      item.padding = 2.0f;
      const int row = add(nodes, item);
      add(nodes, leaf(row, r));
      add(nodes, leaf(row, r));
    }
    Spec card;
    card.parent = main;
    card.kind = Spec::Kind::Column;
    card.padding = 6.0f;
    card.margin = 4.0f;
    const int c = add(nodes, card);
    Spec title;
    title.parent = c;
    title.kind = Spec::Kind::Row;
    const int t = add(nodes, title);
    add(nodes, leaf(t, r));
    add(nodes, leaf(t, r));
    add(nodes, leaf(c, r));
    Spec footer;
    footer.parent = c;
    footer.kind = Spec::Kind::Row;
    footer.wrap = true;
    const int f = add(nodes, footer);
    for (int i = 0; i < 3; ++i) add(nodes, leaf(f, r));
    ++card_count;
  }
  nodes.resize(static_cast<std::size_t>(count));
  return nodes;
}

// changed_leaf: the leaf that the relayout benchmark changes: the last leaf
// of the middle half of the list.
inline int changed_leaf(const std::vector<Spec>& nodes) {
  for (int i = static_cast<int>(nodes.size()) / 2; i >= 0; --i) {
    if (nodes[static_cast<std::size_t>(i)].kind == Spec::Kind::Leaf) return i;
  }
  return 0;
}

}  // namespace kiz_layout_bench
