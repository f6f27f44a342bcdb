// An element's class text styles its node: the utility classes are read by
// the tree's own parser, installed as the node's class rules, merged under
// the element's own style, and follow the node's states and the viewport.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <kiz_core/core/classes/nodes.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/components/entry.hpp>
#include <kiz_core/core/components/view_record.hpp>
#include <kiz_core/core/text_record.hpp>
#include <kiz_core/core/tree.hpp>
#include <kiz_core/element/element.hpp>
#include <kiz_core/element/task.hpp>
#include <kiz_core/reactive/runtime.hpp>

namespace kiz_core::core::classes {
namespace {

using element::Element;

class ClassTextTest : public ::testing::Test {
 protected:
  reactive::ReactiveRuntime runtime;
  reactive::ReactiveRuntime* previous = nullptr;
  ComponentTree tree;
  components::ViewRecord view;
  std::vector<components::ComponentChildEntry> entries;

  void SetUp() override {
    runtime.executor = std::make_shared<element::task::ComponentExecutor>();
    previous = reactive::ReactiveRuntime::swap_current(&runtime);
    tree.runtime = &runtime;
    tree.services = std::make_shared<ClassServices>();
    ASSERT_TRUE(tree.apply(op::Create{1, 0}).has_value());
  }
  void TearDown() override {
    entries.clear();
    reactive::ReactiveRuntime::set_current(previous);
  }
  void build(std::vector<Element> elements) {
    entries = tree.build_node_children(1, std::move(entries), std::move(elements), 1, view);
  }
  static Element with_class(std::string_view text) {
    Element e;
    e.attrs.class_text = base::SharedStr::copy(text);
    return e;
  }
  uint32_t slab() { return *tree.lookup(entries.at(0).node_id); }
  const style::ComputedStyle& style() {
    const TreeNode& n = tree.node(slab());
    EXPECT_NE(n.style, nullptr);
    static const style::ComputedStyle none;
    return n.style ? *n.style : none;
  }
};

std::vector<Element> one(Element e) {
  std::vector<Element> out;
  out.push_back(std::move(e));
  return out;
}

TEST_F(ClassTextTest, the_classes_of_an_element_style_its_node) {
  build(one(with_class("flex-row p-4 bg-blue-500 rounded-md")));
  EXPECT_EQ(style().layout.flex_direction, 0);
  EXPECT_EQ(style().layout.padding.top, style::Dimension::length(16));
  EXPECT_EQ(style().background_color, 0x2B7FFFFFu);
  EXPECT_EQ(style().border_radius, 6.0f);

  // A new text replaces the rules; a blank one removes them.
  build(one(with_class("p-1")));
  EXPECT_EQ(style().layout.padding.top, style::Dimension::length(4));
  EXPECT_EQ(style().background_color, 0u);
  build(one(with_class("  ")));
  EXPECT_EQ(style().layout.padding.top, style::Dimension::length(0));
  const NodeClasses* c = node_classes(tree, slab());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->class_style, nullptr);
}

TEST_F(ClassTextTest, hover_rules_track_the_state_and_apply_while_hovered) {
  build(one(with_class("bg-white hover:bg-black")));
  EXPECT_EQ(style().background_color, 0xFFFFFFFFu);
  const NodeClasses* c = node_classes(tree, slab());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->tracked_states & states::kHover, states::kHover);
  set_interaction_states(tree, slab(), states::kHover);
  EXPECT_EQ(style().background_color, 0x000000FFu);
  set_interaction_states(tree, slab(), 0);
  EXPECT_EQ(style().background_color, 0xFFFFFFFFu);
}

TEST_F(ClassTextTest, the_same_text_on_two_nodes_is_read_once) {
  std::vector<Element> two;
  two.push_back(with_class("m-2 text-red-500"));
  two.push_back(with_class("m-2 text-red-500"));
  build(std::move(two));
  ASSERT_EQ(entries.size(), 2u);
  const NodeClasses* a = node_classes(tree, *tree.lookup(entries[0].node_id));
  const NodeClasses* b = node_classes(tree, *tree.lookup(entries[1].node_id));
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_EQ(a->class_style, b->class_style);
  EXPECT_EQ(tree_classes(tree).utility.cache.size(), 1u);
}

