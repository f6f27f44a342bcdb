// Attaching nodes and the batch they send: a tree built with tree operations
// must produce mount operations that the surface's mounting can apply in
// order (views created before they are inserted or changed, parents known
// before their children are mounted under them).
#include <gtest/gtest.h>

#include <map>

#include <kiz_core/core/paint_style.hpp>
#include <kiz_core/core/text_record.hpp>

#include "core/tree_fixture.hpp"

namespace kiz_core::core {
namespace {

using testing::count_of;
using testing::create;
using testing::insert;
using testing::node_of;
using testing::slab_of;

// MountModel: what the surface's mounting keeps of a batch: a table from
// node ids to views (the root view 1 exists from the start), each view's
// children, frame, paint and text. An operation on an id without a view is
// recorded as a miss, as mounting logs and skips it.
struct MountModel {
  struct View {
    uint8_t kind = 0;
    std::optional<uint32_t> parent;
    std::vector<uint32_t> children;
    std::optional<RectF> frame;
    std::shared_ptr<const PaintStyle> style;
    std::shared_ptr<const TextRecord> text;
    TextLayoutInput layout;
  };
  std::map<uint32_t, View> views{{1u, View{}}};
  std::vector<std::string> misses;

  View* find(uint32_t id, const char* op) {
    auto it = views.find(id);
    if (it == views.end()) {
      misses.push_back(std::string(op) + " " + std::to_string(id));
      return nullptr;
    }
    return &it->second;
  }
  void unlink(uint32_t id) {
    View& v = views.at(id);
    if (!v.parent) return;
    if (auto parent = views.find(*v.parent); parent != views.end()) {
      auto& siblings = parent->second.children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
    }
    v.parent.reset();
  }

