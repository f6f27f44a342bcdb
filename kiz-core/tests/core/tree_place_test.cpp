// Placing nodes from their layout: device-pixel snapping, hidden subtrees,
// mirrored scroll content, the text box of inputs, and the small layout
// queries of roots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <kiz_core/core/tree_outputs.hpp>

#include "core/layout_styles.hpp"
#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using testing::create;
using testing::flag;
using testing::insert;
using testing::node_of;
using testing::set_layout;
using testing::slab_of;

constexpr uint8_t kView = 0;
constexpr uint8_t kScroll = 3;
constexpr uint8_t kList = 4;
constexpr uint8_t kInput = 6;
const style::Dimension kFull = style::Dimension::percent(1);
style::Dimension px(float v) { return style::Dimension::length(v); }

void expect_frame(ComponentTree& tree, uint32_t id, Frame want) {
  SCOPED_TRACE(::testing::Message() << "node " << id);
  const Frame got = node_of(tree, id).frame;
  EXPECT_FLOAT_EQ(got.x, want.x);
  EXPECT_FLOAT_EQ(got.y, want.y);
  EXPECT_FLOAT_EQ(got.width, want.width);
  EXPECT_FLOAT_EQ(got.height, want.height);
}

bool unset(const Frame& f) {
  return std::isnan(f.x) && std::isnan(f.y) && std::isnan(f.width) && std::isnan(f.height);
}

// content_boxes: the text boxes sent for text inputs, in order.
std::vector<InputContentBox> content_boxes(const MountBatch& batch) {
  std::vector<InputContentBox> boxes;
  for (const auto& message : batch) {
    if (const auto* m = std::get_if<mount_op::SetTextInputStyle>(&message); m && m->style) {
      if (const auto* box = m->style->try_get<InputContentBox>()) boxes.push_back(*box);
    }
  }
  return boxes;
}

// A 400 x 300 window whose root (node 1) holds a row (node 2).
void root_with_row(ComponentTree& tree) {
  create(tree, 1, kView);
  create(tree, 2, kView);
  insert(tree, 1, 2);
  set_layout(tree, 1, [](auto& l) { l.size = {kFull, kFull}; });
  set_layout(tree, 2, [](auto& l) { l.flex_direction = 0; });
  tree.set_window_size(400, 300);
}

TEST(NodePlacement, the_layout_step_snaps_frames_to_device_pixels) {
  ComponentTree tree;
  tree.display_scale = 2.0f;
  root_with_row(tree);
  create(tree, 3, kView);
  create(tree, 4, kView);
  insert(tree, 2, 3);
  insert(tree, 2, 4);
  set_layout(tree, 3, [](auto& l) { l.size = {px(10.3f), px(10)}; });
  set_layout(tree, 4, [](auto& l) { l.size = {px(20), px(10)}; });
  tree.run_pass();
  // 10.3 at scale 2: floor(round(20.6 * 64) / 64 + 0.5) / 2 = 10.5; the
  // second box's right edge, 30.3, ends on 30.5.
  expect_frame(tree, 3, {0, 0, 10.5f, 10});
  expect_frame(tree, 4, {10.5f, 0, 20, 10});
}

TEST(NodePlacement, a_box_that_is_not_displayed_unsets_the_frames_of_its_subtree) {
  ComponentTree tree;
  root_with_row(tree);
  for (uint32_t id : {3u, 4u, 5u, 6u}) create(tree, id, kView);
  insert(tree, 2, 3);
  insert(tree, 3, 4);
  insert(tree, 4, 5);
  insert(tree, 2, 6);
  for (uint32_t id : {3u, 4u, 5u, 6u}) {
    set_layout(tree, id, [](auto& l) { l.size = {px(10), px(10)}; });
  }
  tree.run_pass();
  expect_frame(tree, 5, {0, 0, 10, 10});
  expect_frame(tree, 6, {10, 0, 10, 10});

  set_layout(tree, 3, [](auto& l) {
    l.size = {px(10), px(10)};
    l.display = 4;  // none
  });
  tree.run_pass();
  for (uint32_t id : {3u, 4u, 5u}) EXPECT_TRUE(unset(node_of(tree, id).frame)) << id;
  expect_frame(tree, 6, {0, 0, 10, 10});

  // Placed on its own, a node under a hidden ancestor is hidden as well.
  tree.set_frame(slab_of(tree, 5), {1, 1, 1, 1});
  tree.place_from_layout(slab_of(tree, 5));
  EXPECT_TRUE(unset(node_of(tree, 5).frame));
}

