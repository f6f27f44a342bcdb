#include <gtest/gtest.h>

#include <kiz_testing/log_capture.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using testing::clear_marks;
using testing::count_of;
using testing::create;
using testing::insert;
using testing::node_of;
using testing::slab_of;

TEST(NodeFrame, an_unchanged_frame_queues_nothing) {
  ComponentTree tree;
  create(tree, 2, 1);
  const uint32_t slab = slab_of(tree, 2);
  tree.set_frame(slab, {0, 0, 10, 10});
  clear_marks(tree);
  tree.text_measure_queue.clear();
  node_of(tree, 2).measure_queued = false;
  tree.set_frame(slab, {0, 0, 10, 10});
  EXPECT_TRUE(tree.platform_messages.empty());
  EXPECT_TRUE(tree.text_measure_queue.empty());
}

TEST(NodeFrame, moves_and_resizes_reach_the_platform_and_the_listeners) {
  ComponentTree tree;
  create(tree, 2, 1);
  const uint32_t slab = slab_of(tree, 2);
  ASSERT_TRUE(tree.apply(op::Listen{2, static_cast<uint8_t>(EventKind::Layout), true}).has_value());
  tree.set_frame(slab, {0, 0, 10, 10});
  clear_marks(tree);
  tree.pending_layout_animations.push_back({});

  // A pure move: message 9 and the event, no resized node.
  tree.set_frame(slab, {5, 0, 10, 10});
  ASSERT_EQ(tree.platform_messages.size(), 1u);
  const auto* frame = std::get_if<mount_op::SetFrame>(&tree.platform_messages[0]);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->node, 2u);
  EXPECT_EQ(frame->frame, (RectF{5, 0, 10, 10}));
  ASSERT_EQ(tree.node_events.size(), 1u);
  EXPECT_EQ(tree.node_events[0].kind, EventKind::Layout);
  EXPECT_TRUE(tree.resized_nodes.empty());
  // The text container is queued for measuring once.
  EXPECT_EQ(tree.text_measure_queue, std::vector<uint32_t>{slab});

  tree.set_frame(slab, {5, 0, 20, 10});
  EXPECT_EQ(tree.resized_nodes, std::vector<uint32_t>{slab});
  EXPECT_EQ(tree.text_measure_queue.size(), 1u);

  // Without pending layout animations a resize records nothing.
  tree.pending_layout_animations.clear();
  tree.set_frame(slab, {5, 0, 30, 10});
  EXPECT_EQ(tree.resized_nodes.size(), 1u);
}

TEST(NodeFrame, a_nan_component_always_counts_as_changed) {
  ComponentTree tree;
  create(tree, 2, 0);
  const uint32_t slab = slab_of(tree, 2);
  tree.set_frame(slab, {NAN, 0, 1, 1});
  tree.set_frame(slab, {NAN, 0, 1, 1});
  EXPECT_EQ(count_of<mount_op::SetFrame>(tree.platform_messages), 2u);
}

TEST(NodeFrame, size_dependent_transforms_children_and_canvases_follow_the_frame) {
  ComponentTree tree;
  create(tree, 2, 0);
  create(tree, 4, 12);
  insert(tree, 2, 4);
  style::ComputedStyle s;
  s.components[0] = {0.5f, transform::TransformKind::TranslateXPercent};
  s.component_count = 1;
  s.child_value = 1.0f;
  ASSERT_TRUE(tree.apply_style(2, s).has_value());
  auto drawing = std::make_unique<canvas::CanvasDrawing>();
  drawing->commands.push_back({9, {}, {}});
  drawing->bindings.push_back({0, 1, {0.5f, 0.5f, 0, 0, 10, 10}, 0});
  ASSERT_TRUE(tree.apply(op::SetCanvas{std::move(drawing), 4}).has_value());
  clear_marks(tree);

  tree.set_frame(slab_of(tree, 2), {0, 0, 50, 50});
  EXPECT_EQ(count_of<mount_op::SetStyle>(tree.platform_messages), 1u);
  EXPECT_EQ(node_of(tree, 4).dirty, dirty::kViewStyle);
  tree.set_frame(slab_of(tree, 4), {0, 0, 5, 5});
  tree.set_frame(slab_of(tree, 4), {0, 0, 6, 6});
  EXPECT_EQ(tree.canvas_resize_queue.size(), 2u);
}

TEST(NodeFrame, hiding_a_row_twice_sends_once_and_unmounted_rows_send_nothing) {
  ComponentTree tree;
  create(tree, 2, 0);
  create(tree, 4, 0);
  node_of(tree, 2).mounted = true;
  tree.set_row_hidden(slab_of(tree, 2), true);
  tree.set_row_hidden(slab_of(tree, 2), true);
  EXPECT_EQ(count_of<mount_op::SetStyle>(tree.platform_messages), 1u);
  EXPECT_EQ(count_of<mount_op::SetAccessibility>(tree.platform_messages), 1u);
  EXPECT_TRUE(node_of(tree, 2).row_hidden());
  tree.set_row_hidden(slab_of(tree, 4), true);
  EXPECT_EQ(tree.platform_messages.size(), 2u);
  EXPECT_TRUE(node_of(tree, 4).row_hidden());
}