  void apply(const MountBatch& batch) {
    for (const PlatformMessage& message : batch) {
      if (const auto* o = std::get_if<mount_op::CreateView>(&message)) {
        views[o->node] = View{o->kind};
      } else if (const auto* o = std::get_if<mount_op::InsertChild>(&message)) {
        View* parent = find(o->parent, "insert under");
        View* child = find(o->child, "insert");
        if (parent == nullptr || child == nullptr) continue;
        unlink(o->child);
        auto& list = views[o->parent].children;
        auto at = list.end();
        if (o->anchor) at = std::find(list.begin(), list.end(), *o->anchor);
        list.insert(at, o->child);
        views[o->child].parent = o->parent;
      } else if (const auto* o = std::get_if<mount_op::RemoveChild>(&message)) {
        if (find(o->node, "remove")) unlink(o->node);
      } else if (const auto* o = std::get_if<mount_op::DestroyView>(&message)) {
        if (find(o->node, "destroy")) {
          unlink(o->node);
          views.erase(o->node);
        }
      } else if (const auto* o = std::get_if<mount_op::SetFrame>(&message)) {
        if (View* v = find(o->node, "frame")) v->frame = o->frame;
      } else if (const auto* o = std::get_if<mount_op::SetStyle>(&message)) {
        if (View* v = find(o->node, "style")) v->style = o->style;
      } else if (const auto* o = std::get_if<mount_op::SetText>(&message)) {
        if (View* v = find(o->node, "text")) {
          v->text = o->text;
          v->layout = o->layout;
        }
      }
    }
  }
};

void set_style(ComponentTree& tree, uint32_t id, style::ComputedStyle style) {
  ASSERT_TRUE(tree.apply(op::SetStyle{{}, std::make_unique<style::ComputedStyle>(std::move(style)), id})
                  .has_value());
}

void create_text(ComponentTree& tree, uint32_t id, std::string text) {
  ASSERT_TRUE(tree.apply(op::CreateText{std::move(text), id}).has_value());
}

// index_of: the position of the first message of T for `node`.
template <class T>
std::ptrdiff_t index_of(const MountBatch& batch, uint32_t node) {
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (const auto* o = std::get_if<T>(&batch[i])) {
      if constexpr (std::is_same_v<T, mount_op::InsertChild>) {
        if (o->child == node) return static_cast<std::ptrdiff_t>(i);
      } else {
        if (o->node == node) return static_cast<std::ptrdiff_t>(i);
      }
    }
  }
  return -1;
}

std::vector<uint32_t> inserted_children(const MountBatch& batch, uint32_t parent) {
  std::vector<uint32_t> out;
  for (const PlatformMessage& message : batch) {
    if (const auto* o = std::get_if<mount_op::InsertChild>(&message)) {
      if (o->parent == parent) out.push_back(o->child);
    }
  }
  return out;
}

// The road: a box with a background colour holding a text.
TEST(TreeMount, a_box_with_a_text_produces_a_batch_that_mounting_applies) {
  const struct {
    const char* name;
    bool top_down;  // parents inserted before their children
  } cases[] = {{"children first", false}, {"parents first", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComponentTree tree;
    create(tree, 1, 0);
    create(tree, 2, 0);
    style::ComputedStyle box;
    box.background_color = 0x3366CCFF;
    box.layout.size = {style::Dimension::length(200), style::Dimension::length(50)};
    box.layout.padding = {style::Dimension::length(10), style::Dimension::length(10),
                          style::Dimension::length(10), style::Dimension::length(10)};
    set_style(tree, 2, box);
    create(tree, 3, 1);
    style::ComputedStyle text_style;
    text_style.color = 0x112233FF;
    text_style.font_size = 20.0f;
    text_style.layout.size = {style::Dimension::length(180), style::Dimension::length(30)};
    set_style(tree, 3, text_style);
    create_text(tree, 4, "Hello");
    if (c.top_down) {
      insert(tree, 1, 2);
      insert(tree, 2, 3);
      insert(tree, 3, 4);
    } else {
      insert(tree, 3, 4);
      insert(tree, 2, 3);
      insert(tree, 1, 2);
    }
    // The pass lays the nodes out and places them.
    tree.run_pass();

    const MountBatch& batch = tree.platform_messages;
    MountModel model;
    model.apply(batch);
    EXPECT_TRUE(model.misses.empty()) << "first miss: " << model.misses.front();

    // The root's view is the surface's own: never created again.
    EXPECT_EQ(index_of<mount_op::CreateView>(batch, 1), -1);
    // Views: the box a container (class 0), the text a text view (class 1);
    // the raw text has no view of its own.
    ASSERT_TRUE(model.views.contains(2));
    ASSERT_TRUE(model.views.contains(3));
    EXPECT_FALSE(model.views.contains(4));
    EXPECT_EQ(model.views[2].kind, 0);
    EXPECT_EQ(model.views[3].kind, 1);
    EXPECT_EQ(model.views[1].children, std::vector<uint32_t>{2});
    EXPECT_EQ(model.views[2].children, std::vector<uint32_t>{3});
    EXPECT_EQ(count_of<mount_op::CreateView>(batch), 2u);
    EXPECT_EQ(count_of<mount_op::InsertChild>(batch), 2u);

    // Frames, the background and the text.
    EXPECT_EQ(model.views[2].frame, (RectF{0, 0, 200, 50}));
    EXPECT_EQ(model.views[3].frame, (RectF{10, 10, 180, 30}));
    ASSERT_NE(model.views[2].style, nullptr);
    EXPECT_EQ(model.views[2].style->background_color, 0x3366CCFFu);
    ASSERT_NE(model.views[3].text, nullptr);
    const TextRecord& text = *model.views[3].text;
    EXPECT_EQ(text.text, "Hello");
    ASSERT_EQ(text.spans.size(), 1u);
    EXPECT_EQ(text.spans[0].start, 0u);
    EXPECT_EQ(text.spans[0].end, 5u);
    EXPECT_EQ(text.spans[0].color, 0x112233FFu);
    EXPECT_EQ(text.spans[0].font_size, 20.0f);
    EXPECT_EQ(model.views[3].layout, (TextLayoutInput{180, 30, 0, 0}));
    // The text goes out once per pass.
    EXPECT_EQ(count_of<mount_op::SetText>(batch), 1u);
    // Nothing is left queued.
    EXPECT_TRUE(tree.dirty_queue.empty());
    EXPECT_TRUE(tree.measure_nodes.empty());
  }
}

TEST(TreeMount, a_colour_change_sends_the_text_again_without_a_new_frame) {
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 3, 1);
  style::ComputedStyle s;
  s.layout.size = {style::Dimension::length(40), style::Dimension::length(20)};
  set_style(tree, 3, s);
  create(tree, 5, 1);
  create_text(tree, 4, "Hi");
  insert(tree, 5, 4);
  insert(tree, 3, 5);
  insert(tree, 1, 3);
  tree.run_pass();
  EXPECT_EQ(count_of<mount_op::SetText>(tree.platform_messages), 1u);
  tree.platform_messages.clear();

  style::ComputedStyle red;
  red.color = 0xFF0000FF;
  set_style(tree, 5, red);
  tree.run_pass();
  EXPECT_EQ(count_of<mount_op::SetFrame>(tree.platform_messages), 0u);
  const auto at = index_of<mount_op::SetText>(tree.platform_messages, 3);
  ASSERT_GE(at, 0);
  const auto& o = std::get<mount_op::SetText>(tree.platform_messages[static_cast<std::size_t>(at)]);
  ASSERT_NE(o.text, nullptr);
  EXPECT_EQ(o.text->spans.at(0).color, 0xFF0000FFu);
}

TEST(TreeMount, padding_and_border_narrow_the_text_box) {
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 3, 1);
  style::ComputedStyle s;
  s.layout.padding = {style::Dimension::length(4), style::Dimension::length(6),
                      style::Dimension::length(2), style::Dimension::length(8)};  // l r t b
  s.border_widths = {1, 1, 1, 1};
  s.layout.size = {style::Dimension::length(100), style::Dimension::length(50)};
  set_style(tree, 3, s);
  create_text(tree, 4, "Hi");
  insert(tree, 3, 4);
  insert(tree, 1, 3);
  tree.run_pass();
  const auto at = index_of<mount_op::SetText>(tree.platform_messages, 3);
  ASSERT_GE(at, 0);
  const auto& o = std::get<mount_op::SetText>(tree.platform_messages[static_cast<std::size_t>(at)]);
  EXPECT_EQ(o.layout.max_width, 100.0f - 5 - 7);
  EXPECT_EQ(o.layout.max_height, 50.0f - 3 - 9);
  ASSERT_NE(o.style, nullptr);
  EXPECT_EQ(o.style->origin_x, 5.0f);
  EXPECT_EQ(o.style->origin_y, 3.0f);
}

