// The layout node store and the engine bridge: slot reuse, removal, the
// dirty walk with relayout boundaries, transparent wrappers, the measure
// log and hidden subtrees.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <kiz_core/base/panic.hpp>
#include <kiz_core/core/layout_bridge.hpp>

namespace kiz_core::core {
namespace {

namespace kl = kiz_layout;
using style::Dimension;

style::LayoutStyle fixed(float width, float height) {
  style::LayoutStyle s;
  s.size = {Dimension::length(width), Dimension::length(height)};
  return s;
}

uint32_t leaf(LayoutTree& tree, style::LayoutStyle s = {}) { return tree.new_leaf(std::move(s), measure::None{}); }

void lay_out(LayoutTree& tree, uint32_t root, float width, float height) {
  LayoutView view(tree, MeasureServices{});
  view.layout_root(root, {kl::AvailableSpace::definite(width), kl::AvailableSpace::definite(height)});
}

TEST(LayoutTree, the_last_freed_slot_is_reused_first) {
  LayoutTree tree;
  std::vector<uint32_t> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(leaf(tree));
  tree.remove(rows[5]);
  tree.remove(rows[9]);
  EXPECT_EQ(leaf(tree), rows[9]);
  EXPECT_EQ(leaf(tree), rows[5]);
  EXPECT_EQ(leaf(tree), 10u);
  EXPECT_EQ(tree.live_count(), 11u);
}

TEST(LayoutTree, removing_a_node_leaves_its_children_as_roots) {
  LayoutTree tree;
  const uint32_t grandchild = leaf(tree);
  const uint32_t child = tree.new_node({}, measure::None{}, std::vector<uint32_t>{grandchild});
  const uint32_t parent = tree.new_node({}, measure::None{}, std::vector<uint32_t>{child});
  tree.remove(parent);
  EXPECT_FALSE(tree.has_parent(child));
  EXPECT_EQ(tree.children(child), std::vector<uint32_t>{grandchild});
  EXPECT_EQ(tree.parent(grandchild), child);
  EXPECT_THROW((void)tree.style(parent), base::Panic);
}

TEST(LayoutTree, a_new_node_adopts_children_without_taking_them_from_their_parent) {
  LayoutTree tree;
  const uint32_t child = leaf(tree);
  const uint32_t first = tree.new_node({}, measure::None{}, std::vector<uint32_t>{child});
  const uint32_t second = tree.new_node({}, measure::None{}, std::vector<uint32_t>{child});
  EXPECT_EQ(tree.parent(child), second);
  EXPECT_EQ(tree.children(first), std::vector<uint32_t>{child});
}

// A root holding a fixed 50 x 50 flex item (a relayout boundary once laid
// out) with one leaf inside.
struct BoundaryFixture : ::testing::Test {
  LayoutTree tree;
  uint32_t inner = 0, box = 0, root = 0;