TEST(NodeFlush, changed_nodes_are_drained_once_per_call) {
  ComponentTree tree;
  create(tree, 2, 0);
  const uint32_t slab = slab_of(tree, 2);
  clear_marks(tree);
  tree.mark_dirty(slab, dirty::kViewStyle);
  tree.mark_dirty(slab, dirty::kViewStyle);
  tree.node(slab).mounted = true;
  tree.flush_node_changes();
  EXPECT_EQ(count_of<mount_op::SetStyle>(tree.platform_messages), 1u);
  EXPECT_EQ(tree.node(slab).dirty, 0u);
  EXPECT_FALSE(tree.node(slab).queued);
  EXPECT_TRUE(tree.dirty_queue.empty());
}

TEST(NodeFlush, unattached_nodes_get_no_outputs) {
  ComponentTree tree;
  create(tree, 2, 0);
  clear_marks(tree);
  tree.mark_dirty(slab_of(tree, 2), ~dirty::kTextLayout);
  tree.flush_node_changes();
  EXPECT_TRUE(tree.platform_messages.empty());
  EXPECT_EQ(node_of(tree, 2).dirty, 0u);
}

TEST(NodeFlush, outputs_follow_the_fixed_bit_order) {
  ComponentTree tree;
  create(tree, 2, 4);  // a list: scroll state
  const uint32_t slab = slab_of(tree, 2);
  node_of(tree, 2).mounted = true;
  clear_marks(tree);
  tree.mark_dirty(slab, dirty::kViewProps | dirty::kAnimations | dirty::kScroll |
                            dirty::kListeners | dirty::kViewStyle);
  tree.flush_node_changes();
  std::vector<std::size_t> order;
  for (const auto& message : tree.platform_messages) order.push_back(message.index());
  // SetStyle (bits 0 and 11 once), SetEventMask, ConfigureScroll,
  // SetAnimationEntries, then the view properties of bit 11.
  const std::vector<std::size_t> expected{9, 11, 13, 27, 29};
  EXPECT_EQ(order, expected);
}

TEST(NodeFlush, the_scroll_configuration_carries_the_views_axis) {
  const struct {
    const char* name;
    uint8_t code;  // 3 a scroll view, 4 a list
    bool horizontal, rtl;
    uint8_t axis, right_to_left;
  } cases[] = {
      {"vertical scroll view", 3, false, false, 0, 0},
      {"horizontal scroll view", 3, true, false, 1, 0},
      {"right-to-left horizontal scroll view", 3, true, true, 1, 0},
      {"horizontal list", 4, true, false, 1, 0},
      {"right-to-left horizontal list", 4, true, true, 1, 1},
      {"right-to-left vertical list", 4, false, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComponentTree tree;
    create(tree, 2, c.code);
    ASSERT_TRUE(tree.apply_prop(2, testing::flag(19, c.horizontal)).has_value());
    TreeNode& n = node_of(tree, 2);
    n.mounted = true;
    n.rtl = c.rtl ? 1 : 0;
    clear_marks(tree);
    tree.mark_dirty(slab_of(tree, 2), dirty::kScroll);
    tree.flush_node_changes();
    ASSERT_EQ(tree.platform_messages.size(), 1u);
    const auto& scroll = std::get<mount_op::ConfigureScroll>(tree.platform_messages[0]);
    EXPECT_EQ(scroll.horizontal, c.axis);
    EXPECT_EQ(scroll.right_to_left, c.right_to_left);
  }
}

TEST(NodeFlush, event_interest_adjusts_the_listener_set) {
  ComponentTree tree;
  create(tree, 2, 0);
  TreeNode& n = node_of(tree, 2);
  n.mounted = true;
  for (auto kind : {EventKind::Press, EventKind::PanStart, EventKind::FileDrop}) {
    n.listeners.set(kind, true);
  }
  n.input_off = true;
  n.pointer_tracking = 2;
  clear_marks(tree);
  tree.mark_dirty(slab_of(tree, 2), dirty::kListeners);
  tree.flush_node_changes();
  ASSERT_EQ(tree.platform_messages.size(), 1u);
  const auto& mask = std::get<mount_op::SetEventMask>(tree.platform_messages[0]).mask;
  EXPECT_FALSE(mask.has(static_cast<uint8_t>(EventKind::Press)));
  EXPECT_FALSE(mask.has(static_cast<uint8_t>(EventKind::PanStart)));
  EXPECT_FALSE(mask.has(static_cast<uint8_t>(EventKind::FileDrop)));
  EXPECT_TRUE(mask.has(static_cast<uint8_t>(EventKind::Touch)));
  EXPECT_TRUE(mask.has(static_cast<uint8_t>(EventKind::MouseEnter)));
  EXPECT_TRUE(mask.has(static_cast<uint8_t>(EventKind::MouseLeave)));
}

TEST(NodeFlush, animated_top_and_left_are_dropped_off_sticky_nodes_with_one_warning) {
  kiz_testing::LogCapture capture;
  ComponentTree tree;
  create(tree, 2, 0);
  create(tree, 4, 0);
  create(tree, 6, 0);
  style::ComputedStyle animated;
  animated.bindings = {uint64_t{6}, uint64_t{7}, uint64_t{4} | (uint64_t{9} << 32)};
  style::ComputedStyle sticky = animated;
  sticky.sticky_position = true;
  ASSERT_TRUE(tree.apply_style(2, animated).has_value());
  ASSERT_TRUE(tree.apply_style(4, animated).has_value());
  ASSERT_TRUE(tree.apply_style(6, sticky).has_value());
  for (uint32_t id : {2u, 4u, 6u}) node_of(tree, id).mounted = true;
  tree.platform_messages.clear();
  tree.flush_node_changes();

  std::vector<std::size_t> sizes;
  for (const auto& message : tree.platform_messages) {
    if (const auto* entries = std::get_if<mount_op::SetAnimationEntries>(&message)) {
      sizes.push_back(entries->entries->get<std::vector<AnimationEntry>>().size());
    }
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 1, 3}));
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message,
            "an animated `top` / `left` only moves a `position: sticky` view's sticking point; "
            "it is ignored on view 2");
  EXPECT_EQ(records[0].target, "js");
}

