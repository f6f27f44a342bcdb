#include <kiz_core/core/watch.hpp>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kiz_testing/log_capture.hpp>

#include "core/watch_fixture.hpp"
#include "reactive/reactive_fixture.hpp"

namespace kiz_core::core {
namespace {

using element::make_shared_fn;
using element::watch::WatchLists;
using reactive::testing::panic_message;
using watch::TreePath;
using Items = std::vector<std::optional<uint32_t>>;
using Order = std::vector<std::size_t>;

class OrderWatchTest : public testing::WatchTreeTest {
 protected:
  // evaluate: one cycle's marking and evaluation.
  bool evaluate() {
    watch::mark_order_watches(*tree, registry());
    return watch::run_order_watches(*tree, registry());
  }
  std::optional<uint32_t> ancestor_of(std::size_t position) {
    return registry().read(
        [&](const WatchLists& lists) { return *lists.order.at(position).common_ancestor; });
  }
};

TEST_F(OrderWatchTest, paths_lead_from_the_root_through_child_positions) {
  const struct {
    uint32_t id;
    std::optional<TreePath> path;
  } cases[] = {
      {kRoot, TreePath{}},       {kA, TreePath{0}},      {kC, TreePath{2}},
      {kA2, TreePath{0, 1}},     {kD, std::nullopt},     // never inserted
      {kE, std::nullopt},        // in a detached subtree
      {999, std::nullopt},       // names no node
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(watch::path_to(*tree, c.id), c.path);
  }
}

TEST_F(OrderWatchTest, the_callback_gets_the_item_indexes_in_document_order) {
  const std::optional<uint32_t> none;
  const struct {
    const char* name;
    Items items;
    std::optional<Order> call;
    std::optional<uint32_t> ancestor;
  } cases[] = {
      {"siblings out of order", {kC, kA, kB}, Order{1, 2, 0}, kRoot},
      {"already in order", {kA, kB, kC}, std::nullopt, kRoot},
      {"one item", {kA2}, std::nullopt, kA2},
      {"no item", {}, std::nullopt, std::nullopt},
      {"unplaced last, in given order", {none, kB, kD, kA}, Order{3, 1, 0, 2}, kRoot},
      {"nothing placed", {none, kE}, std::nullopt, std::nullopt},
      {"the root first", {kB, kRoot}, Order{1, 0}, kRoot},
      {"ancestor before descendant", {kA2, kA}, Order{1, 0}, kA},
      {"cousins under one parent", {kA1, kA2}, std::nullopt, kA},
      {"deeper against shallower", {kC, kA2}, Order{1, 0}, kRoot},
      {"equal paths keep their order", {kA2, kA2}, std::nullopt, kA2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    executor->watches()->write([](WatchLists& lists) { lists.order.clear(); });
    std::vector<Order> calls;
    add_order(c.items, calls);
    EXPECT_EQ(evaluate(), c.call.has_value());
    if (c.call) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0], *c.call);
    } else {
      EXPECT_TRUE(calls.empty());
    }
    EXPECT_EQ(ancestor_of(0), c.ancestor);
  }
}

TEST_F(OrderWatchTest, a_watch_is_evaluated_again_only_when_marked) {
  int reads = 0;
  std::vector<Order> calls;
  const element::watch::DirtyFlag dirty =
      registry()
          .add_order(make_shared_fn<Items()>([&] {
                       ++reads;
                       return Items{kA2, kA1};
                     }),
                     make_shared_fn<void(Order)>([&](Order o) { calls.push_back(o); }))
          .second;
  EXPECT_TRUE(evaluate()) << "dirty from the start, never marked by its owner";
  EXPECT_FALSE(*dirty);
  EXPECT_FALSE(evaluate());
  EXPECT_EQ(reads, 1);
  *dirty = true;  // the registrant's items may have changed
  EXPECT_TRUE(evaluate());
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(calls, (std::vector<Order>{{1, 0}, {1, 0}}));
}