  void SetUp() override {
    style::LayoutStyle content;  // not a boundary itself: its width follows the box
    content.size.height = Dimension::length(10);
    inner = leaf(tree, content);
    box = tree.new_node(fixed(50, 50), measure::None{}, std::vector<uint32_t>{inner});
    root = tree.new_node({}, measure::None{}, std::vector<uint32_t>{box});
    lay_out(tree, root, 200, 200);
  }
};

TEST_F(BoundaryFixture, marking_dirty_stops_at_the_boundary_and_queues_it_once) {
  ASSERT_TRUE(tree.is_relayout_boundary(box));
  EXPECT_FALSE(tree.is_relayout_boundary(root));
  tree.clear_dirty(root);
  tree.mark_dirty(inner);
  tree.mark_dirty(inner);
  tree.mark_dirty(box);
  EXPECT_EQ(tree.relayout_roots(), std::vector<uint32_t>{box});
  EXPECT_TRUE(tree.is_cache_empty(box));
  EXPECT_FALSE(tree.is_cache_empty(root));
  // The changed flag still reaches the root, for the frame pass.
  EXPECT_TRUE(tree.needs_layout(root));
}

TEST_F(BoundaryFixture, removing_a_queued_node_takes_it_out_of_the_relayout_roots) {
  tree.mark_dirty(inner);
  tree.remove(box);
  EXPECT_TRUE(tree.relayout_roots().empty());
}

TEST_F(BoundaryFixture, a_growing_or_shrinking_item_is_no_boundary) {
  const struct {
    float grow, shrink;
    std::optional<uint8_t> align_self;
    bool boundary;
  } cases[] = {{0, 0, std::nullopt, true}, {1, 0, std::nullopt, false},
               {0, 1, std::nullopt, false}, {0, 0, uint8_t{8}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("grow {} shrink {}", c.grow, c.shrink));
    style::LayoutStyle s = fixed(50, 50);
    s.flex_grow = c.grow;
    s.flex_shrink = c.shrink;
    s.align_self = c.align_self;
    tree.set_style(box, s);
    lay_out(tree, root, 200, 200);
    EXPECT_EQ(tree.is_relayout_boundary(box), c.boundary);
  }
}

TEST_F(BoundaryFixture, terminal_mode_never_queues_and_same_metrics_change_nothing) {
  EXPECT_TRUE(tree.set_cell_metrics(CellMetrics{8, 16, 0}));
  EXPECT_FALSE(tree.set_cell_metrics(CellMetrics{8, 16, 0}));
  tree.mark_dirty(inner);
  EXPECT_TRUE(tree.relayout_roots().empty());
  EXPECT_TRUE(tree.is_cache_empty(root));
}

TEST_F(BoundaryFixture, relayout_of_a_queued_root_places_its_subtree_again) {
  style::LayoutStyle moved = tree.style(inner);
  moved.margin.left = Dimension::length(7);
  tree.set_style(inner, moved);
  ASSERT_EQ(tree.relayout_roots(), std::vector<uint32_t>{box});
  LayoutView view(tree, MeasureServices{});
  for (uint32_t row : tree.take_relayout_roots()) EXPECT_TRUE(view.relayout(row));
  EXPECT_FLOAT_EQ(tree.layout(inner).location.x, 7);
  EXPECT_FALSE(tree.last_layout(box)->input.known_dimensions.width.has_value() &&
               *tree.last_layout(box)->input.known_dimensions.width != 50.0f);
}

TEST(LayoutTree, a_plain_wrapper_with_one_child_is_transparent) {
  LayoutTree tree;
  const uint32_t child = leaf(tree, fixed(30, 20));
  const uint32_t wrapper = tree.new_node({}, measure::None{}, std::vector<uint32_t>{child});
  const uint32_t outer = tree.new_node({}, measure::None{}, std::vector<uint32_t>{wrapper});
  EXPECT_FALSE(tree.is_transparent(wrapper));
  tree.mark_wrapper(wrapper);
  tree.mark_wrapper(outer);
  EXPECT_TRUE(tree.is_transparent(wrapper));
  EXPECT_EQ(tree.resolve(outer), child);

  style::LayoutStyle styled;
  styled.padding.left = Dimension::length(4);
  tree.set_style(wrapper, styled);
  EXPECT_FALSE(tree.is_transparent(wrapper));
  tree.set_style(wrapper, {});
  EXPECT_TRUE(tree.is_transparent(wrapper));

  tree.insert_child_at(wrapper, 1, leaf(tree));
  EXPECT_FALSE(tree.is_transparent(wrapper));
}

TEST(LayoutBridge, a_wrapper_stands_where_the_engine_placed_its_child) {
  LayoutTree tree;
  const uint32_t first = leaf(tree, fixed(40, 10));
  const uint32_t child = leaf(tree, fixed(30, 20));
  const uint32_t inner = tree.new_node({}, measure::None{}, std::vector<uint32_t>{child});
  const uint32_t outer = tree.new_node({}, measure::None{}, std::vector<uint32_t>{inner});
  const uint32_t root = tree.new_node({}, measure::None{}, std::vector<uint32_t>{first, outer});
  tree.mark_wrapper(inner);
  tree.mark_wrapper(outer);
  lay_out(tree, root, 100, 100);
  // The column root puts the child below the first leaf at y 10.
  EXPECT_EQ(tree.layout(child).location, (kl::Point<float>{0, 0}));
  EXPECT_EQ(tree.layout(inner).location, (kl::Point<float>{0, 0}));
  EXPECT_EQ(tree.layout(outer).location, (kl::Point<float>{0, 10}));
  EXPECT_EQ(tree.layout(outer).size, (kl::Size<float>{30, 20}));
  EXPECT_EQ(tree.layout(inner).size, (kl::Size<float>{30, 20}));
}

TEST(LayoutBridge, hiding_a_subtree_zeroes_every_box_and_keeps_no_last_layout) {
  LayoutTree tree;
  const uint32_t c = leaf(tree, fixed(10, 10));
  const uint32_t b = tree.new_node(fixed(20, 20), measure::None{}, std::vector<uint32_t>{c});
  const uint32_t a = tree.new_node(fixed(30, 30), measure::None{}, std::vector<uint32_t>{b});
  const uint32_t root = tree.new_node({}, measure::None{}, std::vector<uint32_t>{a});
  lay_out(tree, root, 100, 100);
  ASSERT_TRUE(tree.last_layout(a).has_value());
  style::LayoutStyle hidden = fixed(30, 30);
  hidden.display = 4;
  tree.set_style(a, hidden);
  lay_out(tree, root, 100, 100);
  for (uint32_t row : {a, b, c}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(tree.layout(row).size, (kl::Size<float>{0, 0}));
    EXPECT_FALSE(tree.last_layout(row).has_value());
  }
}

TEST(LayoutBridge, the_measure_log_stops_at_nine_distinct_requests) {
  LayoutTree tree;
  const uint32_t node = leaf(tree);
  LayoutView view(tree, MeasureServices{});
  kl::LayoutInput input;
  input.run_mode = kl::RunMode::ComputeSize;
  for (int i = 0; i < 8; ++i) {
    input.available_space.width = kl::AvailableSpace::definite(static_cast<float>(i));
    view.layout_leaf(node, input);
    view.layout_leaf(node, input);  // a repeat adds nothing
  }
  ASSERT_TRUE(tree.measure_log(node).has_value());
  EXPECT_EQ(tree.measure_log(node)->size(), 8u);
  input.available_space.width = kl::AvailableSpace::definite(100);
  view.layout_leaf(node, input);
  EXPECT_FALSE(tree.measure_log(node).has_value());
  tree.mark_dirty(node);
  EXPECT_TRUE(tree.measure_log(node).has_value());
}

TEST(LayoutBridge, a_flex_node_without_children_is_measured_as_a_leaf) {
  LayoutTree tree;
  style::LayoutStyle s;  // a flex column
  const uint32_t node = tree.new_leaf(s, measure::Measured{std::pair{33.0f, 44.0f}});
  lay_out(tree, node, 100, 100);
  EXPECT_EQ(tree.layout(node).size, (kl::Size<float>{100, 44}));
  EXPECT_EQ(tree.measure_log(node)->size(), 1u);
}

TEST(LeafMeasure, images_keep_their_aspect_ratio) {
  const struct {
    std::pair<float, float> natural;
    kl::OptionalSize known;
    kl::Size<float> want;
  } cases[] = {
      {{200, 100}, {50.0f, std::nullopt}, {50, 25}},
      {{200, 100}, {std::nullopt, 50.0f}, {100, 50}},
      {{200, 100}, {}, {200, 100}},
      {{200, 0}, {50.0f, std::nullopt}, {50, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} x {}", c.natural.first, c.natural.second));
    MeasureContext context = measure::Image{c.natural};
    const kl::ContentMeasure got = leaf_measure(MeasureServices{}, &context, c.known, {});
    EXPECT_EQ(got.size, c.want);
  }
}

TEST(LeafMeasure, text_sizes_round_up_to_device_pixels) {
  const struct {
    float value, scale, want;
  } cases[] = {{10.2f, 2, 10.5f}, {10.0f, 2, 10.0f}, {10.0004f, 2, 10.5f}, {0, 2, 0}, {7.3f, 1, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} at {}", c.value, c.scale));
    EXPECT_FLOAT_EQ(round_to_scale(c.value, c.scale), c.want);
  }
}

// CountingMeasurer: every text is 10 per character wide, 20 high.
class CountingMeasurer final : public TextMeasurer {
 public:
  int calls = 0;
  TextMeasurement measure(const TextRecord& text, std::optional<float>) override {
    ++calls;
    return {10.0f * static_cast<float>(text.text.size()), 20.0f, 16.0f, 1};
  }
  std::optional<base::AnyRc> prepare(const SharedTextRecord&, float) override { return std::nullopt; }
};

TEST(LeafMeasure, text_asked_twice_unbounded_is_measured_once) {
  CountingMeasurer measurer;
  auto context = std::make_shared<TextMeasureContext>();
  auto record = std::make_shared<TextRecord>();
  record->text = "two words";
  context->content = record;
  MeasureContext leaf = measure::Text{context, 0};
  const MeasureServices services{&measurer, 1.0f};
  leaf_measure(services, &leaf, {}, {kl::AvailableSpace::max_content(), kl::AvailableSpace::max_content()});
  leaf_measure(services, &leaf, {}, {kl::AvailableSpace::max_content(), kl::AvailableSpace::definite(5)});
  EXPECT_EQ(measurer.calls, 1);
  // Min-content: the widest word, measured once per word and kept.
  EXPECT_FLOAT_EQ(min_content_width(services, *context), 50);
  EXPECT_FLOAT_EQ(min_content_width(services, *context), 50);
  EXPECT_EQ(measurer.calls, 3);
  record->text = "   ";
  context->forget_measurements();
  EXPECT_FLOAT_EQ(min_content_width(services, *context), 0);
}

TEST(LeafMeasure, a_deferred_measurer_answers_from_the_last_size_until_the_generation_matches) {
  CountingMeasurer measurer;
  auto context = std::make_shared<TextMeasureContext>();
  auto record = std::make_shared<TextRecord>();
  record->text = "nine char";
  context->content = record;
  const MeasureServices real{&measurer, 1.0f};
  EXPECT_EQ(measure_text(real, *context, TextMeasureMode::WrapAtWidth, 200).width, 90);
  ASSERT_EQ(measurer.calls, 1);

  const MeasureServices deferred{&measurer, 1.0f, true, 7};
  const struct {
    TextMeasureMode mode;
    float width, want;
  } cases[] = {
      {TextMeasureMode::WrapAtWidth, 40, 40},    // narrower than the last width
      {TextMeasureMode::WrapAtWidth, 90, 90},
      {TextMeasureMode::WrapAtWidth, 300, 90},   // wider: the last width
      {TextMeasureMode::WrapAtWidth, NAN, 90},
      {TextMeasureMode::Unbounded, 0, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("mode {} width {}", static_cast<int>(c.mode), c.width));
    context->remeasure = false;
    const TextMeasurement got = measure_text(deferred, *context, c.mode, c.width);
    EXPECT_FLOAT_EQ(got.width, c.want);
    EXPECT_FLOAT_EQ(got.height, 20);
    EXPECT_TRUE(context->remeasure);
  }
  EXPECT_EQ(measurer.calls, 1) << "provisional answers shape nothing";
  // The provisional answers were not kept: the last real one still answers.
  EXPECT_EQ(context->last.width, 200);
  context->remeasure = false;
  EXPECT_EQ(measure_text(deferred, *context, TextMeasureMode::WrapAtWidth, 200).width, 90);
  EXPECT_FALSE(context->remeasure);

  // A text stamped with the measurer's generation measures for real.
  context->generation = 7;
  (void)measure_text(deferred, *context, TextMeasureMode::WrapAtWidth, 40);
  EXPECT_EQ(measurer.calls, 2);
  EXPECT_FALSE(context->remeasure);
  // So does a text never measured.
  auto fresh = std::make_shared<TextMeasureContext>();
  fresh->content = record;
  (void)measure_text(deferred, *fresh, TextMeasureMode::WrapAtWidth, 40);
  EXPECT_EQ(measurer.calls, 3);
  EXPECT_FALSE(fresh->remeasure);
}

}  // namespace
}  // namespace kiz_core::core
