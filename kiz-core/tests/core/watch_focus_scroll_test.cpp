#include <kiz_core/core/watch.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_testing/log_capture.hpp>

#include <kiz_core/core/classes/nodes.hpp>
#include <kiz_core/core/classes/tree_ops.hpp>
#include <kiz_core/core/settle.hpp>

#include "core/watch_fixture.hpp"

namespace kiz_core::core {
namespace {

using element::make_shared_fn;
using element::watch::FocusState;
using element::watch::ScrollInfo;
using testing::slab_of;

class FocusWatchTest : public testing::WatchTreeTest {
 protected:
  void SetUp() override {
    WatchTreeTest::SetUp();
    (void)tree->settle();
  }
  // focus / blur: the platform's report of the node's focus.
  void focus(uint32_t id) { classes::set_interaction_states(*tree, slab_of(*tree, id), 4); }
  void blur(uint32_t id) { classes::set_interaction_states(*tree, slab_of(*tree, id), 0); }
  bool within(uint32_t id) { return classes::focus_within(*tree, slab_of(*tree, id)); }
  bool state_bit(uint32_t id) {
    const classes::NodeClasses* c = classes::node_classes(*tree, slab_of(*tree, id));
    return c != nullptr && (c->states & classes::states::kFocusWithin) != 0;
  }
  // watch: a focus watch on whatever `*target` names, recording callbacks.
  void watch(std::shared_ptr<std::optional<uint32_t>> target, std::vector<bool>& calls) {
    registry().add_focus(make_shared_fn<std::optional<uint32_t>()>([target] { return *target; }),
                         make_shared_fn<void(bool)>([&calls](bool v) { calls.push_back(v); }));
  }
  FocusState last_state() {
    return registry().read([](const element::watch::WatchLists& l) { return l.focus[0].last; });
  }
};

TEST_F(FocusWatchTest, the_focused_node_and_its_ancestors_are_within_the_focus) {
  classes::ensure_node_classes(*tree, slab_of(*tree, kA));
  focus(kA1);
  (void)tree->settle();
  for (uint32_t id : {kA1, kA, kRoot}) EXPECT_TRUE(within(id)) << id;
  for (uint32_t id : {kA2, kB}) EXPECT_FALSE(within(id)) << id;
  EXPECT_FALSE(tree->focus_changed) << "the settle pass took the change";
  // Rules can test the state on nodes with class records; no records are
  // made for it.
  EXPECT_TRUE(state_bit(kA));
  EXPECT_EQ(classes::node_classes(*tree, slab_of(*tree, kRoot)), nullptr);
  blur(kA1);
  focus(kB);
  (void)tree->settle();
  for (uint32_t id : {kA1, kA}) EXPECT_FALSE(within(id)) << id;
  for (uint32_t id : {kB, kRoot}) EXPECT_TRUE(within(id)) << id;
  EXPECT_FALSE(state_bit(kA));
}

TEST_F(FocusWatchTest, the_first_evaluation_records_and_later_changes_call_back) {
  focus(kA1);
  (void)tree->settle();
  std::vector<bool> calls;
  watch(std::make_shared<std::optional<uint32_t>>(kA), calls);
  (void)tree->settle();
  EXPECT_TRUE(calls.empty()) << "registered while focused: recorded, no callback";
  EXPECT_EQ(last_state(), FocusState::Focused);
  // Focus moving between two descendants keeps the value.
  blur(kA1);
  focus(kA2);
  (void)tree->settle();
  EXPECT_TRUE(calls.empty());
  blur(kA2);
  (void)tree->settle();
  EXPECT_EQ(calls, std::vector<bool>{false});
  focus(kA);
  (void)tree->settle();
  EXPECT_EQ(calls, (std::vector<bool>{false, true}));
}

TEST_F(FocusWatchTest, a_watch_naming_no_node_waits_unevaluated_without_callbacks) {
  auto target = std::make_shared<std::optional<uint32_t>>();
  std::vector<bool> calls;
  int reads = 0;
  registry().add_focus(make_shared_fn<std::optional<uint32_t>()>([target, &reads] {
                         ++reads;
                         return *target;
                       }),
                       make_shared_fn<void(bool)>([&calls](bool v) { calls.push_back(v); }));
  (void)tree->settle();
  (void)tree->settle();
  EXPECT_EQ(reads, 2) << "retried in every cycle";
  EXPECT_EQ(last_state(), FocusState::Unevaluated);
  *target = kB;
  (void)tree->settle();
  EXPECT_EQ(last_state(), FocusState::NotFocused);
  (void)tree->settle();
  EXPECT_EQ(reads, 3) << "evaluated watches wait for a focus change";
  // Once evaluated, naming no node reads as not focused; an unknown id too.
  focus(kB);
  *target = std::nullopt;
  (void)tree->settle();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(last_state(), FocusState::NotFocused);
}

TEST_F(FocusWatchTest, a_failing_callback_is_logged_and_the_next_watch_still_runs) {
  kiz_testing::LogCapture capture;
  std::vector<bool> calls;
  registry().add_focus(make_shared_fn<std::optional<uint32_t>()>([] { return kB; }),
                       make_shared_fn<void(bool)>([](bool) { base::panic("focus boom"); }));
  watch(std::make_shared<std::optional<uint32_t>>(kB), calls);
  (void)tree->settle();
  focus(kB);
  (void)tree->settle();
  EXPECT_EQ(calls, std::vector<bool>{true});
  bool logged = false;
  for (const auto& r : capture.records()) {
    logged = logged || (r.target == "js" && r.module_path == "kiz_core::core::watch" &&
                        r.message == std::string(watch::kFocusWatchFailed) + "focus boom");
  }
  EXPECT_TRUE(logged);
}

TEST_F(FocusWatchTest, a_failing_getter_leaves_the_settle_pass) {
  registry().add_focus(make_shared_fn<std::optional<uint32_t>()>(
                           []() -> std::optional<uint32_t> { base::panic("getter boom"); }),
                       make_shared_fn<void(bool)>([](bool) {}));
  EXPECT_THROW((void)tree->settle(), base::Panic);
  EXPECT_EQ(*reactive::ReactiveRuntime::runtime_slot(), &rt) << "the runtime was restored";
}

class ScrollWatchTest : public testing::WatchTreeTest {
 protected:
  static constexpr uint32_t kScroll = 21;
  void SetUp() override {
    WatchTreeTest::SetUp();
    testing::create(*tree, kScroll, 3);
    testing::insert(*tree, kB, kScroll);
    (void)tree->settle();
    slab = slab_of(*tree, kScroll);
    tree->node(slab).mounted = true;
    // A frame set by hand, with no content size given to the view.
    tree->node(slab).frame = Frame{0.0f, 0.0f, 100.0f, 40.0f};
    tree->node(slab).scroll->content_known = false;
    registry().add_scroll(
        make_shared_fn<std::optional<uint32_t>()>([this] { return *target; }),
        make_shared_fn<void(const ScrollInfo&)>([this](const ScrollInfo& i) { calls.push_back(i); }));
  }
  ScrollState& scroll() { return *tree->node(slab).scroll; }

