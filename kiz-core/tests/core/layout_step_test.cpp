// The layout step of the update pass over a small node tree: frames and
// SetFrame messages against hand-computed flexbox boxes, relayout of only
// what changed, and text leaves measured through the text measurer.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <kiz_core/core/desktop_windows.hpp>
#include <kiz_core/core/resize_anchor.hpp>

#include "core/layout_styles.hpp"
#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using testing::create;
using testing::insert;
using testing::node_of;
using testing::set_layout;
using testing::slab_of;
using testing::styled;
namespace kl = kiz_layout;

constexpr uint8_t kView = 0;
constexpr uint8_t kText = 1;
constexpr uint8_t kScroll = 3;
constexpr uint8_t kList = 4;

// FakeMeasurer: 8 DIPs per character, lines of 20 DIPs, words wrapped
// greedily at the width; counts its calls.
class FakeMeasurer final : public TextMeasurer {
 public:
  int calls = 0;

  TextMeasurement measure(const TextRecord& text, std::optional<float> max_width) override {
    ++calls;
    std::vector<std::size_t> words;
    std::size_t length = 0;
    for (char c : text.text) {
      if (c == ' ') {
        if (length) words.push_back(length);
        length = 0;
      } else {
        ++length;
      }
    }
    if (length) words.push_back(length);
    if (words.empty()) return {};
    float widest = 0, line = 0;
    uint32_t lines = 1;
    for (std::size_t w : words) {
      const float word = 8.0f * static_cast<float>(w);
      const float with = line == 0 ? word : line + 8.0f + word;
      if (max_width && line > 0 && with > *max_width) {
        widest = std::max(widest, line);
        line = word;
        ++lines;
      } else {
        line = with;
      }
    }
    widest = std::max(widest, line);
    return {widest, 20.0f * static_cast<float>(lines), 15.0f, lines};
  }
  std::optional<base::AnyRc> prepare(const SharedTextRecord&, float) override { return std::nullopt; }
};

Frame frame(ComponentTree& tree, uint32_t id) { return node_of(tree, id).frame; }

void expect_frame(ComponentTree& tree, uint32_t id, Frame want) {
  SCOPED_TRACE(fmt::format("node {}", id));
  const Frame got = frame(tree, id);
  EXPECT_FLOAT_EQ(got.x, want.x);
  EXPECT_FLOAT_EQ(got.y, want.y);
  EXPECT_FLOAT_EQ(got.width, want.width);
  EXPECT_FLOAT_EQ(got.height, want.height);
}

