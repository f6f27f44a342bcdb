// The finishing stages of the settle pass: scroll adjustments become
// operations, and node frames inside layout scopes get their animation.
#include <kiz_core/core/settle.hpp>

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/watch_fixture.hpp"

namespace kiz_core::core {
namespace {

using testing::slab_of;

class ScrollFlushTest : public testing::WatchTreeTest {
 protected:
  static constexpr uint32_t kScroll = 21, kList = 23;
  void SetUp() override {
    WatchTreeTest::SetUp();
    testing::create(*tree, kScroll, 3);
    testing::create(*tree, kList, 4);
    testing::insert(*tree, kRoot, kScroll);
    testing::insert(*tree, kRoot, kList);
    (void)tree->settle();
  }
  // pend: what a producer records on the view before the flush.
  void pend(uint32_t id, uint8_t kind, float shift, float jump = 0.0f) {
    ScrollState& s = *testing::node_of(*tree, id).scroll;
    s.pending_kind = kind;
    s.pending_delta = shift;
    s.pending_target = jump;
    tree->scroll_adjust_views.push_back(slab_of(*tree, id));
  }
  static std::vector<std::string> describe(const MountBatch& ops) {
    std::vector<std::string> out;
    for (const PlatformMessage& m : ops) {
      if (const auto* by = std::get_if<mount_op::ScrollBy>(&m)) {
        out.push_back("by " + std::to_string(by->node) + " " + std::to_string(int(by->dx)) + "," +
                      std::to_string(int(by->dy)));
      } else if (const auto* r = std::get_if<mount_op::NodeRequest>(&m)) {
        const auto* to = std::get_if<request::ScrollTo>(&r->request);
        out.push_back(to == nullptr ? "request"
                                    : "to " + std::to_string(r->node) + " " +
                                          std::to_string(int(to->x)) + "," +
                                          std::to_string(int(to->y)) +
                                          (to->animated ? " animated" : ""));
      } else if (const auto* size = std::get_if<mount_op::SetContentSize>(&m)) {
        out.push_back("size " + std::to_string(size->node));
      } else {
        out.push_back("other");
      }
    }
    return out;
  }
};

TEST_F(ScrollFlushTest, pending_adjustments_become_operations) {
  const struct {
    const char* name;
    uint32_t id;
    bool horizontal;
    uint8_t kind;
    float shift, jump;
    std::vector<std::string> ops;
  } cases[] = {
      {"a shift", kScroll, false, 2, 5.0f, 0.0f, {"by 21 0,5"}},
      {"no shift", kScroll, false, 2, 0.0f, 0.0f, {}},
      {"nothing pending", kScroll, false, 0xFF, 5.0f, 0.0f, {}},
      {"a jump and a shift", kScroll, false, 0, 3.0f, 40.0f, {"to 21 0,40", "by 21 0,3"}},
      {"an animated jump across", kScroll, true, 1, 0.0f, 40.0f, {"to 21 40,0 animated"}},
      {"a list's horizontal shift", kList, true, 2, -7.0f, 0.0f, {"by 23 -7,0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TreeNode& n = testing::node_of(*tree, c.id);
    if (n.list) {
      n.list->horizontal = c.horizontal;
    } else {
      n.scroll->horizontal = c.horizontal;
    }
    tree->platform_messages.clear();
    pend(c.id, c.kind, c.shift, c.jump);
    tree->flush_scroll_adjustments();
    EXPECT_EQ(describe(tree->platform_messages), c.ops);
    EXPECT_EQ(n.scroll->pending_kind, 0xFF);
    EXPECT_TRUE(tree->scroll_adjust_views.empty());
  }
}

TEST_F(ScrollFlushTest, a_view_listed_twice_or_removed_is_flushed_at_most_once) {
  pend(kScroll, 2, 4.0f);
  tree->scroll_adjust_views.push_back(slab_of(*tree, kScroll));
  pend(kList, 2, 4.0f);
  ASSERT_TRUE(tree->apply(op::RemoveChild{kRoot, kList}).has_value());
  ASSERT_TRUE(tree->apply(op::Remove{kList}).has_value());
  tree->platform_messages.clear();
  tree->flush_scroll_adjustments();
  EXPECT_EQ(describe(tree->platform_messages), std::vector<std::string>{"by 21 0,4"});
}

TEST_F(ScrollFlushTest, shifts_and_jumps_are_recorded_in_the_list_or_the_view) {
  ListState& list = *testing::node_of(*tree, kList).list;
  const std::size_t entries = list.log.size();
  pend(kList, 0, 2.0f, 30.0f);
  ScrollState& view = *testing::node_of(*tree, kScroll).scroll;
  const uint32_t sequence = view.log_sequence;
  pend(kScroll, 0, 2.0f, 30.0f);
  tree->flush_scroll_adjustments();
  ASSERT_EQ(list.log.size(), entries + 2);
  EXPECT_EQ(list.log[entries].kind, kScrollTarget);
  EXPECT_EQ(list.log[entries].value, 30.0f);
  EXPECT_EQ(list.log[entries + 1].kind, kScrollCorrection);
  EXPECT_EQ(view.log_sequence, sequence + 2);
}

TEST_F(ScrollFlushTest, a_backward_shift_goes_before_the_views_content_size) {
  const struct {
    const char* name;
    float shift;
    std::vector<std::string> ops;
  } cases[] = {
      {"backward", -6.0f, {"size 23", "by 21 0,-6", "size 21", "other"}},
      {"forward", 6.0f, {"size 23", "size 21", "other", "by 21 0,6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree->platform_messages = {mount_op::SetContentSize{1.0f, 1.0f, kList},
                               mount_op::SetContentSize{1.0f, 1.0f, kScroll}, mount_op::SetText{}};
    pend(kScroll, 2, c.shift);
    tree->flush_scroll_adjustments();
    EXPECT_EQ(describe(tree->platform_messages), c.ops);
  }
}

// --- Layout scopes ---------------------------------------------------------------

class LayoutScopeTest : public testing::WatchTreeTest {
 protected:
  void SetUp() override {
    WatchTreeTest::SetUp();
    (void)tree->settle();
  }
  static mount_op::SetFrame frame(uint32_t id) { return mount_op::SetFrame{RectF{}, id}; }
  void scope(uint32_t id, float duration) {
    tree->pending_layout_animations.push_back(
        {LayoutTransition{layout_curve::Linear{}, LayoutProperty::Opacity, duration, {}}, id, 0});
  }
  // describe: frames by node id; animations by the duration of their
  // update transition ("-" without one).
  static std::vector<std::string> describe(const MountBatch& ops) {
    std::vector<std::string> out;
    for (const PlatformMessage& m : ops) {
      if (const auto* f = std::get_if<mount_op::SetFrame>(&m)) {
        out.push_back("frame " + std::to_string(f->node));
      } else if (const auto* a = std::get_if<mount_op::SetLayoutAnimation>(&m)) {
        const LayoutAnimation* record = a->config ? a->config->try_get<LayoutAnimation>() : nullptr;
        if (record == nullptr) {
          out.push_back("animation ?");
        } else {
          EXPECT_FALSE(record->create.has_value());
          EXPECT_FALSE(record->delete_.has_value());
          out.push_back(record->update ? "animation " + std::to_string(int(record->update->duration_ms))
                                       : "animation -");
        }
      } else {
        out.push_back("other");
      }
    }
    return out;
  }
};

TEST_F(LayoutScopeTest, frames_inside_a_scope_are_preceded_by_its_animation) {
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, float>> scopes;
    std::vector<uint32_t> resized;
    MountBatch ops;
    std::vector<std::string> expected;
  } cases[] = {
      {"a run inside, then one outside",
       {{kA, 200.0f}},
       {},
       {frame(kD), frame(kA1), mount_op::SetText{}, frame(kA2), frame(kB), frame(kE)},
       {"frame 13", "animation 200", "frame 9", "other", "frame 11", "frame 5", "animation -",
        "frame 15"}},
      {"a sibling of the scope's ancestor's child is covered",
       {{kA1, 100.0f}},
       {},
       {frame(kA2), frame(kB)},
       {"animation 100", "frame 11", "frame 5"}},
      {"descendants of a covered child need resized ancestors",
       {{kB, 100.0f}},
       {},
       {frame(kA), frame(kA1)},
       {"animation 100", "frame 3", "animation -", "frame 9"}},
      {"resized ancestors cover their descendants",
       {{kB, 100.0f}},
       {kA, kA},
       {frame(kA), frame(kA1)},
       {"animation 100", "frame 3", "frame 9"}},
      {"the first scope that contains a node wins",
       {{kA1, 100.0f}, {kA, 300.0f}},
       {},
       {frame(kA1), frame(kA)},
       {"animation 100", "frame 9", "frame 3"}},
      {"a scope whose node is gone adds nothing",
       {{99, 100.0f}},
       {},
       {frame(kA)},
       {"frame 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [id, duration] : c.scopes) scope(id, duration);
    for (uint32_t id : c.resized) tree->resized_nodes.push_back(slab_of(*tree, id));
    tree->platform_messages = c.ops;
    tree->finish_ops();
    EXPECT_EQ(describe(tree->platform_messages), c.expected);
    EXPECT_TRUE(tree->pending_layout_animations.empty());
    EXPECT_TRUE(tree->resized_nodes.empty());
  }
}

TEST_F(LayoutScopeTest, an_animation_already_in_the_batch_drops_the_scopes) {
  scope(kA, 200.0f);
  tree->resized_nodes.push_back(slab_of(*tree, kA));
  tree->platform_messages = {mount_op::SetLayoutAnimation{}, frame(kA1)};
  tree->finish_ops();
  EXPECT_EQ(describe(tree->platform_messages),
            (std::vector<std::string>{"animation ?", "frame 9"}));
  EXPECT_TRUE(tree->pending_layout_animations.empty());
  EXPECT_TRUE(tree->resized_nodes.empty());
}

TEST_F(LayoutScopeTest, a_settle_pass_hands_out_scroll_operations_and_scoped_frames) {
  testing::create(*tree, 21, 3);
  testing::insert(*tree, kRoot, 21);
  (void)tree->settle();
  ScrollState& s = *testing::node_of(*tree, 21).scroll;
  s.pending_kind = 2;
  s.pending_delta = 9.0f;
  tree->scroll_adjust_views.push_back(slab_of(*tree, 21));
  scope(kA, 50.0f);
  tree->platform_messages.push_back(frame(kA1));
  const std::optional<MountBatch> batch = tree->settle();
  ASSERT_TRUE(batch.has_value());
  EXPECT_EQ(describe(*batch), (std::vector<std::string>{"animation 50", "frame 9", "other"}));
}

}  // namespace
}  // namespace kiz_core::core