TEST(NodeFlush, text_blocks_track_their_inline_attachments) {
  ComponentTree tree;
  create(tree, 2, 1);  // text block
  create(tree, 4, 2);  // image inside
  ASSERT_TRUE(tree.apply(op::CreateText{"a", 6}).has_value());
  insert(tree, 2, 6);
  insert(tree, 2, 4);
  node_of(tree, 2).mounted = true;
  clear_marks(tree);
  tree.mark_dirty(slab_of(tree, 2), dirty::kTextLayout | dirty::kViewStyle);
  tree.flush_node_changes();
  EXPECT_EQ(node_of(tree, 2).attachments, std::vector<uint32_t>{4});
  EXPECT_EQ(tree.attachment_owners, std::vector<uint32_t>{slab_of(tree, 2)});
  ASSERT_GE(tree.platform_messages.size(), 3u);
  // The attachment's view is made and mounted before the block's own
  // outputs.
  const auto* made = std::get_if<mount_op::CreateView>(&tree.platform_messages[0]);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->node, 4u);
  const auto* mount = std::get_if<mount_op::InsertChild>(&tree.platform_messages[1]);
  ASSERT_NE(mount, nullptr);
  EXPECT_EQ(mount->parent, 2u);
  EXPECT_EQ(mount->child, 4u);
  EXPECT_EQ(tree.measure_nodes, std::vector<uint32_t>{slab_of(tree, 2)});

  ASSERT_TRUE(tree.apply(op::RemoveChild{2, 4}).has_value());
  tree.platform_messages.clear();
  tree.mark_dirty(slab_of(tree, 2), dirty::kTextLayout);
  tree.flush_node_changes();
  EXPECT_TRUE(node_of(tree, 2).attachments.empty());
  EXPECT_TRUE(tree.attachment_owners.empty());
  EXPECT_EQ(count_of<mount_op::RemoveChild>(tree.platform_messages), 1u);
  // Measured at most once.
  EXPECT_EQ(tree.measure_nodes.size(), 1u);
}

TEST(NodeFlush, a_text_refresh_needs_a_text_context) {
  ComponentTree tree;
  create(tree, 2, 0);
  tree.mark_dirty(slab_of(tree, 2), dirty::kTextLayout);
  EXPECT_THROW(tree.flush_node_changes(), base::Panic);
}

TEST(NodeFlush, the_pass_flushes_until_no_node_is_queued) {
  ComponentTree tree;
  create(tree, 2, 0);
  node_of(tree, 2).mounted = true;
  clear_marks(tree);
  tree.mark_dirty(slab_of(tree, 2), dirty::kViewStyle);
  ASSERT_TRUE(tree.apply(op::Request{request::Focus{}, 2}).has_value());
  tree.run_pass();
  EXPECT_TRUE(tree.dirty_queue.empty());
  ASSERT_EQ(tree.platform_messages.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<mount_op::SetStyle>(tree.platform_messages[0]));
  EXPECT_TRUE(std::holds_alternative<mount_op::NodeRequest>(tree.platform_messages[1]));
  // A pass with nothing queued appends nothing.
  tree.platform_messages.clear();
  tree.run_pass();
  EXPECT_TRUE(tree.platform_messages.empty());
}

}  // namespace
}  // namespace kiz_core::core