TEST(TreeMount, children_are_mounted_in_paint_order_and_keep_document_order) {
  // z-index 0, 2, 1 and a sticky child with z 0: plain before sticky, then
  // ascending z.
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 2, 0);
  const struct {
    uint32_t id;
    int32_t z;
    bool sticky;
  } children[] = {{10, 0, true}, {11, 2, false}, {12, 1, false}, {13, 0, false}};
  for (const auto& c : children) {
    create(tree, c.id, 0);
    style::ComputedStyle s;
    s.z_index = c.z;
    s.sticky_position = c.sticky;
    set_style(tree, c.id, s);
    insert(tree, 2, c.id);
  }
  tree.platform_messages.clear();
  insert(tree, 1, 2);
  const MountBatch& batch = tree.platform_messages;
  EXPECT_EQ(inserted_children(batch, 2), (std::vector<uint32_t>{13, 10, 12, 11}));
  EXPECT_EQ(node_of(tree, 2).children,
            (std::vector<uint32_t>{slab_of(tree, 10), slab_of(tree, 11), slab_of(tree, 12),
                                   slab_of(tree, 13)}));
  // Each child's view exists before it is mounted, and the box is mounted
  // under the root after its children.
  for (const auto& c : children) {
    SCOPED_TRACE(c.id);
    EXPECT_LT(index_of<mount_op::CreateView>(batch, c.id),
              index_of<mount_op::InsertChild>(batch, c.id));
    EXPECT_LT(index_of<mount_op::InsertChild>(batch, c.id),
              index_of<mount_op::InsertChild>(batch, 2));
  }
}