  uint32_t slab = 0;
  std::shared_ptr<std::optional<uint32_t>> target =
      std::make_shared<std::optional<uint32_t>>(kScroll);
  std::vector<ScrollInfo> calls;
};

TEST_F(ScrollWatchTest, the_first_value_and_every_change_call_back) {
  (void)tree->settle();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (ScrollInfo{0.0f, 0.0f, 100.0f, 40.0f, 100.0f, 40.0f, 1.0f}));
  (void)tree->settle();
  EXPECT_EQ(calls.size(), 1u) << "equal information does not call back";
  scroll().offset_y = 12.0f;
  (void)tree->settle();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].offset_y, 12.0f);
  // A content size the view was given counts, scaled by the zoom.
  scroll().content_known = true;
  scroll().content_width = 100.0f;
  scroll().content_height = 300.0f;
  scroll().zoom = 2.0f;
  (void)tree->settle();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2], (ScrollInfo{0.0f, 12.0f, 200.0f, 600.0f, 100.0f, 40.0f, 2.0f}));
}

TEST_F(ScrollWatchTest, a_zoomed_view_without_content_size_reports_its_zoomed_size) {
  scroll().zoom = 2.0f;
  (void)tree->settle();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].content_width, 200.0f);
  EXPECT_EQ(calls[0].content_height, 80.0f);
  EXPECT_EQ(calls[0].zoom_scale, 2.0f);
}

TEST_F(ScrollWatchTest, information_that_goes_away_is_forgotten_silently) {
  (void)tree->settle();
  ASSERT_EQ(calls.size(), 1u);
  tree->node(slab).mounted = false;
  (void)tree->settle();
  EXPECT_EQ(calls.size(), 1u);
  tree->node(slab).mounted = true;
  (void)tree->settle();
  ASSERT_EQ(calls.size(), 2u) << "the return calls back with equal values";
  *target = std::nullopt;
  (void)tree->settle();
  *target = kB;  // not a scroll view
  (void)tree->settle();
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(ScrollWatchTest, a_nan_counts_as_a_change_in_every_cycle) {
  // Each callback asks for another cycle, which sees a change again.
  scroll().offset_x = NAN;
  (void)tree->settle();
  EXPECT_EQ(calls.size(), settle::kWatchCycles);
}

TEST(ScrollInfoTest, unknown_and_absent_nodes_have_none) {
  ComponentTree tree(false);
  testing::create(tree, 1, 0);
  EXPECT_FALSE(watch::scroll_info(tree, std::nullopt).has_value());
  EXPECT_FALSE(watch::scroll_info(tree, 99).has_value());
  EXPECT_FALSE(watch::scroll_info(tree, 1).has_value()) << "not mounted, not a scroll view";
}

}  // namespace
}  // namespace kiz_core::core