TEST(NodePlacement, a_child_that_moves_with_its_parent_by_whole_pixels_keeps_its_frame) {
  ComponentTree tree;
  root_with_row(tree);
  for (uint32_t id : {3u, 4u, 5u}) create(tree, id, kView);
  insert(tree, 2, 3);
  insert(tree, 2, 4);
  insert(tree, 4, 5);
  set_layout(tree, 3, [](auto& l) { l.size = {px(10), px(10)}; });
  set_layout(tree, 4, [](auto& l) { l.size = {px(30), px(30)}; });
  set_layout(tree, 5, [](auto& l) { l.size = {px(5), px(5)}; });
  tree.run_pass();
  tree.platform_messages.clear();

  // Node 4 moves by 3 pixels; its child keeps its frame in it.
  set_layout(tree, 3, [](auto& l) { l.size = {px(13), px(10)}; });
  tree.run_pass();
  std::vector<uint32_t> framed;
  for (const auto& message : tree.platform_messages) {
    if (const auto* f = std::get_if<mount_op::SetFrame>(&message)) framed.push_back(f->node);
  }
  EXPECT_EQ(framed, (std::vector<uint32_t>{3, 4}));
  expect_frame(tree, 4, {13, 0, 30, 30});
  expect_frame(tree, 5, {0, 0, 5, 5});
}

TEST(NodePlacement, right_to_left_horizontal_scroll_content_is_mirrored_in_its_view) {
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    ComponentTree tree;
    root_with_row(tree);
    create(tree, 3, kScroll);
    create(tree, 4, kView);
    create(tree, 5, kView);
    insert(tree, 2, 3);
    insert(tree, 3, 4);
    insert(tree, 3, 5);
    ASSERT_TRUE(tree.apply_prop(3, flag(19, true)).has_value());
    set_layout(tree, 3, [](auto& l) { l.size = {px(200), px(50)}; });
    for (uint32_t id : {4u, 5u}) {
      set_layout(tree, id, [](auto& l) {
        l.size = {px(150), px(50)};
        l.flex_shrink = 0;
      });
    }
    if (rtl) tree.set_mirrored(slab_of(tree, 3), true);
    tree.run_pass();
    ASSERT_TRUE(node_of(tree, 3).scroll->content_known);
    EXPECT_FLOAT_EQ(node_of(tree, 3).scroll->content_width, 300);
    // Mirrored: x becomes the content width less x and the width.
    expect_frame(tree, 4, {rtl ? 150.0f : 0.0f, 0, 150, 50});
    expect_frame(tree, 5, {rtl ? 0.0f : 150.0f, 0, 150, 50});
  }
}

TEST(NodePlacement, a_text_input_sends_its_text_box_when_its_insets_change) {
  ComponentTree tree;
  root_with_row(tree);
  create(tree, 3, kInput);
  insert(tree, 2, 3);
  const auto insets = [&](float v) {
    set_layout(tree, 3, [v](auto& l) {
      l.size = {px(100), px(40)};
      l.padding = {px(v), px(v), px(v), px(v)};
      l.border = {px(v), px(v), px(v), px(v)};
    });
  };
  ASSERT_TRUE(
      tree.apply(op::Listen{3, static_cast<uint8_t>(EventKind::ContentSizeChange), true})
          .has_value());
  insets(2);
  tree.run_pass();
  std::vector<InputContentBox> boxes = content_boxes(tree.platform_messages);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (InputContentBox{4, 4, 92, 32}));
  // The handler hears the content width and the frame's height.
  const auto reported = std::find_if(tree.node_events.begin(), tree.node_events.end(),
                                     [](const TreeRequest& r) {
                                       return r.kind == EventKind::ContentSizeChange && r.node == 3;
                                     });
  ASSERT_NE(reported, tree.node_events.end());
  const auto& fields = std::get<element::payload::Fields>(reported->payload).fields;
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(std::get<element::payload::field::Size>(fields[0].value).value,
            (element::SizeF{92, 40}));

  insets(0);
  tree.platform_messages.clear();
  tree.run_pass();
  boxes = content_boxes(tree.platform_messages);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (InputContentBox{0, 0, 100, 40}));

  // Placed again with the same box: nothing new.
  tree.platform_messages.clear();
  tree.place_from_layout(slab_of(tree, 3));
  EXPECT_TRUE(content_boxes(tree.platform_messages).empty());
}

TEST(NodePlacement, a_full_resend_sends_an_inputs_text_box_again_and_lays_its_list_out_again) {
  ComponentTree tree;
  root_with_row(tree);
  create(tree, 3, kInput);
  create(tree, 4, kList);
  insert(tree, 2, 3);
  insert(tree, 2, 4);
  set_layout(tree, 3, [](auto& l) { l.size = {px(100), px(40)}; });
  tree.run_pass();
  node_of(tree, 4).list->dirty = false;
  tree.platform_messages.clear();

  (void)tree.full_change_word(slab_of(tree, 3));
  (void)tree.full_change_word(slab_of(tree, 4));
  EXPECT_TRUE(node_of(tree, 4).list->dirty);
  tree.place_from_layout(slab_of(tree, 3));
  const std::vector<InputContentBox> boxes = content_boxes(tree.platform_messages);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (InputContentBox{0, 0, 100, 40}));
}

