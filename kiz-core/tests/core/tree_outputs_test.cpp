// Outputs of the node flush beyond styles and events: pictures, refresh
// indicators, pan options, view properties, page roots, media and the
// window association of layout roots.
#include <gtest/gtest.h>

#include <bit>

#include <kiz_core/core/tree_outputs.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

namespace sv = element::style_value;
using testing::clear_marks;
using testing::count_of;
using testing::create;
using testing::flag;
using testing::insert;
using testing::node_of;
using testing::slab_of;

constexpr uint8_t kViewCode = 0;
constexpr uint8_t kImageCode = 2;
constexpr uint8_t kScrollCode = 3;
constexpr uint8_t kPageCode = 8;
constexpr uint8_t kWindowCode = 9;
constexpr uint8_t kVideoCode = 14;

// flush: flushes `bits` of a mounted node and returns what it sent.
MountBatch flush(ComponentTree& tree, uint32_t id, uint32_t bits) {
  node_of(tree, id).mounted = true;
  clear_marks(tree);
  tree.mark_dirty(slab_of(tree, id), bits);
  tree.flush_node_changes();
  return tree.platform_messages;
}

template <class T>
const T* first_of(const MountBatch& batch) {
  for (const auto& message : batch) {
    if (const auto* m = std::get_if<T>(&message)) return m;
  }
  return nullptr;
}

const ViewProps* snapshot_of(const MountBatch& batch) {
  const auto* op = first_of<mount_op::SetAccessibility>(batch);
  return op != nullptr && op->props ? op->props->try_get<ViewProps>() : nullptr;
}

TEST(NodeOutputs, view_properties_follow_the_view_style_as_one_snapshot) {
  ComponentTree tree;
  create(tree, 2, kViewCode);
  ASSERT_TRUE(tree.apply_prop(2, StyleValue{68, sv::Byte{3}}).has_value());
  node_of(tree, 2).state_flags = 8;
  const MountBatch batch = flush(tree, 2, dirty::kViewProps);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<mount_op::SetStyle>(batch[0]));
  const ViewProps* props = snapshot_of(batch);
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(std::get<mount_op::SetAccessibility>(batch[1]).node, 2u);
  EXPECT_EQ(props->pointer_events, 3);
  EXPECT_TRUE(props->interaction_flag);
  EXPECT_FALSE(props->hidden);
  // A node that has view properties sends them when it is mounted.
  EXPECT_NE(tree.full_change_word(slab_of(tree, 2)) & dirty::kViewProps, 0u);
}

TEST(NodeOutputs, hidden_rows_send_style_then_a_hidden_snapshot) {
  ComponentTree tree;
  create(tree, 2, kViewCode);
  node_of(tree, 2).mounted = true;
  tree.set_row_hidden(slab_of(tree, 2), true);
  tree.set_row_hidden(slab_of(tree, 2), true);
  ASSERT_EQ(tree.platform_messages.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<mount_op::SetStyle>(tree.platform_messages[0]));
  ASSERT_NE(snapshot_of(tree.platform_messages), nullptr);
  EXPECT_TRUE(snapshot_of(tree.platform_messages)->hidden);

  tree.platform_messages.clear();
  tree.set_row_hidden(slab_of(tree, 2), false);
  ASSERT_NE(snapshot_of(tree.platform_messages), nullptr);
  EXPECT_FALSE(snapshot_of(tree.platform_messages)->hidden);
}

TEST(NodeOutputs, image_nodes_send_their_picture_for_the_display_scale) {
  ComponentTree tree;
  tree.display_scale = 2.0f;
  create(tree, 2, kImageCode);
  TreeNode& n = node_of(tree, 2);
  n.image->source.form = 0;
  n.image->source.source.uri = base::SharedStr::from_static("asset:/icon.png");
  n.image->source.source.variants = image::image_variant::k1x | image::image_variant::k2x;
  n.image->option_a = 4.0f;
  n.image->option_c = 1;
  n.inherited_color = 0x336699FF;
  ASSERT_EQ(n.object_fit, 255);
  EXPECT_NE(tree.full_change_word(slab_of(tree, 2)) & dirty::kImageProps, 0u);

  const MountBatch batch = flush(tree, 2, dirty::kImageProps);
  const auto* op = first_of<mount_op::SetImage>(batch);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->node, 2u);
  EXPECT_EQ(op->flags, kImageFollowsColor);
  ASSERT_TRUE(op->image.has_value());
  const auto* out = op->image->try_get<ImageOutput>();
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->source.has_value());
  EXPECT_EQ(out->source->uri.view(), "asset:/icon@2x.png");
  EXPECT_EQ(out->source->variants, 0);
  EXPECT_FALSE(out->placeholder.has_value());
  EXPECT_EQ(out->option_a, 4.0f);
  EXPECT_TRUE(out->follows_color);
  EXPECT_EQ(out->current_color, 0x336699FFu);
  EXPECT_EQ(out->object_fit, 0);  // unset goes out as 0
}

TEST(NodeOutputs, a_node_without_its_record_sends_nothing_for_its_bit) {
  ComponentTree tree;
  create(tree, 2, kViewCode);
  const MountBatch batch = flush(tree, 2,
                                 dirty::kImageProps | dirty::kScrollFlag | dirty::kPageRoot |
                                     dirty::kEmbedProps | dirty::kRootState | dirty::kEffect |
                                     dirty::kNative | dirty::kTransition | dirty::kViewResource);
  EXPECT_TRUE(batch.empty());
}