TEST_F(OrderWatchTest, recorded_changes_mark_the_watches_they_may_concern) {
  const struct {
    const char* name;
    std::function<void(OrderWatchTest&)> change;
    bool dirty;
  } cases[] = {
      {"a move inside the common ancestor",
       [](OrderWatchTest& t) { t.move(kA, kA2, kA1); }, true},
      {"a change at a descendant of it",
       [](OrderWatchTest& t) { t.tree->note_children_changed(testing::slab_of(*t.tree, kA1)); }, true},
      {"a move elsewhere", [](OrderWatchTest& t) { t.move(kC, kB); }, false},
      {"the root's own child list", [](OrderWatchTest& t) { t.move(kRoot, kC, kA); }, false},
      {"a recorded id that no longer resolves",
       [](OrderWatchTest& t) {
         t.move(kC, kB);
         ASSERT_TRUE(t.tree->remove_node(kC).has_value());
       },
       true},
      {"the common ancestor is gone",
       [](OrderWatchTest& t) {
         t.move(kRoot, kA1);
         t.move(kRoot, kA2);
         ASSERT_TRUE(t.tree->remove_node(kA).has_value());
         t.tree->order_changes.clear();
         t.move(kRoot, kC, kB);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::vector<Order> calls;
    const element::watch::DirtyFlag dirty = add_order({kA1, kA2}, calls);
    ASSERT_FALSE(evaluate());
    ASSERT_EQ(ancestor_of(0), std::optional<uint32_t>(kA));
    ASSERT_FALSE(*dirty);
    c.change(*this);
    watch::mark_order_watches(*tree, registry());
    EXPECT_EQ(*dirty, c.dirty);
    EXPECT_TRUE(tree->order_changes.empty());
  }
}

TEST_F(OrderWatchTest, moves_record_both_parents_once_per_run) {
  const struct {
    const char* name;
    std::function<void(OrderWatchTest&)> change;
    std::vector<uint32_t> recorded;
  } cases[] = {
      {"to another parent", [](OrderWatchTest& t) { t.move(kC, kA2); }, {kA, kC}},
      {"within one parent", [](OrderWatchTest& t) { t.move(kA, kA2, kA1); }, {kA}},
      {"a run under one parent",
       [](OrderWatchTest& t) {
         t.move(kRoot, kA);
         t.move(kRoot, kB);
       },
       {kRoot}},
      {"a first insertion", [](OrderWatchTest& t) { t.move(kRoot, kD); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.change(*this);
    EXPECT_EQ(tree->order_changes, c.recorded);
  }
}

TEST_F(OrderWatchTest, a_failing_callback_is_logged_and_the_next_watch_runs) {
  kiz_testing::LogCapture capture;
  registry().add_order(make_shared_fn<Items()>([] { return Items{kB, kA}; }),
                       make_shared_fn<void(Order)>([](Order) { base::panic("boom"); }));
  std::vector<Order> calls;
  add_order({kC, kA}, calls);
  EXPECT_TRUE(evaluate());
  EXPECT_EQ(calls, (std::vector<Order>{{1, 0}}));
  std::vector<kiz_testing::CapturedRecord> records;
  for (auto& record : capture.records()) {
    if (record.module_path == "kiz_core::core::watch") records.push_back(record);
  }
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, base::Level::Error);
  EXPECT_EQ(records[0].target, "js");
  EXPECT_EQ(records[0].module_path, "kiz_core::core::watch");
  EXPECT_EQ(records[0].message, "an order watch failed: boom");
}

TEST_F(OrderWatchTest, a_failing_getter_leaves_with_runtime_and_observer_restored) {
  reactive::ReactiveRuntime other;
  reactive::ReactiveRuntime::set_current(&other);
  other.observer = 7;
  uint32_t seen_observer = 0;
  reactive::ReactiveRuntime* seen_runtime = nullptr;
  registry().add_order(make_shared_fn<Items()>([&]() -> Items {
                         seen_runtime = *reactive::ReactiveRuntime::runtime_slot();
                         seen_observer = seen_runtime->observer;
                         rt.observer = 5;  // restored on the way out
                         base::panic("no items");
                       }),
                       make_shared_fn<void(Order)>([](Order) {}));
  rt.observer = 3;
  EXPECT_EQ(panic_message([&] { evaluate(); }), std::optional<std::string>("no items"));
  EXPECT_EQ(seen_runtime, &rt) << "the tree's runtime is current";
  EXPECT_EQ(seen_observer, reactive::kNoneIndex) << "read untracked";
  EXPECT_EQ(rt.observer, 3u);
  EXPECT_EQ(*reactive::ReactiveRuntime::runtime_slot(), &other);
  EXPECT_EQ(other.observer, 7u);
  rt.observer = reactive::kNoneIndex;
  reactive::ReactiveRuntime::set_current(&rt);
}

TEST_F(OrderWatchTest, callbacks_may_remove_watches_and_move_nodes) {
  std::vector<Order> later;
  element::watch::WatchId self = 0;
  self = registry()
             .add_order(make_shared_fn<Items()>([] { return Items{kB, kA}; }),
                        make_shared_fn<void(Order)>([&](Order) {
                          (void)registry().remove_order(self);
                          move(kRoot, kA);  // recorded for the next cycle
                          executor->post_command(element::task::CoreCommand{0});
                        }))
             .first;
  add_order({kC, kB}, later);
  EXPECT_TRUE(evaluate());
  EXPECT_EQ(later, (std::vector<Order>{{1, 0}}));
  EXPECT_EQ(registry().read([](const WatchLists& lists) { return lists.order.size(); }), 1u);
  EXPECT_EQ(tree->order_changes, std::vector<uint32_t>{kRoot});
  EXPECT_TRUE(executor->take_commands().empty()) << "deferred requests run after the callback";
}

}  // namespace
}  // namespace kiz_core::core