TEST(NodePlacement, a_content_size_given_before_the_view_exists_is_sent_after_it) {
  ComponentTree tree;
  root_with_row(tree);
  create(tree, 3, kList);
  tree.set_frame(slab_of(tree, 3), {0, 0, 100, 50});
  tree.set_list_content_size(slab_of(tree, 3), 100, 900);
  // No view yet: nothing is sent.
  for (const auto& message : tree.platform_messages) {
    EXPECT_FALSE(std::holds_alternative<mount_op::SetContentSize>(message));
  }
  tree.platform_messages.clear();
  insert(tree, 2, 3);
  std::ptrdiff_t created = -1, sized = -1;
  for (std::size_t i = 0; i < tree.platform_messages.size(); ++i) {
    const auto& message = tree.platform_messages[i];
    if (const auto* m = std::get_if<mount_op::CreateView>(&message); m && m->node == 3) {
      created = static_cast<std::ptrdiff_t>(i);
    }
    if (const auto* m = std::get_if<mount_op::SetContentSize>(&message); m && m->node == 3) {
      sized = static_cast<std::ptrdiff_t>(i);
      EXPECT_FLOAT_EQ(m->height, 900);
    }
  }
  ASSERT_GE(created, 0);
  EXPECT_GT(sized, created);
  EXPECT_FALSE(node_of(tree, 3).scroll->content_pending);
}

TEST(NodePlacement, frames_snap_to_device_pixels_edge_by_edge) {
  const struct {
    const char* name;
    Frame box;
    float base, offset, scale;
    Frame expected;
  } cases[] = {
      // floor(round(10.3 * 2 * 64) / 64 + 0.5) / 2 = 10.5
      {"at scale 2", {10.3f, 0, 20, 10}, 0, 0, 2, {10.5f, 0, 20, 10}},
      {"a half pixel rounds up", {0.25f, 0, 1, 1}, 0, 0, 2, {0.5f, 0, 1, 1}},
      // Edges snap in absolute coordinates: 10.4 + 0.4 ends on 11, width 1.
      {"width from snapped edges", {0.4f, 0, 0.4f, 1}, 10, 10, 1, {0, 0, 1, 1}},
      {"relative to the parent's snapped origin", {2.0f, 0, 4, 4}, 10.6f, 10.6f, 1, {2, 0, 4, 4}},
      {"base apart from the offset", {0, 0, 4, 4}, 20.0f, 5.4f, 1, {15, 0, 4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame f = snap_frame(c.box, c.base, 0, c.offset, 0, c.scale, c.scale);
    EXPECT_FLOAT_EQ(f.x, c.expected.x);
    EXPECT_FLOAT_EQ(f.y, c.expected.y);
    EXPECT_FLOAT_EQ(f.width, c.expected.width);
    EXPECT_FLOAT_EQ(f.height, c.expected.height);
  }
}

TEST(NodePlacement, distance_to_the_bottom_of_the_window) {
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 2, 0);
  create(tree, 3, 0);
  create(tree, 4, 8);  // a page root (kind 9)
  create(tree, 5, 0);
  insert(tree, 1, 2);
  insert(tree, 2, 3);
  insert(tree, 1, 4);
  insert(tree, 4, 5);
  tree.window_size = std::pair{400.0f, 800.0f};
  tree.set_frame(slab_of(tree, 2), {0, 100, 10, 10});
  tree.set_frame(slab_of(tree, 3), {0, 200, 10, 10});
  tree.set_frame(slab_of(tree, 5), {0, 300, 10, 10});
  EXPECT_EQ(tree.distance_to_window_bottom(slab_of(tree, 3)), 500.0f);
  // A frame not laid out yet counts 0.
  tree.set_frame(slab_of(tree, 2), Frame{});
  EXPECT_EQ(tree.distance_to_window_bottom(slab_of(tree, 3)), 600.0f);
  EXPECT_EQ(tree.distance_to_window_bottom(slab_of(tree, 5)), 0.0f);
}

TEST(NodePlacement, a_page_reads_its_hosts_box_in_device_pixels) {
  ComponentTree tree;
  tree.display_scale = 2.0f;
  create(tree, 2, 7);  // a page host
  create(tree, 3, 8);  // a page
  create(tree, 4, 0);
  insert(tree, 2, 3);
  EXPECT_FALSE(tree.page_host_box(slab_of(tree, 3)).has_value());  // not laid out

  kiz_layout::Layout box;
  box.location = {0.3f, 0.0f};
  box.size = {100.2f, 50.0f};
  tree.layout.store_layout(*tree.node(slab_of(tree, 2)).layout_node, box);
  tree.set_frame(slab_of(tree, 2), {0, 0, 100, 50});
  const auto size = tree.page_host_box(slab_of(tree, 3));
  ASSERT_TRUE(size.has_value());
  // Edges at 0.6 and 201.0 device pixels snap to 1 and 201.
  EXPECT_FLOAT_EQ(size->first, 100.0f);
  EXPECT_FLOAT_EQ(size->second, 50.0f);
  // Only a page host answers.
  insert(tree, 4, 3);
  tree.set_frame(slab_of(tree, 4), {0, 0, 10, 10});
  EXPECT_FALSE(tree.page_host_box(slab_of(tree, 3)).has_value());
}

}  // namespace
}  // namespace kiz_core::core
