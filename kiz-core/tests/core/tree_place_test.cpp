// Device-pixel snapping of frames and the distance to the window bottom.
#include <gtest/gtest.h>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using testing::create;
using testing::insert;
using testing::slab_of;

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