TEST_F(ClassTextTest, unknown_names_stay_unknown_and_the_rest_apply) {
  build(one(with_class("p-2 no-such-class")));
  EXPECT_EQ(style().layout.padding.left, style::Dimension::length(8));
  const NodeClasses* c = node_classes(tree, slab());
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->class_style, nullptr);
  EXPECT_EQ(c->class_style->unknown, (std::vector<std::string>{"no-such-class"}));
}

TEST_F(ClassTextTest, composite_utilities_become_transforms_shadows_and_filters) {
  build(one(with_class("-translate-x-2 rotate-45 scale-150 ring-2 ring-red-500 blur-sm shadow-md")));
  const style::ComputedStyle& s = style();
  using transform::TransformKind;
  std::vector<transform::TransformComponent> components(s.components.begin(),
                                                        s.components.begin() + s.component_count);
  EXPECT_EQ(components, (std::vector<transform::TransformComponent>{
                            {-8.0f, TransformKind::TranslateX},
                            {45.0f, TransformKind::Rotate},
                            {1.5f, TransformKind::Scale}}));
  ASSERT_NE(s.paint_layers, nullptr);
  // The ring is a spread shadow in its colour; the theme's two shadows follow.
  ASSERT_EQ(s.paint_layers->box_shadows.size(), 3u);
  const style::BoxShadowLayer& ring = s.paint_layers->box_shadows.front();
  EXPECT_EQ(ring.spread, 2.0f);
  EXPECT_EQ(ring.color, 0xFB2C36FFu);
  ASSERT_EQ(s.paint_layers->filters.size(), 1u);
  EXPECT_EQ(s.paint_layers->filters[0].kind, css::FilterKind::Blur);
  EXPECT_EQ(s.paint_layers->filters[0].amount, 8.0f);
}

TEST_F(ClassTextTest, gradient_utilities_build_the_background_image) {
  build(one(with_class("bg-linear-to-r from-red-500 via-white via-40% to-blue-500")));
  const style::ComputedStyle& s = style();
  ASSERT_NE(s.paint_layers, nullptr);
  ASSERT_EQ(s.paint_layers->background_images.size(), 1u);
  const css::Gradient& g = s.paint_layers->background_images[0];
  EXPECT_EQ(g.kind, css::GradientKind::LinearAngle);
  EXPECT_FLOAT_EQ(g.a, 1.5707964f);
  ASSERT_EQ(g.stops.size(), 3u);
  EXPECT_EQ(g.stops[0].color, 0xFB2C36FFu);
  EXPECT_EQ(g.stops[1].color, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(g.stops[1].position, 0.4f);
  EXPECT_EQ(g.stops[2].color, 0x2B7FFFFFu);
  build(one(with_class("bg-none")));
  EXPECT_TRUE(style().paint_layers == nullptr || style().paint_layers->background_images.empty());
}

// Measures "0" as 0.6 of the font size and counts its calls.
struct ZeroMeasurer : TextMeasurer {
  int calls = 0;
  TextMeasurement measure(const TextRecord& text, std::optional<float>) override {
    ++calls;
    TextMeasurement m;
    m.width = text.spans.empty() ? 0.0f : text.spans.front().font_size * 0.6f;
    return m;
  }
  std::optional<base::AnyRc> prepare(const SharedTextRecord&, float) override { return std::nullopt; }
};

TEST_F(ClassTextTest, zero_widths_are_measured_in_the_inherited_font_by_the_text_engine) {
  auto measurer = std::make_shared<ZeroMeasurer>();
  tree.text_measurer = measurer;
  Element parent = with_class("text-[20px]");
  parent.children.push_back(with_class("max-w-prose"));
  build(one(std::move(parent)));
  // The child may be styled before its parent's font is known; the tree's
  // update measures the queued zero widths again.
  run_class_updates(tree);
  const uint32_t child = tree.node(slab()).children.at(0);
  ASSERT_NE(tree.node(child).style, nullptr);
  EXPECT_EQ(tree.node(child).style->layout.max_size.width, style::Dimension::length(65 * 12.0f));
  EXPECT_EQ(node_classes(tree, child)->zero_width, 12.0f);
  // The measurement is cached per font.
  const int calls = measurer->calls;
  restyle_node(tree, child);
  EXPECT_EQ(measurer->calls, calls);
}

TEST_F(ClassTextTest, without_a_text_engine_a_zero_width_is_eight) {
  build(one(with_class("max-w-prose")));
  EXPECT_EQ(style().layout.max_size.width, style::Dimension::length(65 * 8.0f));
}

}  // namespace
}  // namespace kiz_core::core::classes
