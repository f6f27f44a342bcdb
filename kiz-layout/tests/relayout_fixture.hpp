// A container of generated children in a root, built in a `NodeTree`,
// changed as a caller would, and compared box by box with a fresh build:
// the fixture of the relayout tests.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <kiz_layout/node_tree.hpp>

#include "fixture_css.hpp"
#include "text_measure.hpp"

namespace kiz_layout_testing {

inline const kiz_layout::Size<kiz_layout::AvailableSpace> kViewport{kiz_layout::AvailableSpace::definite(800.0f),
                                                                    kiz_layout::AvailableSpace::definite(600.0f)};

inline kiz_layout::Style css(const std::string& text) { return parse_declarations(text, 0.0f); }

// ChildSpec: a child of the container: a box, a text leaf (`words` >= 0),
// or a box holding one leaf (`inner_css`, text when `inner_words` >= 0).
struct ChildSpec {
  std::string css;
  int words = -1;
  std::optional<std::string> inner_css;
  int inner_words = -1;
};

struct Built {
  kiz_layout::NodeTree tree;
  kiz_layout::NodeId root{};
  kiz_layout::NodeId container{};
  std::vector<kiz_layout::NodeId> kids;
  std::vector<std::optional<kiz_layout::NodeId>> inner;
};

inline void add_child(Built& b, const ChildSpec& spec) {
  std::optional<kiz_layout::NodeId> inner;
  kiz_layout::NodeId kid;
  if (spec.inner_css) {
    inner = spec.inner_words >= 0 ? b.tree.new_leaf(css(*spec.inner_css), TextMeasure{spec.inner_words, 11.0f, 10.0f})
                                  : b.tree.new_node(css(*spec.inner_css));
    kid = b.tree.new_node(css(spec.css), std::vector<kiz_layout::NodeId>{*inner});
  } else if (spec.words >= 0) {
    kid = b.tree.new_leaf(css(spec.css), TextMeasure{spec.words, 12.0f, 10.0f});
  } else {
    kid = b.tree.new_node(css(spec.css));
  }
  b.kids.push_back(kid);
  b.inner.push_back(inner);
}

// assemble: the children, the container and the root, not laid out yet.
inline void assemble(Built& b, const std::string& root, const std::string& container,
                     const std::vector<ChildSpec>& specs) {
  for (const ChildSpec& spec : specs) add_child(b, spec);
  b.container = b.tree.new_node(css(container), b.kids);
  b.root = b.tree.new_node(css(root), std::vector<kiz_layout::NodeId>{b.container});
}

// apply: changes child `index` to `spec` as a caller would: the styles and
// measure callbacks of the nodes that change.
inline void apply(Built& b, std::size_t index, const ChildSpec& spec) {
  const kiz_layout::NodeId kid = b.kids[index];
  b.tree.set_style(kid, css(spec.css));
  if (spec.words >= 0) b.tree.set_measure(kid, TextMeasure{spec.words, 12.0f, 10.0f});
  if (spec.inner_css && b.inner[index]) {
    const kiz_layout::NodeId inner = *b.inner[index];
    b.tree.set_style(inner, css(*spec.inner_css));
    if (spec.inner_words >= 0) b.tree.set_measure(inner, TextMeasure{spec.inner_words, 11.0f, 10.0f});
  }
}

inline std::vector<kiz_layout::Layout> all_layouts(const kiz_layout::NodeTree& tree, kiz_layout::NodeId node) {
  std::vector<kiz_layout::Layout> out{tree.layout(node)};
  for (std::size_t i = 0; i < tree.child_count(node); ++i) {
    std::vector<kiz_layout::Layout> sub = all_layouts(tree, tree.child(node, i));
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

inline void expect_same_boxes(const Built& relaid, const Built& fresh) {
  const std::vector<kiz_layout::Layout> a = all_layouts(relaid.tree, relaid.root);
  const std::vector<kiz_layout::Layout> b = all_layouts(fresh.tree, fresh.root);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(fmt::format("box {}", i));
    EXPECT_EQ(a[i], b[i]);
  }
}

}  // namespace kiz_layout_testing