TEST(TreeMount, a_child_inserted_later_goes_before_the_sibling_that_paints_above_it) {
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 2, 0);
  insert(tree, 1, 2);
  const struct {
    uint32_t id;
    int32_t z;
    std::optional<uint32_t> anchor;
  } steps[] = {
      {10, 5, std::nullopt},  // alone: appended
      {11, 0, 10},            // below z 5
      {12, 5, std::nullopt},  // equal to 10 but later: appended
      {13, 1, 10},            // between 0 and 5
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.id);
    create(tree, s.id, 0);
    style::ComputedStyle st;
    st.z_index = s.z;
    set_style(tree, s.id, st);
    tree.platform_messages.clear();
    insert(tree, 2, s.id);
    const auto at = index_of<mount_op::InsertChild>(tree.platform_messages, s.id);
    ASSERT_GE(at, 0);
    const auto& o =
        std::get<mount_op::InsertChild>(tree.platform_messages[static_cast<std::size_t>(at)]);
    EXPECT_EQ(o.parent, 2u);
    EXPECT_EQ(o.anchor, s.anchor);
  }
}

TEST(TreeMount, a_new_z_index_or_sticky_flag_moves_a_mounted_view) {
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 2, 0);
  insert(tree, 1, 2);
  for (uint32_t id : {10u, 11u, 12u}) {
    create(tree, id, 0);
    insert(tree, 2, id);
  }
  MountModel model;
  model.apply(tree.platform_messages);
  ASSERT_EQ(model.views[2].children, (std::vector<uint32_t>{10, 11, 12}));

  // A raised first child goes last; the document order stays.
  tree.platform_messages.clear();
  style::ComputedStyle raised;
  raised.z_index = 3;
  set_style(tree, 10, raised);
  EXPECT_EQ(count_of<mount_op::InsertChild>(tree.platform_messages), 1u);
  model.apply(tree.platform_messages);
  EXPECT_EQ(model.views[2].children, (std::vector<uint32_t>{11, 12, 10}));
  EXPECT_EQ(node_of(tree, 2).children.front(), slab_of(tree, 10));

  // A sticky child paints above its plain siblings of the same z-index.
  tree.platform_messages.clear();
  style::ComputedStyle sticky;
  sticky.sticky_position = true;
  set_style(tree, 11, sticky);
  model.apply(tree.platform_messages);
  EXPECT_EQ(model.views[2].children, (std::vector<uint32_t>{12, 11, 10}));

  // The same style again moves nothing.
  tree.platform_messages.clear();
  set_style(tree, 11, sticky);
  EXPECT_EQ(count_of<mount_op::InsertChild>(tree.platform_messages), 0u);
  EXPECT_TRUE(model.misses.empty());
}

TEST(TreeMount, a_new_scroll_view_under_a_reused_id_gets_its_content_size) {
  ComponentTree tree;
  tree.set_window_size(100, 100);
  create(tree, 1, 0);
  auto build = [&tree] {
    create(tree, 5, 3);  // a scroll view
    style::ComputedStyle view;
    view.layout.size = {style::Dimension::length(100), style::Dimension::length(100)};
    set_style(tree, 5, view);
    create(tree, 6, 0);
    style::ComputedStyle content;
    content.layout.size = {style::Dimension::length(100), style::Dimension::length(500)};
    content.layout.flex_shrink = 0.0f;
    set_style(tree, 6, content);
    insert(tree, 5, 6);
    insert(tree, 1, 5);
  };
  build();
  tree.run_pass();
  ASSERT_EQ(count_of<mount_op::SetContentSize>(tree.platform_messages), 1u);

  ASSERT_TRUE(tree.apply(op::Remove{5}).has_value());
  tree.platform_messages.clear();
  build();
  tree.run_pass();
  EXPECT_EQ(count_of<mount_op::SetContentSize>(tree.platform_messages), 1u);
  const auto created = index_of<mount_op::CreateView>(tree.platform_messages, 5);
  ASSERT_GE(created, 0);
  EXPECT_GT(index_of<mount_op::SetContentSize>(tree.platform_messages, 5), created);
}