std::vector<uint32_t> framed_nodes(const MountBatch& batch) {
  std::vector<uint32_t> ids;
  for (const auto& message : batch) {
    if (const auto* f = std::get_if<mount_op::SetFrame>(&message)) ids.push_back(f->node);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A 400 x 300 window holding a row (node 2) of three children: a fixed
// 100-wide box with 10 padding, and two growing boxes of grow 1 and 3.
struct RowFixture : ::testing::Test {
  ComponentTree tree;

  void SetUp() override {
    create(tree, 1, kView);
    for (uint32_t id : {2u, 3u, 4u, 5u}) create(tree, id, kView);
    insert(tree, 1, 2);
    for (uint32_t id : {3u, 4u, 5u}) insert(tree, 2, id);
    set_layout(tree, 1, [](auto& l) {
      l.size = {style::Dimension::percent(1), style::Dimension::percent(1)};
    });
    set_layout(tree, 2, [](auto& l) {
      l.flex_direction = 0;  // row
      l.size.height = style::Dimension::length(50);
      l.padding = {style::Dimension::length(10), style::Dimension::length(10),
                   style::Dimension::length(5), style::Dimension::length(5)};
    });
    set_layout(tree, 3, [](auto& l) { l.size.width = style::Dimension::length(100); });
    set_layout(tree, 4, [](auto& l) { l.flex_grow = 1; });
    set_layout(tree, 5, [](auto& l) { l.flex_grow = 3; });
    tree.set_window_size(400, 300);
  }
};

TEST_F(RowFixture, a_row_of_fixed_and_growing_children_gets_its_flexbox_frames) {
  tree.run_pass();
  expect_frame(tree, 1, {0, 0, 400, 300});
  expect_frame(tree, 2, {0, 0, 400, 50});
  // Inner width 380: 100 fixed, 280 shared 1:3; items stretch to 40 high.
  expect_frame(tree, 3, {10, 5, 100, 40});
  expect_frame(tree, 4, {110, 5, 70, 40});
  expect_frame(tree, 5, {180, 5, 210, 40});
  EXPECT_EQ(framed_nodes(tree.platform_messages), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(tree.layout_dirty);
}

TEST_F(RowFixture, only_changed_boxes_send_frames_again) {
  tree.run_pass();
  tree.platform_messages.clear();

  // Nothing changed: no frames.
  tree.layout_dirty = true;
  tree.run_pass();
  EXPECT_TRUE(framed_nodes(tree.platform_messages).empty());

  // The first box widens: the growing ones move and shrink, the row stays.
  set_layout(tree, 3, [](auto& l) { l.size.width = style::Dimension::length(180); });
  tree.platform_messages.clear();
  tree.run_pass();
  expect_frame(tree, 4, {190, 5, 50, 40});
  expect_frame(tree, 5, {240, 5, 150, 40});
  EXPECT_EQ(framed_nodes(tree.platform_messages), (std::vector<uint32_t>{3, 4, 5}));

  // A resize of the window reaches the row and its growing children.
  tree.platform_messages.clear();
  tree.set_window_size(600, 300);
  tree.run_pass();
  expect_frame(tree, 2, {0, 0, 600, 50});
  expect_frame(tree, 4, {190, 5, 100, 40});
  expect_frame(tree, 5, {290, 5, 300, 40});
  EXPECT_EQ(framed_nodes(tree.platform_messages), (std::vector<uint32_t>{1, 2, 4, 5}));
}

TEST(LayoutStep, a_fixed_size_item_is_laid_out_again_on_its_own) {
  ComponentTree tree;
  create(tree, 1, kView);
  create(tree, 2, kView);
  create(tree, 3, kView);
  create(tree, 4, kView);
  insert(tree, 1, 2);
  insert(tree, 1, 3);
  insert(tree, 2, 4);
  set_layout(tree, 2, [](auto& l) {
    l.size = {style::Dimension::length(100), style::Dimension::length(100)};
  });
  set_layout(tree, 3, [](auto& l) { l.size.height = style::Dimension::length(30); });
  tree.set_window_size(300, 300);
  tree.run_pass();
  const uint32_t box = *node_of(tree, 2).layout_node;
  const uint32_t root = *node_of(tree, 1).layout_node;
  ASSERT_TRUE(tree.layout.is_relayout_boundary(box));

  // A child of the fixed box changes: the box is queued, the root's cache
  // stays filled, and only the child gets a new frame.
  set_layout(tree, 4, [](auto& l) { l.size.height = style::Dimension::length(20); });
  EXPECT_EQ(tree.layout.relayout_roots(), std::vector<uint32_t>{box});
  EXPECT_FALSE(tree.layout.is_cache_empty(root));
  tree.platform_messages.clear();
  tree.run_pass();
  EXPECT_EQ(framed_nodes(tree.platform_messages), std::vector<uint32_t>{4});
  expect_frame(tree, 4, {0, 0, 100, 20});
  expect_frame(tree, 3, {0, 100, 300, 30});
  EXPECT_TRUE(tree.layout.relayout_roots().empty());
}

TEST(LayoutStep, a_fixed_box_under_a_relayout_root_follows_its_moved_parent) {
  // 2 is a relayout root holding a leaf (4) and a wrapper (5) with a fixed
  // box (6) at the window's top right. The leaf grows and moves the
  // wrapper down; relaying out 2 alone must place 6 against the window.
  ComponentTree tree;
  for (uint32_t id : {1u, 2u, 3u, 4u, 5u, 6u}) create(tree, id, kView);
  insert(tree, 1, 2);
  insert(tree, 1, 3);
  insert(tree, 2, 4);
  insert(tree, 2, 5);
  insert(tree, 5, 6);
  set_layout(tree, 2, [](auto& l) {
    l.size = {style::Dimension::length(100), style::Dimension::length(100)};
  });
  set_layout(tree, 3, [](auto& l) { l.size.height = style::Dimension::length(30); });
  set_layout(tree, 4, [](auto& l) { l.size.height = style::Dimension::length(10); });
  set_layout(tree, 6, [](auto& l) {
    l.position = 3;  // fixed
    l.inset.right = style::Dimension::length(0);
    l.inset.top = style::Dimension::length(0);
    l.size = {style::Dimension::length(5), style::Dimension::length(5)};
  });
  tree.set_window_size(300, 300);
  tree.run_pass();
  ASSERT_TRUE(tree.layout.is_relayout_boundary(*node_of(tree, 2).layout_node));
  expect_frame(tree, 6, {295, -10, 5, 5});

  set_layout(tree, 4, [](auto& l) { l.size.height = style::Dimension::length(20); });
  EXPECT_EQ(tree.layout.relayout_roots(), std::vector<uint32_t>{*node_of(tree, 2).layout_node});
  tree.run_pass();
  expect_frame(tree, 5, {0, 20, 100, 0});
  expect_frame(tree, 6, {295, -20, 5, 5});
}

TEST(LayoutStep, text_leaves_are_measured_by_the_text_measurer) {
  ComponentTree tree;
  auto measurer = std::make_shared<FakeMeasurer>();
  tree.set_text_measurer(measurer);
  create(tree, 1, kView);
  create(tree, 2, kText);
  ASSERT_TRUE(tree.apply(op::CreateText{"hello wide world", 3}).has_value());
  insert(tree, 1, 2);
  insert(tree, 2, 3);
  set_layout(tree, 1, [](auto& l) {
    l.size.width = style::Dimension::length(100);
    l.align_items = 3;  // flex-start: the text keeps its own width
  });
  tree.set_window_size(400, 300);
  tree.run_pass();
  // 128 wide unbounded; wrapped at the 100 available: "hello wide" (80)
  // over "world". The leaf takes the width of its widest line.
  expect_frame(tree, 2, {0, 0, 80, 40});

  // A new text measures again.
  ASSERT_TRUE(tree.apply(op::SetText{"hi", 3}).has_value());
  tree.platform_messages.clear();
  tree.run_pass();
  expect_frame(tree, 2, {0, 0, 16, 20});
  // The root keeps the window's height: only the text's frame goes again.
  EXPECT_EQ(framed_nodes(tree.platform_messages), (std::vector<uint32_t>{2}));

  // Nothing changed: the measurer is not asked again.
  const int calls = measurer->calls;
  tree.layout_dirty = true;
  tree.run_pass();
  EXPECT_EQ(measurer->calls, calls);
}

TEST(LayoutStep, a_scroll_view_reports_the_extent_of_its_content) {
  ComponentTree tree;
  create(tree, 1, kView);
  create(tree, 2, kScroll);
  create(tree, 3, kView);
  create(tree, 4, kView);
  insert(tree, 1, 2);
  insert(tree, 2, 3);
  insert(tree, 2, 4);
  set_layout(tree, 1, [](auto& l) {
    l.size = {style::Dimension::percent(1), style::Dimension::percent(1)};
  });
  set_layout(tree, 2, [](auto& l) {  // flex: 1
    l.flex_grow = 1;
    l.flex_shrink = 1;
    l.flex_basis = style::Dimension::length(0);
  });
  for (uint32_t id : {3u, 4u}) {
    set_layout(tree, id, [](auto& l) { l.size.height = style::Dimension::length(250); });
  }
  tree.set_window_size(200, 300);
  tree.run_pass();
  expect_frame(tree, 2, {0, 0, 200, 300});
  expect_frame(tree, 4, {0, 250, 200, 250});
  std::optional<mount_op::SetContentSize> extent;
  for (const auto& message : tree.platform_messages) {
    if (const auto* m = std::get_if<mount_op::SetContentSize>(&message)) extent = *m;
  }
  ASSERT_TRUE(extent.has_value());
  EXPECT_EQ(extent->node, 2u);
  EXPECT_FLOAT_EQ(extent->width, 200);
  EXPECT_FLOAT_EQ(extent->height, 500);
}

// A wrapping row (node 2) of 20 children, texts (ids 10, 12, ...) between
// fixed boxes, laid out once.
void build_row(ComponentTree& tree, const std::vector<std::string>& texts) {
  tree.set_text_measurer(std::make_shared<FakeMeasurer>());
  create(tree, 1, kView);
  create(tree, 2, kView);
  insert(tree, 1, 2);
  set_layout(tree, 2, [](auto& l) {
    l.flex_direction = 0;
    l.flex_wrap = 1;
    l.size.width = style::Dimension::length(300);
  });
  for (uint32_t i = 0; i < 20; ++i) {
    const uint32_t id = 10 + i;
    if (i % 2 == 0) {
      create(tree, id, kText);
      ASSERT_TRUE(tree.apply(op::CreateText{texts[i / 2], 100 + i}).has_value());
      insert(tree, id, 100 + i);
    } else {
      create(tree, id, kView);
      set_layout(tree, id, [&](auto& l) {
        l.size = {style::Dimension::length(10.0f + 7.0f * static_cast<float>(i % 4)),
                  style::Dimension::length(10.0f + 5.0f * static_cast<float>(i % 3))};
        l.flex_grow = static_cast<float>(i % 2);
      });
    }
    insert(tree, 2, id);
  }
  tree.set_window_size(400, 300);
  tree.run_pass();
}

TEST(LayoutStep, a_text_changed_in_a_row_that_keeps_its_runs_gets_the_frames_of_a_fresh_tree) {
  std::vector<std::string> texts(10, "two words");
  ComponentTree tree;
  build_row(tree, texts);
  ASSERT_NE(tree.layout.retained(*node_of(tree, 2).layout_node).layout, nullptr);
  const struct {
    std::size_t text;
    const char* now;
  } steps[] = {{3, "a much longer text than before"}, {3, "x"}, {0, "first of the row grows"}, {9, "last"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.now);
    texts[step.text] = step.now;
    ASSERT_TRUE(tree.apply(op::SetText{step.now, 100 + 2 * static_cast<uint32_t>(step.text)}).has_value());
    tree.run_pass();
    ComponentTree fresh;
    build_row(fresh, texts);
    for (uint32_t id = 1; id < 30; id = id == 2 ? 10 : id + 1) {
      SCOPED_TRACE(fmt::format("node {}", id));
      const Frame want = frame(fresh, id);
      expect_frame(tree, id, want);
    }
  }
}

TEST(LayoutStep, a_root_without_a_layout_node_stops_the_program) {
  ComponentTree tree;
  create(tree, 1, kView);
  node_of(tree, 1).layout_node.reset();
  tree.layout_dirty = true;
  EXPECT_THROW(tree.run_layout_step(), base::Panic);
}

// A 200 x 100 scroll view (node 2) of three stacked boxes 3, 4, 5 of 100
// each, scrolled to 150: box 4 holds the view's top.
TEST(LayoutStep, a_main_window_that_follows_its_content_is_sent_its_size_rounded_up) {
  ComponentTree tree;
  create(tree, 1, kView);
  create(tree, 2, kView);
  insert(tree, 1, 2);
  set_layout(tree, 1, [](auto& l) { l.align_items = 3; });
  set_layout(tree, 2, [](auto& l) {
    l.size = {style::Dimension::length(300.2f), style::Dimension::length(50)};
    l.flex_shrink = 0;
  });
  tree.set_window_size(800, 600);
  using element::SizeToContent;
  const auto fit = [&](SizeToContent mode) {
    element::WindowAttributes patch;
    patch.size_to_content = mode;
    EXPECT_TRUE(tree.apply(op::Request{request::Desktop{desktop::SetAttributes{patch}}, 1})
                    .has_value());
  };
  using Sent = std::vector<window_command::SetContentSize>;
  const auto pass = [&] {
    tree.platform_messages.clear();
    tree.run_pass();
    Sent sent;
    for (const auto& m : tree.platform_messages) {
      const auto* r = std::get_if<mount_op::NodeRequest>(&m);
      const auto* d = r ? std::get_if<request::Desktop>(&r->request) : nullptr;
      const auto* c = d ? std::get_if<desktop::Request>(&*d->request) : nullptr;
      const auto* size = c ? std::get_if<window_command::SetContentSize>(&c->command) : nullptr;
      if (size != nullptr) {
        EXPECT_EQ(r->node, 1u);
        sent.push_back(*size);
      }
    }
    return sent;
  };
  const auto root_size = [&] { return tree.layout.layout(*node_of(tree, 1).layout_node).size; };

  // Without an entry in the window tables the root fills the window.
  EXPECT_EQ(pass(), Sent{});
  EXPECT_EQ(root_size(), (kl::Size<float>{800, 600}));
  // Width: max-content across, the window's height down; 300.2 goes as 301.
  fit(SizeToContent::Width);
  EXPECT_EQ(pass(), (Sent{{301.0f, std::nullopt}}));
  EXPECT_FLOAT_EQ(root_size().width, 300.2f);
  EXPECT_FLOAT_EQ(root_size().height, 600);
  tree.layout_dirty = true;
  EXPECT_EQ(pass(), Sent{}) << "the same size goes once";
  // Only the height changed: both are compared, the width alone is sent.
  tree.set_window_size(800, 500);
  EXPECT_EQ(pass(), (Sent{{301.0f, std::nullopt}}));
  // Off forgets what was sent, so the same size goes again when it is back.
  fit(SizeToContent::Off);
  EXPECT_EQ(pass(), Sent{});
  EXPECT_FLOAT_EQ(root_size().width, 800);
  fit(SizeToContent::Width);
  EXPECT_EQ(pass(), (Sent{{301.0f, std::nullopt}}));
  fit(SizeToContent::Both);
  EXPECT_EQ(pass(), (Sent{{301.0f, 50.0f}}));
  fit(SizeToContent::Height);
  EXPECT_EQ(pass(), (Sent{{std::nullopt, 50.0f}}));
  EXPECT_FLOAT_EQ(root_size().width, 800);
}

TEST(LayoutStep, list_children_take_their_lanes_and_are_laid_out_again_only_when_those_change) {
  ComponentTree tree;
  auto measurer = std::make_shared<FakeMeasurer>();
  tree.set_text_measurer(measurer);
  create(tree, 1, kView);
  create(tree, 2, kList);
  insert(tree, 1, 2);
  set_layout(tree, 1, [](auto& l) { l.align_items = 1; });
  const auto list_width = [&](float width) {
    set_layout(tree, 2, [width](auto& l) {
      l.size = {style::Dimension::length(width), style::Dimension::length(100)};
      l.flex_shrink = 0;
    });
  };
  list_width(200);
  for (uint32_t id : {3u, 5u, 7u}) {
    create(tree, id, kText);
    ASSERT_TRUE(tree.apply(op::CreateText{"abcdefgh abcdefgh", id + 1}).has_value());
    insert(tree, id, id + 1);
    insert(tree, 2, id);
  }
  ListState& list = *tree.node(slab_of(tree, 2)).list;
  list.set_columns(2);
  list.set_slot_node(1, 0, slab_of(tree, 7));  // the header
  tree.set_window_size(400, 300);
  tree.run_pass();
  const auto box = [&](uint32_t id) {
    return tree.layout.layout(*node_of(tree, id).layout_node).size;
  };
  // Lanes of 100: each text wraps onto two lines there; the header spans
  // both lanes.
  EXPECT_EQ(box(3), (kl::Size<float>{100, 40}));
  EXPECT_EQ(box(5), (kl::Size<float>{100, 40}));
  EXPECT_EQ(box(7), (kl::Size<float>{200, 20}));

  // The same lanes and clean children: nothing is laid out again.
  const int calls = measurer->calls;
  tree.layout_dirty = true;
  tree.run_pass();
  EXPECT_EQ(measurer->calls, calls);

  // Lanes of 150 hold each text on one line.
  list_width(300);
  tree.run_pass();
  EXPECT_EQ(box(3), (kl::Size<float>{150, 20}));
  EXPECT_EQ(box(5), (kl::Size<float>{150, 20}));
  // A child whose text changed is laid out again in its lane.
  ASSERT_TRUE(tree.apply(op::SetText{"abcdefgh abcdefgh abcdefgh", 4}).has_value());
  tree.run_pass();
  EXPECT_EQ(box(3), (kl::Size<float>{150, 40}));
  EXPECT_EQ(box(5), (kl::Size<float>{150, 20}));
}

// A 800 x 600 window over a row 2.5 times as wide: a spacer of 75% of
// the row puts text 4 at 1,500; a 100 spacer puts text 6 at 1,700. Each
// text is 5% of the row wide, so a resize asks them at a new width.
struct LiveResizeFixture {
  ComponentTree tree;
  std::shared_ptr<FakeMeasurer> measurer = std::make_shared<FakeMeasurer>();

  LiveResizeFixture() {
    tree.set_text_measurer(measurer);
    create(tree, 1, kView);
    create(tree, 2, kView);
    insert(tree, 1, 2);
    set_layout(tree, 2, [](auto& l) {
      l.flex_direction = 0;  // row
      l.size.width = style::Dimension::percent(2.5f);
      l.flex_shrink = 0;
      l.align_items = 3;
    });
    const auto fixed = [](float percent, float length) {
      return [=](auto& l) {
        l.size.width = percent > 0 ? style::Dimension::percent(percent)
                                   : style::Dimension::length(length);
        l.flex_shrink = 0;
      };
    };
    create(tree, 3, kView);
    set_layout(tree, 3, fixed(0.75f, 0));
    text(4, 10);
    create(tree, 5, kView);
    set_layout(tree, 5, fixed(0, 100));
    text(6, 20);
    for (uint32_t id : {3u, 4u, 5u, 6u}) insert(tree, 2, id);
    for (uint32_t id : {4u, 6u}) set_layout(tree, id, fixed(0.05f, 0));
    tree.set_window_size(800, 600);
    tree.run_pass();
  }

  void text(uint32_t id, uint32_t run) {
    create(tree, id, kText);
    EXPECT_TRUE(tree.apply(op::CreateText{"abcdefgh abcdefgh", run}).has_value());
    insert(tree, id, run);
  }

  TextMeasureContext& context(uint32_t id) {
    auto& text = std::get<measure::Text>(tree.layout.context(*node_of(tree, id).layout_node));
    return *text.context;
  }
};

TEST(LiveResize, only_text_near_the_window_is_measured_while_the_window_is_resized) {
  LiveResizeFixture f;
  expect_frame(f.tree, 4, {1500, 0, 100, 40});
  expect_frame(f.tree, 6, {1700, 0, 100, 40});
  const int calls = f.measurer->calls;

  f.tree.set_live_resize(true);
  f.tree.set_window_size(790, 600);
  f.tree.run_pass();
  // The text at 1,500 lies within twice the width: measured at 98.75.
  EXPECT_EQ(f.context(4).generation, f.tree.text_generation);
  EXPECT_FALSE(f.context(4).remeasure);
  EXPECT_FLOAT_EQ(f.context(4).last.width, 98.75f);
  // The one at 1,700 answered from its last size and waits.
  EXPECT_NE(f.context(6).generation, f.tree.text_generation);
  EXPECT_TRUE(f.context(6).remeasure);
  EXPECT_EQ(f.context(6).last.width, 100.0f);
  EXPECT_EQ(f.measurer->calls, calls + 1);
  // Its frame, snapped to whole pixels.
  expect_frame(f.tree, 6, {1680, 0, 99, 40});

  // The end of the resize measures what was answered provisionally.
  f.tree.set_live_resize(false);
  EXPECT_TRUE(f.tree.layout_dirty);
  f.tree.run_pass();
  EXPECT_FALSE(f.context(6).remeasure);
  EXPECT_FLOAT_EQ(f.context(6).last.width, 98.75f);
  EXPECT_EQ(f.measurer->calls, calls + 2);
  // A second end changes nothing.
  f.tree.set_live_resize(false);
  EXPECT_FALSE(f.tree.layout_dirty);
}

TEST(LiveResize, the_layout_generation_skips_0_when_it_wraps) {
  LiveResizeFixture f;
  f.tree.layout_generation = UINT32_MAX;
  f.tree.set_live_resize(true);
  EXPECT_EQ(f.tree.text_generation, 1u);
  f.tree.set_live_resize(true);  // already on: no new generation
  EXPECT_EQ(f.tree.text_generation, 1u);
  f.tree.set_window_size(700, 600);
  f.tree.run_pass();
  EXPECT_EQ(f.tree.layout_generation, 2u);
  EXPECT_EQ(f.tree.text_generation, 2u);
}

struct AnchorFixture {
  ComponentTree tree;

  AnchorFixture() {
    create(tree, 1, kView);
    create(tree, 2, kScroll);
    insert(tree, 1, 2);
    set_layout(tree, 2, [](auto& l) { l.size.height = style::Dimension::length(100); });
    for (uint32_t id : {3u, 4u, 5u}) {
      create(tree, id, kView);
      insert(tree, 2, id);
      height(id, 100);
    }
    tree.set_window_size(200, 300);
    tree.run_pass();
    node_of(tree, 2).scroll->offset_y = 150;
    (void)tree.settle();
  }

  void height(uint32_t id, float h) {
    set_layout(tree, id, [h](auto& l) {
      l.size.height = style::Dimension::length(h);
      l.flex_shrink = 0;
    });
  }

  std::optional<mount_op::ScrollBy> scroll_by(const MountBatch& batch) const {
    std::optional<mount_op::ScrollBy> found;
    for (const auto& m : batch) {
      if (const auto* s = std::get_if<mount_op::ScrollBy>(&m)) found = *s;
    }
    return found;
  }
};

TEST(ResizeAnchor, the_anchor_is_the_first_in_flow_child_that_reaches_below_the_offset) {
  AnchorFixture f;
  const uint32_t view = slab_of(f.tree, 2);
  struct Case {
    float offset;
    uint32_t anchor;
    float top;
  } cases[] = {{150, 4, 100}, {100, 4, 100}, {99.5f, 3, 0}, {299, 5, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("offset {}", c.offset));
    const resize_anchor::AnchorHit hit = resize_anchor::find(f.tree, view, c.offset);
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.node, slab_of(f.tree, c.anchor));
    EXPECT_FLOAT_EQ(hit.top, c.top);
  }
  EXPECT_FALSE(resize_anchor::find(f.tree, view, 300).found);
  // An empty first box is passed over.
  f.height(3, 0);
  f.tree.run_pass();
  const resize_anchor::AnchorHit hit = resize_anchor::find(f.tree, view, 0);
  ASSERT_TRUE(hit.found);
  EXPECT_EQ(hit.node, slab_of(f.tree, 4));
  // An unscrolled view keeps no anchor.
  node_of(f.tree, 2).scroll->offset_y = 0;
  EXPECT_TRUE(resize_anchor::capture(f.tree).empty());
}

TEST(ResizeAnchor, a_resize_keeps_the_anchor_in_place_within_the_content) {
  struct Case {
    const char* name;
    float above, anchor, below;
    float offset;  // after the layout
  } cases[] = {
      {"content above grows", 140, 100, 100, 190},
      {"content above shrinks", 60, 100, 100, 110},
      {"a move under 0.01 leaves the offset", 100.005f, 100, 100, 150},
      {"the offset stops at the content's end", 140, 100, 0, 140},
      {"content shorter than the view scrolls to 0", 40, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnchorFixture f;
    f.height(3, c.above);
    f.height(4, c.anchor);
    f.height(5, c.below);
    f.tree.set_window_size(210, 300);  // a resize, so anchors are kept
    const std::optional<MountBatch> batch = f.tree.settle();
    ASSERT_TRUE(batch.has_value());
    const ScrollState& scroll = *node_of(f.tree, 2).scroll;
    EXPECT_NEAR(scroll.offset_y, c.offset, 0.001f);
    EXPECT_EQ(scroll.pending_kind, 0xFF) << "the shift went out with the batch";
    const std::optional<mount_op::ScrollBy> by = f.scroll_by(*batch);
    if (std::abs(c.offset - 150) < 0.01f) {
      EXPECT_FALSE(by.has_value());
    } else {
      ASSERT_TRUE(by.has_value());
      EXPECT_EQ(by->node, 2u);
      EXPECT_FLOAT_EQ(by->dx, 0);
      EXPECT_NEAR(by->dy, c.offset - 150, 0.001f);
    }
  }
}

TEST(ResizeAnchor, content_that_changes_without_a_resize_moves_no_offset) {
  AnchorFixture f;
  f.height(3, 140);
  (void)f.tree.settle();
  EXPECT_FLOAT_EQ(node_of(f.tree, 2).scroll->offset_y, 150);
}

}  // namespace
}  // namespace kiz_core::core