TEST(NodeOutputs, scroll_views_send_their_refresh_indicator) {
  ComponentTree tree;
  create(tree, 2, kScrollCode);
  ASSERT_TRUE(tree.apply_prop(2, flag(22, true)).has_value());
  EXPECT_NE(tree.full_change_word(slab_of(tree, 2)) & dirty::kScrollFlag, 0u);
  const MountBatch batch = flush(tree, 2, dirty::kScrollFlag);
  ASSERT_EQ(batch.size(), 1u);
  const auto& op = std::get<mount_op::SetRefreshing>(batch[0]);
  EXPECT_EQ(op.node, 2u);
  EXPECT_EQ(op.refreshing, 1);
}

TEST(NodeOutputs, pan_options_go_out_only_while_the_node_takes_pans) {
  ComponentTree tree;
  create(tree, 2, kViewCode);
  node_of(tree, 2).listeners.set(EventKind::PanStart, true);
  ASSERT_TRUE(tree.apply_prop(2, StyleValue{43, sv::Numbers{{5.0f, NAN, 2.5f, 0.0f}}}).has_value());

  MountBatch batch = flush(tree, 2, dirty::kPanBoxes);
  const auto* op = first_of<mount_op::SetPointerOptions>(batch);
  ASSERT_NE(op, nullptr);
  for (const auto& option : op->options) EXPECT_FALSE(option.has_value());

  // The pan flag (kind 72) turns the options and the pan events on.
  ASSERT_TRUE(tree.apply_prop(2, flag(72, true)).has_value());
  EXPECT_NE(tree.full_change_word(slab_of(tree, 2)) & dirty::kPanBoxes, 0u);
  batch = flush(tree, 2, dirty::kPanBoxes | dirty::kListeners);
  op = first_of<mount_op::SetPointerOptions>(batch);
  ASSERT_NE(op, nullptr);
  ASSERT_TRUE(op->options[0].has_value());
  EXPECT_EQ(std::bit_cast<float>(*op->options[0]), 5.0f);
  EXPECT_FALSE(op->options[1].has_value());
  EXPECT_EQ(std::bit_cast<float>(*op->options[2]), 2.5f);
  const auto* mask = first_of<mount_op::SetEventMask>(batch);
  ASSERT_NE(mask, nullptr);
  EXPECT_TRUE(mask->mask.has(static_cast<uint8_t>(EventKind::PanStart)));
  // The event mask comes before the pan options.
  EXPECT_TRUE(std::holds_alternative<mount_op::SetEventMask>(batch[0]));
}

TEST(NodeOutputs, page_roots_and_media_send_their_records) {
  ComponentTree tree;
  create(tree, 2, kPageCode);
  ASSERT_TRUE(tree.apply_prop(2, StyleValue{96, sv::Byte{1}}).has_value());
  MountBatch batch = flush(tree, 2, dirty::kPageRoot);
  const auto* page = first_of<mount_op::SetNavigationState>(batch);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->state.has_value());
  const auto* bar = page->state->try_get<PageBarOutput>();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->values.size(), 1u);
  EXPECT_EQ(bar->values[0].kind, 96);

  create(tree, 3, kVideoCode);
  batch = flush(tree, 3, dirty::kEmbedProps);
  const auto* media = first_of<mount_op::SetNativeProps>(batch);
  ASSERT_NE(media, nullptr);
  ASSERT_TRUE(media->props.has_value());
  ASSERT_NE(media->props->try_get<MediaOutput>(), nullptr);
  EXPECT_TRUE(media->props->try_get<MediaOutput>()->video);
}

TEST(NodeOutputs, a_roots_window_goes_out_directly_before_its_insertion) {
  ComponentTree tree;
  create(tree, 2, kWindowCode);
  create(tree, 3, kPageCode);
  insert(tree, 2, 3);
  tree.window_labels.emplace(2u, base::SharedStr::from_static("second"));

  node_of(tree, 3).mounted = true;
  clear_marks(tree);
  tree.platform_messages.emplace_back(mount_op::CreateView{3, 0});
  tree.platform_messages.emplace_back(mount_op::InsertChild{std::nullopt, 2, 3});
  tree.platform_messages.emplace_back(mount_op::MarkDirty{3});
  tree.mark_dirty(slab_of(tree, 3), dirty::kRootState);
  tree.flush_node_changes();
  ASSERT_EQ(tree.platform_messages.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<mount_op::CreateView>(tree.platform_messages[0]));
  const auto* group = std::get_if<mount_op::SetNavigationGroup>(&tree.platform_messages[1]);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->node, 3u);
  const auto* window = group->group->try_get<WindowAssociation>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->window, 2u);
  EXPECT_TRUE(std::holds_alternative<mount_op::InsertChild>(tree.platform_messages[2]));

  // Without a labelled window above it, a root is the main window's and
  // its association goes last.
  tree.window_labels.clear();
  clear_marks(tree);
  tree.mark_dirty(slab_of(tree, 3), dirty::kRootState);
  tree.flush_node_changes();
  ASSERT_EQ(count_of<mount_op::SetNavigationGroup>(tree.platform_messages), 1u);
  EXPECT_EQ(std::get<mount_op::SetNavigationGroup>(tree.platform_messages.back())
                .group->try_get<WindowAssociation>()
                ->window,
            1u);
}

}  // namespace
}  // namespace kiz_core::core