TEST(TreeMount, attaching_an_attached_node_sends_nothing) {
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 2, 0);
  insert(tree, 1, 2);
  tree.platform_messages.clear();
  const uint64_t views = tree.attached_views;
  tree.attach_view(slab_of(tree, 2));
  EXPECT_TRUE(tree.platform_messages.empty());
  EXPECT_EQ(tree.attached_views, views);
}

TEST(TreeMount, nodes_under_an_unattached_parent_get_no_views_until_it_is_mounted) {
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 2, 0);
  create(tree, 3, 0);
  insert(tree, 2, 3);
  EXPECT_EQ(count_of<mount_op::CreateView>(tree.platform_messages), 0u);
  tree.run_pass();
  EXPECT_FALSE(node_of(tree, 3).mounted);
  EXPECT_EQ(count_of<mount_op::SetStyle>(tree.platform_messages), 0u);
}

TEST(TreeMount, removing_and_moving_views) {
  ComponentTree tree;
  create(tree, 1, 0);
  create(tree, 2, 0);
  create(tree, 3, 0);
  create(tree, 4, 0);
  insert(tree, 3, 4);
  insert(tree, 2, 3);
  insert(tree, 1, 2);
  MountModel model;
  model.apply(tree.platform_messages);
  tree.platform_messages.clear();

  // A move takes the view out and mounts it again; it is not made anew.
  insert(tree, 1, 3);
  EXPECT_EQ(count_of<mount_op::CreateView>(tree.platform_messages), 0u);
  model.apply(tree.platform_messages);
  EXPECT_EQ(model.views[1].children, (std::vector<uint32_t>{2, 3}));
  EXPECT_TRUE(model.views[2].children.empty());
  tree.platform_messages.clear();

  // Removing a node drops the views of its whole subtree.
  ASSERT_TRUE(tree.apply(op::Remove{3}).has_value());
  model.apply(tree.platform_messages);
  EXPECT_TRUE(model.misses.empty()) << model.misses.front();
  EXPECT_FALSE(model.views.contains(3));
  EXPECT_FALSE(model.views.contains(4));
  EXPECT_EQ(model.views[1].children, std::vector<uint32_t>{2});
  EXPECT_EQ(tree.attached_views, 2u);  // the root and the box
}

TEST(TreeMount, turning_a_horizontal_list_left_to_right_scrolls_it_to_the_start) {
  const struct {
    bool mirrored;
    std::size_t scrolls;
  } cases[] = {{false, 1}, {true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mirrored);
    ComponentTree tree;
    create(tree, 5, 4);  // a list
    node_of(tree, 5).list->horizontal = true;
    tree.set_mirrored(slab_of(tree, 5), c.mirrored);
    std::size_t scrolls = 0;
    for (const auto& [id, request] : tree.platform_requests) {
      if (const auto* to = std::get_if<request::ScrollTo>(&request)) {
        EXPECT_EQ(id, 5u);
        EXPECT_EQ(to->x, 0.0f);
        EXPECT_EQ(to->y, 0.0f);
        EXPECT_FALSE(to->animated);
        ++scrolls;
      }
    }
    EXPECT_EQ(scrolls, c.scrolls);
    EXPECT_EQ(node_of(tree, 5).rtl, c.mirrored ? 1 : 0);
    EXPECT_NE(node_of(tree, 5).dirty & dirty::kScroll, 0u);
    EXPECT_EQ(node_of(tree, 5).list->right_to_left, c.mirrored) << "the list lays out mirrored";
  }
  // A vertical list is never laid out mirrored.
  ComponentTree tree;
  create(tree, 5, 4);
  tree.set_mirrored(slab_of(tree, 5), true);
  EXPECT_FALSE(node_of(tree, 5).list->right_to_left);
}

}  // namespace
}  // namespace kiz_core::core
